// The tester line on Linux, over termios.
//
// This is the one file of the program that speaks termios. It exists so that
// the link above can rely on two things a bare file descriptor does not give:
// reads and writes that end within a known time (the interactive read waits
// up to a given time for its first byte, the streaming read never waits, a
// write ends by its deadline even while the tester holds XOFF), and a device
// that tells when it is gone (a USB adapter pulled out, or a pseudo-terminal
// whose other end closed) instead of hanging.
//
// O_NONBLOCK switches VTIME off, so every wait is a poll() timed on the
// monotonic clock, with VMIN 0 and VTIME 0. This is the one place below the
// platform clock that waits in real time: it waits on the device itself.
//
// Exclusive use: flock() as well as TIOCEXCL, because root may open a device
// that has TIOCEXCL set but never gets past another process's flock; and,
// for programs that know neither, the port's lock file and a look for other
// processes that have it open (port_lock.h).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace platform {
namespace {

using MonotonicClock = std::chrono::steady_clock;

// At 38400 baud a byte (start, 8 data, stop bit) takes 260 microseconds.
constexpr std::chrono::microseconds kLineTimePerByte{260};
// How long a close waits for pending output beyond its time on the line,
// and how often it looks.
constexpr std::chrono::milliseconds kCloseDrainMargin{100};
constexpr std::chrono::milliseconds kCloseDrainPoll{2};
// A UART's transmit FIFO (16 bytes or so) empties after the driver's queue.
constexpr std::chrono::milliseconds kTransmitterSettle{10};
// A write waiting on a pseudo-terminal tries again this often (see
// WaitForRoom): in that time the line takes some 380 bytes, two S-record
// lines; the terminal holds seconds of the line's bytes, so its reader never
// runs dry for it.
constexpr std::chrono::milliseconds kWriteRoomRecheck{100};

// poll() takes whole milliseconds; round up so that a wait never ends early.
int PollTimeout(MonotonicClock::duration remaining) {
  if (remaining <= MonotonicClock::duration::zero()) return 0;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
  return static_cast<int>(std::min<long long>(milliseconds, 1'000'000'000));
}

// The timeout of one poll() until `deadline`. On the user-interface thread
// (the probe reads there) the wait runs in short slices, and that thread's
// windows and the workers' calls are served between them.
int PollSlice(MonotonicClock::time_point deadline) {
  const bool uiThread = platform::ServeUiThreadWait();
  auto remaining = deadline - MonotonicClock::now();
  if (uiThread) remaining = std::min<MonotonicClock::duration>(remaining, platform::kUiThreadWaitSlice);
  return PollTimeout(remaining);
}

// Errors that mean the device itself is gone, not a passing condition.
bool MeansDeviceGone(int error) { return error == EIO || error == ENXIO || error == ENODEV || error == EBADF; }

// Raw 38400 8N1 on top of the device's current settings: XON/XOFF on what
// the computer sends only (the tester may pause us; we never pause it), no
// parity check, no translation of any byte, so that NUL and control bytes
// arrive exactly as sent. The flow-control characters stay as the driver has
// them.
termios TesterLineSettings(const termios& current) {
  termios settings = current;
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXOFF | IXANY |
                                             INPCK | IUCLC | IMAXBEL);
  settings.c_iflag |= IXON;
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | TOSTOP);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  cfsetispeed(&settings, B38400);
  cfsetospeed(&settings, B38400);
  return settings;
}

// Modem-control lines. Pseudo-terminals and some adapters have none: the
// ioctl then fails with ENOTTY (older kernels EINVAL), which is not an error
// of the open.
void SetModemLine(int fd, int line, bool raised) {
  int bits = line;
  (void)ioctl(fd, raised ? TIOCMBIS : TIOCMBIC, &bits);
}

void HoldDtrLowRtsHigh(int fd) {
  SetModemLine(fd, TIOCM_DTR, false);
  SetModemLine(fd, TIOCM_RTS, true);
}

class PosixSerialPort final : public SerialPort {
 public:
  PosixSerialPort(int fd, const termios& saved, PortLockFile lock)
      : m_fd(fd), m_saved(saved), m_lock(std::move(lock)) {}

