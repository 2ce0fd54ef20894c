// The wizard sheet of the platform layer: pages built from their templates,
// buttons, posted and sent messages, and the three pages of the program.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/zq_upgrade_app.h"
#include "pages/analyzer_pg.h"
#include "pages/intro_pg.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "tests/support/fake_port.h"
#include "tests/support/pump.h"
#include "tests/support/ui_recorder.h"

using namespace platform;

namespace {

// A page that records what the sheet does to it.
class ProbePage : public CPropertyPage {
 public:
  explicit ProbePage(int templateId) : CPropertyPage(templateId) {}
  BOOL OnInitDialog() override {
    ++inits;
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    ++activations;
    // Posted rather than applied here, so the buttons change only when the message loop next runs.
    // A test must pump after Create or a page change before it reads the buttons or presses one.
    GetSheet()->PostMessage(PSM_SETWIZBUTTONS, 0, buttons);
    return CPropertyPage::OnSetActive();
  }
  // The sheet moves on when this returns 0 and stays on the page when it returns -1; the tests
  // switch between the two through nextResult.
  LRESULT OnWizardNext() override { return nextResult; }
  void OnCancel() override { ++cancels; }
  // Ties the text member to the status control, so what the control shows tells whether the data
  // exchange ran.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, res::IDC_STATUS, text); }

  int inits = 0, activations = 0, cancels = 0;
  LRESULT nextResult = 0;
  DWORD buttons = PSWIZB_BACK | PSWIZB_NEXT;
  std::string text = "from member";
};

TEST(WizardSheetTest, PagesAreBuiltFromTheirTemplatesWhenFirstShown) {
  ProbePage first(res::IDD_ANALYZER), second(res::IDD_UPGRADE);
  CPropertySheet sheet;
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.Create();
  PumpPendingMessages();
  EXPECT_TRUE(first.IsCreated());
  EXPECT_FALSE(second.IsCreated());
  EXPECT_EQ(first.inits, 1);
  ASSERT_NE(first.GetDlgItem(res::IDC_REFRESH), nullptr);
  // The text comes back as the template has it, with the ampersand that marks the access key.
  EXPECT_EQ(first.GetDlgItem(res::IDC_REFRESH)->GetWindowText(), "&Refresh");
  EXPECT_FALSE(first.GetDlgItem(res::IDC_FORCE)->IsWindowVisible());             // hidden in the template
  EXPECT_EQ(first.GetDlgItem(res::IDC_STATUS)->GetWindowText(), "from member");  // data exchange at init
  EXPECT_EQ(sheet.GetWizardButtons(), PSWIZB_BACK | PSWIZB_NEXT);

  sheet.PressButton(PSBTN_NEXT);
  PumpPendingMessages();
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  EXPECT_EQ(second.inits, 1);
  EXPECT_EQ(second.GetDlgItem(res::IDC_LOG_LABEL)->GetWindowText(), "Upgrade Log:");

  // Back and Next again: no second initialisation; later activations reload
  // the controls from the members.
  first.text = "changed";
  // Nothing is pumped after this press: the page change and its data exchange are done before
  // PressButton returns. The count of 2 is the first showing plus this return.
  sheet.PressButton(PSBTN_BACK);
  EXPECT_EQ(first.inits, 1);
  EXPECT_EQ(first.activations, 2);
  EXPECT_EQ(first.GetDlgItem(res::IDC_STATUS)->GetWindowText(), "changed");
}

TEST(WizardSheetTest, NextStaysWhenThePageSaysSoAndDisabledButtonsDoNothing) {
  ProbePage first(res::IDD_ANALYZER), second(res::IDD_UPGRADE);
  first.nextResult = -1;
  CPropertySheet sheet;
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  sheet.Create();
  PumpPendingMessages();
  sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);

