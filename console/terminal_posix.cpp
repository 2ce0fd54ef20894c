// The terminal on Linux: descriptors, window size, signals through signalfd
// and standard input, both watched by socket notifiers on the toolkit's loop.
#include "console/terminal.h"

#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"

namespace console {
namespace {

constexpr int kDefaultColumns = 80;

// BlockSignals() and SignalWatch both build their set here, so they agree when given the same
// choices: a signal that is watched but not blocked would still take its default action.
sigset_t SignalSet(bool interrupt, bool powerCycle) {
  sigset_t set;
  sigemptyset(&set);
  if (interrupt) {
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
  }
  if (powerCycle) sigaddset(&set, SIGUSR1);
  return set;
}

}  // namespace

// Has nothing to keep, but must be a complete type before the destructor below, because the
// unique_ptr deletes it there.
struct TerminalModes::Saved {};
TerminalModes::TerminalModes() = default;
TerminalModes::~TerminalModes() = default;

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

// An unset or empty TERM counts as a terminal without cursor control, just like "dumb".
bool CursorTerminal() {
  if (!IsTerminal(kStandardOutput)) return false;
  const char* term = std::getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

// write() may take only part of the text, so the loop goes on with the rest. An interrupted call
// is repeated; any other failure drops what is left without a report.
void WriteOut(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void BlockSignals(bool interrupt, bool powerCycle) {
  const sigset_t set = SignalSet(interrupt, powerCycle);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // Output that nobody reads any more (a closed pipe) must not end the run.
  if (interrupt) std::signal(SIGPIPE, SIG_IGN);
}

struct SignalWatch::Impl {
  int fd = -1;
  std::unique_ptr<QSocketNotifier> notifier;
};

SignalWatch::SignalWatch(SignalHandlers handlers) : m_impl(std::make_unique<Impl>()) {
  const sigset_t set = SignalSet(static_cast<bool>(handlers.interrupt), static_cast<bool>(handlers.powerCycle));
  // Non-blocking, so that the handler's read loop ends once the queue is empty instead of stalling
  // the user-interface thread.
  m_impl->fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
  if (m_impl->fd < 0) return;
  m_impl->notifier = std::make_unique<QSocketNotifier>(m_impl->fd, QSocketNotifier::Read);
  const int fd = m_impl->fd;
  // The lambda holds its own copies of the descriptor and the handlers, as the constructor's
  // locals are gone when a signal arrives.
  QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, [fd, handlers] {
    signalfd_siginfo info{};
    while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      if (info.ssi_signo == SIGUSR1) {
        if (handlers.powerCycle) handlers.powerCycle();
      } else if (handlers.interrupt) {
        handlers.interrupt();
      }
    }
  });
}

SignalWatch::~SignalWatch() {
  // The notifier goes first, so that it never watches a closed descriptor.
  m_impl->notifier.reset();
  if (m_impl->fd >= 0) ::close(m_impl->fd);
}

InputEnd ReadInputLine(std::string& line, const std::function<bool()>& interrupted) {
  // Input typed ahead (or piped) beyond one line waits here for the next question.
  static std::string pending;
  static bool endOfInput = false;

  // Moves the first complete line out of `pending`, without its line end: "yes\r\nno" gives "yes"
  // and leaves "no" for the next call.
  auto takeLine = [&] {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };

  if (takeLine()) return InputEnd::Line;
  QSocketNotifier notifier(kStandardInput, QSocketNotifier::Read);
  bool readable = false;
  QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
    readable = true;
    // Off until the bytes are read; otherwise the notifier would fire again on every pass for the
    // same input.
    notifier.setEnabled(false);
  });
  while (!endOfInput) {
    if (interrupted()) return InputEnd::Interrupted;
    if (readable) {
      char buffer[256];
      const ssize_t count = ::read(kStandardInput, buffer, sizeof buffer);
      if (count > 0) {
        pending.append(buffer, static_cast<std::size_t>(count));
        if (takeLine()) return InputEnd::Line;
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        endOfInput = true;
        break;
      }
      // No complete line yet, or a read that has to be tried again: wait for the next readiness.
      readable = false;
      notifier.setEnabled(true);
    }
    platform::PumpMessage();
  }
  // Last text without a line feed still counts as a line; the call after it reports the end of the
  // input.
  if (!pending.empty()) {
    line = pending;
    pending.clear();
    return InputEnd::Line;
  }
  return InputEnd::EndOfInput;
}

}  // namespace console
