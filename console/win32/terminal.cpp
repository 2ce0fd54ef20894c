// The terminal on Windows: the console API for what the terminal is and how
// wide, virtual-terminal mode for the escape sequences the text output uses,
// UTF-8 as the console's output code page, the console control handler for
// Ctrl-C, Ctrl-Break and a closed console, and a reader thread for standard
// input (a console or pipe read cannot be waited for together with the
// user-interface thread's messages).
#include "console/terminal.h"
#include "platform/window.h"

// After the layer's headers: <windows.h> defines some of their names as macros.
#include <io.h>
#include <windows.h>
#undef PostMessage

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>

namespace console {
namespace {

constexpr int kDefaultColumns = 80;
// Console writes go in pieces of at most this size (older consoles refuse
// very large writes), cut between characters.
constexpr std::size_t kWritePiece = 16 * 1024;
// A console read that returns nothing was interrupted (Ctrl-C); the reader
// tries again after this pause rather than at once.
constexpr std::chrono::milliseconds kConsoleReadRetry{50};
// The control handler's event, posted to the watch's window.
constexpr platform::UINT WM_CONSOLE_CONTROL = WM_USER + 0x201;
// Console input's end-of-input line (Ctrl-Z, Enter), as the command prompt
// has it.
constexpr char kEndOfInputByte = '\x1a';

// The standard handles as the system holds them (not the C runtime's
// descriptors, which a GUI program given a console afterwards lacks).
HANDLE HandleOf(int fd) {
  switch (fd) {
    case kStandardInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case kStandardOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case kStandardError:
      return GetStdHandle(STD_ERROR_HANDLE);
    default:
      return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  }
}

bool IsUsable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A console for a console run that has none to write to: the GUI program
// (zq-upgrade.exe) started from a prompt writes into the prompt's console,
// started from a shortcut or Explorer into one of its own. Standard handles
// that already lead somewhere (a file, a pipe) stay.
void ProvideConsole() {
  if (IsUsable(GetStdHandle(STD_OUTPUT_HANDLE)) && IsUsable(GetStdHandle(STD_ERROR_HANDLE))) return;
  if (!GetConsoleWindow() && !AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole()) return;
  const auto open = [](const char* name, DWORD access) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  if (!IsUsable(GetStdHandle(STD_OUTPUT_HANDLE))) {
    SetStdHandle(STD_OUTPUT_HANDLE, open("CONOUT$", GENERIC_READ | GENERIC_WRITE));
  }
  if (!IsUsable(GetStdHandle(STD_ERROR_HANDLE))) SetStdHandle(STD_ERROR_HANDLE, GetStdHandle(STD_OUTPUT_HANDLE));
  if (!IsUsable(GetStdHandle(STD_INPUT_HANDLE))) {
    SetStdHandle(STD_INPUT_HANDLE, open("CONIN$", GENERIC_READ | GENERIC_WRITE));
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return IsUsable(handle) && GetConsoleMode(handle, &mode) != 0;
}

bool VirtualTerminalOutput() {
  DWORD mode = 0;
  const HANDLE output = HandleOf(kStandardOutput);
  return IsConsole(output) && GetConsoleMode(output, &mode) && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The length of the first piece of `text` to write: at most kWritePiece,
// not ending inside a UTF-8 sequence.
std::size_t PieceLength(std::string_view text) {
  if (text.size() <= kWritePiece) return text.size();
  std::size_t length = kWritePiece;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length > 0 ? length : kWritePiece;
}

// ---- Control events -----------------------------------------------------------

class ControlEventWindow final : public platform::CWnd {
 public:
  explicit ControlEventWindow(std::function<void()> interrupt) : m_interrupt(std::move(interrupt)) {}
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    if (message == WM_CONSOLE_CONTROL) {
      if (m_interrupt) m_interrupt();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }

 private:
  std::function<void()> m_interrupt;
};

// What the control handler, on the system's thread, shares with the watch.
struct ControlState {
  std::mutex lock;
  ControlEventWindow* window = nullptr;  // the live watch's window, or null
  // Set when the watch ends (the exit step is done). A kernel event that is
  // never closed: a handler may still wait on it while the process ends.
  HANDLE watchEnded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
};

ControlState& Control() {
  static ControlState state;
  return state;
}

BOOL WINAPI OnControlEvent(DWORD event) {
  ControlState& state = Control();
  {
    const std::lock_guard guard(state.lock);
    if (!state.window) return FALSE;  // the watch has ended: the system's default
    // Urgent: a step that keeps the user-interface thread busy (a stage
    // start) sees it at once, before it sends "flash".
    state.window->PostUrgentMessage(WM_CONSOLE_CONTROL);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The console was closed (or the user logs off, or the system shuts down):
  // the system ends the process once this returns, so it returns only when
  // the wizard has cancelled and its exit step has run, or at the bound.
  WaitForSingleObject(state.watchEnded, static_cast<DWORD>(kConsoleCloseWait.count()));
  return TRUE;
}

// ---- Standard input -----------------------------------------------------------

// What the reader thread has read and not yet been asked for. Shared with
// the thread, which lives as long as the process (a blocked console or pipe
// read cannot be called off).
struct InputQueue {
  std::mutex lock;
  std::string pending;
  bool ended = false;
};

void ReadStandardInput(const std::shared_ptr<InputQueue>& queue) {
  const HANDLE input = HandleOf(kStandardInput);
  const bool console = IsConsole(input);
  for (;;) {
    char buffer[256];
    DWORD count = 0;
    const bool ok = input != INVALID_HANDLE_VALUE && ReadFile(input, buffer, sizeof buffer, &count, nullptr);
    bool ended = !ok;
    if (ok && count == 0) {
      if (console) {
        // Ctrl-C during the read: the control handler has the event.
        std::this_thread::sleep_for(kConsoleReadRetry);
        continue;
      }
      ended = true;  // the end of a file or pipe
    }
    {
      const std::lock_guard guard(queue->lock);
      queue->pending.append(buffer, count);
      if (console && queue->pending.find(kEndOfInputByte) != std::string::npos) {
        queue->pending.erase(queue->pending.find(kEndOfInputByte));
        ended = true;
      }
      queue->ended = ended;
    }
    platform::WakeUiThread();
    if (ended) return;
  }
}

std::shared_ptr<InputQueue> StandardInput() {
  static const std::shared_ptr<InputQueue> queue = [] {
    auto started = std::make_shared<InputQueue>();
    std::thread([started] { ReadStandardInput(started); }).detach();
    return started;
  }();
  return queue;
}

}  // namespace

// ---- Terminal -----------------------------------------------------------------

struct TerminalModes::Saved {
  HANDLE output = INVALID_HANDLE_VALUE;
  DWORD outputMode = 0;
  bool modeChanged = false;
  UINT outputCodePage = 0;  // 0: no console
};

TerminalModes::TerminalModes(TerminalUse use) : m_saved(std::make_unique<Saved>()) {
  if (use == TerminalUse::Window) {
    // The wizard's window needs no console; while attached to one, its
    // closing would end the process at once, whatever the wizard is doing.
    if (GetConsoleWindow()) FreeConsole();
    return;
  }
  ProvideConsole();
  Saved& saved = *m_saved;
  saved.outputCodePage = GetConsoleOutputCP();
  if (saved.outputCodePage != 0 && saved.outputCodePage != CP_UTF8) SetConsoleOutputCP(CP_UTF8);
  saved.output = HandleOf(kStandardOutput);
  if (IsConsole(saved.output) && GetConsoleMode(saved.output, &saved.outputMode)) {
    // Where the console has no virtual-terminal mode this fails, and the
    // output has no colours and no redrawn lines (CursorTerminal).
    saved.modeChanged = SetConsoleMode(saved.output, saved.outputMode | ENABLE_PROCESSED_OUTPUT |
                                                         ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
}

TerminalModes::~TerminalModes() {
  if (m_saved->modeChanged) SetConsoleMode(m_saved->output, m_saved->outputMode);
  if (m_saved->outputCodePage != 0 && m_saved->outputCodePage != CP_UTF8) SetConsoleOutputCP(m_saved->outputCodePage);
}

bool IsTerminal(int fd) { return IsConsole(HandleOf(fd)); }

int TerminalColumns(int fd) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(HandleOf(fd), &info)) return kDefaultColumns;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : kDefaultColumns;
}

bool CursorTerminal() { return VirtualTerminalOutput(); }

void WriteOut(int fd, std::string_view text) {
  const HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  while (!text.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(PieceLength(text));
    if (!WriteFile(handle, text.data(), piece, &written, nullptr) || written == 0) return;
    text.remove_prefix(std::min<std::size_t>(written, text.size()));
  }
}

void BlockSignals(bool, bool) {}

struct SignalWatch::Impl {
  std::unique_ptr<ControlEventWindow> window;
};

SignalWatch::SignalWatch(SignalHandlers handlers) : m_impl(std::make_unique<Impl>()) {
  if (!handlers.interrupt) return;
  m_impl->window = std::make_unique<ControlEventWindow>(std::move(handlers.interrupt));
  ControlState& state = Control();
  {
    const std::lock_guard guard(state.lock);
    state.window = m_impl->window.get();
  }
  ResetEvent(state.watchEnded);
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

SignalWatch::~SignalWatch() {
  if (!m_impl->window) return;
  ControlState& state = Control();
  SetConsoleCtrlHandler(OnControlEvent, FALSE);
  {
    const std::lock_guard guard(state.lock);
    state.window = nullptr;
  }
  SetEvent(state.watchEnded);
}

InputEnd ReadInputLine(std::string& line, const std::function<bool()>& interrupted) {
  const std::shared_ptr<InputQueue> queue = StandardInput();
  for (;;) {
    {
      const std::lock_guard guard(queue->lock);
      const std::size_t end = queue->pending.find('\n');
      if (end != std::string::npos) {
        line = queue->pending.substr(0, end);
        queue->pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return InputEnd::Line;
      }
      if (queue->ended) {
        if (queue->pending.empty()) return InputEnd::EndOfInput;
        line = queue->pending;
        queue->pending.clear();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return InputEnd::Line;
      }
    }
    if (interrupted()) return InputEnd::Interrupted;
    platform::PumpMessage();
  }
}

}  // namespace console
