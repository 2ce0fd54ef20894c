// The rich edit control: RTF or plain text, link notifications, appending.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls.h"
#include "platform/rtf.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"

namespace {

using namespace platform;

// Drives a rich edit control on a property page through calls that stand for the program (setting
// and replacing text) and for the user (clicking and typing). The fixture adds the page to a sheet
// and creates the sheet before a test touches the control, which DoDataExchange binds to its
// template id. A click on a link travels through the page's message map to OnLink, which copies
// the details into a list the tests read afterwards.
struct LinkClick {
  int idFrom;
  UINT msg;
  long cpMin;
  long cpMax;
};

// A page on a template with a rich edit, recording the links it is told of.
class RichEditHost : public CPropertyPage {
 public:
  RichEditHost(int templateId, int editId) : CPropertyPage(templateId), m_editId(editId) {}
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, m_editId, m_edit); }
  LRESULT OnLink(const NMHDR& header) {
    // The cast holds because the message map routes nothing but EN_LINK here, and an ENLINK begins
    // with its NMHDR.
    const auto& link = reinterpret_cast<const ENLINK&>(header);
    clicks.push_back({header.idFrom, link.msg, link.chrg.cpMin, link.chrg.cpMax});
    return answer;
  }

  CRichEditCtrl m_edit;
  std::vector<LinkClick> clicks;
  LRESULT answer = 0;

 protected:
  std::span<const MessageMapEntry> GetMessageMap() const override {
    // Static, since the returned span does not own the entries. The map names IDC_DETAILS alone,
    // so links in the log control are not recorded.
    static const MessageMapEntry entries[] = {OnNotify(res::IDC_DETAILS, EN_LINK, &RichEditHost::OnLink)};
    return entries;
  }

 private:
  int m_editId;
};

class RichEditTest : public testing::Test {
 protected:
  explicit RichEditTest(int templateId = res::IDD_INTRO, int editId = res::IDC_DETAILS) : m_host(templateId, editId) {
    m_sheet.AddPage(&m_host);
    m_sheet.Create();
  }
  // The sheet keeps a pointer to the page, so the page is declared first and destroyed last;
  // m_edit refers into it and follows.
  RichEditHost m_host;
  CPropertySheet m_sheet;
  CRichEditCtrl& m_edit = m_host.m_edit;
};

TEST_F(RichEditTest, ShowsRtfFormattedAndEverythingElseAsPlainText) {
  const std::string rtf =
      "{\\rtf1{\\colortbl ;\\red128\\green0\\blue0;}\\b Head\\b0\\par\\pard\\li630\\cf1 a\\tab b\\par}";
  m_edit.SetWindowText(rtf);
  EXPECT_EQ(m_edit.GetPlainText(), "Head\na\tb");  // the last \par ends the last paragraph
  EXPECT_EQ(m_edit.GetPlainText(), rtf::ToPlainText(rtf::Parse(rtf)));
  EXPECT_EQ(m_edit.GetWindowText(), rtf);  // the text set, unchanged, for data exchange
  // Four letters, the line break as one position, a, the tab and b.
  EXPECT_EQ(m_edit.GetTextLength(), 8);

  const std::string plain = "No firmware image found.  \\b not {\\rtf";
  m_edit.SetWindowText(plain);
  EXPECT_EQ(m_edit.GetPlainText(), plain);
  EXPECT_EQ(m_edit.GetWindowText(), plain);
}

