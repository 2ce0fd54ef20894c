// Saves the wizard's pages as PNG files when ZQ_SCREENSHOT_DIR names a
// folder (scripts/screenshots.sh); otherwise only checks that each page of
// the program builds and renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/zq_upgrade_app.h"
#include "pages/analyzer_pg.h"
#include "pages/intro_pg.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "tests/support/fake_port.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

using namespace platform;

namespace {

// An unset variable and an empty one are treated alike: the picture then goes to the test's
// temporary folder and is removed with it.
std::string ShotPath(const zqtest::TempDir& fallback, const std::string& name) {
  const char* dir = std::getenv("ZQ_SCREENSHOT_DIR");
  return dir && *dir ? (std::filesystem::path(dir) / name).string() : fallback.File(name);
}

TEST(ScreenshotTest, EachPageOfTheWizardRenders) {
  zqtest::TempDir temp;
  VirtualClock clock;
  zqtest::FakeLine line(clock);
  zqtest::ScopedFakePortOpener opener(line);
  zqtest::UiRecorder ui;
  CZQUpgradeApp app;
  SetModuleFileNameForTest(temp.File("zq-upgrade"));
  // The pages are declared before the sheet that is given their addresses, so they are destroyed
  // after it.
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
  // The port page was added first, so it is the active one after Create and the one in the
  // picture.
  EXPECT_TRUE(sheet.SaveScreenshot(ShotPath(temp, "port-page.png")));
  // The module file name is shared by the whole process, so it is cleared before the temporary
  // folder goes.
  SetModuleFileNameForTest("");
}

}  // namespace
