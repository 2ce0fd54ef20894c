/*
 * Runs a simulated tester in real time behind a file descriptor: a new pseudo-terminal, a serial
 * device or a line handed in open. The three ways to start prepare the line and meet in Launch,
 * which creates the tester and the thread. The thread repeats one cycle in Run: let the tester
 * act, write what it produced, work out when something is next due, sleep in poll, read what came
 * in. Other threads reach the tester under m_mutex or leave an atomic flag, and a byte in the wake
 * pipe cuts the sleep short.
 */
#include "sim/line_simulator.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "sim/flow_control.h"
#include "sim/serial_device.h"
#include "sim/uart_pace.h"

namespace sim {
namespace {

// How often the thread looks for a program on the pseudo-terminal while
// none holds it open, and at most how long it sleeps otherwise.
constexpr std::chrono::milliseconds kIdlePoll{20};
constexpr std::chrono::milliseconds kLongestSleep{100};

TimePoint Now() { return TimePoint(std::chrono::steady_clock::now().time_since_epoch()); }

// Rounds up to whole milliseconds for poll: 260 us becomes 1. Rounding down would give 0, and Run
// would spin until the moment came.
int TimeoutUntil(TimePoint now, TimePoint at) {
  if (at <= now) return 0;
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(at - now).count());
}

}  // namespace

PtySimulator::PtySimulator(Options options) : m_options(std::move(options)) {}

// The thread must have ended before the descriptors go, since it polls and reads them without a
// lock. m_fd is already -1 when Run closed the line itself.
PtySimulator::~PtySimulator() {
  Stop();
  if (m_fd >= 0) close(m_fd);
  if (m_wakeRead >= 0) close(m_wakeRead);
  if (m_wakeWrite >= 0) close(m_wakeWrite);
}

bool PtySimulator::Start(std::string* error) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[PATH_MAX] = {};
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    if (error) *error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return false;
  }
  std::string reason;
  if (!SetPseudoTerminalLine(name, reason)) {
    if (error) *error = "cannot set up the pseudo-terminal: " + reason;
    close(master);
    return false;
  }
  m_portPath = name;
  return Launch(master, error);
}

// O_NONBLOCK keeps open() from waiting for a carrier signal. Both failures fall through to the
// shared message at the end; only a line that was set up returns from inside.
bool PtySimulator::StartOnDevice(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  std::string reason;
  if (fd < 0) {
    reason = std::strerror(errno);
  } else if (!SetTesterLine(fd, reason)) {
    close(fd);
  } else {
    m_portPath = path;
    return Launch(fd, error);
  }
  if (error) *error = path + ": " + reason;
  return false;
}

bool PtySimulator::StartOnDescriptor(int fd, std::string name, std::string* error) {
  m_portPath = std::move(name);
  return Launch(fd, error);
}

// Owns `fd` from the call on: it is closed here on failure and by Run or the destructor later. The
// tester is created before the thread because Run uses m_tester without a null test. Both pipe
// ends are non-blocking, so a wake-up never stalls its caller and the draining loops end once the
// pipe is empty.
bool PtySimulator::Launch(int fd, std::string* error) {
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (error) *error = std::string("cannot create a pipe: ") + std::strerror(errno);
    close(fd);
    return false;
  }
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  m_fd = fd;
  m_wakeRead = wake[0];
  m_wakeWrite = wake[1];
  {
    std::lock_guard lock(m_mutex);
    m_tester = std::make_unique<Tester>(m_options, Now());
    if (m_eventLog) m_tester->SetEventLog(m_eventLog);
  }
  m_thread = std::thread(&PtySimulator::Run, this);
  return true;
}

// The flag goes up before the wake-up byte, so the woken thread finds it set. A second call, such
// as the destructor's, finds nothing to join. Nothing lowers m_stop again, so a stopped simulator
// cannot be started anew.
void PtySimulator::Stop() {
  m_stop = true;
  if (m_wakeWrite >= 0) (void)write(m_wakeWrite, "s", 1);
  if (m_thread.joinable()) m_thread.join();
}

// Only leaves a request, which Run carries out at its next pass. Requests made before that pass
// merge into one power cycle.
void PtySimulator::PowerCycle() {
  m_powerCycle = true;
  if (m_wakeWrite >= 0) (void)write(m_wakeWrite, "p", 1);
}

