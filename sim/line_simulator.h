// The simulated tester on a real line, in real time: on a pseudo-terminal
// that it creates (the program opens the slave side as its port) or on a
// serial device given by path (the far end of a real cable).
//
// A thread of its own feeds what arrives on the line to the tester core
// (tester.h) and writes what the core sends. The simulator never sets the
// line through the master side of the pseudo-terminal: that would rewrite the
// program's settings on the other side. It gives the slave side a raw line
// once, before anyone opens it (serial_device.h), so that a program which
// opens the port without setting it does not echo the tester's output back.
// With line-rate emulation
// on, the thread takes input at the pace of a 38400-baud line and sends XOFF
// while the tester's input is busy, and XON when it has caught up.
//
// While no program holds the slave side open, output is dropped (it would
// otherwise wait in the terminal for the next opener, or be echoed back).
//
// Thread safety: every public member may be called from any thread; the
// tester core is used under one lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/options.h"
#include "sim/tester.h"

namespace sim {

class PtySimulator {
 public:
  explicit PtySimulator(Options options);
  ~PtySimulator();  // stops the thread and closes the line
  PtySimulator(const PtySimulator&) = delete;
  PtySimulator& operator=(const PtySimulator&) = delete;

  // Creates a pseudo-terminal and starts the simulator on it. False, with the
  // reason in `error`, when none can be made.
  bool Start(std::string* error = nullptr);
  // The same on a serial device (raw 38400 8N1, no flow control of its own).
  bool StartOnDevice(const std::string& path, std::string* error = nullptr);
  // The same on a line that is open already (a descriptor handed over, such
  // as the master side of a pseudo-terminal that a test made), taken as it is
  // and closed at the end; `name` is what PortPath() reports.
  bool StartOnDescriptor(int fd, std::string name, std::string* error = nullptr);

  // The path the program opens: the pseudo-terminal's slave, or the device.
  const std::string& PortPath() const { return m_portPath; }
  void PowerCycle();
  // See Tester::SetCableConnected and Tester::RingBellOnNextRecord.
  void SetCableConnected(bool connected);
  void RingBellOnNextRecord();
  void Stop();
  // The simulated cable came off (fault option): the line is closed.
  bool IsUnplugged() const;
  // How often the line-rate emulation has held the line with XOFF.
  std::uint32_t XoffsSent() const;

  TesterState State() const;
  std::vector<ReceivedChunk> Transcript() const;
  std::string ReceivedBytes() const;
  std::string LastFlashBytes() const;
  // Runs `visit` with the tester under the simulator's lock.
  void Inspect(const std::function<void(const Tester&)>& visit) const;
  // Called on the simulator thread with a line on each notable event. Set
  // before Start().
  void SetEventLog(std::function<void(const std::string&)> log);

 private:
  bool Launch(int fd, std::string* error);
  void Run();

  Options m_options;
  mutable std::mutex m_mutex;
  std::unique_ptr<Tester> m_tester;
  std::function<void(const std::string&)> m_eventLog;
  std::string m_portPath;
  int m_fd = -1;
  int m_wakeRead = -1;
  int m_wakeWrite = -1;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_powerCycle{false};
  std::atomic<bool> m_unplugged{false};
  std::atomic<std::uint32_t> m_xoffsSent{0};
  std::thread m_thread;
};

}  // namespace sim
