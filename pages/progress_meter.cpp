/*
 * Turns the positions of a progress bar into a line with percent, amount, rate and time left.
 * MeteredBarText returns the function that drives it: a new range starts the meter, and each later
 * position passes through Update, which measures the pace, and ProgressText, which words the
 * result. While positions rise, the time left comes from the measured rate plus the expected wait;
 * once one falls back, the wait alone is counted down. That wait is shared by all meters.
 */
#include "pages/progress_meter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include <memory>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace progress {

using platform::Duration;
using platform::TimePoint;

namespace {

// Kept as a bare tick count in an atomic, so that setting it on one thread while a bar reads it on
// another is no data race.
std::atomic<Duration::rep> g_expectedWaitAfterBytes{0};

double Seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

}  // namespace

void SetExpectedWaitAfterBytes(Duration wait) { g_expectedWaitAfterBytes = wait.count(); }

Duration ExpectedWaitAfterBytes() { return Duration(g_expectedWaitAfterBytes.load()); }

// The time passed in is not used: the clock for the rate starts at the first position above
// `lower`.
void ProgressMeter::Start(int lower, int upper, TimePoint) {
  Reset();
  m_started = true;
  m_lower = lower;
  m_upper = upper;
  m_last = lower;
}

ProgressReading ProgressMeter::Update(int position, TimePoint now) {
  // A position that falls back marks the end of the byte count. The switch holds until the next
  // Start, even if positions rise again.
  if (m_started && !m_estimate && position < m_last) {
    m_estimate = true;
    m_estimateSince = now;
  }
  m_last = position;
  if (m_started && !m_estimate) {
    if (!m_moving) {
      // The time before the bytes began to move (the tester's erase, the
      // wait after the flash command) says nothing about the line's pace.
      if (position > m_lower) {
        m_moving = true;
        m_movingSince = now;
        m_sampleTime = now;
        m_samplePosition = position;
      }
    } else if (now - m_movingSince < kRateSettle) {
      // The port's buffers take their fill at once when the bytes begin to
      // move: that is no pace of the line.
      m_sampleTime = now;
      m_samplePosition = position;
    } else if (now > m_sampleTime) {
      const double seconds = Seconds(now - m_sampleTime);
      // The decay follows the time a sample covers, so the result does not depend on how often
      // Update is called.
      const double decay = std::exp(-seconds / Seconds(kRateTimeConstant));
      const double rate = (position - m_samplePosition) / seconds;
      m_weightedRate = m_weightedRate * decay + (1 - decay) * rate;
      // Tracks how much weight the average has gathered, and Reading divides by it. Starting from
      // zero with a decay of 0.5, a steady 1000 bytes a second gives 500 over 0.5, then 750 over
      // 0.75: 1000 each time, with no slow climb at the start.
      m_weight = m_weight * decay + (1 - decay);
      m_sampleTime = now;
      m_samplePosition = position;
    }
    // Several positions at one moment: the next sample covers them all.
  }
  return Reading(position, now);
}

ProgressReading ProgressMeter::Reading(int position, TimePoint now) const {
  ProgressReading reading;
  reading.position = position;
  reading.lower = m_lower;
  reading.upper = m_upper;
  reading.estimate = m_estimate;
  if (!m_started) return reading;
  const double wait = Seconds(ExpectedWaitAfterBytes());
  if (m_estimate) {
    // A full bar is an install that has ended, however early: nothing is
    // left to wait for.
    if (position >= m_upper) return reading;
    const double left = wait - Seconds(now - m_estimateSince);
    if (left > 0) reading.secondsLeft = left;
    return reading;
  }
  // No rate is shown until enough time has been measured; the weight test also prevents a division
  // by zero.
  if (!m_moving || m_weight <= 0 || now - m_movingSince < kRateMinimumSpan) return reading;
  const double rate = m_weightedRate / m_weight;
  if (rate <= 0) return reading;
  reading.bytesPerSecond = rate;
  // With 3000 bytes to go at 1000 a second and a wait of 5 seconds, 8 seconds are left.
  reading.secondsLeft = std::max(0, m_upper - position) / rate + wait;
  return reading;
}

// The unit is chosen before rounding, so 1536 gives "1.5 KB" and 1048575 gives "1024.0 KB".
std::string FormatBytes(long long count) {
  char text[32];
  if (count < 1024) {
    std::snprintf(text, sizeof text, "%lld B", count);
  } else if (count < 1024 * 1024) {
    std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(count) / 1024.0);
  } else {
    std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(count) / (1024.0 * 1024.0));
  }
  return text;
}

std::string FormatDuration(double seconds) {
  // Rounded before it is split, so 59.6 seconds become "1:00" and not "0:60".
  const long long whole = std::llround(std::max(seconds, 0.0));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

int ProgressPercent(const ProgressReading& reading) {
  return platform::ProgressPercent(reading.lower, reading.upper, reading.position);
}

std::string ProgressText(const ProgressReading& reading) {
  std::string text = std::to_string(ProgressPercent(reading)) + "%";
  // Left out in an estimate, where the position no longer counts bytes. The amounts are relative
  // to `lower`, and the range test also ensures that clamp gets ordered bounds.
  if (!reading.estimate && reading.upper > reading.lower) {
    text += "  " + platform::Format(
                       platform::LoadString(res::IDS_PROGRESS_AMOUNT),
                       {FormatBytes(std::clamp<long long>(static_cast<long long>(reading.position) - reading.lower, 0,
                                                          static_cast<long long>(reading.upper) - reading.lower)),
                        FormatBytes(static_cast<long long>(reading.upper) - reading.lower)});
  }
  if (reading.bytesPerSecond > 0) {
    text += "  " + platform::Format(platform::LoadString(res::IDS_PROGRESS_RATE),
                                    {FormatBytes(std::llround(reading.bytesPerSecond))});
  }
  if (reading.secondsLeft >= 0) {
    text +=
        "  " + platform::Format(platform::LoadString(res::IDS_PROGRESS_LEFT), {FormatDuration(reading.secondsLeft)});
  }
  return text;
}

platform::CProgressCtrl::TextSource MeteredBarText() {
  // Copies of the returned function share this meter, so the measurement carries on whichever copy
  // is called; each call of MeteredBarText makes a separate one.
  auto meter = std::make_shared<ProgressMeter>();
  return [meter](const platform::ProgressView& view) -> std::string {
    // A new stage shows its percent until its first position.
    if (view.newRange) {
      meter->Start(view.lower, view.upper, platform::Now());
      return {};
    }
    return ProgressText(meter->Update(view.position, platform::Now()));
  };
}

}  // namespace progress
