// The rich edit control on the system's RichEdit 2.0 (RichEdit20A).
//
// RTF texts are streamed in as they stand (EM_STREAMIN, SF_RTF); anything
// else is plain text. Links are the addresses our own detection finds
// (platform/url_detect.h), marked with the link effect, so that what is a
// link, and the range a page is told of, is the same on every system (the
// control's own detection knows other schemes and ends addresses
// differently); the control sends EN_LINK for a click on them, which
// reaches the page as the layer's ENLINK record.
#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/rtf.h"
#include "platform/url_detect.h"
#include "platform/win32/native.h"

namespace platform {
namespace {

// The text's margins inside the control, in pixels.
constexpr int kMarginPixels = 2;

struct StreamSource {
  const std::string* text;
  std::size_t offset = 0;
};

::DWORD CALLBACK ReadStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* read) {
  auto& source = *reinterpret_cast<StreamSource*>(cookie);
  const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), source.text->size() - source.offset);
  std::memcpy(buffer, source.text->data() + source.offset, count);
  source.offset += count;
  *read = static_cast<LONG>(count);
  return 0;
}

long Length(HWND edit) {
  GETTEXTLENGTHEX length{};
  length.flags = GTL_NUMCHARS | GTL_PRECISE;
  length.codepage = CP_ACP;
  const LRESULT count = ::SendMessageA(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  return count < 0 ? 0 : static_cast<long>(count);
}

::CHARRANGE GetSelection(HWND edit) {
  ::CHARRANGE range{};
  ::SendMessageA(edit, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

void Select(HWND edit, long start, long end) {
  ::CHARRANGE range{start, end};
  ::SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// The character format of plain text: the control's font, no effects.
void SetPlainFormat(HWND edit, WPARAM which) {
  CHARFORMAT2A format{};
  format.cbSize = sizeof format;
  format.dwMask = CFM_LINK | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR;
  format.dwEffects = CFE_AUTOCOLOR;
  ::SendMessageA(edit, EM_SETCHARFORMAT, which, reinterpret_cast<LPARAM>(&format));
}

bool IsLinkAt(HWND edit, long position) {
  Select(edit, position, position + 1);
  CHARFORMAT2A format{};
  format.cbSize = sizeof format;
  ::SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return (format.dwMask & CFM_LINK) && (format.dwEffects & CFE_LINK);
}

// The selection and the view stay as the user had them while the program
// works on the text.
class KeepSelection {
 public:
  explicit KeepSelection(HWND edit)
      : m_edit(edit),
        m_selection(GetSelection(edit)),
        m_firstLine(::SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0)),
        m_modified(::SendMessageA(edit, EM_GETMODIFY, 0, 0) != 0) {
    ::SendMessageA(edit, EM_HIDESELECTION, TRUE, 0);
  }
  ~KeepSelection() {
    Select(m_edit, m_selection.cpMin, m_selection.cpMax);
    const LRESULT firstLine = ::SendMessageA(m_edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    ::SendMessageA(m_edit, EM_LINESCROLL, 0, m_firstLine - firstLine);
    ::SendMessageA(m_edit, EM_HIDESELECTION, FALSE, 0);
    ::SendMessageA(m_edit, EM_SETMODIFY, m_modified, 0);
  }
  KeepSelection(const KeepSelection&) = delete;
  KeepSelection& operator=(const KeepSelection&) = delete;

 private:
  HWND m_edit;
  ::CHARRANGE m_selection;
  LRESULT m_firstLine;
  bool m_modified;
};

// Marks the addresses in the text from the paragraph that holds `from` on
// as links.
void DetectLinks(HWND edit, long from) {
  const std::string text = RichEditPlainText(edit);
  const std::size_t clamped = std::min<std::size_t>(static_cast<std::size_t>(std::max(0L, from)), text.size());
  const std::size_t lineBreak = clamped == 0 ? std::string::npos : text.rfind('\n', clamped - 1);
  const std::size_t blockStart = lineBreak == std::string::npos ? 0 : lineBreak + 1;
  const std::vector<UrlRange> urls = FindUrls(std::string_view(text).substr(blockStart));
  if (urls.empty()) return;
  KeepSelection keep(edit);
  CHARFORMAT2A link{};
  link.cbSize = sizeof link;
  link.dwMask = CFM_LINK;
  link.dwEffects = CFE_LINK;
  for (const UrlRange& url : urls) {
    Select(edit, static_cast<long>(blockStart + url.start), static_cast<long>(blockStart + url.end));
    ::SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&link));
  }
}

// The character range of the link that holds character `position`.
std::optional<::CHARRANGE> LinkAt(HWND edit, long position) {
  if (position < 0 || position >= Length(edit)) return std::nullopt;
  KeepSelection keep(edit);
  if (!IsLinkAt(edit, position)) return std::nullopt;
  ::CHARRANGE range{position, position + 1};
  while (range.cpMin > 0 && IsLinkAt(edit, range.cpMin - 1)) --range.cpMin;
  const long length = Length(edit);
  while (range.cpMax < length && IsLinkAt(edit, range.cpMax)) ++range.cpMax;
  return range;
}

// Whether the view shows the end of the text.
bool ScrolledToEnd(HWND edit) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  if (!::GetScrollInfo(edit, SB_VERT, &info)) return true;
  return info.nPage == 0 || info.nPos + static_cast<int>(info.nPage) >= info.nMax;
}

LRESULT NotifyLink(NativeControl& native, const ::CHARRANGE& range, UINT mouseMessage, LPARAM point) {
  return SendLinkNotification(native, CHARRANGE{range.cpMin, range.cpMax}, mouseMessage, point);
}

HWND EditOf(NativeControl* native) {
  return native && native->kind == ControlKind::RichEdit && ::IsWindow(native->hwnd) ? native->hwnd : nullptr;
}

}  // namespace

