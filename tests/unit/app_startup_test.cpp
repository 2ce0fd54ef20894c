// Start-up of the application object: switches, OLE, registration, settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/zq_upgrade_app.h"
#include "platform/ole.h"
#include "platform/profile.h"
#include "platform/resource.h"
#include "res/resource_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

namespace {

class AppStartupTest : public testing::Test {
 protected:
  AppStartupTest() {
    setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
    platform::SetModuleFileNameForTest(m_home.File("zq-upgrade"));
    m_app.m_runWizard = [this] { ++m_wizardRuns; };
  }
  ~AppStartupTest() override {
    platform::SetModuleFileNameForTest("");
    platform::SetOleInitFailureForTest(false);
    unsetenv("XDG_DATA_HOME");
  }

  // Runs start-up and the exit step as the platform does.
  void Start(std::vector<std::string> arguments) {
    m_app.m_arguments = std::move(arguments);
    EXPECT_EQ(m_app.InitInstance(), platform::FALSE);
    m_app.ExitInstance();
  }
  bool Registered() const { return !platform::QueryTypeLibRegistration(CZQUpgradeApp::TypeLibrary()).empty(); }

  zqtest::TempDir m_home;
  zqtest::UiRecorder m_ui;
  CZQUpgradeApp m_app;
  int m_wizardRuns = 0;
};

TEST_F(AppStartupTest, ForceSwitchIsMinusFAnywhereInAnyCase) {
  const struct {
    std::vector<std::string> arguments;
    bool force;
  } cases[] = {
      {{}, false},
      {{"-F"}, true},
      {{"-f"}, true},
      {{"/F"}, false},
      {{"/f"}, false},
      {{"--no-Fuss"}, true},  // any argument holding a minus and an F
      {{"a", "-fast"}, true},
  };
  for (const auto& c : cases) {
    CZQUpgradeApp app;
    app.m_runWizard = [] {};
    app.m_arguments = c.arguments;
    app.InitInstance();
    EXPECT_EQ(app.m_bForce != 0, c.force) << testing::PrintToString(c.arguments);
  }
}

TEST_F(AppStartupTest, OwnOptionValuesAreNotScannedForForce) {
  m_app.m_ownOptionArguments = {"--port", "/dev/serial/by-id/usb-FTDI_FT232R-if00"};
  Start({"--port", "/dev/serial/by-id/usb-FTDI_FT232R-if00"});
  EXPECT_FALSE(m_app.m_bForce);
}

TEST_F(AppStartupTest, NormalStartRegistersAndRunsTheWizard) {
  Start({});
  EXPECT_EQ(m_wizardRuns, 1);
  EXPECT_TRUE(Registered());
  EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(AppStartupTest, RegserverWithForceRegistersSetsTheFlagAndEnds) {
  Start({"-Regserver", "-F"});
  EXPECT_TRUE(Registered());
  EXPECT_TRUE(m_app.m_bForce);
  EXPECT_EQ(m_wizardRuns, 0);
}

TEST_F(AppStartupTest, UnregisterSwitchesRemoveTheRegistrationAndEnd) {
  for (const char* sw : {"/Unregserver", "-unregister", "/UnregisterPerUser", "-UnregserverPerUser"}) {
    Start({"/RegisterPerUser"});
    ASSERT_TRUE(Registered());
    Start({sw});
    EXPECT_FALSE(Registered()) << sw;
  }
  EXPECT_EQ(m_wizardRuns, 0);
}

TEST_F(AppStartupTest, EmbeddingRunsTheWizardAndWritesNothing) {
  Start({"-Embedding"});
  EXPECT_EQ(m_wizardRuns, 1);
  EXPECT_FALSE(Registered());
  EXPECT_FALSE(std::filesystem::exists(platform::RegistryFilePath()));
}

TEST_F(AppStartupTest, OleFailureShowsString100OnceAndEnds) {
  platform::SetOleInitFailureForTest(true);
  Start({});
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, platform::LoadString(res::IDS_OLE_INIT_FAILED));
  EXPECT_EQ(m_ui.boxes[0].caption, m_app.m_pszAppName);
  EXPECT_EQ(m_ui.boxes[0].type, platform::MB_OK);
  EXPECT_EQ(m_wizardRuns, 0);
  EXPECT_FALSE(Registered());
}

TEST_F(AppStartupTest, SettingsRoundTripBesideTheExecutable) {
  Start({});
  EXPECT_EQ(m_app.m_strPortPath, "");  // first run: no file
  m_app.m_strPortPath = "/dev/serial/by-id/usb-tester";
  m_app.SaveSettings();
  EXPECT_EQ(zqtest::ReadFile(m_home.File("ZQ.ini")), "[Comms]\r\nAnalyzerCOMPort=/dev/serial/by-id/usb-tester\r\n");
  CZQUpgradeApp next;
  next.LoadSettings();
  EXPECT_EQ(next.m_strPortPath, "/dev/serial/by-id/usb-tester");
}

TEST_F(AppStartupTest, OverlongSavedValueIsCutTo259Characters) {
  zqtest::WriteFile(m_home.File("ZQ.ini"), "[Comms]\nAnalyzerCOMPort=" + std::string(300, 'p') + "\n");
  m_app.LoadSettings();
  EXPECT_EQ(m_app.m_strPortPath, std::string(259, 'p'));
}

TEST_F(AppStartupTest, TwoCopiesInDifferentFoldersKeepSeparateSettings) {
  zqtest::TempDir other;
  m_app.m_strPortPath = "/dev/ttyUSB0";
  m_app.SaveSettings();
  platform::SetModuleFileNameForTest(other.File("zq-upgrade"));
  m_app.m_strPortPath = "/dev/ttyUSB1";
  m_app.SaveSettings();
  m_app.LoadSettings();
  EXPECT_EQ(m_app.m_strPortPath, "/dev/ttyUSB1");
  platform::SetModuleFileNameForTest(m_home.File("zq-upgrade"));
  m_app.LoadSettings();
  EXPECT_EQ(m_app.m_strPortPath, "/dev/ttyUSB0");
}

TEST_F(AppStartupTest, UnwritableSettingsFolderLosesTheChoiceSilently) {
  zqtest::WriteFile(m_home.File("file"), "");
  platform::SetModuleFileNameForTest(m_home.File("file/zq-upgrade"));
  m_app.m_strPortPath = "/dev/ttyUSB0";
  m_app.SaveSettings();
  EXPECT_EQ(m_app.m_strPortPath, "/dev/ttyUSB0");
  EXPECT_TRUE(m_ui.boxes.empty());
}

}  // namespace