TEST_F(RichEditTest, ClickOnADetectedLinkNotifiesThePageWithItsRange) {
  m_edit.SetEventMask(ENM_LINK);
  m_edit.SetAutoUrlDetect(true);
  m_edit.SetWindowText("{\\rtf1 Help:\\par\\tab\\b www.example.com/help\\b0 , or mailto:help@example.com.}");
  // "Help:\n\twww..." : the address starts at 7.
  EXPECT_TRUE(m_edit.ClickAt(10));
  EXPECT_TRUE(m_edit.ClickAt(7, WM_LBUTTONDBLCLK));
  EXPECT_FALSE(m_edit.ClickAt(3));   // plain text
  EXPECT_FALSE(m_edit.ClickAt(27));  // the comma behind the address
  ASSERT_EQ(m_host.clicks.size(), 2u);
  EXPECT_EQ(m_host.clicks[0].idFrom, res::IDC_DETAILS);
  EXPECT_EQ(m_host.clicks[0].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(m_host.clicks[1].msg, WM_LBUTTONDBLCLK);
  // The range is half-open: 20 characters from 7 up to 27, where the comma stands.
  EXPECT_EQ(m_edit.GetTextRange(m_host.clicks[0].cpMin, m_host.clicks[0].cpMax), "www.example.com/help");
  EXPECT_EQ(m_host.clicks[1].cpMin, m_host.clicks[0].cpMin);

  const std::string text = m_edit.GetPlainText();
  const long mail = static_cast<long>(text.find("mailto:"));
  EXPECT_TRUE(m_edit.ClickAt(mail + 3));
  EXPECT_EQ(m_edit.GetTextRange(m_host.clicks[2].cpMin, m_host.clicks[2].cpMax), "mailto:help@example.com");
}

TEST_F(RichEditTest, NoNotificationWithoutTheLinkEventOrTheDetection) {
  m_edit.SetAutoUrlDetect(true);
  m_edit.SetWindowText("www.example.com");
  EXPECT_FALSE(m_edit.ClickAt(2));  // event mask without ENM_LINK
  m_edit.SetEventMask(ENM_LINK);
  EXPECT_TRUE(m_edit.ClickAt(2));
  m_edit.SetAutoUrlDetect(false);
  // The text is set anew after the switch, so this shows that new text gets no links, not what
  // happens to links already found.
  m_edit.SetWindowText("www.example.org");
  EXPECT_FALSE(m_edit.ClickAt(2));
  EXPECT_EQ(m_host.clicks.size(), 1u);
}

TEST_F(RichEditTest, ReadOnlyControlIgnoresTyping) {
  m_edit.SetWindowText("fixed");
  m_edit.TypeText(2, "xyz");
  EXPECT_EQ(m_edit.GetPlainText(), "fixed");
}

class RichEditLogTest : public RichEditTest {
 protected:
  RichEditLogTest() : RichEditTest(res::IDD_UPGRADE, res::IDC_LOG) {}
  // The three requests a worker makes to append to the log.
  void Append(const std::string& text) {
    const long end = m_edit.GetTextLength();
    m_edit.SetSel(end, end);
    m_edit.ReplaceSel(text);
  }
};

TEST_F(RichEditLogTest, TheUserCannotTypeIntoTheLogAndAppendsGoToTheEnd) {
  m_edit.SetWindowText("");
  Append("boot>\r\n");
  m_edit.TypeText(0, "AB");  // the log is read-only to the user
  const long end = m_edit.GetTextLength();
  m_edit.SetSel(end, end);
  m_edit.TypeText(0, "D");
  m_edit.ReplaceSel("flash\r");
  // The \r that ended the previous piece and this leading \n form one line break, though they
  // arrive in separate calls; the lone \r before done is a break too. Lengths: 6 + 6 + 6 + 4 = 22.
  Append("\nS0 ok\rdone");
  EXPECT_EQ(m_edit.GetPlainText(), "boot>\nflash\nS0 ok\ndone");
  EXPECT_EQ(m_edit.GetTextLength(), 22);
}

TEST_F(RichEditLogTest, ReplaceSelReplacesASelectionInsideTheText) {
  m_edit.SetWindowText("");
  Append("one two three");
  m_edit.SetSel(0, 0);  // the start, right after the program's own append
  m_edit.ReplaceSel("zero ");
  // With "zero " in front, "two" has moved from 4 to 9, so 9 to 12 selects exactly that word.
  m_edit.SetSel(9, 12);
  m_edit.ReplaceSel("2");
  Append("\r\nfour");
  EXPECT_EQ(m_edit.GetPlainText(), "zero one 2 three\nfour");
}

}  // namespace
