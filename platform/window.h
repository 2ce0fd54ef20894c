// Windows that receive messages, and the message functions.
//
// The pages and the upgrade engine talk in window messages: a worker posts
// progress to the upgrade page, a page posts wizard-button changes to the
// sheet, a control notifies its page. CWnd is anything that receives them;
// its message map is a table of entries that bind a message (or a control's
// notification) to a member function.
//
// A posted message is queued and delivered in order on the user-interface
// thread; a sent message from another thread runs there while the sender
// waits, from whatever wait the user-interface thread is in (ui_thread.cpp,
// platform/README.md).
//
// Thread safety: PostMessage, SendMessage and InvokeOnUiThread may be called
// from any thread. Everything else belongs to the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/clock.h"
#include "platform/types.h"

namespace platform {

class CWnd;
struct NativeControl;  // the backend's widget behind a control

// Header of a WM_NOTIFY message; lParam points to it (or to a record that
// begins with it).
struct NMHDR {
  CWnd* hwndFrom = nullptr;
  int idFrom = 0;
  UINT code = 0;
};

struct MessageMapEntry {
  UINT message;   // WM_xxx; for WM_COMMAND and WM_NOTIFY see controlId/code
  int controlId;  // WM_COMMAND / WM_NOTIFY: the control; else unused
  UINT code;      // WM_COMMAND / WM_NOTIFY: the notification code
  std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler;
};

// A message handler taking the message's parameters.
template <class T>
MessageMapEntry OnMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
  return {message, 0, 0,
          [handler](CWnd& window, WPARAM w, LPARAM l) { return (static_cast<T&>(window).*handler)(w, l); }};
}

// A control notification sent as WM_COMMAND (button click, selection change).
template <class T>
MessageMapEntry OnCommand(int controlId, UINT code, void (T::*handler)()) {
  return {WM_COMMAND, controlId, code, [handler](CWnd& window, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(window).*handler)();
            return 0;
          }};
}

// A control notification sent as WM_NOTIFY.
template <class T>
MessageMapEntry OnNotify(int controlId, UINT code, LRESULT (T::*handler)(const NMHDR&)) {
  return {WM_NOTIFY, controlId, code, [handler](CWnd& window, WPARAM, LPARAM l) {
            return (static_cast<T&>(window).*handler)(*reinterpret_cast<const NMHDR*>(l));
          }};
}

class CWnd {
 public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Dispatches through the message map; unhandled messages go to DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // Queues the message for this window on the user-interface thread. A message
  // posted to a window that is destroyed before delivery is dropped.
  void PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Like PostMessage, but delivered also during a busy wait, ahead of what the
  // wait holds back: for what must be noticed while a step still runs (a
  // terminal's interrupt). Its handler may only remember a Cancel
  // (CPropertySheet::RequestCancel) and print.
  void PostUrgentMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // Runs the message on the user-interface thread and returns its result; from
  // another thread the caller waits until it has been handled.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Control-like behaviour; meaningful when a native control is attached.
  int GetDlgCtrlID() const;
  void SetWindowText(const std::string& text);
  std::string GetWindowText() const;
  void ShowWindow(bool show);
  bool IsWindowVisible() const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  void Invalidate(bool erase = true);
  void UpdateWindow();
  CWnd* GetParent() const { return m_parent; }
  void SetParent(CWnd* parent) { m_parent = parent; }

  void Attach(NativeControl* native) { m_native = native; }
  NativeControl* Native() const { return m_native; }

 protected:
  virtual std::span<const MessageMapEntry> GetMessageMap() const { return {}; }

 private:
  friend struct WindowAccess;
  NativeControl* m_native = nullptr;
  CWnd* m_parent = nullptr;
  std::shared_ptr<CWnd*> m_alive;  // posted messages hold a weak reference
};

// Runs `work` on the user-interface thread; from another thread the caller
// waits until it has run (every wait of that thread runs it).
void InvokeOnUiThread(const std::function<void()>& work);
bool IsUiThread();
// True once the toolkit has a user-interface thread; before that,
// InvokeOnUiThread runs the work on the calling thread.
bool HasUiThread();

// Handles what is queued for the user-interface thread (posted messages,
// workers' calls, the system's events); when nothing was, waits for
// something to come (a posted message, a worker's wake-up, user input) and
// handles it. The wait is short and bounded (kUiWaitBound, 50 ms): callers
// loop on their condition, which may be set without a message.
void PumpMessage();
// The same, waiting at most `bound` when nothing was queued; while something
// is queued that it could not deliver, at most kUiWaitBound.
void WaitForMessage(Duration bound);
// The bound of a loop whose conditions change only with a message (the
// sheet's loop, the station's): it sleeps until something comes, looking
// again by itself after this at the latest.
inline constexpr Milliseconds kUiIdleWaitBound{1000};
// Handles what is queued now, without waiting.
void PumpPendingMessages();
// Wakes a PumpMessage() that waits; any thread.
void WakeUiThread();

// Drops the user input that is queued now (clicks and keys that arrived
// while a step kept the user-interface thread busy), handling everything
// else that is queued.
void DiscardQueuedInput();
// True while the user-interface thread is in a busy wait (a Sleep() there,
// a serial read's wait): input is discarded, posted messages are held.
bool IsBusyWaiting();

}  // namespace platform
