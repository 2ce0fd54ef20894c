#include "sim/memory_line.h"

#include <algorithm>

namespace sim {
namespace {

// At line rate the thread moves the transmit queue in steps of about this
// many bytes (4 ms of line time); a late thread moves all it missed at once.
constexpr std::size_t kPaceStep = 16;
// The longest the thread sleeps when nothing is due.
constexpr std::chrono::milliseconds kLongestWait{100};

}  // namespace

MemoryLine::MemoryLine(Options options) : m_options(std::move(options)) {}

MemoryLine::~MemoryLine() { Stop(); }

TimePoint MemoryLine::Now() { return TimePoint(std::chrono::steady_clock::now().time_since_epoch()); }

void MemoryLine::Start() {
  {
    const std::lock_guard lock(m_mutex);
    if (m_tester) return;
    m_tester = std::make_unique<Tester>(m_options, Now());
    m_pace.Idle(Now());
  }
  m_thread = std::thread(&MemoryLine::Run, this);
}

void MemoryLine::Stop() {
  {
    const std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

// ---- The computer's end -------------------------------------------------------

MemoryLine::OpenStatus MemoryLine::Open() {
  const std::lock_guard lock(m_mutex);
  if (m_hungUp) return OpenStatus::HungUp;
  if (m_open) return OpenStatus::InUse;
  m_open = true;
  m_transmit.clear();
  m_received.clear();
  m_stoppedByXoff = false;
  return OpenStatus::Opened;
}

void MemoryLine::Close() {
  {
    const std::lock_guard lock(m_mutex);
    m_open = false;
    m_transmit.clear();
    m_received.clear();
    m_stoppedByXoff = false;
  }
  m_changed.notify_all();
}

std::size_t MemoryLine::Send(std::string_view bytes) {
  std::size_t count = 0;
  {
    const std::lock_guard lock(m_mutex);
    if (m_hungUp || !m_open) return 0;
    count = std::min(bytes.size(), kTransmitQueueSize - m_transmit.size());
    m_transmit.append(bytes.substr(0, count));
    m_poked = true;
  }
  m_wake.notify_all();
  return count;
}

std::size_t MemoryLine::Take(char* buffer, std::size_t size) {
  bool wasFull = false;
  std::size_t count = 0;
  {
    const std::lock_guard lock(m_mutex);
    wasFull = m_received.size() >= kReceiveBufferSize;
    count = std::min(size, m_received.size());
    std::copy_n(m_received.data(), count, buffer);
    m_received.erase(0, count);
    if (wasFull && count > 0) m_poked = true;
  }
  // Room again for what the tester has been holding back.
  if (wasFull && count > 0) m_wake.notify_all();
  return count;
}

void MemoryLine::WaitForInput(TimePoint deadline) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_until(lock, deadline, [this] { return !m_received.empty() || m_hungUp || m_stop; });
}

void MemoryLine::WaitForRoom(TimePoint deadline) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_until(lock, deadline,
                       [this] { return m_transmit.size() < kTransmitQueueSize || m_hungUp || m_stop || !m_open; });
}

void MemoryLine::WaitUntilSent(TimePoint deadline) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_until(lock, deadline, [this] { return m_transmit.empty() || m_hungUp || m_stop || !m_open; });
}

std::size_t MemoryLine::Queued() const {
  const std::lock_guard lock(m_mutex);
  return m_transmit.size();
}

void MemoryLine::DiscardQueued() {
  {
    const std::lock_guard lock(m_mutex);
    m_transmit.clear();
  }
  m_changed.notify_all();
}

bool MemoryLine::HungUp() const {
  const std::lock_guard lock(m_mutex);
  return m_hungUp;
}

std::uint64_t MemoryLine::BytesCarried() const {
  const std::lock_guard lock(m_mutex);
  return m_carried;
}

// ---- The tester's end ---------------------------------------------------------

void MemoryLine::PowerCycle() {
  {
    const std::lock_guard lock(m_mutex);
    m_powerCycle = true;
    m_poked = true;
  }
  m_wake.notify_all();
}

void MemoryLine::SetCableConnected(bool connected) {
  {
    const std::lock_guard lock(m_mutex);
    if (m_tester) m_tester->SetCableConnected(connected, Now());
    m_poked = true;
  }
  m_wake.notify_all();
}

void MemoryLine::RingBellOnNextRecord() {
  const std::lock_guard lock(m_mutex);
  if (m_tester) m_tester->RingBellOnNextRecord();
}