  ~PosixSerialPort() override {
    // The last write (the sign-off's "exit\n") should reach the tester, but
    // close() must not wait for output that the tester holds back with XOFF.
    // So give pending output a bounded time, then drop what is left.
    const bool drained = !m_gone && WaitForOutputToDrain();
    if (!drained) (void)tcflush(m_fd, TCOFLUSH);
    // Changing the speed while the UART still shifts out its last bytes
    // would garble them; restore the saved settings only after a drain.
    if (drained) {
      std::this_thread::sleep_for(kTransmitterSettle);
      (void)tcsetattr(m_fd, TCSANOW, &m_saved);
    }
    (void)ioctl(m_fd, TIOCNXCL);
    (void)flock(m_fd, LOCK_UN);
    (void)close(m_fd);
    m_lock.Release();  // the lock file goes last, once the port is closed
  }

  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void SetTimeouts(const SerialTimeouts& timeouts) override { m_timeouts = timeouts; }

  void DiscardOutput() override {
    if (!m_gone) (void)tcflush(m_fd, TCOFLUSH);
  }

  WriteResult Write(std::span<const std::uint8_t> bytes) override {
    WriteResult result;
    if (m_gone) return result;
    const auto deadline = MonotonicClock::now() + m_timeouts.writeConstant +
                          m_timeouts.writePerByte * static_cast<Duration::rep>(bytes.size());
    while (result.written < bytes.size()) {
      const ssize_t count = write(m_fd, bytes.data() + result.written, bytes.size() - result.written);
      if (count > 0) {
        result.written += static_cast<std::size_t>(count);
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        if (MeansDeviceGone(errno)) m_gone = true;
        return result;
      }
      // The driver's buffer is full (or the tester sent XOFF): wait for room.
      if (!WaitForRoom(deadline)) return result;
    }
    result.ok = true;
    return result;
  }

  std::optional<std::size_t> QueuedOutput() const override {
    int pending = 0;
    if (m_gone || ioctl(m_fd, TIOCOUTQ, &pending) != 0) return std::nullopt;
    return static_cast<std::size_t>(std::max(pending, 0));
  }

  // Reads first and waits only when nothing is there: a read also takes in
  // what the driver has received but not yet handed on (and acts on an XON
  // or XOFF among it), which poll() alone would not see yet.
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
    if (m_gone) return std::nullopt;
    if (buffer.empty()) return std::size_t{0};
    const auto deadline = MonotonicClock::now() + m_timeouts.readFirstByteWait;
    bool saidReadable = false;
    for (;;) {
      const ssize_t count = read(m_fd, buffer.data(), buffer.size());
      if (count > 0) return static_cast<std::size_t>(count);
      if (count < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
          if (MeansDeviceGone(errno)) m_gone = true;
          return std::nullopt;
        }
      } else if (saidReadable) {
        // Readable, yet nothing to read: the device has hung up.
        m_gone = true;
        return std::nullopt;
      }
      // Nothing there: a quiet line, or one that has hung up.
      pollfd watched{m_fd, POLLIN, 0};
      const int ready = poll(&watched, 1, PollSlice(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (ready == 0) {
        if (MonotonicClock::now() >= deadline) return std::size_t{0};
        continue;
      }
      if (!(watched.revents & POLLIN)) {
        // POLLHUP, POLLERR or POLLNVAL without data.
        m_gone = true;
        return std::nullopt;
      }
      saidReadable = true;
    }
  }

 private:
  // True once the driver's output queue is empty, false when it is still
  // not empty after the time its content needs on the line plus a margin.
  // (A pseudo-terminal has no output queue: what was written already sits
  // with the other end, and flushing would take it away from there.)
  bool WaitForOutputToDrain() {
    int pending = 0;
    if (ioctl(m_fd, TIOCOUTQ, &pending) != 0) return false;
    const auto deadline = MonotonicClock::now() + kCloseDrainMargin + kLineTimePerByte * std::max(pending, 0);
    while (pending > 0) {
      if (MonotonicClock::now() >= deadline) return false;
      std::this_thread::sleep_for(kCloseDrainPoll);
      if (ioctl(m_fd, TIOCOUTQ, &pending) != 0) return false;
    }
    return true;
  }

