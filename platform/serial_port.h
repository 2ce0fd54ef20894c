// A serial port opened for the tester line.
//
// The link code above needs these of a port: open it exclusively, set the
// read and write time-outs, write a block, read what has arrived, drop what
// is still queued for the line (and see how much is), and close it. This interface hides how: the termios backend talks
// to a real device or pseudo-terminal; tests install a scripted fake through
// ScopedSerialPortOpener.
//
// Thread safety: a port is used by one thread at a time (the link hands it
// over between the user-interface thread and a transfer worker).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/clock.h"
#include "platform/port_lock.h"

namespace platform {

struct SerialTimeouts {
  // How long a read waits for its first byte when nothing has arrived yet.
  // Zero: the read returns at once with what is there, possibly nothing.
  Duration readFirstByteWait{0};
  // A write must finish within writeConstant + writePerByte * size.
  Duration writeConstant{std::chrono::milliseconds(2000)};
  Duration writePerByte{0};
};

struct WriteResult {
  bool ok = false;          // the whole block was written in time
  std::size_t written = 0;  // bytes handed to the device
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;  // flushes pending output, unlocks and closes

  virtual void SetTimeouts(const SerialTimeouts& timeouts) = 0;
  virtual WriteResult Write(std::span<const std::uint8_t> bytes) = 0;
  // Reads at most buffer.size() bytes exactly as received. nullopt when the
  // read failed at the port (device gone, I/O error); 0 when nothing came.
  virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) = 0;
  // Drops what has been written but has not yet left the computer, so that
  // the next write goes out at once instead of behind it.
  virtual void DiscardOutput() = 0;
  // Bytes that earlier writes handed to the device and that it has not put
  // on the line yet (the driver's output queue), so that a caller can tell
  // how much has really left the computer. nullopt when the device does not
  // say. A pseudo-terminal says 0: what was written already waits on the
  // reading side (up to about 20 KB), where this end cannot see it.
  virtual std::optional<std::size_t> QueuedOutput() const { return std::nullopt; }
};

struct OpenResult {
  std::unique_ptr<SerialPort> port;  // null when the open failed
  int error = 0;                     // errno-style code of the failure (EBUSY: in use, EACCES: not allowed)
  std::string message;               // human-readable reason, for logs
  PortAccess access;                 // who holds the port, and what the user can do about a failure
};

// Opens `path` for the tester line: exclusive, raw, 38400 8N1, XON/XOFF on
// output only. Exclusive means: the port's UUCP lock file is taken, and a
// port that another process has open is refused (port_lock.h). Goes through
// the opener in force (the system's own, OpenNativeSerialPort, unless a test
// or an in-process line installed another).
OpenResult OpenSerialPort(const std::string& path);

using SerialPortOpener = std::function<OpenResult(const std::string& path)>;

// The system's own opener: termios on Linux (posix/serial_port.cpp), the
// communications API on Windows (win32/serial_port.cpp). An opener installed
// for some paths only hands every other path on to this one.
OpenResult OpenNativeSerialPort(const std::string& path);

// The termios opener (posix/serial_port.cpp).
OpenResult OpenPosixSerialPort(const std::string& path);

class ScopedSerialPortOpener {
 public:
  explicit ScopedSerialPortOpener(SerialPortOpener opener);
  ~ScopedSerialPortOpener();
  ScopedSerialPortOpener(const ScopedSerialPortOpener&) = delete;
  ScopedSerialPortOpener& operator=(const ScopedSerialPortOpener&) = delete;

 private:
  SerialPortOpener m_previous;
};

}  // namespace platform
