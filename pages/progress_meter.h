// Rate and time left of a progress bar that counts bytes.
//
// The upgrade page's bar counts the bytes of an image that have left for
// the tester. A technician watching it for six minutes wants to know that it
// moves, how fast, and when it will be done; the GUI's bar and the console
// both show what this meter makes of the positions, so they agree.
//
// A stage starts when the bar gets its range (SetRange32): the meter starts
// afresh at the range's lower end, so the stage's first SetPos(0) is its
// start, not the last stage's bar going back. Within a stage, a position
// below the last one means the install wait has started the bar again as an
// estimate: from then on the meter shows no bytes and no rate, and the time
// left counts down the wait that is expected after the bytes.
//
// Rate: the bytes moved, averaged over time with exponentially falling
// weights (time constant kRateTimeConstant), the weights of the time before
// the average began left out (the sum is divided by 1 - e^(-t/tau), so the
// first seconds are not read as slow). The average begins kRateSettle after
// the bytes began to move: at first the port's buffers (a driver's 4 KB, a
// pseudo-terminal's 20 KB) take their fill at once, which says nothing of
// the line's pace. Positions that come in bursts weigh by the time they
// cover, not by how often they come. The rate is shown once the bytes have
// moved for kRateMinimumSpan.
//
// Time left: the bytes still to go at that rate, plus the expected wait
// after the last byte (the install), which the transfer worker announces
// with SetExpectedWaitAfterBytes when its stage starts.
//
// Thread safety: a meter belongs to the user-interface thread.
// SetExpectedWaitAfterBytes and ExpectedWaitAfterBytes may be called from
// any thread.
#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/controls.h"

namespace progress {

using platform::Duration;
using platform::TimePoint;

inline constexpr std::chrono::seconds kRateTimeConstant{10};
inline constexpr std::chrono::seconds kRateSettle{1};
inline constexpr std::chrono::seconds kRateMinimumSpan{2};

struct ProgressReading {
  int position = 0;
  int lower = 0;
  int upper = 0;
  double bytesPerSecond = 0;  // 0 while unknown
  double secondsLeft = -1;    // negative while unknown
  // The install wait moves the bar: the position is an estimate, not bytes.
  bool estimate = false;
};

class ProgressMeter {
 public:
  // A new range: a new stage, starting at `lower`.
  void Start(int lower, int upper, TimePoint now);
  // The bar's position now.
  ProgressReading Update(int position, TimePoint now);
  // Whether Start has been called since the meter was made or reset.
  bool Started() const { return m_started; }
  void Reset() { *this = ProgressMeter(); }

 private:
  ProgressReading Reading(int position, TimePoint now) const;

  bool m_started = false;
  int m_lower = 0;
  int m_upper = 0;
  int m_last = 0;  // the last position seen
  bool m_estimate = false;
  TimePoint m_estimateSince{};
  // The average: its weighted sum, the sum of its weights (1 - e^(-t/tau)),
  // the sample it was last brought up to, and when the bytes began to move.
  bool m_moving = false;
  double m_weightedRate = 0;
  double m_weight = 0;
  TimePoint m_sampleTime{};
  int m_samplePosition = 0;
  TimePoint m_movingSince{};
};

// The wait expected after the last byte of the running stage has left (the
// tester's install, and the polls that see it end).
void SetExpectedWaitAfterBytes(Duration wait);
Duration ExpectedWaitAfterBytes();

// "512 B", "43.2 KB", "1.43 MB" (units of 1024).
std::string FormatBytes(long long count);
// "4:05", "1:02:03".
std::string FormatDuration(double seconds);
// The bar's text: percent, then amount, rate and time left as far as they
// are known ("37%  530.2 KB of 1.43 MB  3.8 KB/s  2:41 left").
std::string ProgressText(const ProgressReading& reading);
// The reading's percent of its range, 0 to 100.
int ProgressPercent(const ProgressReading& reading);

// The text of a bar that counts bytes (the upgrade page's), made by a meter
// of its own from the bar's changes (CProgressCtrl::SetTextSource).
platform::CProgressCtrl::TextSource MeteredBarText();

}  // namespace progress