  // The page would now let Next through, so only the missing button can keep the index at 0. The
  // pump above has already handled the buttons the page posted, so they cannot overwrite the ones
  // set next.
  first.nextResult = 0;
  sheet.SetWizardButtons(PSWIZB_BACK);
  sheet.PressButton(PSBTN_NEXT);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  // Cancel has a switch of its own, apart from the wizard button flags.
  sheet.EnableCancel(false);
  sheet.PressButton(PSBTN_CANCEL);
  EXPECT_FALSE(sheet.IsEnded());
  sheet.EnableCancel(true);
  sheet.PressButton(PSBTN_CANCEL);
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.Result(), IDCANCEL);
  EXPECT_EQ(first.cancels, 1);
  EXPECT_EQ(second.cancels, 0);  // never created
}

TEST(WizardSheetTest, FinishEndsTheSheetWithTheFinishResult) {
  ProbePage only(res::IDD_UPGRADE);
  // Must be set before Create, because the page posts this value when it is activated.
  only.buttons = PSWIZB_FINISH;
  CPropertySheet sheet;
  sheet.AddPage(&only);
  sheet.Create();
  PumpPendingMessages();
  sheet.PressButton(PSBTN_NEXT);  // Next is replaced by Finish
  EXPECT_FALSE(sheet.IsEnded());
  sheet.PressButton(PSBTN_FINISH);
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_EQ(sheet.Result(), ID_WIZFINISH);
}

TEST(WizardSheetTest, ACancelPressPostedWithTheEndStillRunsTheCancelHandling) {
  ProbePage only(res::IDD_UPGRADE);
  CPropertySheet sheet;
  sheet.AddPage(&only);
  sheet.Create();
  // The sheet is ended first and the press is still queued behind it. The pump must deliver that
  // press all the same, or the page's OnCancel would never run.
  sheet.EndDialog(IDCANCEL);
  sheet.PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
  PumpPendingMessages();
  EXPECT_EQ(only.cancels, 1);
  EXPECT_EQ(sheet.Result(), IDCANCEL);
}

// A Cancel that came while it could not be acted on: remembered, pressed
// once, and only when the loop runs with Cancel enabled.
TEST(WizardSheetTest, ARememberedCancelIsPressedOnceCancelIsEnabledAgain) {
  ProbePage only(res::IDD_UPGRADE);
  CPropertySheet sheet;
  sheet.AddPage(&only);
  sheet.Create();
  PumpPendingMessages();
  sheet.EnableCancel(false);
  sheet.RequestCancel();
  // A second request while one is pending adds nothing: the page's cancel count ends at 1, not 2.
  sheet.RequestCancel();
  PumpPendingMessages();
  EXPECT_TRUE(sheet.IsCancelPending());
  EXPECT_FALSE(sheet.IsEnded());

  sheet.EnableCancel(true);
  EXPECT_EQ(only.cancels, 0);  // not from inside the step that enabled it
  PumpPendingMessages();
  EXPECT_TRUE(sheet.IsEnded());
  EXPECT_FALSE(sheet.IsCancelPending());
  EXPECT_EQ(only.cancels, 1);
  EXPECT_EQ(sheet.Result(), IDCANCEL);

  // Pressed by the user before the remembered one came round: one Cancel.
  ProbePage other(res::IDD_UPGRADE);
  CPropertySheet second;
  second.AddPage(&other);
  second.Create();
  PumpPendingMessages();
  second.RequestCancel();
  // The press is handled at once, while the request is still pending; the pump after it would
  // bring a second Cancel if the request outlived the press.
  second.PressButton(PSBTN_CANCEL);
  PumpPendingMessages();
  EXPECT_EQ(other.cancels, 1);
}

// A page that counts messages, for the message tests.
class CountingPage : public CPropertyPage {
 public:
  CountingPage() : CPropertyPage(res::IDD_UPGRADE) {}
  LRESULT OnUser(WPARAM w, LPARAM) {
    order.push_back(static_cast<int>(w));
    // Once false it stays false, so a single call on another thread is enough to fail the check at
    // the end.
    onUiThread = onUiThread && IsUiThread();
    // Doubling gives the sender a result that differs from what it sent, which shows that the
    // handler's return value travels back.
    return static_cast<LRESULT>(w) * 2;
  }
  std::vector<int> order;
  bool onUiThread = true;

