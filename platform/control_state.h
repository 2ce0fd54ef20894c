// Backend-internal: what the layer keeps of a control beside the system's
// widget, and the rules on it that are the same for every backend.
//
// A backend's NativeControl (qt/native.h, win32/native.h) is this state plus
// its widget. The rules written here once: a rich edit's selection as the
// program set it, kept apart from the user's caret, and its line ends as the
// control stores them; a progress bar's range, clamped position, look and
// text. Included only by the platform's own files.
//
// Thread safety: user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/resource.h"
#include "platform/window.h"

namespace platform {

struct ControlState {
  ControlKind kind = ControlKind::Static;
  int id = -1;
  CWnd* page = nullptr;    // receives the control's notifications
  CWnd* handle = nullptr;  // the generic handle GetDlgItem returns

  // Rich edit: the text last set whole, returned by GetWindowText while the
  // user has not changed the content (keeps RTF round trips exact).
  std::string lastSetText;
  bool hasLastSetText = false;
  std::uint32_t eventMask = 0;
  bool autoUrlDetect = false;
  // Rich edit: the selection the program set (SetSel), kept apart from the
  // caret that the user moves; "at end" when it was set at (or past) the
  // length the program last knew (from GetTextLength, or after its own
  // SetWindowText or ReplaceSel), so that an append still lands at the end
  // after the user typed.
  long selectionStart = 0;
  long selectionEnd = 0;
  bool selectionAtEnd = true;
  long reportedLength = 0;
  bool appendEndedWithCarriageReturn = false;
  // Rich edit: the colour of the next ReplaceSel's text (SetInsertColor),
  // as 0x00BBGGRR; nothing for the control's own colour.
  std::optional<std::uint32_t> insertColor;
  // Rich edit: what its context menu offers besides its own commands.
  std::vector<ContextCommand> contextCommands;

  // Progress bar: the range and the position as the program set them (the
  // position clamped as a native bar clamps: the toolkit's own bar ignores a
  // value out of range), its look, the text drawn over it (shown once it
  // runs a stage), and who makes that text.
  int lower = 0, upper = 100, position = 0;
  int state = PBST_NORMAL;
  bool showText = false;
  std::string text;
  CProgressCtrl::TextSource textSource;
};

// The state behind `control`, or null before it is attached (the backends).
ControlState* StateOf(const CWnd& control);

// ---- Rich edit -------------------------------------------------------------

// A text was set whole: nothing of the user's or of an append is kept;
// `length` is the control's length now.
void NoteTextSetWhole(ControlState& control, const std::string& text, long length);
// SetSel(start, end) on a text of `length` characters: the program's
// selection, clamped. Returns whether the control's own selection is to
// show it; not for a caret at the end, which is an append on its way and
// leaves the user's caret, selection and view alone (ReplaceSel decides
// what the user sees).
bool NoteSelection(ControlState& control, long start, long end, long length);
// Line ends as a rich edit stores them: one `paragraph` character for
// "\r\n", "\r" or "\n". A "\n" that opens this text after a "\r" that closed
// the previous append is the second half of one line end.
std::string NormalizeLineEnds(const std::string& text, bool& endedWithCarriageReturn, char paragraph);

// The page's EN_LINK notification for a click on the link `range` with
// `mouseMessage` at `point`: the page's answer.
LRESULT SendLinkNotification(ControlState& control, const CHARRANGE& range, UINT mouseMessage, LPARAM point);

// ---- Progress bar ----------------------------------------------------------

// What a backend's bar is to show after a change of the state.
enum class ProgressChange { Range, Position, State };
// Shows the bar's state on the system's widget (supplied by the backend).
void PaintProgressBar(ControlState& bar, ProgressChange change);

}  // namespace platform
