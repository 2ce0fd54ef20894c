/*
 * Adapts a sim::MemoryLine to the serial port interface the link uses. OpenMemoryPort claims the
 * line and wraps it in a MemoryPort, whose destructor drains and releases it. Reads, writes and
 * the final drain share one pattern: try, test for hang-up and deadline, then sleep through
 * WaitUntil and try again.
 */
#include "console/memory_port.h"

#include <algorithm>
#include <cerrno>

namespace console {
namespace {

using sim::MemoryLine;
using sim::TimePoint;

// How long a close waits for pending output beyond its time on the line.
constexpr std::chrono::milliseconds kCloseDrainMargin{100};

// Until `deadline`, or for one slice of it on the user-interface thread
// (which is served first).
TimePoint WaitUntil(TimePoint deadline) {
  // The time returned may lie before the deadline, so a wait that ends proves nothing; callers
  // loop and test their condition again.
  if (!platform::ServeUiThreadWait()) return deadline;
  return std::min(deadline, MemoryLine::Now() + platform::kUiThreadWaitSlice);
}

class MemoryPort final : public platform::SerialPort {
 public:
  explicit MemoryPort(MemoryLine& line) : m_line(line) {}

  ~MemoryPort() override {
    // The sign-off's last bytes should reach the tester; output held back
    // by XOFF beyond its time is dropped.
    const std::size_t queued = m_line.Queued();
    if (queued > 0 && !m_line.HungUp()) {
      const TimePoint deadline =
          MemoryLine::Now() + kCloseDrainMargin + sim::LineTime(static_cast<std::int64_t>(queued));
      // The line is tested again after each slice, so a hang-up or an emptied queue ends the close
      // early.
      while (m_line.Queued() > 0 && !m_line.HungUp() && MemoryLine::Now() < deadline) {
        m_line.WaitUntilSent(WaitUntil(deadline));
      }
    }
    m_line.Close();
  }

  MemoryPort(const MemoryPort&) = delete;
  MemoryPort& operator=(const MemoryPort&) = delete;

  void SetTimeouts(const platform::SerialTimeouts& timeouts) override { m_timeouts = timeouts; }

  platform::WriteResult Write(std::span<const std::uint8_t> bytes) override {
    platform::WriteResult result;
    const TimePoint deadline = MemoryLine::Now() + m_timeouts.writeConstant +
                               m_timeouts.writePerByte * static_cast<platform::Duration::rep>(bytes.size());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    for (;;) {
      if (m_line.HungUp()) return result;
      // Send may take only part of the text; the next round goes on from the first byte not taken.
      // If 6 of 10 bytes fit, the second call offers the last 4.
      result.written += m_line.Send(text.substr(result.written));
      if (result.written == text.size()) break;
      // Tested after Send, so even a zero time-out gets one attempt. The result then still tells
      // how many bytes were accepted.
      if (MemoryLine::Now() >= deadline) return result;
      m_line.WaitForRoom(WaitUntil(deadline));
    }
    result.ok = true;
    return result;
  }

  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
    // An empty buffer could never receive a byte, and the loop would wait out the whole time-out.
    if (buffer.empty()) return m_line.HungUp() ? std::nullopt : std::optional<std::size_t>(0);
    const TimePoint deadline = MemoryLine::Now() + m_timeouts.readFirstByteWait;
    for (;;) {
      // Taken before the hang-up test, so bytes that arrived before the line went down are still
      // delivered. Zero means the time ran out; no value means the line is gone.
      const std::size_t count = m_line.Take(reinterpret_cast<char*>(buffer.data()), buffer.size());
      if (count > 0) return count;
      if (m_line.HungUp()) return std::nullopt;
      if (MemoryLine::Now() >= deadline) return std::size_t{0};
      m_line.WaitForInput(WaitUntil(deadline));
    }
  }

  void DiscardOutput() override { m_line.DiscardQueued(); }

  std::optional<std::size_t> QueuedOutput() const override {
    if (m_line.HungUp()) return std::nullopt;
    return m_line.Queued();
  }

 private:
  MemoryLine& m_line;
  platform::SerialTimeouts m_timeouts;
};

}  // namespace

platform::OpenResult OpenMemoryPort(MemoryLine& line, const std::string& path) {
  platform::OpenResult result;
  switch (line.Open()) {
    case MemoryLine::OpenStatus::Opened:
      // A port is made only after a successful open. A refused one has no destructor to run, and
      // so cannot close the line under its present user.
      result.port = std::make_unique<MemoryPort>(line);
      break;
    case MemoryLine::OpenStatus::InUse:
      result.error = EBUSY;
      result.message = path + " is in use by another program";
      break;
    case MemoryLine::OpenStatus::HungUp:
      result.error = ENOENT;
      result.message = "cannot open " + path + ": the simulated tester's line is gone";
      break;
  }
  return result;
}

}  // namespace console
