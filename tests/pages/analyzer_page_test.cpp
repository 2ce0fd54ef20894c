// The identification page on the scripted line and the virtual clock: the
// exact bytes and waits of the probe, the verdicts it shows, the buttons it
// posts, and what it leaves in the application object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <map>

#include "app/zq_upgrade_app.h"
#include "pages/analyzer_pg.h"
#include "pages/identification.h"
#include "pages/tester_probe.h"
#include "platform/resource.h"
#include "platform/rtf.h"
#include "platform/ui.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "tests/support/fake_port.h"
#include "tests/support/sim_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

namespace {

using namespace std::chrono_literals;
using platform::LoadString;
using platform::PSWIZB_BACK;
using platform::PSWIZB_NEXT;

constexpr platform::Duration kTesterAnswers = 20ms;  // how long the scripted tester takes to answer
constexpr const char* kPortName = "USB Serial (ttyUSB0)";
// These two strings are also keys in the scripted replies. A reply is looked up by the whole block
// written, so the shorter one does not match when the page sends the longer one.
constexpr const char* kLfEtx = "\n\x03";
constexpr const char* kLfEtxLf = "\n\x03\n";

// Builds the reply to "info\n" as it appears on the line: the echoed command, the name=value
// lines, then the monitor prompt. An empty hipot leaves the HIPOT_VERSION line out altogether
// instead of sending it with an empty value.
std::string Report(const std::string& version, const std::string& serial, const std::string& hipot) {
  std::string report = "info\r\nFW_VERSION=" + version + "\r\nBUILD_DATE=Mar  3 2011\r\nSERIAL_NUMBER=" + serial +
                       "\r\nUI_VERSION=2.1\r\n";
  if (!hipot.empty()) report += "HIPOT_VERSION=" + hipot + "\r\n";
  return report + "Mon>";
}

// Answers what the page sends as a tester would: each command gets its next
// scripted reply; the last one repeats.
class ScriptedTester {
 public:
  // The handler captures this, so the object has to stay where it was constructed for as long as
  // the line can be written to.
  explicit ScriptedTester(zqtest::FakeLine& line) {
    line.OnWrite([this](zqtest::FakeLine& fakeLine, const std::string& bytes) {
      // Sticky: one write made without the wait cursor turns this false for the rest of the test.
      waitCursorDuringWrites = waitCursorDuringWrites && platform::IsWaitCursorShown();
      // A command without a script gets no answer. The tests rely on this for "exit\n", which the
      // page sends but no test scripts.
      auto replies = m_replies.find(bytes);
      if (replies == m_replies.end() || replies->second.empty()) return;
      fakeLine.Feed(replies->second.front(), kTesterAnswers);
      // The last reply is never popped. With {"\r\nboot>", "\r\nMon>"} the first request sees the
      // boot loader and each later one sees the monitor.
      if (replies->second.size() > 1) replies->second.pop_front();
    });
  }
  // Replaces the whole queue for this command, including replies not yet used, and leaves the
  // other commands' scripts alone.
  void Answer(const std::string& command, std::deque<std::string> replies) { m_replies[command] = std::move(replies); }
  void Silence() { m_replies.clear(); }

  bool waitCursorDuringWrites = true;

 private:
  std::map<std::string, std::deque<std::string>> m_replies;
};

struct Write {
  platform::Duration at;  // since the probe started
  std::string bytes;
  // Lets EXPECT_EQ compare whole vectors, so one assertion covers the bytes, their times and their
  // order.
  friend bool operator==(const Write&, const Write&) = default;
};

// Found by googletest through argument-dependent lookup when a comparison fails. PrintToString
// escapes the control bytes, which would otherwise be invisible in the output.
void PrintTo(const Write& write, std::ostream* out) {
  *out << std::chrono::duration_cast<std::chrono::milliseconds>(write.at).count()
       << " ms: " << testing::PrintToString(write.bytes);
}

// Owns the page, its application object and the scripted line, all on one virtual clock. The waits
// therefore cost no real time and can be compared exactly. One page serves a whole test, so
// probing again means Refresh, not a second Activate.
class AnalyzerPageTest : public testing::Test {
 protected:
  AnalyzerPageTest() {
    // The package values that the verdicts are judged against: a report of 4.0.210 is older than
    // build 211, 5.0.211 is the same and 6.0.212 is newer. Serial number AB1234567 fits the mask,
    // XY1234567 does not.
    m_app.m_nPkgBuild = 211;
    m_app.m_saSerialMasks = {"AB12*****"};
    m_app.m_strPortName = kPortName;
    // Works without a real device because m_opener, a member, is already constructed when this
    // body runs.
    EXPECT_TRUE(m_app.m_link.OpenPort("/dev/ttyUSB0", kPortName));
    m_sheet.AddPage(&m_page);
    m_sheet.SetWizardMode();
  }