void PtySimulator::SetCableConnected(bool connected) {
  {
    std::lock_guard lock(m_mutex);
    if (m_tester) m_tester->SetCableConnected(connected, Now());
  }
  if (m_wakeWrite >= 0) (void)write(m_wakeWrite, "c", 1);
}

void PtySimulator::RingBellOnNextRecord() {
  std::lock_guard lock(m_mutex);
  if (m_tester) m_tester->RingBellOnNextRecord();
}

bool PtySimulator::IsUnplugged() const { return m_unplugged; }

std::uint32_t PtySimulator::XoffsSent() const { return m_xoffsSent; }

TesterState PtySimulator::State() const {
  std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->State() : TesterState{};
}

std::vector<ReceivedChunk> PtySimulator::Transcript() const {
  std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->Transcript() : std::vector<ReceivedChunk>{};
}

std::string PtySimulator::ReceivedBytes() const {
  std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->ReceivedBytes() : std::string();
}

std::string PtySimulator::LastFlashBytes() const {
  std::lock_guard lock(m_mutex);
  return m_tester ? m_tester->LastFlashBytes() : std::string();
}

// `visit` must not call a method that takes m_mutex, such as State(): the mutex is not recursive
// and the thread would lock itself out.
void PtySimulator::Inspect(const std::function<void(const Tester&)>& visit) const {
  std::lock_guard lock(m_mutex);
  if (m_tester) visit(*m_tester);
}

void PtySimulator::SetEventLog(std::function<void(const std::string&)> log) {
  std::lock_guard lock(m_mutex);
  m_eventLog = std::move(log);
  if (m_tester) m_tester->SetEventLog(m_eventLog);
}