 protected:
  std::span<const MessageMapEntry> GetMessageMap() const override {
    // Static because the returned span only points at the entries; a local array would be gone
    // when the caller reads them.
    static const MessageMapEntry entries[] = {OnMessage(WM_USER + 7, &CountingPage::OnUser)};
    return entries;
  }
};

TEST(WizardSheetTest, PostedMessagesArriveInOrderAndSentOnesRunOnTheUiThread) {
  CountingPage page;
  // The page belongs to no sheet and was never created, yet its messages go through the same
  // queue. None is handled inside PostMessage, so the order is still empty after the loop.
  for (int i = 0; i < 5; ++i) page.PostMessage(WM_USER + 7, static_cast<WPARAM>(i));
  EXPECT_TRUE(page.order.empty());
  PumpPendingMessages();
  EXPECT_EQ(page.order, (std::vector<int>{0, 1, 2, 3, 4}));

  // Zero means no answer yet, so the value sent must not be 0: 21 comes back as 42. Atomic because
  // the worker writes it while this thread polls it.
  std::atomic<LRESULT> result{0};
  // SendMessage holds the worker until the UI thread has run the handler. This thread therefore
  // has to pump before it joins; joining first would leave each waiting for the other.
  std::thread worker([&] { result = page.SendMessage(WM_USER + 7, 21); });
  ASSERT_TRUE(zqtest::PumpUntil([&] { return result.load() != 0; }));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(page.onUiThread);
}

TEST(WizardSheetTest, AMessagePostedToADestroyedWindowIsDropped) {
  auto page = std::make_unique<CountingPage>();
  // Not pumped before the reset, so the message is still queued when its target is destroyed.
  page->PostMessage(WM_USER + 7, 1);
  page.reset();
  PumpPendingMessages();  // must not crash
}

std::atomic<bool> g_release{false};
std::uint32_t WaitForRelease(void*) {
  while (!g_release.load()) std::this_thread::yield();
  return 0;
}

TEST(WizardSheetTest, WorkerHandleTellsAliveThenEndedAndWakesThePump) {
  // Cleared before the thread starts: a value left true would let the worker end before the first
  // check that it is alive.
  g_release = false;
  ThreadHandle handle = StartWorkerThread(WaitForRelease, nullptr);
  EXPECT_TRUE(IsThreadAlive(handle));
  g_release = true;
  // The wrapper posts a wake-up after the procedure returns, so a pump that
  // waits for the next event always returns.
  ASSERT_TRUE(zqtest::PumpUntil([&] { return !IsThreadAlive(handle); }));
  // An empty handle, for which no thread was ever started, counts as not alive.
  EXPECT_FALSE(IsThreadAlive(ThreadHandle{}));
}

TEST(WizardSheetTest, TheProgramsThreePagesShowTheWizardAndCancelOpensNoPort) {
  VirtualClock clock;
  zqtest::FakeLine line(clock);
  // In place before the program object and its pages exist, so that a port opened at any point
  // from their construction on would be counted on the line.
  zqtest::ScopedFakePortOpener opener(line);
  zqtest::UiRecorder ui;
  CZQUpgradeApp app;
  CIntroPg intro;
  CAnalyzerPg analyzer;
  CUpgradePg upgrade;
  CPropertySheet sheet;
  sheet.AddPage(&intro);
  sheet.AddPage(&analyzer);
  sheet.AddPage(&upgrade);
  sheet.SetWizardMode();
  sheet.SetTitle(LoadString(res::IDS_SHEET_TITLE));
  sheet.Create();
  PumpPendingMessages();
  EXPECT_EQ(sheet.GetTitle(), "ZQ Firmware Upgrade Wizard");
  EXPECT_EQ(intro.GetDlgItem(res::IDC_WELCOME)->GetWindowText(), LoadString(res::IDS_WELCOME));
  sheet.PressButton(PSBTN_CANCEL);
  EXPECT_TRUE(sheet.IsEnded());
  // Run before the counts are read, so that they cover the program's exit as well as the Cancel.
  app.ExitInstance();
  EXPECT_EQ(line.OpenCount(), 0);
  EXPECT_TRUE(line.Writes().empty());
}

}  // namespace
