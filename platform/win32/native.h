// Backend-internal: the native windows behind controls, pages and the sheet,
// and the helpers the platform's win32/*.cpp files share, with <windows.h>
// and the compile-time check of the layer's constants against it (the system
// backend's files include <windows.h> through system_headers.h instead).
// Included only by platform/win32/.
//
// Thread safety: user-interface thread only, unless a function says so.
#pragma once

// The layer's own headers come first: <windows.h> defines as macros many of
// the names they declare (TRUE, WM_COMMAND, MessageBox, ...). After it, the
// macros of the constants stand for the same values; those of functions are
// taken back so that the layer's own functions keep their names.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/control_state.h"
#include "platform/controls.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/types.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/wizard.h"

// The program's message and style values are the system's: each is checked
// against the system's own once <windows.h> has defined it.
namespace platform::program {
inline constexpr long long kWM_NOTIFY = platform::WM_NOTIFY;
inline constexpr long long kWM_COMMAND = platform::WM_COMMAND;
inline constexpr long long kWM_LBUTTONDOWN = platform::WM_LBUTTONDOWN;
inline constexpr long long kWM_LBUTTONDBLCLK = platform::WM_LBUTTONDBLCLK;
inline constexpr long long kWM_DEVICECHANGE = platform::WM_DEVICECHANGE;
inline constexpr long long kWM_SETICON = platform::WM_SETICON;
inline constexpr long long kBN_CLICKED = platform::BN_CLICKED;
inline constexpr long long kCBN_SELCHANGE = platform::CBN_SELCHANGE;
inline constexpr long long kEN_LINK = platform::EN_LINK;
inline constexpr long long kENM_LINK = platform::ENM_LINK;
inline constexpr long long kMK_LBUTTON = platform::MK_LBUTTON;
inline constexpr long long kPSWIZB_BACK = platform::PSWIZB_BACK;
inline constexpr long long kPSWIZB_NEXT = platform::PSWIZB_NEXT;
inline constexpr long long kPSWIZB_FINISH = platform::PSWIZB_FINISH;
inline constexpr long long kPSWIZB_DISABLEDFINISH = platform::PSWIZB_DISABLEDFINISH;
inline constexpr long long kPSM_SETWIZBUTTONS = platform::PSM_SETWIZBUTTONS;
inline constexpr long long kPSM_PRESSBUTTON = platform::PSM_PRESSBUTTON;
inline constexpr long long kPSBTN_BACK = platform::PSBTN_BACK;
inline constexpr long long kPSBTN_NEXT = platform::PSBTN_NEXT;
inline constexpr long long kPSBTN_FINISH = platform::PSBTN_FINISH;
inline constexpr long long kPSBTN_CANCEL = platform::PSBTN_CANCEL;
inline constexpr long long kPBST_NORMAL = platform::PBST_NORMAL;
inline constexpr long long kPBST_ERROR = platform::PBST_ERROR;
inline constexpr long long kPBST_PAUSED = platform::PBST_PAUSED;
inline constexpr long long kMB_OK = platform::MB_OK;
inline constexpr long long kMB_YESNO = platform::MB_YESNO;
inline constexpr long long kMB_ICONERROR = platform::MB_ICONERROR;
inline constexpr long long kMB_ICONQUESTION = platform::MB_ICONQUESTION;
inline constexpr long long kMB_ICONWARNING = platform::MB_ICONWARNING;
inline constexpr long long kMB_ICONINFORMATION = platform::MB_ICONINFORMATION;
inline constexpr long long kMB_DEFBUTTON2 = platform::MB_DEFBUTTON2;
inline constexpr long long kMB_DEFMASK = platform::MB_DEFMASK;
inline constexpr long long kIDOK = platform::IDOK;
inline constexpr long long kIDCANCEL = platform::IDCANCEL;
inline constexpr long long kIDYES = platform::IDYES;
inline constexpr long long kIDNO = platform::IDNO;
}  // namespace platform::program

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// The common controls' message macros send with the ANSI function.
#define SNDMSG ::SendMessageA
#include <windows.h>

// After <windows.h>, which they build on.
#include <commctrl.h>
#include <richedit.h>

#undef PostMessage
#undef SendMessage
#undef DefWindowProc
#undef SetWindowText
#undef GetWindowText
#undef MessageBox
#undef LoadString
#undef FindResource
#undef GetModuleFileName