void PtySimulator::Run() {
  const bool lineRate = m_options.lineRate;
  std::string output;   // taken from the tester, not yet written
  std::string input;    // line-rate: arrived, not yet taken by the tester
  std::string control;  // XON or XOFF waiting to go out ahead of the output
  ReceiveFlowControl flow;
  bool xoffQueued = false;  // counted once it has been written
  bool connected = true;    // a program holds the line (pseudo-terminal: the slave is open)
  UartPace pace(Now());

  while (!m_stop) {
    TimePoint now = Now();
    std::optional<TimePoint> nextOutput;
    std::optional<TimePoint> busyUntil;
    {
      std::lock_guard lock(m_mutex);
      // Bytes the tester had produced before the power went are dropped with it.
      if (m_powerCycle.exchange(false)) {
        m_tester->PowerCycle(now);
        output.clear();
      }
      // The whole buffer is handed over at once, and only to a tester that is not busy. Until then
      // `input` grows, which is what leads to XOFF.
      if (!input.empty() && !m_tester->BusyUntil(now)) {
        m_tester->Receive(input, now);
        input.clear();
      }
      output += m_tester->TakeOutput(now);
      nextOutput = m_tester->NextOutputTime();
      // Asked again after Receive, because the bytes just handed over may have started work that
      // keeps the tester busy.
      busyUntil = m_tester->BusyUntil(now);
      if (m_tester->Unplugged()) m_unplugged = true;
    }
    if (m_unplugged) {
      // The cable is off: the program's side hangs up.
      close(m_fd);
      // Keeps the destructor from closing the same number twice. The thread then only waits for
      // Stop, emptying the pipe each time, as a byte left there would make poll return at once.
      m_fd = -1;
      pollfd wake{m_wakeRead, POLLIN, 0};
      while (!m_stop) {
        (void)poll(&wake, 1, -1);
        char drained[64];
        while (read(m_wakeRead, drained, sizeof drained) > 0) {
        }
      }
      return;
    }

    if (lineRate) {
      // With 64 bytes waiting this gives XOFF once; XON follows when at most 16 are left and the
      // tester is free.
      if (const char byte = flow.Next(input.size(), busyUntil.has_value())) {
        control += byte;
        if (byte == kXoff) xoffQueued = true;
      }
    }
    if (!connected) output.clear();  // nobody listens
    // Control bytes go first, so an XOFF does not wait behind a long reply. A full line (EAGAIN)
    // leaves the rest for a later pass; another error except EINTR means the program has gone.
    for (std::string* pending : {&control, &output}) {
      while (!pending->empty()) {
        const ssize_t count = write(m_fd, pending->data(), pending->size());
        if (count > 0) {
          pending->erase(0, static_cast<std::size_t>(count));
        } else {
          if (count < 0 && errno == EINTR) continue;
          if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) connected = false;
          break;
        }
      }
    }

    if (xoffQueued && control.empty()) {
      xoffQueued = false;
      ++m_xoffsSent;
    }

    // How much the line may carry in now.
    std::size_t readBudget = 4096;
    TimePoint nextCredit = now + kLongestSleep;
    if (lineRate) {
      const std::size_t room = ReceiveRoom(input.size());
      // A full receive buffer stops the line (the computer has had XOFF).
      if (room == 0) pace.Idle(now);
      // The smaller of what the pace allows and what the buffer can take: with 200 bytes unread
      // the room is 56, whatever the pace would grant.
      readBudget = std::min(pace.Allowance(now), room);
      nextCredit = pace.When(readBudget + 1);
    }

    TimePoint wakeAt = now + (connected ? kLongestSleep : kIdlePoll);
    if (nextOutput) wakeAt = std::min(wakeAt, *nextOutput);
    if (busyUntil && !input.empty()) wakeAt = std::min(wakeAt, *busyUntil);
    short events = 0;
    if (connected) {
      // Without a budget POLLIN is left out, since waiting bytes would make poll return again and
      // again; the thread sleeps until nextCredit instead.
      if (readBudget > 0) events |= POLLIN;
      if (lineRate && readBudget == 0) wakeAt = std::min(wakeAt, nextCredit);
      if (!output.empty() || !control.empty()) events |= POLLOUT;
    }
    pollfd watched[2] = {{m_wakeRead, POLLIN, 0}, {m_fd, events, 0}};
    // Without a program only the pipe is watched. poll reports a hang-up even when no events are
    // asked for, so watching the line too would turn the loop into a busy one.
    const int ready = poll(watched, connected ? 2 : 1, TimeoutUntil(now, wakeAt));
    if (ready < 0 && errno != EINTR) break;
    // The bytes carry no meaning of their own; the next pass looks at the flags and the tester.
    if (watched[0].revents & POLLIN) {
      char drained[64];
      while (read(m_wakeRead, drained, sizeof drained) > 0) {
      }
    }
    if (!connected) {
      // Look again whether a program has opened the line.
      pollfd probe{m_fd, POLLIN, 0};
      if (poll(&probe, 1, 0) >= 0 && !(probe.revents & (POLLHUP | POLLERR))) connected = true;
      continue;
    }
    if (watched[1].revents & POLLIN) {
      char buffer[4096];
      const ssize_t count = read(m_fd, buffer, std::min(sizeof buffer, readBudget));
      if (count > 0) {
        now = Now();
        // At line rate the bytes wait in `input` until the next pass finds the tester free;
        // otherwise the tester gets them here, busy or not.
        if (lineRate) {
          input.append(buffer, static_cast<std::size_t>(count));
          pace.Took(static_cast<std::size_t>(count));
          // Less than the line could have carried: it ran dry.
          if (static_cast<std::size_t>(count) < readBudget) pace.Idle(now);
        } else {
          std::lock_guard lock(m_mutex);
          m_tester->Receive(std::string_view(buffer, static_cast<std::size_t>(count)), now);
        }
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
        connected = false;
      }
    } else if (watched[1].revents & (POLLHUP | POLLERR)) {
      // Reached only without POLLIN, so what the program wrote just before closing is read first.
      connected = false;
    } else if (lineRate && readBudget > 0) {
      pace.Idle(Now());  // nothing to carry: the line is quiet
    }
    if (!connected) {
      // The program has let go of the line. A held XOFF would stay with the
      // terminal and stop the next opener's writes: release it.
      if (flow.Holding()) {
        (void)write(m_fd, &kXon, 1);
        // Otherwise the flow control would still count as holding, and the next program would get
        // no XOFF when the buffer fills.
        flow.Release();
      }
      control.clear();
      output.clear();
    }
  }
}

}  // namespace sim
