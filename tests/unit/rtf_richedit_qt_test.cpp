// The rich edit log on Qt: what the user sees of an append (selection and
// view), read from the widget.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/qt/native.h"
#include "platform/wizard.h"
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

class RichEditLogQtTest : public testing::Test {
 protected:
  RichEditLogQtTest() {
    m_sheet.AddPage(&m_host);
    m_sheet.Create();
  }
  // The three requests a worker makes to append to the log.
  void Append(const std::string& text) {
    const long end = m_edit.GetTextLength();
    m_edit.SetSel(end, end);
    m_edit.ReplaceSel(text);
  }
  LogHost m_host;
  CPropertySheet m_sheet;
  CRichEditCtrl& m_edit = m_host.m_edit;
};

}  // namespace

// The user reads or copies while the tester talks: an append keeps the
// user's selection, and the view follows the end only when it was there.
TEST_F(RichEditLogQtTest, AnAppendKeepsTheUsersSelectionAndScrollPositionUnlessAtTheEnd) {
  auto* edit = qobject_cast<QTextEdit*>(m_edit.Native()->widget.data());
  ASSERT_NE(edit, nullptr);
  m_sheet.SaveScreenshot("/dev/null");  // lays the sheet out
  m_edit.SetWindowText("");
  for (int line = 0; line < 100; ++line) Append("line " + std::to_string(line) + "\r\n");
  QScrollBar* bar = edit->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());  // followed the end

  bar->setValue(bar->maximum() / 2);  // the user scrolls up and selects
  QTextCursor selection(edit->document());
  selection.setPosition(5);
  selection.setPosition(9, QTextCursor::KeepAnchor);
  edit->setTextCursor(selection);
  const int readingAt = bar->value();
  Append("more\r\n");
  EXPECT_EQ(bar->value(), readingAt);
  EXPECT_EQ(edit->textCursor().selectedText(),
            QStringLiteral("0") + QChar(QChar::ParagraphSeparator) + QStringLiteral("li"));

  bar->setValue(bar->maximum());  // back at the end: the view follows again
  Append("last\r\n");
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(m_edit.GetPlainText().substr(m_edit.GetPlainText().size() - 5), "last\n");
}

// The reason line of a failure: its text in the colour asked for, and the
// text appended after it in the control's own colour again.
TEST_F(RichEditLogQtTest, AnInsertColourHoldsForOneAppendOnly) {
  auto* edit = qobject_cast<QTextEdit*>(m_edit.Native()->widget.data());
  ASSERT_NE(edit, nullptr);
  m_edit.SetWindowText("");
  Append("tester\r\n");
  const long end = m_edit.GetTextLength();
  m_edit.SetSel(end, end);
  m_edit.SetInsertColor(128, 0, 0);
  m_edit.ReplaceSel("reason\n");
  Append("later");
  const auto colorAt = [edit](int position) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(position + 1);  // the format of the character before the cursor
    return cursor.charFormat().foreground().color();
  };
  EXPECT_EQ(colorAt(7), QColor(128, 0, 0));   // "r" of "reason"
  EXPECT_EQ(colorAt(12), QColor(128, 0, 0));  // its "n"
  EXPECT_NE(colorAt(14), QColor(128, 0, 0));  // "l" of "later"
  EXPECT_NE(colorAt(0), QColor(128, 0, 0));
}

// The log's context menu: the toolkit's own commands, "Copy Link Location"
// only over a link, then the page's commands carrying their ids.
TEST_F(RichEditLogQtTest, TheContextMenuOffersTheLinkOnlyOverALinkAndThePagesCommands) {
  auto* edit = qobject_cast<QTextEdit*>(m_edit.Native()->widget.data());
  ASSERT_NE(edit, nullptr);
  m_sheet.SaveScreenshot("/dev/null");  // lays the sheet out
  m_edit.SetAutoUrlDetect(true);
  m_edit.SetWindowText("plain text here, then https://example.com/zq");
  m_edit.SetContextCommands({{32771, "Copy all"}, {32772, "Save log..."}});
  const auto menuAt = [&](int position) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(position);
    const QPoint point = edit->cursorRect(cursor).center() + QPoint(2, 0);
    std::unique_ptr<QMenu> menu(RichEditContextMenu(*m_edit.Native(), point));
    std::vector<std::string> names;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      names.push_back(action->data().isValid() ? std::to_string(action->data().toUInt()) + " " + FromQt(action->text())
                                               : FromQt(action->objectName()));
    }
    return names;
  };
  const std::vector<std::string> overText = menuAt(2);
  EXPECT_EQ(std::count(overText.begin(), overText.end(), "link-copy"), 0);
  EXPECT_EQ(std::count(overText.begin(), overText.end(), "edit-copy"), 1);
  ASSERT_GE(overText.size(), 2u);
  EXPECT_EQ(overText[overText.size() - 2], "32771 Copy all");
  EXPECT_EQ(overText.back(), "32772 Save log...");
  const std::vector<std::string> overLink = menuAt(35);
  EXPECT_EQ(std::count(overLink.begin(), overLink.end(), "link-copy"), 1);
}
