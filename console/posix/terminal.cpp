// The terminal on Linux: descriptors, window size, signals through signalfd
// (read by a thread of their own), and standard input, looked at on every
// pass of the user-interface thread's wait for a message.
#include "console/terminal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/window.h"

namespace console {
namespace {

constexpr int kDefaultColumns = 80;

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

struct TerminalModes::Saved {};
TerminalModes::TerminalModes(TerminalUse) {}
TerminalModes::~TerminalModes() = default;

bool IsTerminal(int fd) { return isatty(fd) == 1; }

int TerminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

bool CursorTerminal() {
  if (!IsTerminal(kStandardOutput)) return false;
  const char* term = std::getenv("TERM");
  return term && *term && std::strcmp(term, "dumb") != 0;
}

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

// The signals are read by a thread of their own, from the signalfd, and
// handed to the user-interface thread as messages: an interrupt as an urgent
// one, which a step that keeps that thread busy (a stage start) sees at once,
// so that the Cancel is remembered before the step sends "flash".
class SignalWindow final : public platform::CWnd {
 public:
  explicit SignalWindow(SignalHandlers handlers) : m_handlers(std::move(handlers)) {}
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    if (message == kInterruptMessage && m_handlers.interrupt) m_handlers.interrupt();
    if (message == kPowerCycleMessage && m_handlers.powerCycle) m_handlers.powerCycle();
    return CWnd::WindowProc(message, wParam, lParam);
  }
  static constexpr platform::UINT kInterruptMessage = platform::WM_USER + 0x240;
  static constexpr platform::UINT kPowerCycleMessage = platform::WM_USER + 0x241;

 private:
  SignalHandlers m_handlers;
};

struct SignalWatch::Impl {
  int signalDescriptor = -1;
  int stop = -1;  // written when the watch ends
  std::unique_ptr<SignalWindow> window;
  std::thread reader;
};

SignalWatch::SignalWatch(SignalHandlers handlers) : m_impl(std::make_unique<Impl>()) {
  const sigset_t set = SignalSet(static_cast<bool>(handlers.interrupt), static_cast<bool>(handlers.powerCycle));
  m_impl->signalDescriptor = signalfd(-1, &set, SFD_CLOEXEC);
  m_impl->stop = eventfd(0, EFD_CLOEXEC);
  if (m_impl->signalDescriptor < 0 || m_impl->stop < 0) return;
  m_impl->window = std::make_unique<SignalWindow>(std::move(handlers));
  m_impl->reader =
      std::thread([signalDescriptor = m_impl->signalDescriptor, stop = m_impl->stop, window = m_impl->window.get()] {
        for (;;) {
          pollfd watched[] = {{signalDescriptor, POLLIN, 0}, {stop, POLLIN, 0}};
          if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
          }
          if (watched[1].revents != 0) return;
          signalfd_siginfo info{};
          if (::read(signalDescriptor, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
          if (info.ssi_signo == SIGUSR1) {
            window->PostMessage(SignalWindow::kPowerCycleMessage);
          } else {
            window->PostUrgentMessage(SignalWindow::kInterruptMessage);
          }
        }
      });
}

SignalWatch::~SignalWatch() {
  if (m_impl->reader.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_impl->stop, &one, sizeof one);
    m_impl->reader.join();
  }
  if (m_impl->signalDescriptor >= 0) ::close(m_impl->signalDescriptor);
  if (m_impl->stop >= 0) ::close(m_impl->stop);
}

InputEnd ReadInputLine(std::string& line, const std::function<bool()>& interrupted) {
  // Input typed ahead (or piped) beyond one line waits here for the next question.
  static std::string pending;
  static bool endOfInput = false;

  auto takeLine = [&] {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) return false;
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  };

  if (takeLine()) return InputEnd::Line;
  while (!endOfInput) {
    if (interrupted()) return InputEnd::Interrupted;
    // A pass of the message wait sleeps at most its bound (50 ms), which is
    // also the longest a typed answer waits to be seen.
    pollfd input{kStandardInput, POLLIN, 0};
    if (::poll(&input, 1, 0) > 0) {
      char buffer[256];
      const ssize_t count = ::read(kStandardInput, buffer, sizeof buffer);
      if (count > 0) {
        pending.append(buffer, static_cast<std::size_t>(count));
        if (takeLine()) return InputEnd::Line;
        continue;
      }
      if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        endOfInput = true;
        break;
      }
    }
    platform::PumpMessage();
  }
  if (!pending.empty()) {
    line = pending;
    pending.clear();
    return InputEnd::Line;
  }
  return InputEnd::EndOfInput;
}

}  // namespace console
