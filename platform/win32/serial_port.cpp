// The tester line on Windows, over the communications API.
//
// The port is opened by CreateFile with no sharing, which is the system's
// own exclusive use: no other program can open it while the wizard has it,
// and the wizard cannot open it while another program has it. Every wait is
// the driver's: COMMTIMEOUTS end a read when a byte has arrived or its wait
// is over, and a write at its bound even while the tester holds XOFF.
//
// The handle is synchronous (no overlapped I/O): the link uses a port from
// one thread at a time and never needs two requests in flight. A read that
// waits does so in slices of kReadWaitSlice, the time-outs set for a slice:
// Windows ends such a read as soon as a byte is there, but Wine ends it only
// when the buffer is full or the time is over, and a reply must not wait for
// the whole of an interactive read's second there. On the user-interface
// thread that thread is served between the slices.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/port_lock.h"
#include "platform/serial_port.h"
#include "platform/system_errors.h"
#include "platform/win32/comm_settings.h"

namespace platform {
namespace {

using MonotonicClock = std::chrono::steady_clock;

constexpr const char* kDeviceNamespace = "\\\\.\\";
constexpr const char* kLongPathNamespace = "\\\\?\\";
// At 38400 baud a byte (start, 8 data, stop bit) takes 260 microseconds.
constexpr std::chrono::microseconds kLineTimePerByte{260};
// How long a close waits for pending output beyond its time on the line,
// and how often it looks.
constexpr std::chrono::milliseconds kCloseDrainMargin{100};
constexpr std::chrono::milliseconds kCloseDrainPoll{2};
constexpr char kXon = 0x11;
// The longest single wait of a read (see above); no longer than a wait on
// the user-interface thread may be.
constexpr std::chrono::milliseconds kReadWaitSlice = kUiThreadWaitSlice;
constexpr char kXoff = 0x13;

::DWORD WholeMilliseconds(Duration duration, ::DWORD atMost) {
  if (duration <= Duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  return static_cast<::DWORD>(std::min<long long>(milliseconds, atMost));
}

bool IsComName(const std::string& name) {
  if (name.size() < 4) return false;
  const bool prefix = std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
                      std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
                      std::toupper(static_cast<unsigned char>(name[2])) == 'M';
  return prefix && std::all_of(name.begin() + 3, name.end(),
                               [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Failures of an open port's calls that mean the device has gone (a USB
// adapter pulled out): every later call fails at once.
bool MeansDeviceGone(::DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_HANDLE:
    case ERROR_NOT_READY:
      return true;
    default:
      return false;
  }
}

std::string SystemMessage(::DWORD error) {
  const std::string message = SystemErrorText(error);
  return message + (message.empty() ? "" : ". ") + "(error " + std::to_string(error) + ")";
}

class Win32SerialPort final : public SerialPort {
 public:
  explicit Win32SerialPort(HANDLE handle) : m_handle(handle) {}

  ~Win32SerialPort() override {
    // The last write (the sign-off's "exit\n") should reach the tester, but
    // a close must not wait for output that the tester holds back with
    // XOFF: pending output gets the time it needs on the line and a margin,
    // then what is left is dropped.
    if (!m_gone && !WaitForOutputToDrain()) (void)PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
    (void)CloseHandle(m_handle);
  }

  Win32SerialPort(const Win32SerialPort&) = delete;
  Win32SerialPort& operator=(const Win32SerialPort&) = delete;

  void SetTimeouts(const SerialTimeouts& timeouts) override { m_timeouts = timeouts; }

  void DiscardOutput() override {
    if (!m_gone) (void)PurgeComm(m_handle, PURGE_TXABORT | PURGE_TXCLEAR);
  }

  WriteResult Write(std::span<const std::uint8_t> bytes) override {
    WriteResult result;
    if (m_gone) return result;
    if (bytes.empty()) {
      result.ok = true;
      return result;
    }
    // One request: the driver ends it at the bound, with what it wrote. A
    // request cut into pieces could repeat or lose bytes where a driver
    // counts a timed-out piece differently.
    if (!Apply(Duration::zero())) return Failed(result);
    ::DWORD written = 0;
    const ::DWORD size = static_cast<::DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    const BOOL ok = WriteFile(m_handle, bytes.data(), size, &written, nullptr);
    result.written = written;
    if (!ok) return Failed(result);
    result.ok = written == bytes.size();
    return result;
  }

  std::optional<std::size_t> QueuedOutput() const override {
    ::DWORD errors = 0;
    COMSTAT status{};
    if (m_gone || !ClearCommError(m_handle, &errors, &status)) return std::nullopt;
    return static_cast<std::size_t>(status.cbOutQue);
  }

  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
    if (m_gone) return std::nullopt;
    if (buffer.empty()) return std::size_t{0};
    const auto deadline = MonotonicClock::now() + m_timeouts.readFirstByteWait;
    const ::DWORD size = static_cast<::DWORD>(std::min<std::size_t>(buffer.size(), MAXDWORD));
    for (;;) {
      // On the user-interface thread its windows and the workers' calls are
      // served between the slices.
      (void)ServeUiThreadWait();
      const Duration remaining = std::max<Duration>(deadline - MonotonicClock::now(), Duration::zero());
      const Duration wait = std::min<Duration>(remaining, kReadWaitSlice);
      if (!Apply(wait)) return Failed();
      ::DWORD count = 0;
      if (!ReadFile(m_handle, buffer.data(), size, &count, nullptr)) return Failed();
      if (count > 0) return static_cast<std::size_t>(count);
      // The driver's timer may end a wait a little before the monotonic
      // clock does; the rest is waited again.
      if (MonotonicClock::now() >= deadline) return std::size_t{0};
    }
  }

 private:
  // Sets the time-outs for a read that waits `readWait` (and for writes),
  // unless they are set so already.
  bool Apply(Duration readWait) {
    const COMMTIMEOUTS wanted = CommTimeoutsFor(readWait, m_timeouts.writeConstant, m_timeouts.writePerByte);
    const bool same = m_applied && m_current.ReadIntervalTimeout == wanted.ReadIntervalTimeout &&
                      m_current.ReadTotalTimeoutMultiplier == wanted.ReadTotalTimeoutMultiplier &&
                      m_current.ReadTotalTimeoutConstant == wanted.ReadTotalTimeoutConstant &&
                      m_current.WriteTotalTimeoutMultiplier == wanted.WriteTotalTimeoutMultiplier &&
                      m_current.WriteTotalTimeoutConstant == wanted.WriteTotalTimeoutConstant;
    if (same) return true;
    COMMTIMEOUTS copy = wanted;
    if (!SetCommTimeouts(m_handle, &copy)) return false;
    m_current = wanted;
    m_applied = true;
    return true;
  }

  std::nullopt_t Failed() {
    NoteFailure();
    return std::nullopt;
  }
  WriteResult Failed(WriteResult result) {
    NoteFailure();
    result.ok = false;
    return result;
  }
  void NoteFailure() {
    const ::DWORD error = GetLastError();
    if (MeansDeviceGone(error)) {
      m_gone = true;
      return;
    }
    // A line error (framing, overrun) that stopped the request: clear it so
    // that the next request runs.
    ::DWORD errors = 0;
    (void)ClearCommError(m_handle, &errors, nullptr);
  }

  // True once the driver's output queue is empty, false when it is still
  // not empty after the time its content needs on the line plus a margin.
  bool WaitForOutputToDrain() {
    std::optional<std::size_t> pending = QueuedOutput();
    if (!pending) return false;
    const auto deadline =
        MonotonicClock::now() + kCloseDrainMargin + kLineTimePerByte * static_cast<long long>(*pending);
    while (*pending > 0) {
      if (MonotonicClock::now() >= deadline) return false;
      std::this_thread::sleep_for(kCloseDrainPoll);
      pending = QueuedOutput();
      if (!pending) return false;
    }
    return true;
  }

  HANDLE m_handle;
  SerialTimeouts m_timeouts;
  COMMTIMEOUTS m_current{};
  bool m_applied = false;
  bool m_gone = false;  // the device went away; every later call fails at once
};

OpenResult Failure(int error, std::string message, const std::string& path) {
  OpenResult result;
  result.error = error;
  result.message = std::move(message);
  DescribeDevice(path, result.access);
  return result;
}

}  // namespace

std::string SerialDevicePath(const std::string& name) {
  if (name.starts_with(kDeviceNamespace) || name.starts_with(kLongPathNamespace)) return name;
  if (IsComName(name)) return kDeviceNamespace + name;
  return name;
}

std::string SerialPortName(const std::string& path) {
  if (path.starts_with(kDeviceNamespace) && IsComName(path.substr(4))) return path.substr(4);
  return path;
}

COMMTIMEOUTS CommTimeoutsFor(Duration readWait, Duration writeConstant, Duration writePerByte) {
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (readWait > Duration::zero()) {
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = std::max<::DWORD>(WholeMilliseconds(readWait, MAXDWORD - 1), 1);
  }
  timeouts.WriteTotalTimeoutMultiplier = WholeMilliseconds(writePerByte, MAXDWORD);
  timeouts.WriteTotalTimeoutConstant = WholeMilliseconds(writeConstant, MAXDWORD);
  if (timeouts.WriteTotalTimeoutMultiplier == 0 && timeouts.WriteTotalTimeoutConstant == 0) {
    timeouts.WriteTotalTimeoutConstant = 1;
  }
  return timeouts;
}

void SetTesterLineSettings(DCB& dcb) {
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = CBR_38400;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fParity = FALSE;
  dcb.fOutxCtsFlow = FALSE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDtrControl = DTR_CONTROL_DISABLE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fTXContinueOnXoff = TRUE;
  dcb.fOutX = TRUE;
  dcb.fInX = FALSE;
  dcb.fErrorChar = FALSE;
  dcb.fNull = FALSE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.fAbortOnError = FALSE;
  dcb.XonChar = kXon;
  dcb.XoffChar = kXoff;
}

int OpenErrorCode(::DWORD systemError) {
  switch (systemError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    default:
      return EIO;
  }
}

OpenResult OpenNativeSerialPort(const std::string& path) {
  const std::string device = SerialDevicePath(path);
  const std::string name = SerialPortName(device);
  HANDLE handle = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const ::DWORD error = GetLastError();
    const int code = OpenErrorCode(error);
    if (code == EBUSY) return Failure(code, name + " is in use by another program", path);
    return Failure(code, "cannot open " + name + ": " + SystemMessage(error), path);
  }
  // Opening may raise DTR; lower it at once, before the settings.
  (void)EscapeCommFunction(handle, CLRDTR);
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  if (!GetCommState(handle, &dcb)) {
    // Every field the line needs is set below, so the old state is only a
    // base. A device whose current speed the driver cannot express as a
    // number (Wine on a terminal set to an arbitrary rate) has no readable
    // state but takes a new one; a handle that is no serial device has no
    // properties either.
    COMMPROP properties{};
    if (!GetCommProperties(handle, &properties)) {
      (void)CloseHandle(handle);
      return Failure(ENOTTY, name + " is not a serial port", path);
    }
    dcb = DCB{};
  }
  SetTesterLineSettings(dcb);
  if (!SetCommState(handle, &dcb)) {
    const ::DWORD error = GetLastError();
    (void)CloseHandle(handle);
    return Failure(EIO, "cannot set up " + name + ": " + SystemMessage(error), path);
  }
  (void)EscapeCommFunction(handle, SETRTS);
  auto port = std::make_unique<Win32SerialPort>(handle);
  port->SetTimeouts(SerialTimeouts{});
  OpenResult result;
  result.port = std::move(port);
  return result;
}

}  // namespace platform