std::string RichEditPlainText(HWND edit) {
  const long length = Length(edit);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  GETTEXTEX request{};
  request.cb = static_cast<DWORD>(text.size());
  request.flags = GT_DEFAULT;
  request.codepage = CP_ACP;
  const LRESULT copied =
      ::SendMessageA(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&request), reinterpret_cast<LPARAM>(text.data()));
  text.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
  // A paragraph ends with "\r" in the control; the program reads "\n".
  std::replace(text.begin(), text.end(), '\r', '\n');
  return text;
}

void SetRichEditText(NativeControl& control, const std::string& text) {
  const HWND edit = EditOf(&control);
  if (!edit) return;
  SETTEXTEX empty{ST_DEFAULT, CP_ACP};
  ::SendMessageA(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&empty), reinterpret_cast<LPARAM>(""));
  // Nothing of an earlier text's formatting (a link under the caret, say)
  // carries over.
  SetPlainFormat(edit, SCF_ALL);
  if (rtf::IsRtf(text)) {
    StreamSource source{&text};
    EDITSTREAM stream{};
    stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
    stream.pfnCallback = ReadStream;
    ::SendMessageA(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
  } else {
    bool carriageReturn = false;
    const std::string normalized = NormalizeLineEnds(text, carriageReturn, '\r');
    SETTEXTEX plain{ST_DEFAULT, CP_ACP};
    ::SendMessageA(edit, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&plain), reinterpret_cast<LPARAM>(normalized.c_str()));
  }
  if (control.autoUrlDetect) DetectLinks(edit, 0);
  // A text set whole is not something the user can undo.
  ::SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  Select(edit, 0, 0);
  ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  ::SendMessageA(edit, EM_SETMODIFY, FALSE, 0);
  NoteTextSetWhole(control, text, Length(edit));
}

void InitRichEdit(NativeControl& control) {
  const HWND edit = control.hwnd;
  ::SendMessageA(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(kMarginPixels, kMarginPixels));
  ::SendMessageA(edit, EM_SETEVENTMASK, 0, 0);
  // Our own detection marks the links (see above).
  ::SendMessageA(edit, EM_AUTOURLDETECT, FALSE, 0);
}

LRESULT ForwardLinkNotification(NativeControl& control, const ::ENLINK& link) {
  // The control also reports the mouse moving over a link; the page hears
  // of left clicks and double clicks only.
  if (!control.page || !(control.eventMask & ENM_LINK)) return 0;
  if (link.msg != WM_LBUTTONDOWN && link.msg != WM_LBUTTONDBLCLK) return 0;
  return NotifyLink(control, link.chrg, link.msg, link.lParam);
}

void CRichEditCtrl::SetEventMask(std::uint32_t mask) {
  NativeControl* native = Native();
  if (!EditOf(native)) return;
  native->eventMask = mask;
  ::SendMessageA(native->hwnd, EM_SETEVENTMASK, 0, static_cast<LPARAM>(mask));
}

void CRichEditCtrl::SetBackgroundColor(SystemColor) {
  if (const HWND edit = EditOf(Native())) {
    ::SendMessageA(edit, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(::GetSysColor(COLOR_BTNFACE)));
  }
}

void CRichEditCtrl::SetAutoUrlDetect(bool on) {
  NativeControl* native = Native();
  const HWND edit = EditOf(native);
  if (!edit) return;
  native->autoUrlDetect = on;
  if (on) DetectLinks(edit, 0);
}

long CRichEditCtrl::GetTextLength() const {
  NativeControl* native = Native();
  const HWND edit = EditOf(native);
  if (!edit) return 0;
  native->reportedLength = Length(edit);
  return native->reportedLength;
}

