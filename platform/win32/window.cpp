// The user-interface thread's primitives on the native message queue: the
// wake-up, the system's messages with and without user input, and a bounded
// sleep. The rules they serve are in ui_thread.cpp.
//
// The user-interface thread owns a message-only window; a wake-up is a
// message posted to it, which every message loop of that thread dispatches
// (ours, the system's message boxes, the property sheet's own), and its
// procedure runs ServeQueue().
#include <atomic>
#include <utility>

#include "platform/ui_thread.h"
#include "platform/win32/native.h"

namespace platform {
namespace {

constexpr UINT kWake = WM_APP + 3;
// A message handler that posts again for ever would keep a pass through the
// queue from ending; a pass handles at most this many messages.
constexpr int kMessagesPerPass = 10000;
// A window that does not validate what it paints would be sent WM_PAINT for
// ever; a busy wait's pass paints at most this many times.
constexpr int kPaintsPerPass = 64;

std::atomic<DWORD> g_uiThreadId{0};
std::atomic<HWND> g_messageWindow{nullptr};
// A wake-up is in the queue; another one would add nothing.
std::atomic<bool> g_wakePosted{false};

const CPropertySheet* g_runningSheet = nullptr;
HWND g_activeSheet = nullptr;

LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWake) {
    g_wakePosted.store(false);  // before serving: what is queued after this wakes again
    ServeQueue();
    return 0;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

// The user's ways of cancelling the running sheet: a click on its Cancel
// button, Escape or Alt+F4 in it, its close box or system menu's Close.
bool IsCancelGesture(const MSG& msg) {
  const HWND sheet = g_activeSheet;
  if (!sheet || !::IsWindow(sheet) || !msg.hwnd) return false;
  if (msg.hwnd != sheet && !::IsChild(sheet, msg.hwnd)) return false;
  switch (msg.message) {
    case WM_KEYDOWN:
      return msg.wParam == VK_ESCAPE;
    case WM_SYSKEYDOWN:
      return msg.wParam == VK_F4;
    case WM_LBUTTONUP: {
      const HWND cancel = ::GetDlgItem(sheet, IDCANCEL);
      return msg.hwnd == cancel && ::IsWindowEnabled(cancel);
    }
    case WM_NCLBUTTONUP:
      return msg.hwnd == sheet && msg.wParam == HTCLOSE;
    case WM_SYSCOMMAND:
      return (msg.wParam & 0xFFF0) == SC_CLOSE;
    default:
      return false;
  }
}

// Takes the user's input out of the queue; a Cancel among it is remembered.
void DropQueuedInput() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
    if (IsCancelGesture(msg)) NoteCancelInput();
  }
  // Mouse and key messages that reached the queue otherwise (posted to a
  // window), the window manager's close and the system menu's commands are
  // the user's too.
  for (const auto& [first, last] : {std::pair<UINT, UINT>{WM_KEYFIRST, WM_KEYLAST},
                                    {WM_MOUSEFIRST, WM_MOUSELAST},
                                    {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
                                    {WM_SYSCOMMAND, WM_SYSCOMMAND}}) {
    while (::PeekMessageA(&msg, nullptr, first, last, PM_REMOVE)) {
      if (IsCancelGesture(msg)) NoteCancelInput();
    }
  }
}

void Paint() {
  MSG msg;
  for (int i = 0; i < kPaintsPerPass && ::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    ::DispatchMessageA(&msg);
  }
}

}  // namespace

bool StartNativeUiThread() {
  StartMessageWindow();
  return IsUiThread();
}

void WakeNative() {
  const HWND window = g_messageWindow.load();
  if (!window || g_wakePosted.exchange(true)) return;
  if (!::PostMessageA(window, kWake, 0, 0)) g_wakePosted.store(false);
}

// Busy: sent messages are served by the PeekMessage calls themselves; input
// is dropped; windows are painted; every other posted message (timers, the
// controls' own, the wake-up) stays queued until the wait ends.
bool ProcessNativeEvents(bool busy) {
  if (busy) {
    DropQueuedInput();
    Paint();
    return false;
  }
  bool handled = false;
  MSG msg;
  for (int i = 0; i < kMessagesPerPass && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    handled = true;
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns the quit
      break;
    }
    DispatchOne(msg);
  }
  return handled;
}

void WaitForNativeEvents(Duration bound, bool busy) {
  if (bound <= Duration::zero()) return;
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(bound).count();
  // Wakes for anything new in the queue, a sent message or a wake-up included.
  ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(milliseconds), QS_ALLINPUT, 0);
  ProcessNativeEvents(busy);
}

void EndNativeBusyWait() {}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int length =
      ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

void StartMessageWindow() {
  if (g_messageWindow.load()) return;
  static const char kClassName[] = "ZQMessageWindow";
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = MessageWindowProc;
  windowClass.hInstance = ::GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExA(&windowClass);
  g_uiThreadId.store(::GetCurrentThreadId());
  g_messageWindow.store(
      ::CreateWindowExA(0, kClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr));
  StartUiThread();
}

HWND MessageWindow() { return g_messageWindow.load(); }

void SetRunningSheet(CPropertySheet* sheet, HWND window) {
  g_runningSheet = sheet;
  g_activeSheet = sheet ? window : nullptr;
  SetCurrentSheet(sheet);
}
const CPropertySheet* RunningSheet() { return g_runningSheet; }
HWND ActiveSheetWindow() { return g_activeSheet; }

void DispatchOne(MSG& message) {
  // The running sheet's keyboard navigation: Tab, Return (Next or Finish),
  // Escape (Cancel).
  if (g_activeSheet && ::IsWindow(g_activeSheet) && PropSheet_IsDialogMessage(g_activeSheet, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageA(&message);
}

bool IsUiThread() {
  const DWORD uiThread = g_uiThreadId.load();
  return uiThread != 0 && ::GetCurrentThreadId() == uiThread;
}

bool HasUiThread() { return g_messageWindow.load() != nullptr; }

}  // namespace platform
