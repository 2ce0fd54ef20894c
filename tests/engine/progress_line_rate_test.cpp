// What a technician sees of a whole upgrade at 38400 baud: the progress the
// console shows (the JSON sink prints these states as they are), on the
// virtual clock, with the simulated tester behind a line paced as a UART
// paces it (tests/support/paced_line.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "console/presenter.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "sim/options.h"
#include "sim/uart_pace.h"
#include "tests/support/paced_line.h"
#include "tests/support/upgrade_rig.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

struct Shown {
  console::ProgressState state;
  TimePoint at;
};

// Hands the upgrade page's progress to the console's progress report, and
// everything else to the rig's recorder (which answers the consent).
class ProgressWatcher : public UiObserver {
 public:
  explicit ProgressWatcher(zqtest::RigUiRecorder& rig) : m_rig(rig) {}

  int OnMessageBox(const std::string& text, const std::string& caption, UINT type) override {
    return m_rig.OnMessageBox(text, caption, type);
  }
  void OnBeep(UINT type) override { m_rig.OnBeep(type); }
  void OnWizardButtons(CPropertySheet& sheet, DWORD flags) override { m_rig.OnWizardButtons(sheet, flags); }
  void OnTextAppended(CWnd& control, const std::string& text) override { m_rig.OnTextAppended(control, text); }
  void OnProgressRange(CWnd& control, int lower, int upper) override {
    if (control.GetDlgCtrlID() == res::IDC_PROGRESS) m_report.NewStage(lower, upper, Now());
  }
  void OnProgress(CWnd& control, int position, int lower, int upper) override {
    if (control.GetDlgCtrlID() == res::IDC_PROGRESS) m_report.Moved(position, lower, upper, Now());
  }

  std::vector<Shown> shown;

 private:
  zqtest::RigUiRecorder& m_rig;
  console::ProgressReport m_report{[this](const console::ProgressState& state) { shown.push_back({state, Now()}); }};
};

double Seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

TEST(ProgressLineRateTest, TheMainStageAfterTheBootLoaderMovesEverySecondAndTellsTheTruth) {
  const std::string mainImage = zqtest::MainImage(1500);  // about 250 KB: 65 s on the line
  zqtest::UpgradeRig rig;
  rig.SetImages({{res::IDR_MAIN_IMAGE, mainImage}, {res::IDR_BOOT_IMAGE, zqtest::BootLoaderImage(12)}});
  rig.app.m_nPkgBootBuild = 14;
  sim::Options options = *sim::FindProfile("demo");  // an old boot loader: a boot loader stage first
  options.start = sim::StartConsole::Monitor;
  zqtest::PacedSimLine line(rig.clock, options);
  ScopedSerialPortOpener opener(line.Opener());
  ProgressWatcher watcher(rig.ui);
  ScopedUiObserver watching(watcher);
  ASSERT_TRUE(rig.OpenLink());
  rig.ui.answers = {IDYES};
  rig.ShowUpgradePage();
  ASSERT_TRUE(zqtest::WaitForIdle(120s));
  ASSERT_EQ(rig.Status(), LoadString(res::IDS_UPDATE_COMPLETE));

  // Within a stage the position never goes back.
  for (std::size_t i = 1; i < watcher.shown.size(); ++i) {
    if (watcher.shown[i].state.stage != watcher.shown[i - 1].state.stage) continue;
    EXPECT_GE(watcher.shown[i].state.position, watcher.shown[i - 1].state.position) << "event " << i;
  }

  // The main stage's stream: the stage with the main image's range that
  // counts bytes (the boot loader stage before it has its own range).
  const int upper = static_cast<int>(mainImage.size());
  std::vector<Shown> stream;
  for (const Shown& event : watcher.shown) {
    if (event.state.upper == upper && !event.state.estimate) stream.push_back(event);
  }
  ASSERT_GT(stream.size(), 100u);
  EXPECT_GT(stream.front().state.stage, 1);
  EXPECT_EQ(stream.front().state.position, 0);
  const auto stageEnd = std::find_if(watcher.shown.rbegin(), watcher.shown.rend(), [&](const Shown& event) {
                          return event.state.upper == upper;
                        })->at;

  // The bar counts bytes taken, line feeds included, which go out without
  // their line feeds at 3840 bytes a second.
  const auto lineFeeds = std::count(mainImage.begin(), mainImage.end(), '\n');
  const double trueRate =
      static_cast<double>(sim::kLineBytesPerSecond) * mainImage.size() / (mainImage.size() - lineFeeds);
  int checked = 0;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    const Shown& event = stream[i];
    if (i > 0) {
      EXPECT_LE(event.at - stream[i - 1].at, 1s) << "gap before position " << event.state.position;
    }
    if (event.state.position < upper / 10) continue;
    ++checked;
    ASSERT_GT(event.state.bytesPerSecond, 0) << "position " << event.state.position;
    ASSERT_GE(event.state.secondsLeft, 0) << "position " << event.state.position;
    EXPECT_NEAR(event.state.bytesPerSecond, trueRate, 0.15 * trueRate) << "position " << event.state.position;
    const double left = Seconds(stageEnd - event.at);
    EXPECT_NEAR(event.state.secondsLeft, left, 0.15 * left) << "position " << event.state.position;
  }
  EXPECT_GT(checked, 50);
}

}  // namespace