void CRichEditCtrl::SetSel(long start, long end) {
  NativeControl* native = Native();
  const HWND edit = EditOf(native);
  if (!edit) return;
  if (!NoteSelection(*native, start, end, Length(edit))) return;
  Select(edit, native->selectionStart, native->selectionEnd);
}

void CRichEditCtrl::ReplaceSel(const std::string& text, bool canUndo) {
  NativeControl* native = Native();
  const HWND edit = EditOf(native);
  if (!edit) return;
  const bool appending = native->selectionAtEnd;
  const ::CHARRANGE user = GetSelection(edit);
  const bool userSelecting = user.cpMin != user.cpMax;
  const LRESULT firstLine = ::SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  const bool followEnd = ScrolledToEnd(edit);
  const long length = Length(edit);
  const long start = appending ? length : std::min(native->selectionStart, length);
  const long end = appending ? length : std::min(native->selectionEnd, length);
  const std::string normalized = NormalizeLineEnds(text, native->appendEndedWithCarriageReturn, '\r');
  // One repaint for the whole step, in the next pass of the loop: a log
  // that takes a line at a time does not paint each of its moves.
  ::SendMessageA(edit, WM_SETREDRAW, FALSE, 0);
  if (appending) ::SendMessageA(edit, EM_HIDESELECTION, TRUE, 0);
  Select(edit, start, end);
  // What the program writes is plain text, not a continuation of a link,
  // in the control's colour or the one asked for.
  SetPlainFormat(edit, SCF_SELECTION);
  if (const std::optional<std::uint32_t> color = std::exchange(native->insertColor, std::nullopt)) {
    CHARFORMAT2A format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.crTextColor = static_cast<COLORREF>(*color);
    ::SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  }
  ::SendMessageA(edit, EM_REPLACESEL, canUndo ? TRUE : FALSE, reinterpret_cast<LPARAM>(normalized.c_str()));
  // The user's undo cannot take back what the program wrote.
  if (!canUndo) ::SendMessageA(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  const long caret = start + static_cast<long>(normalized.size());
  if (native->autoUrlDetect) DetectLinks(edit, start);
  native->selectionStart = native->selectionEnd = caret;
  // The program knows its own text: only what the user types since is news.
  native->reportedLength = Length(edit);
  if (appending) {
    // The user may be reading or copying while the tester talks: a
    // selection is kept, and the view follows the end only when it was
    // there before.
    if (userSelecting) {
      Select(edit, user.cpMin, user.cpMax);
    } else {
      Select(edit, caret, caret);
    }
    if (followEnd) {
      ::SendMessageA(edit, WM_VSCROLL, SB_BOTTOM, 0);
    } else {
      const LRESULT nowFirst = ::SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
      ::SendMessageA(edit, EM_LINESCROLL, 0, firstLine - nowFirst);
    }
    ::SendMessageA(edit, EM_HIDESELECTION, FALSE, 0);
  } else {
    Select(edit, caret, caret);
    ::SendMessageA(edit, EM_SCROLLCARET, 0, 0);
  }
  ::SendMessageA(edit, WM_SETREDRAW, TRUE, 0);
  ::InvalidateRect(edit, nullptr, TRUE);
  native->hasLastSetText = false;
  if (UiObserver* observer = CurrentUiObserver()) observer->OnTextAppended(*this, text);
}

std::string CRichEditCtrl::GetTextRange(long start, long end) const {
  const std::string text = GetPlainText();
  if (start < 0 || end < start || start > static_cast<long>(text.size())) return {};
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string CRichEditCtrl::GetPlainText() const {
  const HWND edit = EditOf(Native());
  return edit ? RichEditPlainText(edit) : std::string();
}

bool CRichEditCtrl::ClickAt(long position, UINT mouseMessage) {
  NativeControl* native = Native();
  const HWND edit = EditOf(native);
  if (!edit || !native->page || !(native->eventMask & ENM_LINK)) return false;
  const std::optional<::CHARRANGE> range = LinkAt(edit, position);
  if (!range) return false;
  NotifyLink(*native, *range, mouseMessage, 0);
  return true;
}

void CRichEditCtrl::TypeText(long position, const std::string& text) {
  const HWND edit = EditOf(Native());
  if (!edit || (::GetWindowLongA(edit, GWL_STYLE) & ES_READONLY)) return;
  const long caret = std::clamp(position, 0L, Length(edit));
  Select(edit, caret, caret);
  for (const char c : text) {
    const bool lineEnd = c == '\n' || c == '\r';
    ::SendMessageA(edit, WM_CHAR, lineEnd ? '\r' : static_cast<unsigned char>(c), 0);
  }
}

}  // namespace platform
