// The rich edit log on the system's RichEdit control: what the user sees of
// an append (selection and view), read from the control.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/native.h"
#include "res/resource_ids.h"

namespace {

using namespace platform;

// The upgrade page's template with its log.
class LogHost : public CPropertyPage {
 public:
  LogHost() : CPropertyPage(res::IDD_UPGRADE) {}
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, res::IDC_LOG, m_edit); }
  CRichEditCtrl m_edit;
};

class RichEditLogWin32Test : public testing::Test {
 protected:
  RichEditLogWin32Test() {
    m_sheet.AddPage(&m_host);
    m_sheet.Create();
  }
  // The three requests a worker makes to append to the log.
  void Append(const std::string& text) {
    const long end = m_edit.GetTextLength();
    m_edit.SetSel(end, end);
    m_edit.ReplaceSel(text);
  }
  HWND Edit() const { return m_edit.Native()->hwnd; }
  ::CHARRANGE Selection() const {
    ::CHARRANGE range{};
    ::SendMessageA(Edit(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    return range;
  }
  LRESULT FirstVisibleLine() const { return ::SendMessageA(Edit(), EM_GETFIRSTVISIBLELINE, 0, 0); }
  bool ShowsTheEnd() const {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    ::GetScrollInfo(Edit(), SB_VERT, &info);
    return info.nPos + static_cast<int>(info.nPage) >= info.nMax;
  }

  LogHost m_host;
  CPropertySheet m_sheet;
  CRichEditCtrl& m_edit = m_host.m_edit;
};

// The user reads or copies while the tester talks: an append keeps the
// user's selection, and the view follows the end only when it was there.
TEST_F(RichEditLogWin32Test, AnAppendKeepsTheUsersSelectionAndScrollPositionUnlessAtTheEnd) {
  m_edit.SetWindowText("");
  for (int line = 0; line < 100; ++line) Append("line " + std::to_string(line) + "\r\n");
  ASSERT_GT(FirstVisibleLine(), 0);
  EXPECT_TRUE(ShowsTheEnd());  // followed the end

  ::SendMessageA(Edit(), EM_LINESCROLL, 0, -(FirstVisibleLine() / 2));  // the user scrolls up and selects
  ::CHARRANGE selection{5, 9};
  ::SendMessageA(Edit(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const LRESULT readingAt = FirstVisibleLine();
  Append("more\r\n");
  EXPECT_EQ(FirstVisibleLine(), readingAt);
  EXPECT_EQ(Selection().cpMin, 5);
  EXPECT_EQ(Selection().cpMax, 9);
  EXPECT_EQ(m_edit.GetTextRange(5, 9), "0\nli");

  ::SendMessageA(Edit(), WM_VSCROLL, SB_BOTTOM, 0);  // back at the end: the view follows again
  Append("last\r\n");
  EXPECT_TRUE(ShowsTheEnd());
  EXPECT_GT(FirstVisibleLine(), readingAt);
  EXPECT_EQ(m_edit.GetPlainText().substr(m_edit.GetPlainText().size() - 5), "last\n");
}

// The reason line of a failure: its text in the colour asked for, and the
// text appended after it in the control's own colour again.
TEST_F(RichEditLogWin32Test, AnInsertColourHoldsForOneAppendOnly) {
  m_edit.SetWindowText("");
  Append("tester\r\n");
  const long end = m_edit.GetTextLength();
  m_edit.SetSel(end, end);
  m_edit.SetInsertColor(128, 0, 0);
  m_edit.ReplaceSel("reason\n");
  Append("later");
  const auto colorAt = [this](long position) -> COLORREF {
    ::CHARRANGE one{position, position + 1};
    ::SendMessageA(Edit(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&one));
    CHARFORMAT2A format{};
    format.cbSize = sizeof format;
    ::SendMessageA(Edit(), EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    return (format.dwEffects & CFE_AUTOCOLOR) ? CLR_INVALID : format.crTextColor;
  };
  // RGB(128, 0, 0), spelt out: the macro's DWORD is ambiguous beside
  // platform's.
  constexpr ::COLORREF kDarkRed = 0x000080;
  EXPECT_EQ(colorAt(7), kDarkRed);  // "r" of "reason"
  EXPECT_EQ(colorAt(12), kDarkRed);
  EXPECT_NE(colorAt(14), kDarkRed);  // "l" of "later"
  EXPECT_NE(colorAt(0), kDarkRed);
}

}  // namespace
