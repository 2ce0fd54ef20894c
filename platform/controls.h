// The controls the three pages use: static text, push button and check box,
// combo box, progress bar, edit box and rich edit.
//
// Each is a thin handle on a native widget that the page built from its
// dialog template; a page attaches its member controls by id during data
// exchange. The rich edit shows RTF text (a text that begins with "{\rtf") as
// formatted text, anything else as plain text.
//
// Thread safety: user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

class CStatic : public CWnd {};
class CEdit : public CWnd {};

class CButton : public CWnd {
 public:
  int GetCheck() const;  // 1 ticked, 0 not
  void SetCheck(int check);
  void Click();  // as if the user clicked it: the page gets BN_CLICKED
};

class CComboBox : public CWnd {
 public:
  void ResetContent();
  int AddString(const std::string& text);  // index of the new entry
  int GetCount() const;
  int GetCurSel() const;  // -1 when nothing is selected
  int SetCurSel(int index);
  std::string GetLBText(int index) const;
  // As if the user picked entry `index`: selects it and notifies CBN_SELCHANGE.
  void SelectByUser(int index);
};

// What the text drawn over a progress bar is made from.
struct ProgressView {
  int lower = 0;
  int upper = 0;
  int position = 0;
  bool newRange = false;  // the change is a SetRange32: a new stage
};

// A progress bar with a text over it: its percent, or what its owner makes
// of the position (the upgrade page: amount, rate and time left).
class CProgressCtrl : public CWnd {
 public:
  // 32-bit range; a position outside it shows as the nearest end. A new
  // range starts a new stage: observers hear OnProgressRange, not a
  // position, so the SetPos(0) that follows is the stage's start.
  void SetRange32(int lower, int upper);
  int SetPos(int position);  // returns the previous position
  int GetPos() const;
  void GetRange(int& lower, int& upper) const;
  // The bar's look: PBST_NORMAL, PBST_ERROR (red: the run failed) or
  // PBST_PAUSED (yellow: it was stopped); returns the previous state. A bar
  // in its error or paused look shows an end: its percent only.
  int SetState(int state);
  int GetState() const;
  // Asked after every change of the range or the position for the text of
  // a bar in its normal look; without a source, or when it returns nothing,
  // the bar shows its percent. The bar shows no text until its first range.
  using TextSource = std::function<std::string(const ProgressView&)>;
  void SetTextSource(TextSource source);
};
// The percent of the range a position stands at, 0 to 100 (100 for an empty
// range), as the bar shows it.
int ProgressPercent(int lower, int upper, int position);
constexpr int PBST_NORMAL = 0x0001;
constexpr int PBST_ERROR = 0x0002;
constexpr int PBST_PAUSED = 0x0003;

// Event mask, colours and link notification of the rich edit.
constexpr std::uint32_t ENM_LINK = 0x04000000;
enum class SystemColor { ButtonFace };

// Character range of a notification, in characters of the control's text.
struct CHARRANGE {
  long cpMin = 0;
  long cpMax = 0;
};

// EN_LINK notification record.
constexpr WPARAM MK_LBUTTON = 0x0001;  // wParam of a left click: the button is down
struct ENLINK {
  NMHDR nmhdr;
  UINT msg = 0;       // the mouse message: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, ...
  WPARAM wParam = 0;  // MK_LBUTTON
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

// The rich edit. SetWindowText (inherited) shows a text that begins with
// "{\rtf" as formatted RTF (platform/rtf.h), anything else as plain text.
// Character positions count the shown text, one per paragraph break.
//
// With automatic link detection on, addresses (platform/url_detect.h) show
// as links; with ENM_LINK in the event mask, a left click or double click on
// a link sends the page WM_NOTIFY with an ENLINK record: code EN_LINK, msg
// WM_LBUTTONDOWN or WM_LBUTTONDBLCLK, chrg the link's character range. A page
// that answers non-zero stops the control's own handling of the click.
//
// Appending: GetTextLength, then SetSel at that length, then ReplaceSel puts
// the text at the end of the control even when the user has typed into it or
// moved the caret in between (each step may be a separate request from a
// worker thread). Line ends in appended text ("\r\n", "\r", "\n") become
// one paragraph break each, also when "\r" and "\n" come in two appends.
// A command that a rich edit's context menu offers besides the control's
// own: choosing it sends the page WM_COMMAND with `id` (and code 0).
struct ContextCommand {
  UINT id = 0;
  std::string text;
};

class CRichEditCtrl : public CWnd {
 public:
  void SetEventMask(std::uint32_t mask);
  void SetBackgroundColor(SystemColor color);
  void SetAutoUrlDetect(bool on);
  long GetTextLength() const;  // characters of the shown text
  // start == end: a caret; end -1: the end of the text; start -1: at end.
  void SetSel(long start, long end);
  void ReplaceSel(const std::string& text, bool canUndo = false);
  // The colour of the text that the next ReplaceSel puts in (that one
  // only): red, green and blue, 0 to 255 each. Without it, inserted text
  // takes the control's own text colour.
  void SetInsertColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  // The commands the control's context menu adds to its own (copy, select
  // all; "Copy Link Location" only over a link).
  void SetContextCommands(std::vector<ContextCommand> commands);
  std::string GetTextRange(long start, long end) const;
  std::string GetPlainText() const;  // the text as shown, without formatting

  // As if the user clicked character `position` with the left button
  // (WM_LBUTTONDOWN) or double-clicked it (WM_LBUTTONDBLCLK). True when the
  // click hit a link and the page was notified.
  bool ClickAt(long position, UINT mouseMessage = WM_LBUTTONDOWN);
  // As if the user put the caret at `position` and typed `text` (nothing
  // happens in a read-only control).
  void TypeText(long position, const std::string& text);
};

}  // namespace platform