  // Waits until there is room for more of a write: true when the write
  // should try again, false on the deadline or when the device has gone.
  //
  // A device that queues what it is given (the driver of a UART or a USB
  // serial adapter) tells a waiting writer when room comes: the wait is a
  // poll() for POLLOUT up to the write's deadline, and nothing else wakes
  // the thread. A pseudo-terminal is not such a device. What it is given
  // waits on its reading side, out of this side's sight (its output queue
  // reads 0 while a write cannot go on); it announces room only after its
  // reader has drained about 4 KB, up to 2 s at 38400 baud, which is a
  // write's whole bound; and what moves its buffer on is a write to it. So
  // where the queue is out of sight, a waiting write tries again every
  // kWriteRoomRecheck: the terminal stays full, and it is looked at ten
  // times a second while it is.
  //
  // On the user-interface thread (a stage start's short writes) the wait
  // runs in slices, and that thread's windows and the workers' calls are
  // served between them.
  bool WaitForRoom(MonotonicClock::time_point deadline) {
    const std::optional<std::size_t> queued = QueuedOutput();
    const bool queueOutOfSight = queued && *queued == 0;
    const MonotonicClock::time_point retryAt =
        queueOutOfSight ? MonotonicClock::now() + kWriteRoomRecheck : MonotonicClock::time_point::max();
    for (;;) {
      const bool uiThread = platform::ServeUiThreadWait();
      const MonotonicClock::time_point now = MonotonicClock::now();
      if (now >= deadline) return false;
      if (now >= retryAt) return true;
      auto wait = std::min(deadline, retryAt) - now;
      if (uiThread) wait = std::min<MonotonicClock::duration>(wait, platform::kUiThreadWaitSlice);
      pollfd watched{m_fd, POLLOUT, 0};
      const int ready = poll(&watched, 1, PollTimeout(wait));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (ready == 0) continue;  // a slice, the retry time or the deadline: looked at above
      if (watched.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        m_gone = true;
        return false;
      }
      if (watched.revents & POLLOUT) return true;
    }
  }

  int m_fd;
  termios m_saved;
  PortLockFile m_lock;
  SerialTimeouts m_timeouts;
  bool m_gone = false;  // the device hung up; every later call fails at once
};

OpenResult Failure(int error, std::string message, const std::string& path, PortAccess access) {
  OpenResult result;
  result.error = error;
  result.message = std::move(message);
  result.access = std::move(access);
  DescribeDevice(path, result.access);
  return result;
}

}  // namespace

OpenResult OpenPosixSerialPort(const std::string& path) {
  PortAccess access;
  PortLockFile lock;
  if (!lock.Take(path, access)) {
    return Failure(EBUSY, path + " is locked by another program", path, std::move(access));
  }
  access.holders = FindPortHolders(path);
  if (!access.holders.empty()) {
    return Failure(EBUSY, path + " is open in another program", path, std::move(access));
  }
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Failure(error, "cannot open " + path + ": " + std::strerror(error), path, std::move(access));
  }
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) {
    const int error = errno;
    (void)close(fd);
    return Failure(error == ENOTTY ? ENOTTY : error, path + " is not a terminal device", path, std::move(access));
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    (void)close(fd);
    return Failure(error == EWOULDBLOCK ? EBUSY : error, path + " is in use by another program", path,
                   std::move(access));
  }
  (void)ioctl(fd, TIOCEXCL);

  // Opening a real UART raises DTR; lower it at once and again after the
  // settings, which may raise it when they change the speed.
  HoldDtrLowRtsHigh(fd);
  const termios settings = TesterLineSettings(saved);
  (void)tcsetattr(fd, TCSANOW, &settings);
  HoldDtrLowRtsHigh(fd);

  OpenResult result;
  result.port = std::make_unique<PosixSerialPort>(fd, saved, std::move(lock));
  result.access = std::move(access);
  return result;
}

OpenResult OpenNativeSerialPort(const std::string& path) { return OpenPosixSerialPort(path); }

}  // namespace platform
