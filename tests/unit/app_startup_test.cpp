// Start-up of the application object: switches, OLE, registration, settings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "app/zq_upgrade_app.h"
#include "platform/ole.h"
#include "platform/profile.h"
#include "platform/resource.h"
#include "platform/user_folders.h"
#include "res/resource_ids.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

namespace {

class AppStartupTest : public testing::Test {
 protected:
  AppStartupTest() {
    setenv("XDG_DATA_HOME", m_home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", m_config.path().c_str(), 1);
    platform::SetModuleFileNameForTest(m_home.File("zq-upgrade"));
    m_app.m_runWizard = [this] { ++m_wizardRuns; };
  }
  ~AppStartupTest() override {
    platform::SetModuleFileNameForTest("");
    platform::SetOleInitFailureForTest(false);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  // Runs start-up and the exit step as the platform does.
  void Start(std::vector<std::string> arguments) {
    m_app.m_arguments = std::move(arguments);
    EXPECT_EQ(m_app.InitInstance(), platform::FALSE);
    m_app.ExitInstance();
  }
  bool Registered() const { return !platform::QueryTypeLibRegistration(CZQUpgradeApp::TypeLibrary()).empty(); }

  zqtest::TempDir m_home;
  zqtest::TempDir m_config;  // the user's configuration folder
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
  EXPECT_EQ(m_ui.boxes[0].caption, platform::LoadString(res::IDS_SHEET_TITLE)) << "the wizard's title";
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
  CZQUpgradeApp copy;  // the other copy's run
  copy.m_strPortPath = "/dev/ttyUSB1";
  copy.SaveSettings();
  CZQUpgradeApp copyAgain;
  copyAgain.LoadSettings();
  EXPECT_EQ(copyAgain.m_strPortPath, "/dev/ttyUSB1");
  platform::SetModuleFileNameForTest(m_home.File("zq-upgrade"));
  CZQUpgradeApp firstAgain;
  firstAgain.LoadSettings();
  EXPECT_EQ(firstAgain.m_strPortPath, "/dev/ttyUSB0");
}

// A run saves the choice where it read the settings from, even when the
// program's folder can no longer be written meanwhile (here: it is gone, the
// one kind of folder root cannot write into): it never lands somewhere that
// the next run does not read.
TEST_F(AppStartupTest, LoadAndSaveUseTheSamePathForTheWholeRun) {
  const std::filesystem::path programFolder = m_home.path() / "stick";
  std::filesystem::create_directory(programFolder);
  platform::SetModuleFileNameForTest((programFolder / "zq-upgrade").string());
  zqtest::WriteFile((programFolder / "ZQ.ini").string(), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n");
  m_app.LoadSettings();
  EXPECT_EQ(m_app.m_strPortPath, "/dev/ttyUSB0");
  std::filesystem::remove_all(programFolder);
  m_app.m_strPortPath = "/dev/ttyUSB1";
  m_app.SaveSettings();
  EXPECT_FALSE(std::filesystem::exists(m_config.File("zq-upgrade/ZQ.ini")));
}

TEST_F(AppStartupTest, UnwritableSettingsFolderLosesTheChoiceSilently) {
  // Neither beside the program (no such folder) nor in the configuration
  // folder (a file stands where it would be).
  zqtest::WriteFile(m_home.File("file"), "");
  zqtest::WriteFile(m_config.File("zq-upgrade"), "");
  platform::SetModuleFileNameForTest(m_home.File("file/zq-upgrade"));
  m_app.m_strPortPath = "/dev/ttyUSB0";
  m_app.SaveSettings();
  EXPECT_EQ(m_app.m_strPortPath, "/dev/ttyUSB0");
  EXPECT_TRUE(m_ui.boxes.empty());
}

// An installed program's folder (/usr/bin) is not the user's to write: the
// settings go to the user's configuration folder, which is made private.
TEST_F(AppStartupTest, SettingsGoToTheConfigurationFolderWhenTheProgramFolderIsNotWritable) {
  const std::filesystem::path programFolder = m_home.path() / "bin";
  std::filesystem::create_directory(programFolder);
  platform::SetModuleFileNameForTest((programFolder / "zq-upgrade").string());
  if (geteuid() == 0) {
    // Root may write into any folder; a folder that is not there is the one
    // kind it cannot write into.
    std::filesystem::remove(programFolder);
  } else {
    chmod(programFolder.c_str(), 0555);
  }
  const std::string expected = m_config.File("zq-upgrade/ZQ.ini");
  EXPECT_EQ(CZQUpgradeApp::SettingsPath(), expected);
  m_app.m_strPortPath = "/dev/ttyUSB3";
  m_app.SaveSettings();
  EXPECT_EQ(zqtest::ReadFile(expected), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB3\r\n");
  struct stat folder {};
  ASSERT_EQ(stat(m_config.File("zq-upgrade").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  CZQUpgradeApp next;
  next.LoadSettings();
  EXPECT_EQ(next.m_strPortPath, "/dev/ttyUSB3");
  EXPECT_FALSE(std::filesystem::exists(programFolder / "ZQ.ini"));
  chmod(programFolder.c_str(), 0755);
}

// Paths are not cut at the classic 260 characters: a cut path would name a
// file in some other folder.
TEST_F(AppStartupTest, LongProgramPathKeepsTheSettingsBesideTheProgram) {
  const std::filesystem::path deep =
      m_home.path() / std::string(100, 'a') / std::string(100, 'b') / std::string(100, 'c');
  std::filesystem::create_directories(deep);
  platform::SetModuleFileNameForTest((deep / "zq-upgrade").string());
  m_app.m_strPortPath = "/dev/ttyUSB0";
  m_app.SaveSettings();
  EXPECT_EQ(zqtest::ReadFile((deep / "ZQ.ini").string()), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n");
  for (auto folder = deep.parent_path(); folder != m_home.path().parent_path(); folder = folder.parent_path()) {
    EXPECT_FALSE(std::filesystem::exists(folder / "ZQ.ini")) << folder;
  }
}

// The built-in simulator's pseudo-terminal is gone at the next run: choosing
// it keeps the port that the user saved; a real port chosen in the same run
// is saved as usual.
TEST_F(AppStartupTest, UnsavedPortLeavesTheSavedPortAlone) {
  m_app.m_strPortPath = "/dev/ttyUSB0";
  m_app.SaveSettings();
  m_app.m_unsavedPorts = {"/dev/pts/7"};
  m_app.m_strPortPath = "/dev/pts/7";
  m_app.SaveSettings();
  EXPECT_EQ(zqtest::ReadFile(m_home.File("ZQ.ini")), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB0\r\n");
  m_app.m_strPortPath = "/dev/ttyUSB1";
  m_app.SaveSettings();
  EXPECT_EQ(zqtest::ReadFile(m_home.File("ZQ.ini")), "[Comms]\r\nAnalyzerCOMPort=/dev/ttyUSB1\r\n");
}

TEST(UserConfigFolderTest, FollowsTheBaseDirectoryConvention) {
  const char* savedHome = std::getenv("HOME");
  const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
  const struct {
    const char* configHome;  // nullptr: unset
    const char* home;
    std::string expected;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg"},
      {nullptr, "/home/u", "/home/u/.config"},
      {"", "/home/u", "/home/u/.config"},
      {"relative/cfg", "/home/u", "/home/u/.config"},  // a relative value is ignored
  };
  for (const auto& c : cases) {
    if (c.configHome) {
      setenv("XDG_CONFIG_HOME", c.configHome, 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    setenv("HOME", c.home, 1);
    EXPECT_EQ(platform::UserConfigFolder(), c.expected) << (c.configHome ? c.configHome : "(unset)");
  }
  // Without HOME the user database names the home folder.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  const std::string fromDatabase = platform::UserConfigFolder();
  EXPECT_TRUE(fromDatabase.empty() || (fromDatabase.front() == '/' && fromDatabase.ends_with("/.config")))
      << fromDatabase;
  if (home) setenv("HOME", home->c_str(), 1);
}

}  // namespace
