// A 38400-baud line to the simulated tester on the virtual clock, paced as a
// real UART paces it, for tests that look at time: progress, rate and time
// left of a whole stream.
//
// The port has an output queue of `outputQueue` bytes (the driver's buffer)
// that drains onto the line at exactly 3840 bytes a second (sim/uart_pace.h);
// a write that does not fit waits, on the virtual clock, until it does, and
// QueuedOutput() says what is still queued, as TIOCOUTQ does on a real port.
// The tester takes each byte when it has left the queue. Its XOFF is not
// modelled: the simulated tester's short programming pauses (10 ms a page)
// stay below its XOFF mark at this pace.
//
// Because the worker moves the virtual clock by its own writes, each write
// first waits until the user-interface thread has handled everything posted
// so far: a test that reads the clock in a message handler then sees the
// time at which the message was posted.
//
// Thread safety: the port's operations lock; the worker and the
// user-interface thread take turns as with a real port.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "sim/options.h"
#include "sim/tester.h"

namespace zqtest {

class PacedSimLine {
 public:
  PacedSimLine(platform::VirtualClock& clock, sim::Options options, std::size_t outputQueue = 4096);
  PacedSimLine(const PacedSimLine&) = delete;
  PacedSimLine& operator=(const PacedSimLine&) = delete;

  // Every OpenSerialPort() opens a port on this line while it lives.
  platform::SerialPortOpener Opener();
  // Called with every block written, after it is queued (worker thread too);
  // set it before the stage starts.
  std::function<void(const std::string&)> onWrite;

  // The tester, under the line's lock.
  sim::TesterState State() const;
  std::size_t BytesSent() const;      // bytes that have left the queue so far
  std::string ReceivedBytes() const;  // what the tester has received

  // The port's operations (PacedPort forwards to them).
  void SetTimeouts(const platform::SerialTimeouts& timeouts);
  platform::WriteResult Write(std::span<const std::uint8_t> bytes);
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer);
  std::size_t Queued();
  void Discard();  // drops what is still queued
  // A port that closes lets what is queued go out first, as a real one does
  // (a closing port drains its output).
  void Drain();

 private:
  platform::WriteResult Queue(std::span<const std::uint8_t> bytes);
  // Hands the tester the bytes that have left the queue by `now`.
  void SettleLocked(platform::TimePoint now);
  platform::TimePoint DrainedLocked(std::size_t bytes) const;

  platform::VirtualClock& m_clock;
  const std::size_t m_outputQueue;
  mutable std::mutex m_mutex;
  sim::Tester m_tester;
  platform::SerialTimeouts m_timeouts;
  std::string m_queue;           // written, not yet on the line
  platform::TimePoint m_origin;  // when the line began sending the queue's run
  std::size_t m_sentSinceOrigin = 0;
  std::size_t m_sent = 0;
  std::string m_arrived;  // from the tester, not yet read
};

}  // namespace zqtest
