// The simulated tester inside the program's own process, behind an
// in-memory serial line: what --simulate uses where there are no
// pseudo-terminals (Windows), and on Linux with --sim-in-process.
//
// The line has the computer's end of a real port: a transmit queue of
// kTransmitQueueSize bytes (the driver's output buffer, which the port
// reports as its queued output) and a receive buffer of kReceiveBufferSize
// bytes. A thread of its own runs the tester core (tester.h) in real time:
// it carries the transmit queue to the tester and the tester's output back.
//
// With Options::lineRate the line is a 38400-baud line: bytes leave the
// transmit queue at exactly 3840 a second (uart_pace.h) into the tester's
// receive buffer (256 bytes), which the tester empties at once unless it is
// busy erasing or programming its flash; at 64 bytes not yet taken it sends
// XOFF, at 16 (and free again) XON, as the pseudo-terminal simulator does
// (line_simulator.h). The computer's end honours them as a UART with output
// flow control does: XOFF and XON received from the tester are acted on and
// not delivered, and while XOFF holds no byte leaves the transmit queue.
// Without lineRate the tester takes what is written at once.
//
// What the tester sends while no port is open is dropped; what it sends
// while the receive buffer is full waits with the tester (nothing is lost).
// A tester whose cable came off for good (Faults::disconnectAfterBytes)
// hangs the line up: the open port's reads and writes fail from then on.
//
// Thread safety: every public member may be called from any thread; the
// computer's end is used by one thread at a time (the port's user), the
// tester core only under the line's lock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/flow_control.h"
#include "sim/options.h"
#include "sim/tester.h"
#include "sim/uart_pace.h"

namespace sim {

class MemoryLine {
 public:
  static constexpr std::size_t kTransmitQueueSize = 4096;
  static constexpr std::size_t kReceiveBufferSize = 4096;

  explicit MemoryLine(Options options);
  ~MemoryLine();  // stops the tester's thread
  MemoryLine(const MemoryLine&) = delete;
  MemoryLine& operator=(const MemoryLine&) = delete;

  // Starts the tester and its thread.
  void Start();
  void Stop();

  // ---- The computer's end -------------------------------------------------

  enum class OpenStatus { Opened, InUse, HungUp };
  // Exclusive: a second open while the port is open is refused. Opening
  // starts with empty queues and no XOFF in force.
  OpenStatus Open();
  // Drops what is still queued either way.
  void Close();
  // Puts as much of `bytes` into the transmit queue as fits; how much.
  std::size_t Send(std::string_view bytes);
  // Takes at most `size` received bytes into `buffer`; how many.
  std::size_t Take(char* buffer, std::size_t size);
  // Wait until there is something to take, room in the transmit queue, or
  // an empty transmit queue, or the line hung up; at most until `deadline`.
  void WaitForInput(TimePoint deadline);
  void WaitForRoom(TimePoint deadline);
  void WaitUntilSent(TimePoint deadline);
  // Bytes in the transmit queue, not yet on the line.
  std::size_t Queued() const;
  void DiscardQueued();
  bool HungUp() const;
  // Bytes that have left the transmit queue since the line started.
  std::uint64_t BytesCarried() const;

  // ---- The tester's end -----------------------------------------------------

  void PowerCycle();
  // See Tester::SetCableConnected and Tester::RingBellOnNextRecord.
  void SetCableConnected(bool connected);
  void RingBellOnNextRecord();
  // How often the line-rate emulation has held the line with XOFF.
  std::uint32_t XoffsSent() const;
  TesterState State() const;
  std::vector<ReceivedChunk> Transcript() const;
  std::string ReceivedBytes() const;
  std::string LastFlashBytes() const;
  // Runs `visit` with the tester under the line's lock.
  void Inspect(const std::function<void(const Tester&)>& visit) const;

  // The real time the line runs on.
  static TimePoint Now();

 private:
  void Run();
  // One round of the thread, under the lock: when it should look again.
  TimePoint Carry(TimePoint now);
  void Deliver(std::string_view output);

  const Options m_options;
  mutable std::mutex m_mutex;
  std::condition_variable m_wake;     // the line's thread: something to do
  std::condition_variable m_changed;  // the computer's end: input, room, hang-up
  std::unique_ptr<Tester> m_tester;
  std::thread m_thread;
  bool m_stop = false;
  bool m_poked = false;
  bool m_powerCycle = false;

  bool m_open = false;
  bool m_hungUp = false;
  bool m_stoppedByXoff = false;  // the tester's XOFF holds the transmit queue
  std::string m_transmit;        // written by the computer, not yet on the line
  std::string m_received;        // arrived at the computer, not yet taken
  std::uint64_t m_carried = 0;

  // Line-rate emulation (the line's thread only, under the lock).
  std::string m_input;  // arrived at the tester, not yet taken by it
  ReceiveFlowControl m_flow;
  bool m_lineWasIdle = true;
  std::uint32_t m_xoffsSent = 0;
  UartPace m_pace{TimePoint{}};
};

}  // namespace sim
