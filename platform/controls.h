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
#include <string>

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

class CProgressCtrl : public CWnd {
 public:
  // 32-bit range; a position outside it shows as the nearest end.
  void SetRange32(int lower, int upper);
  int SetPos(int position);  // returns the previous position
  int GetPos() const;
  void GetRange(int& lower, int& upper) const;
};

// Event mask, colours and link notification of the rich edit.
constexpr std::uint32_t ENM_LINK = 0x04000000;
enum class SystemColor { ButtonFace };

// Character range of a notification, in characters of the control's text.
struct CHARRANGE {
  long cpMin = 0;
  long cpMax = 0;
};

// EN_LINK notification record.
struct ENLINK {
  NMHDR nmhdr;
  UINT msg = 0;  // the mouse message: WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, ...
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

class CRichEditCtrl : public CWnd {
 public:
  // SetWindowText (inherited) shows RTF as formatted text.
  void SetEventMask(std::uint32_t mask);
  void SetBackgroundColor(SystemColor color);
  void SetAutoUrlDetect(bool on);
  long GetTextLength() const;  // characters of the shown text
  void SetSel(long start, long end);
  void ReplaceSel(const std::string& text, bool canUndo = false);
  std::string GetTextRange(long start, long end) const;
  std::string GetPlainText() const;  // the text as shown, without formatting
};

}  // namespace platform