std::uint32_t MemoryLine::XoffsSent() const {
  const std::lock_guard lock(m_mutex);
  return m_xoffsSent;
}

TesterState MemoryLine::State() const {
  const std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->State() : TesterState{};
}

std::vector<ReceivedChunk> MemoryLine::Transcript() const {
  const std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->Transcript() : std::vector<ReceivedChunk>{};
}

std::string MemoryLine::ReceivedBytes() const {
  const std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->ReceivedBytes() : std::string();
}

std::string MemoryLine::LastFlashBytes() const {
  const std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->LastFlashBytes() : std::string();
}

void MemoryLine::Inspect(const std::function<void(const Tester&)>& visit) const {
  const std::lock_guard lock(m_mutex);
  if (m_tester) visit(*m_tester);
}

// ---- The line's thread --------------------------------------------------------

void MemoryLine::Run() {
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    const TimePoint wakeAt = Carry(Now());
    m_changed.notify_all();
    if (m_hungUp) break;
    m_wake.wait_until(lock, wakeAt, [this] { return m_stop || m_poked; });
    m_poked = false;
  }
  // A hung-up line carries nothing more; its waiters have been told.
  m_wake.wait(lock, [this] { return m_stop; });
}

TimePoint MemoryLine::Carry(TimePoint now) {
  Tester& tester = *m_tester;
  if (m_powerCycle) {
    m_powerCycle = false;
    tester.PowerCycle(now);
  }

  // The computer's transmit queue onto the line.
  std::string control;  // XON or XOFF from the tester, ahead of its output
  std::optional<TimePoint> nextCredit;
  if (!m_options.lineRate) {
    if (!m_transmit.empty()) {
      tester.Receive(m_transmit, now);
      m_carried += m_transmit.size();
      m_transmit.clear();
    }
  } else {
    const std::size_t room = ReceiveRoom(m_input.size());
    const bool canCarry = !m_transmit.empty() && !m_stoppedByXoff && room > 0;
    if (!canCarry || m_lineWasIdle) {
      // The line stands still, or starts again now: it counts from here.
      m_pace.Idle(now);
    } else {
      const std::size_t allowance = m_pace.Allowance(now);
      const std::size_t count = std::min({allowance, m_transmit.size(), room});
      m_input.append(m_transmit, 0, count);
      m_transmit.erase(0, count);
      m_carried += count;
      m_pace.Took(count);
      // Less than the line could have carried, with room at the tester: it
      // ran dry. A full receive buffer keeps what the line earned (a late
      // wake): the tester empties it now, and the line carries on at once.
      if (count < std::min(allowance, room)) m_pace.Idle(now);
    }
    m_lineWasIdle = !canCarry;
    if (!m_input.empty() && !tester.BusyUntil(now)) {
      tester.Receive(m_input, now);
      m_input.clear();
    }
    const bool busy = tester.BusyUntil(now).has_value();
    if (const char byte = m_flow.Next(m_input.size(), busy)) {
      control += byte;
      if (byte == kXoff) ++m_xoffsSent;
    }
    const std::size_t roomAfter = ReceiveRoom(m_input.size());
    if (!m_transmit.empty() && roomAfter > 0) {
      nextCredit = m_pace.When(std::min({kPaceStep, m_transmit.size(), roomAfter}));
    }
  }

  // The tester's output to the computer, while the receive buffer has room.
  Deliver(control);
  if (m_received.size() < kReceiveBufferSize || !m_open) Deliver(tester.TakeOutput(now));
  if (tester.Unplugged()) m_hungUp = true;

  TimePoint wakeAt = now + kLongestWait;
  if (const auto next = tester.NextOutputTime(); next && m_received.size() < kReceiveBufferSize) {
    wakeAt = std::min(wakeAt, *next);
  }
  if (const auto busy = tester.BusyUntil(now); busy && !m_input.empty()) wakeAt = std::min(wakeAt, *busy);
  if (nextCredit && !m_stoppedByXoff) wakeAt = std::min(wakeAt, *nextCredit);
  return wakeAt;
}

void MemoryLine::Deliver(std::string_view output) {
  for (const char byte : output) {
    // Output flow control at the computer's end: acted on, not delivered.
    if (byte == kXoff) {
      m_stoppedByXoff = true;
    } else if (byte == kXon) {
      m_stoppedByXoff = false;
    } else if (m_open) {
      m_received += byte;
    }
  }
}

}  // namespace sim
