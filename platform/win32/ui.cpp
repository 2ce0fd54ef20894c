// Message boxes, sounds and the wait cursor on the system's own.
#include "platform/message_box.h"
#include "platform/ui_thread.h"
#include "platform/win32/native.h"

namespace platform {
namespace {
int g_waitCursors = 0;

void CALLBACK ServeDuringBox(HWND, ::UINT, UINT_PTR, ::DWORD) { ServeQueue(); }

void ShowCursorNow() { ::SetCursor(::LoadCursorA(nullptr, g_waitCursors > 0 ? IDC_WAIT : IDC_ARROW)); }
}  // namespace

int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
  // Modal to the wizard and centred on it; without a sheet, to the program.
  const HWND owner = ActiveSheetWindow();
  const UINT style =
      (type & (MB_TYPEMASK | MB_ICONMASK | MB_DEFMASK)) | (owner ? MB_APPLMODAL : MB_TASKMODAL) | MB_SETFOREGROUND;
  // The box runs the system's own loop. It dispatches the wake-ups posted to
  // the message-only window; a timer of this thread, dispatched by that loop
  // too, serves the queue at least every kUiWaitBound whatever else happens.
  const UINT_PTR serve = ::SetTimer(nullptr, 0, static_cast<UINT>(kUiWaitBound.count()), ServeDuringBox);
  const int answer = ::MessageBoxA(owner, text.c_str(), caption.c_str(), style);
  if (serve) ::KillTimer(nullptr, serve);
  if (answer == 0) return 0;  // the system could not show it
  if ((type & MB_TYPEMASK) == MB_YESNO) return answer == IDYES ? IDYES : IDNO;
  return IDOK;
}

void MessageBeep(UINT type) {
  if (UiObserver* observer = CurrentUiObserver()) observer->OnBeep(type);
  if (!IsHeadless()) ::MessageBeep(type);
}

// The sheet keeps the wait cursor up while the mouse moves over it
// (WM_SETCURSOR, wizard.cpp asks IsWaitCursorShown).
CWaitCursor::CWaitCursor() {
  ++g_waitCursors;
  ShowCursorNow();
}

CWaitCursor::~CWaitCursor() {
  --g_waitCursors;
  ShowCursorNow();
}

bool IsWaitCursorShown() { return g_waitCursors > 0; }

}  // namespace platform
