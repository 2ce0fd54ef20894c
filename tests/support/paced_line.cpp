/*
 * Simulates a paced serial line: written bytes sit in m_queue and leave it as the virtual clock
 * advances. Nothing runs in the background; each port operation first calls SettleLocked(), which
 * works out how many bytes have left by now and passes them to the tester. Pacing rests on
 * m_origin, the start of the current unbroken run, and m_sentSinceOrigin, the bytes sent in that
 * run. Writes, reads and closing move the clock when they have to wait.
 */
#include "tests/support/paced_line.h"

#include <algorithm>

#include "platform/window.h"
#include "sim/uart_pace.h"

namespace zqtest {
namespace {

class PacedPort final : public platform::SerialPort {
 public:
  explicit PacedPort(PacedSimLine& line) : m_line(line) {}
  ~PacedPort() override { m_line.Drain(); }
  void SetTimeouts(const platform::SerialTimeouts& timeouts) override { m_line.SetTimeouts(timeouts); }
  platform::WriteResult Write(std::span<const std::uint8_t> bytes) override { return m_line.Write(bytes); }
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override { return m_line.Read(buffer); }
  std::optional<std::size_t> QueuedOutput() const override { return m_line.Queued(); }
  void DiscardOutput() override { m_line.Discard(); }

 private:
  PacedSimLine& m_line;
};

}  // namespace

PacedSimLine::PacedSimLine(platform::VirtualClock& clock, sim::Options options, std::size_t outputQueue)
    : m_clock(clock), m_outputQueue(outputQueue), m_tester(std::move(options), clock.Now()), m_origin(clock.Now()) {}

platform::SerialPortOpener PacedSimLine::Opener() {
  // Ignores the path and never refuses an open. The function holds a pointer to this line, which
  // must outlive it and its ports.
  return [this](const std::string&) {
    platform::OpenResult result;
    result.port = std::make_unique<PacedPort>(*this);
    return result;
  };
}

sim::TesterState PacedSimLine::State() const {
  std::lock_guard lock(m_mutex);
  return m_tester.State();
}

std::string PacedSimLine::ReceivedBytes() const {
  std::lock_guard lock(m_mutex);
  return m_tester.ReceivedBytes();
}

std::size_t PacedSimLine::BytesSent() const {
  std::lock_guard lock(m_mutex);
  return m_sent;
}

void PacedSimLine::SetTimeouts(const platform::SerialTimeouts& timeouts) {
  std::lock_guard lock(m_mutex);
  m_timeouts = timeouts;
}

// The moment when `bytes` more bytes will have left, counted from the start of the run. With 384
// already sent, asking for another 384 gives the origin plus 768 / 3840 s, or 200 ms.
platform::TimePoint PacedSimLine::DrainedLocked(std::size_t bytes) const {
  return m_origin + sim::LineTime(static_cast<std::int64_t>(m_sentSinceOrigin + bytes));
}

void PacedSimLine::SettleLocked(platform::TimePoint now) {
  // An idle line earns no credit: the run restarts at `now`.
  if (m_queue.empty()) {
    m_origin = now;
    m_sentSinceOrigin = 0;
    return;
  }
  // Counted from the start of the run rather than from the last call, so fractions of a byte are
  // not lost. After 1 ms 3.84 bytes round down to 3; after 2 ms 7.68 round down to 7, and 4 more
  // leave.
  const auto earned = static_cast<std::size_t>((now - m_origin).count() * sim::kLineBytesPerSecond / 1'000'000'000);
  // The inner min keeps the unsigned subtraction from wrapping below zero.
  const std::size_t leaving = std::min(m_queue.size(), earned - std::min(earned, m_sentSinceOrigin));
  if (leaving == 0) return;
  m_tester.Receive(std::string_view(m_queue).substr(0, leaving), now);
  m_queue.erase(0, leaving);
  m_sentSinceOrigin += leaving;
  m_sent += leaving;
  if (m_queue.empty()) {
    // The line runs dry when the last byte is through, not at `now`.
    m_origin = DrainedLocked(0);
    // Cleared only after the new origin is computed, because DrainedLocked() reads it.
    m_sentSinceOrigin = 0;
  }
}

platform::WriteResult PacedSimLine::Write(std::span<const std::uint8_t> bytes) {
  // Whatever was posted at this moment is handled at this moment.
  if (!platform::IsUiThread()) platform::InvokeOnUiThread([] {});
  // The lock is taken inside Queue(), after the posted handlers have run: m_mutex is not
  // recursive, and a handler that calls State() needs it.
  const platform::WriteResult result = Queue(bytes);
  if (onWrite) onWrite(std::string(bytes.begin(), bytes.end()));
  return result;
}

platform::WriteResult PacedSimLine::Queue(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(m_mutex);
  SettleLocked(m_clock.Now());
  // Settling may have just emptied the queue and left the origin at a past moment. Without this
  // the new bytes would be credited with the idle time since then.
  if (m_queue.empty() && m_origin < m_clock.Now()) {
    m_origin = m_clock.Now();
    m_sentSinceOrigin = 0;
  }
  if (m_queue.size() + bytes.size() > m_outputQueue) {
    // Wait for room, as a blocking write on a full driver queue does.
    const std::size_t needed = m_queue.size() + bytes.size() - m_outputQueue;
    // With room for 4096, 4000 queued and 200 to write, 104 bytes must leave first, about 27 ms on
    // a fresh run.
    const platform::TimePoint roomAt = DrainedLocked(needed);
    if (roomAt > m_clock.Now()) m_clock.Advance(roomAt - m_clock.Now());
    SettleLocked(m_clock.Now());
  }
  m_queue.append(bytes.begin(), bytes.end());
  return {true, bytes.size()};
}

std::optional<std::size_t> PacedSimLine::Read(std::span<std::uint8_t> buffer) {
  std::lock_guard lock(m_mutex);
  SettleLocked(m_clock.Now());
  m_arrived += m_tester.TakeOutput(m_clock.Now());
  if (m_arrived.empty() && m_timeouts.readFirstByteWait > platform::Duration::zero()) {
    // Wait for the first byte, letting the queue drain meanwhile.
    const platform::TimePoint deadline = m_clock.Now() + m_timeouts.readFirstByteWait;
    while (m_arrived.empty() && m_clock.Now() < deadline) {
      platform::TimePoint next = deadline;
      if (const auto output = m_tester.NextOutputTime()) next = std::min(next, std::max(*output, m_clock.Now()));
      // The tester may have nothing to say until it has the whole queue, so the moment the queue
      // runs empty is also a stop.
      if (!m_queue.empty()) next = std::min(next, DrainedLocked(m_queue.size()));
      // At least one tick, so the loop moves on even when the next event is due now.
      m_clock.Advance(std::max(next - m_clock.Now(), platform::Duration(1)));
      SettleLocked(m_clock.Now());
      m_arrived += m_tester.TakeOutput(m_clock.Now());
    }
  }
  const std::size_t count = std::min(m_arrived.size(), buffer.size());
  std::copy_n(m_arrived.begin(), count, buffer.begin());
  m_arrived.erase(0, count);
  return count;
}

void PacedSimLine::Drain() {
  std::lock_guard lock(m_mutex);
  SettleLocked(m_clock.Now());
  const platform::TimePoint drained = DrainedLocked(m_queue.size());
  if (drained > m_clock.Now()) m_clock.Advance(drained - m_clock.Now());
  // Hands the tester the bytes that left during the wait.
  SettleLocked(m_clock.Now());
}

void PacedSimLine::Discard() {
  std::lock_guard lock(m_mutex);
  // Bytes that have already left by now still reach the tester; only the rest is dropped.
  SettleLocked(m_clock.Now());
  m_queue.clear();
  m_origin = m_clock.Now();
  m_sentSinceOrigin = 0;
}

std::size_t PacedSimLine::Queued() {
  std::lock_guard lock(m_mutex);
  SettleLocked(m_clock.Now());
  return m_queue.size();
}

}  // namespace zqtest
