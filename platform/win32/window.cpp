// Window messages on the native message queue, the workers' synchronous
// calls, and the user-interface thread's waits (the rules are in
// platform/README.md).
//
// The user-interface thread owns a message-only window. A posted message is
// a native message posted to it that carries the target's weak reference; a
// worker's synchronous call is a native message sent to it, which the
// system serves from every wait of that thread that looks at its queue (the
// message loops of the sheet and of message boxes, PeekMessage in the busy
// waits below, MsgWaitForMultipleObjectsEx).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/win32/native.h"

namespace platform {
namespace {

constexpr UINT kPostedMessage = WM_APP + 1;  // lParam: a PostedMessage the receiver deletes
constexpr UINT kWorkerCall = WM_APP + 2;     // sent; lParam: the worker's WorkerCall
constexpr UINT kWake = WM_APP + 3;
constexpr UINT kRelease = WM_APP + 4;  // delivers the messages held during a busy wait
constexpr LRESULT kCallAccepted = 1;
// A message handler that posts again for ever would keep a pass through the
// queue from ending; a pass handles at most this many messages.
constexpr int kMessagesPerPass = 10000;
// A window that does not validate what it paints would be sent WM_PAINT for
// ever; a busy wait's pass paints at most this many times.
constexpr int kPaintsPerPass = 64;

// A worker's synchronous call; the worker waits until `done`.
struct WorkerCall {
  const std::function<void()>* work = nullptr;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

// A posted message, or a worker's call (`call` set).
struct PostedMessage {
  std::weak_ptr<CWnd*> target;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  WorkerCall* call = nullptr;
};

std::atomic<DWORD> g_uiThreadId{0};
std::atomic<HWND> g_messageWindow{nullptr};

// User-interface thread state (no locking: only that thread touches it).
int g_busyDepth = 0;  // busy waits in progress, nested
// Posted messages (and the calls behind them) that arrived during a busy
// wait of a running sheet, or behind them; delivered in the order they were
// posted once no busy wait is in progress.
std::deque<PostedMessage> g_heldMessages;
bool g_releasePosted = false;
// Raised for every posted message, wake-up and worker call handled.
unsigned g_deliveries = 0;
// While the input queued during a step is dropped, nothing of the
// program's runs (not even a worker's call): that happens in the loop,
// after the step.
bool g_holdEverything = false;
const CPropertySheet* g_runningSheet = nullptr;
HWND g_activeSheet = nullptr;

void RunCall(WorkerCall& call) {
  ++g_deliveries;
  (*call.work)();
  {
    std::lock_guard lock(call.mutex);
    call.done = true;
  }
  call.finished.notify_all();
}

void Deliver(const PostedMessage& message) {
  if (message.call) {
    RunCall(*message.call);
    return;
  }
  ++g_deliveries;
  if (auto alive = message.target.lock()) (*alive)->WindowProc(message.message, message.wParam, message.lParam);
}

// A busy wait holds posted messages while a sheet runs: the page whose step
// waits is not re-entered. After the sheet has ended (the exit step's
// pauses) nothing is held.
bool Holding() { return g_busyDepth > 0 && g_runningSheet != nullptr; }

// Delivers the held messages while no busy wait is in progress; a message's
// handler may itself wait, and what arrives meanwhile queues behind.
void ReleaseHeldMessages() {
  while (!Holding() && !g_holdEverything && !g_heldMessages.empty()) {
    const PostedMessage message = std::move(g_heldMessages.front());
    g_heldMessages.pop_front();
    Deliver(message);
  }
}

// A call is served at once unless a held message is ahead of it; so is a
// change of the sheet's buttons, which only changes what is shown (the
// buttons a page disabled before its wait look disabled during it).
void Accept(PostedMessage message) {
  const bool servedWhileBusy = message.call || message.message == PSM_SETWIZBUTTONS;
  const bool hold = !g_heldMessages.empty() || g_holdEverything || (!servedWhileBusy && Holding());
  if (hold) {
    g_heldMessages.push_back(std::move(message));
    ReleaseHeldMessages();
  } else {
    Deliver(message);
  }
}

// The program's posted messages taken out of the native queue and not yet
// handed on, in the order they were posted. A handler that waits (a
// posted Cancel press, a page's step) may be running for one of them; the
// waits nested in it go on with the rest, as an event loop nested in a
// posted event's handler does.
std::deque<PostedMessage> g_pending;

void HandOnPending() {
  while (!g_pending.empty()) {
    PostedMessage message = std::move(g_pending.front());
    g_pending.pop_front();
    Accept(std::move(message));
  }
}

// Takes the program's posted messages out of the native queue, in order.
void TakePostedMessages() {
  MSG msg;
  while (::PeekMessageA(&msg, g_messageWindow.load(), kPostedMessage, kPostedMessage, PM_REMOVE)) {
    std::unique_ptr<PostedMessage> message(reinterpret_cast<PostedMessage*>(msg.lParam));
    g_pending.push_back(std::move(*message));
  }
}

LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kPostedMessage: {
      std::unique_ptr<PostedMessage> posted(reinterpret_cast<PostedMessage*>(lParam));
      g_pending.push_back(std::move(*posted));
      HandOnPending();
      return 0;
    }
    case kWorkerCall: {
      // The worker goes on waiting for its call to have run, not for this
      // handler: the call may run in a wait nested below (a posted Cancel
      // press that waits for this very worker to end).
      ::ReplyMessage(kCallAccepted);
      // What was posted before the call stays ahead of it.
      TakePostedMessages();
      PostedMessage call;
      call.call = reinterpret_cast<WorkerCall*>(lParam);
      g_pending.push_back(std::move(call));
      HandOnPending();
      return kCallAccepted;
    }
    case kWake:
      ++g_deliveries;
      return 0;
    case kRelease:
      g_releasePosted = false;
      ReleaseHeldMessages();
      return 0;
    default:
      return ::DefWindowProcA(window, message, wParam, lParam);
  }
}

class BusyScope {
 public:
  BusyScope() { ++g_busyDepth; }
  ~BusyScope() {
    if (--g_busyDepth > 0) return;
    if (!g_heldMessages.empty() && !g_releasePosted) {
      g_releasePosted = true;
      ::PostMessageA(g_messageWindow.load(), kRelease, 0, 0);
    }
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;
};

void DropQueuedInput() {
  MSG msg;
  while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_INPUT)) {
  }
  // Mouse and key messages that reached the queue otherwise (posted to a
  // window), the window manager's close and the system menu's commands are
  // the user's too.
  for (const auto& [first, last] : {std::pair<UINT, UINT>{WM_KEYFIRST, WM_KEYLAST},
                                    {WM_MOUSEFIRST, WM_MOUSELAST},
                                    {WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK},
                                    {WM_SYSCOMMAND, WM_SYSCOMMAND}}) {
    while (::PeekMessageA(&msg, nullptr, first, last, PM_REMOVE)) {
    }
  }
}