static_assert(platform::program::kWM_NOTIFY == static_cast<long long>(WM_NOTIFY));
static_assert(platform::program::kWM_COMMAND == static_cast<long long>(WM_COMMAND));
static_assert(platform::program::kWM_LBUTTONDOWN == static_cast<long long>(WM_LBUTTONDOWN));
static_assert(platform::program::kWM_LBUTTONDBLCLK == static_cast<long long>(WM_LBUTTONDBLCLK));
static_assert(platform::program::kWM_DEVICECHANGE == static_cast<long long>(WM_DEVICECHANGE));
static_assert(platform::program::kWM_SETICON == static_cast<long long>(WM_SETICON));
static_assert(platform::program::kBN_CLICKED == static_cast<long long>(BN_CLICKED));
static_assert(platform::program::kCBN_SELCHANGE == static_cast<long long>(CBN_SELCHANGE));
static_assert(platform::program::kEN_LINK == static_cast<long long>(EN_LINK));
static_assert(platform::program::kENM_LINK == static_cast<long long>(ENM_LINK));
static_assert(platform::program::kPSWIZB_BACK == static_cast<long long>(PSWIZB_BACK));
static_assert(platform::program::kMK_LBUTTON == static_cast<long long>(MK_LBUTTON));
static_assert(platform::program::kPSWIZB_NEXT == static_cast<long long>(PSWIZB_NEXT));
static_assert(platform::program::kPSWIZB_FINISH == static_cast<long long>(PSWIZB_FINISH));
static_assert(platform::program::kPSWIZB_DISABLEDFINISH == static_cast<long long>(PSWIZB_DISABLEDFINISH));
static_assert(platform::program::kPSM_SETWIZBUTTONS == static_cast<long long>(PSM_SETWIZBUTTONS));
static_assert(platform::program::kPSM_PRESSBUTTON == static_cast<long long>(PSM_PRESSBUTTON));
static_assert(platform::program::kPSBTN_BACK == static_cast<long long>(PSBTN_BACK));
static_assert(platform::program::kPSBTN_NEXT == static_cast<long long>(PSBTN_NEXT));
static_assert(platform::program::kPSBTN_FINISH == static_cast<long long>(PSBTN_FINISH));
static_assert(platform::program::kPSBTN_CANCEL == static_cast<long long>(PSBTN_CANCEL));
static_assert(platform::program::kPBST_NORMAL == static_cast<long long>(PBST_NORMAL));
static_assert(platform::program::kPBST_ERROR == static_cast<long long>(PBST_ERROR));
static_assert(platform::program::kPBST_PAUSED == static_cast<long long>(PBST_PAUSED));
static_assert(platform::program::kMB_OK == static_cast<long long>(MB_OK));
static_assert(platform::program::kMB_YESNO == static_cast<long long>(MB_YESNO));
static_assert(platform::program::kMB_ICONERROR == static_cast<long long>(MB_ICONERROR));
static_assert(platform::program::kMB_ICONQUESTION == static_cast<long long>(MB_ICONQUESTION));
static_assert(platform::program::kMB_ICONWARNING == static_cast<long long>(MB_ICONWARNING));
static_assert(platform::program::kMB_ICONINFORMATION == static_cast<long long>(MB_ICONINFORMATION));
static_assert(platform::program::kMB_DEFBUTTON2 == static_cast<long long>(MB_DEFBUTTON2));
static_assert(platform::program::kMB_DEFMASK == static_cast<long long>(MB_DEFMASK));
static_assert(platform::program::kIDOK == static_cast<long long>(IDOK));
static_assert(platform::program::kIDCANCEL == static_cast<long long>(IDCANCEL));
static_assert(platform::program::kIDYES == static_cast<long long>(IDYES));
static_assert(platform::program::kIDNO == static_cast<long long>(IDNO));

namespace platform {

// The control's state (control_state.h) and its window.
struct NativeControl : ControlState {
  HWND hwnd = nullptr;
};

// Texts are single-byte strings of the program's code page; dialog
// templates and a few controls want UTF-16.
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// The user-interface thread's message-only window: posted messages, wake-ups
// and the workers' calls arrive there (window.cpp). Created by
// EnsureToolkit().
void StartMessageWindow();
HWND MessageWindow();

// The sheet that is running (between its Create and the end of DoModal), and
// its top-level window: a busy wait holds the program's posted messages
// while a sheet runs, and message boxes are owned by its window.
void SetRunningSheet(CPropertySheet* sheet, HWND window);
const CPropertySheet* RunningSheet();
HWND ActiveSheetWindow();

// Handles one message the way the message loops of the layer do: keyboard
// navigation of the running sheet first, then the window's procedure.
void DispatchOne(MSG& message);

// An in-memory dialog template (DLGTEMPLATEEX, in the shell dialog font) for a page
// built from `dialog` (dialog_template.cpp). DWORD-aligned bytes.
std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& dialog, DWORD pageStyle);

// Controls (controls.cpp): what a page does with a control the dialog
// manager created from its template entry.
void InitControl(NativeControl& control, const ControlTemplate& entry);
// The rich edit (richedit.cpp): content and link handling.
void SetRichEditText(NativeControl& control, const std::string& text);
void InitRichEdit(NativeControl& control);
// Turns the control's EN_LINK into the page's notification; the page's answer.
LRESULT ForwardLinkNotification(NativeControl& control, const ::ENLINK& link);
std::string RichEditPlainText(HWND edit);

// Writes the window's look to `path` as a PNG file (screenshot.cpp).
bool SaveWindowImage(HWND window, const std::string& path);

}  // namespace platform
