// The controls on native windows: text, visibility and state of any
// control, buttons, combo boxes and the progress bar.
#include <algorithm>

#include "platform/win32/native.h"

namespace platform {
namespace {

void NotifyTextChanged(CWnd& control) {
  if (UiObserver* observer = CurrentUiObserver()) observer->OnTextChanged(control);
}

// Sends the page the notification a control of its sends it.
void NotifyPage(NativeControl& native, UINT code) {
  // The page's handler runs inside this call, before the caller goes on. It gets 0 as lParam, so
  // it can tell the control by its id only. A control without a page notifies nobody.
  if (native.page) native.page->WindowProc(WM_COMMAND, MakeWParam(static_cast<UINT>(native.id), code), 0);
}

// A multi-line edit box breaks lines at "\r\n"; the program's texts use "\n".
std::string ToEditLineEnds(const std::string& text) {
  // Only a '\n' without a '\r' before it gains one: "a\nb" becomes "a\r\nb", and text that already
  // has "\r\n" is not doubled.
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The way back from the edit box: the '\r' of each "\r\n" is dropped, and a '\r' standing alone is
// kept. Text set with "\r\n" therefore reads back with "\n".
std::string FromEditLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string WindowText(HWND window) {
  const int length = ::GetWindowTextLengthA(window);
  // The extra character is room for the terminating NUL that GetWindowTextA writes. Its return
  // value leaves the NUL out, so the resize cuts it off again, and a failed read (0) gives an
  // empty string.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextA(window, text.data(), length + 1)));
  return text;
}

// The bar's figures are drawn over the bar the control painted.
LRESULT CALLBACK ProgressSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
  // The subclass has to come off before the window is gone. The id 1 must match the one
  // InitControl installs it with; the message itself still goes on to the control below.
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, ProgressSubclassProc, 1);
  if (message != WM_PAINT && message != WM_PRINTCLIENT) return ::DefSubclassProc(window, message, wParam, lParam);
  const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
  const auto& native = *reinterpret_cast<const NativeControl*>(data);
  if (!native.showText || native.text.empty()) return result;
  // With WM_PRINTCLIENT the sender supplies the device context in wParam and keeps it, so it is
  // not released here. After WM_PAINT the control has already ended its own painting, so a fresh
  // context is fetched.
  const HDC dc = message == WM_PRINTCLIENT ? reinterpret_cast<HDC>(wParam) : ::GetDC(window);
  RECT area;
  ::GetClientRect(window, &area);
  // The bar's text uses its parent's font; when the parent reports none, the context's current
  // font stays.
  const auto font = reinterpret_cast<HFONT>(::SendMessageA(::GetParent(window), WM_GETFONT, 0, 0));
  const HGDIOBJ previousFont = font ? ::SelectObject(dc, font) : nullptr;
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  ::DrawTextA(dc, native.text.c_str(), static_cast<int>(native.text.size()), &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (previousFont) ::SelectObject(dc, previousFont);
  if (message != WM_PRINTCLIENT) ::ReleaseDC(window, dc);
  return result;
}

}  // namespace

// The progress bar's subclass keeps the address of `control` and reads its text at each paint, so
// the object must stay in place for as long as the window lives.
void InitControl(NativeControl& control, const ControlTemplate&) {
  switch (control.kind) {
    case ControlKind::Progress:
      ::SendMessageA(control.hwnd, PBM_SETRANGE32, 0, 100);
      ::SetWindowSubclass(control.hwnd, ProgressSubclassProc, 1, reinterpret_cast<DWORD_PTR>(&control));
      break;
    case ControlKind::RichEdit:
      InitRichEdit(control);
      break;
    default:
      break;
  }
}

int CWnd::GetDlgCtrlID() const { return m_native ? m_native->id : 0; }

void CWnd::SetWindowText(const std::string& text) {
  if (!m_native || !::IsWindow(m_native->hwnd)) return;
  switch (m_native->kind) {
    case ControlKind::Static:
    case ControlKind::Button:
    case ControlKind::CheckBox:
      ::SetWindowTextA(m_native->hwnd, text.c_str());
      break;
    case ControlKind::Edit:
      ::SetWindowTextA(m_native->hwnd, ToEditLineEnds(text).c_str());
      break;
    case ControlKind::RichEdit:
      SetRichEditText(*m_native, text);
      break;
    case ControlKind::ComboBox:
    case ControlKind::Progress:
      break;
  }
  // Told after the window has taken the text, so an observer that calls GetWindowText() sees the
  // new one. A missing or destroyed window returns earlier and reports nothing.
  NotifyTextChanged(*this);
}

std::string CWnd::GetWindowText() const {
  if (!m_native || !::IsWindow(m_native->hwnd)) return {};
  switch (m_native->kind) {
    case ControlKind::Static:
    case ControlKind::Button:
    case ControlKind::CheckBox:
      return WindowText(m_native->hwnd);
    case ControlKind::ComboBox: {
      // The text of the selected entry, as the closed box shows it.
      CComboBox combo;
      combo.Attach(m_native);
      // With nothing selected GetCurSel() is -1, which GetLBText() answers with an empty string.
      return combo.GetLBText(combo.GetCurSel());
    }
    case ControlKind::Edit:
      return FromEditLineEnds(WindowText(m_native->hwnd));
    case ControlKind::RichEdit:
      // While the control's modified flag is clear, the remembered text is returned exactly as it
      // was kept, not as the control would give it back. Once the flag is set, or when no text was
      // kept, the control's content is read.
      if (m_native->hasLastSetText && !::SendMessageA(m_native->hwnd, EM_GETMODIFY, 0, 0)) return m_native->lastSetText;
      return RichEditPlainText(m_native->hwnd);
    case ControlKind::Progress:
      return {};
  }
  return {};
}

void CWnd::ShowWindow(bool show) {
  if (!m_native || !::IsWindow(m_native->hwnd)) return;
  ::ShowWindow(m_native->hwnd, show ? SW_SHOW : SW_HIDE);
  // The observer hears of every call on an existing window, even one that leaves the visibility as
  // it was.
  if (UiObserver* observer = CurrentUiObserver()) observer->OnVisibilityChanged(*this);
}

bool CWnd::IsWindowVisible() const {
  // Visible as far as this window is concerned (the page may be hidden).
  return m_native && ::IsWindow(m_native->hwnd) && (::GetWindowLongA(m_native->hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}

void CWnd::EnableWindow(bool enable) {
  if (m_native && ::IsWindow(m_native->hwnd)) ::EnableWindow(m_native->hwnd, enable);
}

bool CWnd::IsWindowEnabled() const {
  return m_native && ::IsWindow(m_native->hwnd) && ::IsWindowEnabled(m_native->hwnd);
}

// Only marks the area for painting; it is repainted when WM_PAINT is next handled, or at once by
// UpdateWindow().
void CWnd::Invalidate(bool erase) {
  if (m_native && ::IsWindow(m_native->hwnd)) ::InvalidateRect(m_native->hwnd, nullptr, erase);
}

void CWnd::UpdateWindow() {
  if (m_native && ::IsWindow(m_native->hwnd)) ::UpdateWindow(m_native->hwnd);
}

// ---- Buttons --------------------------------------------------------------

int CButton::GetCheck() const {
  // An indeterminate check box counts as not checked.
  return Native() && ::SendMessageA(Native()->hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void CButton::SetCheck(int check) {
  if (Native()) ::SendMessageA(Native()->hwnd, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0);
}

void CButton::Click() {
  // What a click does, without the mouse: an enabled check box toggles, and
  // the page hears BN_CLICKED (also from a sheet that is not shown).
  NativeControl* native = Native();
  if (!native || !::IsWindow(native->hwnd) || !::IsWindowEnabled(native->hwnd)) return;
  // The toggle comes before the notification, so that the page's handler reads the new state from
  // GetCheck().
  if (native->kind == ControlKind::CheckBox) SetCheck(GetCheck() ? 0 : 1);
  NotifyPage(*native, BN_CLICKED);
}

// ---- Combo box ------------------------------------------------------------

void CComboBox::ResetContent() {
  if (Native()) ::SendMessageA(Native()->hwnd, CB_RESETCONTENT, 0, 0);
}

int CComboBox::AddString(const std::string& text) {
  if (!Native()) return -1;
  const LRESULT index = ::SendMessageA(Native()->hwnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // Both of the list's failure codes are negative and become -1. In a sorted list the index is
  // where the entry was placed, not necessarily the end.
  return index < 0 ? -1 : static_cast<int>(index);
}

int CComboBox::GetCount() const {
  // A failed query is negative and becomes 0, so the range checks built on this count then refuse
  // every index.
  return Native() ? std::max(0, static_cast<int>(::SendMessageA(Native()->hwnd, CB_GETCOUNT, 0, 0))) : 0;
}

int CComboBox::GetCurSel() const {
  if (!Native()) return -1;
  const LRESULT index = ::SendMessageA(Native()->hwnd, CB_GETCURSEL, 0, 0);
  return index < 0 ? -1 : static_cast<int>(index);
}

// Returns the selection that results: with three entries, SetCurSel(3) clears it and returns -1.
// CB_SETCURSEL sends no CBN_SELCHANGE, so the page does not hear of a selection made by the
// program.
int CComboBox::SetCurSel(int index) {
  if (!Native()) return -1;
  // An index outside the list clears the selection.
  ::SendMessageA(Native()->hwnd, CB_SETCURSEL, index >= 0 && index < GetCount() ? index : -1, 0);
  return GetCurSel();
}

std::string CComboBox::GetLBText(int index) const {
  if (!Native() || index < 0 || index >= GetCount()) return {};
  const LRESULT length = ::SendMessageA(Native()->hwnd, CB_GETLBTEXTLEN, index, 0);
  if (length < 0) return {};
  // CB_GETLBTEXTLEN leaves out the terminating NUL, but CB_GETLBTEXT writes it, hence one
  // character more. The resize then cuts the text to what was copied, or to nothing on failure.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const LRESULT copied = ::SendMessageA(Native()->hwnd, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
  return text;
}

// Does what a user's choice does: the selection changes first, then the page is notified and can
// read it. Unlike SetCurSel(), an index outside the list changes nothing.
void CComboBox::SelectByUser(int index) {
  NativeControl* native = Native();
  if (!native || index < 0 || index >= GetCount()) return;
  SetCurSel(index);
  NotifyPage(*native, CBN_SELCHANGE);
}

// ---- Progress bar ---------------------------------------------------------
//
// The position, range, look and text are the shared rules' (control_state.h);
// here they reach the common controls' bar, whose text the subclass above
// draws.

ControlState* StateOf(const CWnd& control) { return control.Native(); }

// `state` must be the base of a NativeControl, since the cast is unchecked. Each change ends with
// a repaint, because the text is drawn only while the bar paints.
void PaintProgressBar(ControlState& state, ProgressChange change) {
  const HWND bar = static_cast<NativeControl&>(state).hwnd;
  // A range given backwards, such as 100 to 0, reaches the bar as 0 to 100. The position is sent
  // again below, after the new range.
  if (change == ProgressChange::Range) {
    ::SendMessageA(bar, PBM_SETRANGE32, static_cast<WPARAM>(std::min(state.lower, state.upper)),
                   static_cast<LPARAM>(std::max(state.lower, state.upper)));
  }
  if (change == ProgressChange::State) {
    ::SendMessageA(bar, PBM_SETSTATE, static_cast<WPARAM>(state.state), 0);
    // Without visual styles the bar ignores its state; its colour says it.
    const COLORREF colour = state.state == PBST_ERROR    ? RGB(0xD0, 0x20, 0x20)
                            : state.state == PBST_PAUSED ? RGB(0xE0, 0xB0, 0x00)
                                                         : CLR_DEFAULT;
    ::SendMessageA(bar, PBM_SETBARCOLOR, 0, static_cast<LPARAM>(colour));
  } else {
    ::SendMessageA(bar, PBM_SETPOS, static_cast<WPARAM>(state.position), 0);
  }
  ::InvalidateRect(bar, nullptr, TRUE);
}

}  // namespace platform