void Paint() {
  MSG msg;
  for (int i = 0; i < kPaintsPerPass && ::PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    ::DispatchMessageA(&msg);
  }
}

// One pass of a busy wait: sent messages are served by the PeekMessage
// calls themselves; input is dropped; the program's posted messages are
// delivered or held; windows are painted. Every other posted message
// (timers, the controls' own) stays queued until the wait ends.
void ServeBusyPass() {
  DropQueuedInput();
  TakePostedMessages();
  HandOnPending();
  Paint();
}

// The user-interface thread's wait on the real clock (installed through
// SetUiThreadWait): waits `duration` as a busy wait. Off that thread it
// declines.
bool WaitOnUiThread(Duration duration) {
  if (!IsUiThread() || !g_messageWindow.load()) return false;
  BusyScope busy;
  const auto deadline = std::chrono::steady_clock::now() + duration;
  for (;;) {
    // What is queued now first, so that a text set before the wait is
    // painted before it.
    ServeBusyPass();
    const auto remaining = deadline - std::chrono::steady_clock::now();
    if (remaining <= std::chrono::steady_clock::duration::zero()) break;
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    // Wakes for anything new in the queue, a sent message included.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(milliseconds), QS_ALLINPUT, 0);
  }
  return true;
}

// Handles what is queued now: the program's messages taken out of the queue
// already, then the native queue.
void HandleQueued() {
  // A wait nested in the handler of a held message (a Cancel press held
  // during a stage start, whose Cancel wait waits for the worker) goes on
  // with the messages and calls held behind it, in their order: nothing
  // else would release them while that handler runs.
  ReleaseHeldMessages();
  HandOnPending();
  MSG msg;
  for (int i = 0; i < kMessagesPerPass && ::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop that owns the quit
      break;
    }
    DispatchOne(msg);
  }
}

}  // namespace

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
  SetUiThreadWait(WaitOnUiThread);
}

HWND MessageWindow() { return g_messageWindow.load(); }

void SetRunningSheet(const CPropertySheet* sheet, HWND window) {
  g_runningSheet = sheet;
  g_activeSheet = sheet ? window : nullptr;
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

void CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto posted = std::make_unique<PostedMessage>();
  posted->target = m_alive;
  posted->message = message;
  posted->wParam = wParam;
  posted->lParam = lParam;
  const HWND window = g_messageWindow.load();
  // Without the user-interface thread's window there is nobody to deliver to.
  if (window && ::PostMessageA(window, kPostedMessage, 0, reinterpret_cast<LPARAM>(posted.get()))) posted.release();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  InvokeOnUiThread([&] { result = WindowProc(message, wParam, lParam); });
  return result;
}

bool IsUiThread() {
  const DWORD uiThread = g_uiThreadId.load();
  return uiThread != 0 && ::GetCurrentThreadId() == uiThread;
}

void InvokeOnUiThread(const std::function<void()>& work) {
  const HWND window = g_messageWindow.load();
  if (IsUiThread() || !window) {
    work();
    return;
  }
  WorkerCall call;
  call.work = &work;
  // Served at once from whatever wait the user-interface thread is in, or
  // queued behind messages a busy wait holds; either way it has run when
  // `done` is set. A window that is gone answers 0: nothing will run it.
  if (::SendMessageA(window, kWorkerCall, 0, reinterpret_cast<LPARAM>(&call)) != kCallAccepted) return;
  std::unique_lock lock(call.mutex);
  call.finished.wait(lock, [&] { return call.done; });
}

void PumpMessage() {
  StartMessageWindow();
  // Handles what is queued already; waits only when nothing of the
  // program's was.
  const unsigned before = g_deliveries;
  HandleQueued();
  if (g_deliveries != before) return;
  ::WaitMessage();
  HandleQueued();
}

void PumpPendingMessages() {
  StartMessageWindow();
  HandleQueued();
}

void WakeUiThread() {
  if (const HWND window = g_messageWindow.load()) ::PostMessageA(window, kWake, 0, 0);
}

void DiscardQueuedInput() {
  if (!IsUiThread()) return;
  BusyScope busy;
  const bool outer = std::exchange(g_holdEverything, true);
  DropQueuedInput();
  Paint();
  g_holdEverything = outer;
}

bool IsBusyWaiting() { return g_busyDepth > 0; }

}  // namespace platform