  // A tester at its monitor prompt that reports `report`.
  void TesterAtMonitor(const std::string& report) {
    // Calling this again within a test changes the report for the next probe, since each Answer
    // replaces the earlier script.
    m_tester.Answer(kLfEtx, {"\r\nMon>"});
    m_tester.Answer(kLfEtxLf, {"\r\nMon>\r\nMon>"});
    m_tester.Answer("info\n", {report});
  }

  // The page becomes active; then the posted button change arrives.
  void Activate() {
    m_sheet.Create();
    // Holds only before the first probe, because m_ui.buttons is never cleared. The tests that
    // loop over cases therefore call Activate once and Refresh afterwards.
    EXPECT_TRUE(m_ui.buttons.empty()) << "the buttons are posted, not set at once";
    platform::PumpPendingMessages();
  }
  void Refresh() {
    platform::CButton refresh;
    refresh.Attach(m_page.GetDlgItem(res::IDC_REFRESH)->Native());
    // Forget the previous probe and restart the time base before the click, so that Writes() and
    // Elapsed() describe this probe alone. The recorded beeps are not cleared here.
    m_line.ClearWrites();
    m_start = m_clock.Now();
    refresh.Click();
    platform::PumpPendingMessages();
  }

  std::vector<Write> Writes() const {
    std::vector<Write> writes;
    // The line stamps blocks with absolute virtual time; subtracting m_start makes the expected
    // times start at 0 ms for each probe.
    for (const zqtest::WrittenBlock& block : m_line.Writes()) writes.push_back({block.at - m_start, block.bytes});
    return writes;
  }
  platform::Duration Elapsed() const { return m_clock.Now() - m_start; }
  // The latest button state is what the user is left with. 0 means that nothing has been posted
  // yet.
  platform::DWORD Buttons() const { return m_ui.buttons.empty() ? 0 : m_ui.buttons.back(); }
  std::string Status() const { return m_page.m_ctlStatus.GetWindowText(); }

  // Declaration order matters from here on: the line and m_start need the clock, the opener and
  // the scripted tester need the line.
  platform::VirtualClock m_clock;
  zqtest::FakeLine m_line{m_clock};
  zqtest::ScopedFakePortOpener m_opener{m_line};
  zqtest::UiRecorder m_ui;
  CZQUpgradeApp m_app;
  ScriptedTester m_tester{m_line};
  CAnalyzerPg m_page;
  platform::CPropertySheet m_sheet;
  // Activate does not reset this, so times for the first probe count from the construction of the
  // fixture. That works as long as nothing advances the clock in between.
  platform::TimePoint m_start = m_clock.Now();
};

TEST_F(AnalyzerPageTest, TesterAtTheMonitorPromptIsAskedForItsReport) {
  TesterAtMonitor(Report("4.0.210", "AB1234567", "1.1.20"));
  Activate();

  // The first read waits for the tester's answer; then 500 ms per cycle and
  // 250 ms before the report is read.
  EXPECT_EQ(Writes(), (std::vector<Write>{{0ms, kLfEtx}, {20ms, kLfEtxLf}, {520ms, "info\n"}}));
  // 20 ms for the first answer, 500 ms for one cycle and 250 ms before the report is read.
  EXPECT_EQ(Elapsed(), 770ms);
  EXPECT_TRUE(m_tester.waitCursorDuringWrites);
  EXPECT_FALSE(platform::IsWaitCursorShown());

  EXPECT_EQ(Status(), LoadString(res::IDS_TESTER_FOUND));
  EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  EXPECT_TRUE(m_ui.beeps.empty());
  EXPECT_FALSE(m_page.m_ctlForce.IsWindowVisible());
  EXPECT_EQ(m_app.m_hipot.bUpgrade, platform::TRUE);
  // The build is the last part of the reported 1.1.20; the text shown further down has only 1.1.
  EXPECT_EQ(m_app.m_hipot.nBuild, 20);
  EXPECT_EQ(m_app.m_nHipotVariant, 1);

  const std::string shown = m_page.m_ctlReport.GetPlainText();
  // The control must show the page's own RTF source, rendered, with nothing lost or added.
  EXPECT_EQ(shown, platform::rtf::ToPlainText(platform::rtf::Parse(m_page.m_strReport)));
  // One contiguous search string, so the order of the lines is checked along with their text.
  EXPECT_NE(shown.find("Firmware Version:  4.0.210\nFirmware Date:  Mar  3 2011\nUI Version:  2.1\n"
                       "Hipot Version:  1.1\nSerial Number:  AB1234567\n" +
                       LoadString(res::IDS_OLDER_FIRMWARE) + "\n" + LoadString(res::IDS_SERIAL_VALID) + "\n" +
                       LoadString(res::IDS_PLEASE_CONTINUE)),
            std::string::npos)
      << shown;
}

TEST_F(AnalyzerPageTest, BootLoaderWithAnImageIsLeftForTheMonitor) {
  const struct {
    const char* name;
    const char* bootReply;
  } cases[] = {
      {"boot loader", "\r\nboot>"},
      {"both prompts count as the boot loader", "\r\nMon>\r\nboot>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_tester.Answer(kLfEtx, {"\r\nboot>"});
    // The second reply is the monitor prompt, as if the tester had obeyed "exit\n". Scripting it
    // anew for each case is needed because the previous case used the queue up to its last entry.
    m_tester.Answer(kLfEtxLf, {c.bootReply, "\r\nMon>"});
    m_tester.Answer("info\n", {Report("4.0.210", "AB1234567", "")});
    // The first case has no active page yet and creates the sheet; the second probes again on the
    // same page.
    if (m_sheet.GetActivePage()) {
      Refresh();
    } else {
      Activate();
    }
    EXPECT_EQ(Writes(), (std::vector<Write>{{0ms, kLfEtx},
                                            {20ms, kLfEtxLf},
                                            {520ms, "exit\n"},
                                            {520ms, "\x03\n"},
                                            {520ms, kLfEtxLf},
                                            {1020ms, "info\n"}}));
    // 20 ms for the first answer, 500 ms for the cycle that finds the boot loader, 500 ms for the
    // cycle that finds the monitor, and 250 ms before the report is read.
    EXPECT_EQ(Elapsed(), 1270ms);
    EXPECT_EQ(Status(), LoadString(res::IDS_TESTER_FOUND));
    EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  }
}

TEST_F(AnalyzerPageTest, BootLoaderWithoutAnImageOffersTheInstall) {
  // Stale values from an imagined earlier tester, so that the FALSE expected at the end has to
  // come from this probe.
  m_app.m_hipot = {platform::TRUE, 33};
  m_app.m_nHipotVariant = 7;
  m_tester.Answer(kLfEtx, {"\r\nboot>"});
  m_tester.Answer(kLfEtxLf, {"\r\nNo image present\r\nboot>"});
  Activate();

  // Neither "exit\n" nor "info\n" is sent: without an image there is no monitor to leave for and
  // no report to ask for.
  EXPECT_EQ(Writes(), (std::vector<Write>{{0ms, kLfEtx}, {20ms, kLfEtxLf}}));
  EXPECT_EQ(Elapsed(), 520ms);
  EXPECT_EQ(Status(), LoadString(res::IDS_TESTER_FOUND));
  EXPECT_EQ(m_page.m_strReport, LoadString(res::IDS_NO_IMAGE));
  EXPECT_EQ(m_page.m_ctlReport.GetPlainText(), LoadString(res::IDS_NO_IMAGE));
  EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  EXPECT_FALSE(m_page.m_ctlForce.IsWindowVisible());
  // The decision taken for an earlier tester does not apply to this one.
  EXPECT_EQ(m_app.m_hipot.bUpgrade, platform::FALSE);
}

TEST_F(AnalyzerPageTest, NoReplyReportsNoTesterAndKeepsTheEarlierReport) {
  TesterAtMonitor(Report("4.0.210", "AB1234567", "2.3.16"));
  Activate();
  const std::string earlier = m_page.m_strReport;
  // Guards the comparisons below, which would prove nothing if the first probe had left an empty
  // report.
  ASSERT_NE(earlier.find("Analyzer Information"), std::string::npos);

  m_tester.Silence();
  Refresh();
  // Each read waits its whole second for a first byte that never comes.
  EXPECT_EQ(Writes(), (std::vector<Write>{{0ms, kLfEtx}, {1000ms, kLfEtxLf}}));
  // 1000 ms for the first read, then 500 ms for the cycle and 1000 ms for its read. Silence ends
  // the probe after one cycle, unlike the cases in ProbeCyclesAreBounded.
  EXPECT_EQ(Elapsed(), 2500ms);
  EXPECT_EQ(Status(), platform::Format(LoadString(res::IDS_NO_TESTER), {kPortName}));
  EXPECT_NE(Status().find(kPortName), std::string::npos);
  EXPECT_EQ(m_ui.beeps, std::vector<platform::UINT>{platform::MB_ICONERROR});
  EXPECT_EQ(Buttons(), PSWIZB_BACK);
  EXPECT_EQ(m_page.m_strReport, earlier);
  EXPECT_EQ(m_page.m_ctlReport.GetWindowText(), earlier);
  EXPECT_EQ(m_app.m_hipot.bUpgrade, platform::FALSE);  // no Hipot stage for a tester not found
  EXPECT_FALSE(platform::IsWaitCursorShown());
}

// Another tester on the same port, one without a Hipot CPU: no Hipot stage.
TEST_F(AnalyzerPageTest, AReportWithoutAHipotVersionClearsTheHipotDecision) {
  TesterAtMonitor(Report("4.0.210", "AB1234567", "2.3.16"));
  Activate();
  ASSERT_EQ(m_app.m_hipot.bUpgrade, platform::TRUE);
  TesterAtMonitor(Report("4.0.210", "AB1234567", ""));
  Refresh();
  EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  EXPECT_EQ(m_app.m_hipot.bUpgrade, platform::FALSE);
}

// Covers the two situations in which the page keeps trying: a tester that answers but stays in its
// boot loader, and a port whose reads fail. Both must end at the cycle limit and report that no
// tester was found.
TEST_F(AnalyzerPageTest, ProbeCyclesAreBounded) {
  const struct {
    const char* name;
    bool readsFail;
    int exits;
    platform::Duration elapsed;
  } cases[] = {
      // The first read waits for the answer, then ten cycles of 500 ms.
      {"boot loader that never leaves", false, 10, 20ms + 10 * 500ms},
      {"reads that fail at the port", true, 0, 10 * 500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_tester.Silence();
    // Beeps add up over the cases, and each case expects exactly one.
    m_ui.beeps.clear();
    if (c.readsFail) {
      // One failed read for the first request and one for each cycle. With fewer, the remaining
      // reads would meet plain silence, which ends the probe early.
      for (int i = 0; i < 1 + identification::kMaxProbeCycles; ++i) m_line.QueueRead(std::nullopt);
    } else {
      m_tester.Answer(kLfEtx, {"\r\nboot>"});
      m_tester.Answer(kLfEtxLf, {"\r\nboot>"});
    }
    if (m_sheet.GetActivePage()) {
      Refresh();
    } else {
      Activate();
    }
    int probes = 0;
    int exits = 0;
    for (const Write& write : Writes()) {
      // Counts one per cycle. The opening request is the shorter kLfEtx and is not included.
      probes += write.bytes == kLfEtxLf;
      exits += write.bytes == "exit\n";
    }
    EXPECT_EQ(probes, identification::kMaxProbeCycles);
    EXPECT_EQ(exits, c.exits);
    EXPECT_EQ(Elapsed(), c.elapsed);
    EXPECT_EQ(Status(), platform::Format(LoadString(res::IDS_NO_TESTER), {kPortName}));
    EXPECT_EQ(m_ui.beeps, std::vector<platform::UINT>{platform::MB_ICONERROR});
    EXPECT_EQ(Buttons(), PSWIZB_BACK);
  }
}

TEST_F(AnalyzerPageTest, SameFirmwareAdvisesAgainstAndTheCheckBoxForces) {
  TesterAtMonitor(Report("5.0.211", "AB1234567", ""));
  Activate();
  EXPECT_EQ(Buttons(), PSWIZB_BACK);
  EXPECT_TRUE(m_page.m_ctlForce.IsWindowVisible());
  EXPECT_EQ(m_page.m_ctlForce.GetCheck(), 0);
  // Both the verdict and the advice are checked in the RTF source, because the colour (\cf1 here,
  // \cf2 for the advice to continue) is lost in plain text.
  EXPECT_NE(m_page.m_strReport.find("\\cf1\\f1 " + LoadString(res::IDS_SAME_FIRMWARE)), std::string::npos);
  EXPECT_NE(m_page.m_strReport.find("\\cf1" + LoadString(res::IDS_SHOULD_NOT_APPLY)), std::string::npos);
  EXPECT_NE(m_page.m_ctlReport.GetPlainText().find("Hipot Version:  N/A\n"), std::string::npos);
  EXPECT_EQ(m_app.m_hipot.bUpgrade, platform::FALSE);

  // Ticking the box posts Next and unticking withdraws it. The messages have to be pumped before
  // the buttons can be read.
  m_page.m_ctlForce.Click();
  platform::PumpPendingMessages();
  EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
  m_page.m_ctlForce.Click();
  platform::PumpPendingMessages();
  EXPECT_EQ(Buttons(), PSWIZB_BACK);

  // Every probe starts from a hidden, unticked box.
  m_page.m_ctlForce.Click();
  // An older build allows Next by itself, so the buttons below do not depend on the tick that was
  // just set.
  TesterAtMonitor(Report("4.0.210", "AB1234567", ""));
  Refresh();
  EXPECT_FALSE(m_page.m_ctlForce.IsWindowVisible());
  EXPECT_EQ(m_page.m_ctlForce.GetCheck(), 0);
  EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);
}

TEST_F(AnalyzerPageTest, ForceSwitchSetsTheVersionVerdictAsideButNotTheSerialNumber) {
  m_app.m_bForce = platform::TRUE;
  TesterAtMonitor(Report("6.0.212", "AB1234567", ""));
  Activate();
  EXPECT_NE(m_page.m_strReport.find(LoadString(res::IDS_NEWER_FIRMWARE)), std::string::npos);
  EXPECT_NE(m_page.m_strReport.find("\\cf2" + LoadString(res::IDS_PLEASE_CONTINUE)), std::string::npos);
  EXPECT_FALSE(m_page.m_ctlForce.IsWindowVisible());
  EXPECT_EQ(Buttons(), PSWIZB_BACK | PSWIZB_NEXT);

  // The force switch is still on and the version is unchanged, so the serial number alone is what
  // withholds Next. The check box remains as the user's way past it.
  TesterAtMonitor(Report("6.0.212", "XY1234567", ""));
  Refresh();
  EXPECT_NE(m_page.m_strReport.find(LoadString(res::IDS_SHOULD_NOT_APPLY)), std::string::npos);
  EXPECT_TRUE(m_page.m_ctlForce.IsWindowVisible());
  EXPECT_EQ(Buttons(), PSWIZB_BACK);
}

TEST_F(AnalyzerPageTest, TesterValuesCannotChangeTheReportsFormatting) {
  // A serial number that tries to close the report and colour what follows.
  TesterAtMonitor(Report("4.0.210}\\cf2\\b {", "AB1}\\par{\\cf2 x", ""));
  Activate();
  const std::string shown = m_page.m_ctlReport.GetPlainText();
  // The braces and backslashes must appear as literal characters, which shows that they were
  // escaped on their way into the RTF source.
  EXPECT_NE(shown.find("Firmware Version:  4.0.210}\\cf2\\b {\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Serial Number:  AB1}\\par{\\cf2 x\n"), std::string::npos) << shown;
  const auto document = platform::rtf::Parse(m_page.m_strReport);
  // An assertion that stops the test, since the next line indexes into the paragraphs.
  ASSERT_EQ(document.paragraphs.size(), 10u);                         // nine lines and the empty one the last \par ends
  EXPECT_FALSE(document.paragraphs[5].runs.at(0).color.has_value());  // the serial number line
}

// The page against the simulated tester (the real tester model, in-process).
TEST_F(AnalyzerPageTest, FindsAndJudgesTheSimulatedTesters) {
  // Each row is a tester profile with an optional starting console and what the page should
  // conclude. The expected exit differs from the starting console for "noimage", which has none
  // set here but still ends up being told to leave the boot loader.
  const struct {
    const char* profile;
    std::optional<sim::StartConsole> start;
    bool exits;  // the page told the boot loader to leave
    int status;
    platform::DWORD buttons;
    std::vector<int> verdicts;  // string-table texts the report shows
    platform::BOOL hipotUpgrade;
    std::chrono::microseconds byteGap{};  // a slow tester: its bytes one by one, up to this far apart
  } cases[] = {
      {"demo",
       std::nullopt,
       false,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK | PSWIZB_NEXT,
       {res::IDS_OLDER_FIRMWARE, res::IDS_SERIAL_VALID, res::IDS_PLEASE_CONTINUE},
       platform::FALSE},
      {"demo",
       sim::StartConsole::BootLoader,
       true,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK | PSWIZB_NEXT,
       {res::IDS_OLDER_FIRMWARE},
       platform::FALSE},
      {"uptodate",
       sim::StartConsole::AppConsole,
       false,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK,
       {res::IDS_SAME_FIRMWARE, res::IDS_SHOULD_NOT_APPLY},
       platform::FALSE},
      {"hipot",
       std::nullopt,
       false,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK | PSWIZB_NEXT,
       {res::IDS_OLDER_FIRMWARE},
       platform::TRUE},
      {"badserial",
       std::nullopt,
       false,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK,
       {res::IDS_SERIAL_NOT_VALID},
       platform::FALSE},
      // The simulated boot loader names the missing image when it restarts.
      {"noimage",
       std::nullopt,
       true,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK | PSWIZB_NEXT,
       {res::IDS_NO_IMAGE},
       platform::FALSE},
      {"silent", std::nullopt, false, res::IDS_NO_TESTER, PSWIZB_BACK, {}, platform::FALSE},
      // A slow tester's report is read whole, up to its last value.
      {"demo",
       std::nullopt,
       false,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK | PSWIZB_NEXT,
       {res::IDS_OLDER_FIRMWARE, res::IDS_SERIAL_VALID, res::IDS_PLEASE_CONTINUE},
       platform::FALSE,
       5500us},
      {"hipot",
       sim::StartConsole::BootLoader,
       true,
       res::IDS_TESTER_FOUND,
       PSWIZB_BACK | PSWIZB_NEXT,
       {res::IDS_OLDER_FIRMWARE, res::IDS_SERIAL_VALID, res::IDS_PLEASE_CONTINUE},
       platform::TRUE,
       12000us},
  };
  m_app.m_nPkgBuild = 369;
  m_app.m_saSerialMasks = {"ZQ*******"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    // A copy, so the start and byte gap set for this row do not carry over to another row with the
    // same profile.
    sim::Options options = *sim::FindProfile(c.profile);
    options.start = c.start;
    options.faults.byteGap = c.byteGap;
    // Cleared so that a TRUE expected below comes from this probe and not from the row before.
    m_app.m_hipot = {};
    // Lives for one iteration, so each row meets a fresh tester. The fixture's scripted tester has
    // no replies in this test and stays quiet.
    zqtest::SimPeer tester(m_line, options);
    if (m_sheet.GetActivePage()) {
      Refresh();
    } else {
      Activate();
    }
    // Only the text for a missing tester takes the port name as an argument.
    const std::string expectedStatus =
        c.status == res::IDS_NO_TESTER ? platform::Format(LoadString(c.status), {kPortName}) : LoadString(c.status);
    EXPECT_EQ(Status(), expectedStatus);
    EXPECT_EQ(Buttons(), c.buttons);
    const std::string shown = m_page.m_ctlReport.GetPlainText();
    for (const int verdict : c.verdicts) {
      // The string-table texts may carry RTF markup, so each is wrapped into a small document and
      // reduced to plain text before it is looked for in what the control shows.
      const std::string text = platform::rtf::ToPlainText(platform::rtf::Parse("{\\rtf1 " + LoadString(verdict) + "}"));
      EXPECT_NE(shown.find(text), std::string::npos) << text << " in\n" << shown;
    }
    EXPECT_EQ(m_app.m_hipot.bUpgrade, c.hipotUpgrade);
    // Depends on Refresh clearing the recorded writes; otherwise an "exit\n" from an earlier row
    // would count for this one.
    EXPECT_EQ(m_line.AllWritten().find("exit\n") != std::string::npos, c.exits);
  }
}

// The report as the user sees it, saved into ZQ_SCREENSHOT_DIR when it names
// a folder (scripts/screenshots.sh), else into a temporary one.
class ScreenshotIdentification : public AnalyzerPageTest {};

TEST_F(ScreenshotIdentification, ReportWithBothVerdictColours) {
  zqtest::TempDir temp;
  const char* folder = std::getenv("ZQ_SCREENSHOT_DIR");
  // A variable that is unset and one that is empty both select the temporary folder, which is
  // removed with temp when the test ends.
  const std::string path = (folder && *folder ? std::string(folder) : temp.path().string()) + "/identification.png";
  // An older build on a tester that the package is not meant for.
  TesterAtMonitor(Report("4.0.210", "XY1234567", "1.1.20"));
  m_sheet.SetTitle(LoadString(res::IDS_SHEET_TITLE));
  Activate();
  EXPECT_TRUE(m_sheet.SaveScreenshot(path));
}

}  // namespace
