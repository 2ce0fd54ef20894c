// The port selection page on fake device sets and the scripted line: the
// saved port preselected, the list kept current, Next saving then opening,
// Back closing, the details text and clicked links.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "pages/intro_pg.h"
#include "platform/profile.h"
#include "platform/resource.h"
#include "platform/serial_devices.h"
#include "platform/shell.h"
#include "platform/system_errors.h"
#include "platform/ui.h"
#include "platform/wizard.h"
#include "res/module.h"
#include "res/resource_ids.h"
#include "tests/support/fake_device_set.h"
#include "tests/support/fake_os_version.h"
#include "tests/support/fake_port.h"
#include "tests/support/fake_registry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"

namespace {

using namespace platform;

// The list shows the second argument, the name with the device node in parentheses. The settings
// file and the app keep the first, the interface path. The tests compare the two separately, so
// the strings must stay distinct.
const DeviceRecord kAdapter = zqtest::Device("/dev/serial/by-id/usb-FTDI_A-if00-port0", "FT232R USB UART (ttyUSB0)",
                                             "FT232R USB UART", "USB 1-1");
const DeviceRecord kOnBoard = zqtest::Device("/dev/ttyS0", "serial (ttyS0)", "serial");

// Members are built in declaration order and destroyed in reverse, and the fixture depends on
// that. The line takes the clock and the opener takes the line, so each must come after what it
// refers to. The sheet is last because it is given the addresses of both pages, so it goes before
// they do.
class IntroPageTest : public testing::Test {
 protected:
  IntroPageTest() {
    // The settings file ZQ.ini is looked up beside the module file name, so this puts it in the
    // test's own folder. It has to be set before LoadSettings runs.
    SetModuleFileNameForTest(m_dir.File("zq-upgrade"));
    // The sheet's device watch looks at an empty tree, so that nothing on
    // this machine rebuilds the list during a test.
    SetDeviceTreeRootForTest(m_dir.path().string());
    // A package header of the test's own, whatever firmware the build embeds.
    m_module.binaries = std::span(&m_mainImage, 1);
    // The installed module is a member of this fixture, so the pointer returned here is kept and
    // put back before the fixture's members are gone.
    m_previousModule = InstallResources(&m_module);
  }
  ~IntroPageTest() override {
    // A destructor's body runs before the members are destroyed, so m_module still exists while
    // the previous module is put back.
    InstallResources(m_previousModule);
    SetDeviceTreeRootForTest("");
    SetModuleFileNameForTest("");
  }

  // Call this before Start, which reads the settings. It replaces the whole file, leaving the port
  // path as its only entry.
  void SaveSetting(const std::string& path) {
    zqtest::WriteFile(m_dir.File("ZQ.ini"), "[Comms]\nAnalyzerCOMPort=" + path + "\n");
  }
  // Start-up reads the settings; the sheet shows the page and its posted
  // wizard-button state is applied.
  void Start() {
    m_app.LoadSettings();
    m_sheet.AddPage(&m_page);
    // A plain second page gives Next somewhere to go: active index 1 means the port page let the
    // user leave, 0 means it held them.
    m_sheet.AddPage(&m_nextPage);
    m_sheet.SetWizardMode();
    m_sheet.Create();
    PumpPendingMessages();
  }
  // Button states are posted rather than applied at once, so the queue is pumped before a test
  // looks at the result.
  void Press(WPARAM button) {
    m_sheet.PressButton(button);
    PumpPendingMessages();
  }
  void DeviceChange(WPARAM event) {
    m_sheet.SendMessage(WM_DEVICECHANGE, event, 0);
    PumpPendingMessages();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < m_page.m_cbPorts.GetCount(); ++i) entries.push_back(m_page.m_cbPorts.GetLBText(i));
    return entries;
  }
  int Selection() const { return m_page.m_cbPorts.GetCurSel(); }
  bool NextEnabled() const { return (m_sheet.GetWizardButtons() & PSWIZB_NEXT) != 0; }
  // No value means that the file was never written. A file without the key gives an empty string
  // instead, so a test can tell "nothing saved" from "saved without a path".
  std::optional<std::string> SavedPath() const {
    const std::string file = m_dir.File("ZQ.ini");
    if (!std::filesystem::exists(file)) return std::nullopt;
    return GetPrivateProfileString("Comms", "AnalyzerCOMPort", "", 260, file);
  }

  zqtest::TempDir m_dir;
  // The details test expects the version and serial numbers it compares to come from this header,
  // so changing one means changing the other.
  static constexpr std::string_view kMainImage = "S0120000021501712A2A2A2A2A2A2A2A2A0009E1\r\nS70500010000F9\r\n";
  // The span points into the string constant, which has static storage, so it stays valid for as
  // long as the module refers to it. The size leaves out the terminating null.
  const BinaryResource m_mainImage{res::IDR_MAIN_IMAGE,
                                   res::kSrecFile,
                                   {reinterpret_cast<const std::uint8_t*>(kMainImage.data()), kMainImage.size()}};
  ResourceModule m_module = res::Module();
  const ResourceModule* m_previousModule = nullptr;
  VirtualClock m_clock;
  zqtest::FakeLine m_line{m_clock};
  zqtest::ScopedFakePortOpener m_opener{m_line};
  zqtest::UiRecorder m_ui;
  zqtest::FakeOsVersion m_version{zqtest::kInterfaceSystem, VER_PLATFORM_WIN32_NT};
  zqtest::FakeDeviceSets m_devices;
  zqtest::FakeRegistry m_registry;  // no serial device map: the device sets are the system's ports
  CZQUpgradeApp m_app;
  CIntroPg m_page;
  CPropertyPage m_nextPage{res::IDD_ANALYZER};
  CPropertySheet m_sheet;
};

// Each row gets its own app, page and sheet. The comparison is exact, so "/dev/TTYS0" does not
// select "/dev/ttyS0". In the last row entries 0 and 2 share the saved path and 2 is selected. A
// selection of -1 means none, and Next must then be disabled.
TEST_F(IntroPageTest, PreselectsTheSavedPathExactlyAndEnablesNextOnlyWithASelection) {
  const struct {
    const char* name;
    std::optional<std::string> saved;
    std::vector<DeviceRecord> devices;
    int selection;
  } cases[] = {
      {"first start, no settings file", std::nullopt, {kAdapter, kOnBoard}, -1},
      {"saved path present", kOnBoard.interfacePath, {kAdapter, kOnBoard}, 1},
      {"saved path in another letter case", "/dev/TTYS0", {kAdapter, kOnBoard}, -1},
      {"saved path not present", "/dev/ttyUSB9", {kAdapter, kOnBoard}, -1},
      {"two entries with the saved path: the later",
       kAdapter.interfacePath,
       {kAdapter, kOnBoard, zqtest::Device(kAdapter.interfacePath, "Second name (ttyUSB0)", "")},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zqtest::TempDir dir;
    // A fresh folder for each row keeps one row's ZQ.ini from being read by the next. The first
    // row relies on there being no file at all.
    SetModuleFileNameForTest(dir.File("zq-upgrade"));
    if (c.saved) zqtest::WriteFile(dir.File("ZQ.ini"), "[Comms]\nAnalyzerCOMPort=" + *c.saved + "\n");
    m_devices.comPorts.devices = c.devices;
    CZQUpgradeApp app;
    app.LoadSettings();
    CIntroPg page;
    CPropertySheet sheet;
    sheet.AddPage(&page);
    sheet.SetWizardMode();
    sheet.Create();
    PumpPendingMessages();
    EXPECT_EQ(page.m_cbPorts.GetCount(), static_cast<int>(c.devices.size()));
    EXPECT_EQ(page.m_cbPorts.GetCurSel(), c.selection);
    EXPECT_EQ((sheet.GetWizardButtons() & PSWIZB_NEXT) != 0, c.selection >= 0);
    EXPECT_EQ(sheet.GetWizardButtons() & PSWIZB_BACK, 0u);  // never Back on the first page
  }
  // The last row's folder has been removed with its TempDir, so the name goes back to the
  // fixture's folder.
  SetModuleFileNameForTest(m_dir.File("zq-upgrade"));
}

TEST_F(IntroPageTest, PickingAPortEnablesNext) {
  m_devices.comPorts.devices = {kAdapter, kOnBoard};
  Start();
  EXPECT_EQ(Entries(), (std::vector<std::string>{"FT232R USB UART (ttyUSB0)", "serial (ttyS0)"}));
  EXPECT_FALSE(NextEnabled());
  m_page.m_cbPorts.SelectByUser(1);
  PumpPendingMessages();
  EXPECT_TRUE(NextEnabled());
}

// The user picks the adapter at index 0, but a pick alone saves nothing. When the on-board port
// arrives, the rebuild goes by the saved path and selects index 1, so the unsaved pick is lost.
TEST_F(IntroPageTest, ArrivalRebuildsTheListAndSelectsTheSavedPortAgain) {
  SaveSetting(kOnBoard.interfacePath);
  m_devices.comPorts.devices = {kAdapter};
  Start();
  m_page.m_cbPorts.SelectByUser(0);
  PumpPendingMessages();

  // Events other than arrival and removal leave the list alone.
  m_devices.comPorts.devices = {kAdapter, kOnBoard};
  constexpr WPARAM kDevNodesChanged = 0x0007;
  // The device set already holds two ports here, so a list still one entry long shows that this
  // event caused no rebuild.
  DeviceChange(kDevNodesChanged);
  EXPECT_EQ(Entries().size(), 1u);

  DeviceChange(DBT_DEVICEARRIVAL);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"FT232R USB UART (ttyUSB0)", "serial (ttyS0)"}));
  EXPECT_EQ(Selection(), 1);
}

// Nothing was saved, so the rebuild has no path to select and the removed port's selection is
// lost. Next stays enabled until it is pressed. Only then does the page find no selection, stay,
// and disable the button, without saving, opening or showing a box.
TEST_F(IntroPageTest, NextWithNothingSelectedAfterARemovalStaysAndDisablesNext) {
  m_devices.comPorts.devices = {kAdapter, kOnBoard};
  Start();
  m_page.m_cbPorts.SelectByUser(0);
  PumpPendingMessages();
  ASSERT_TRUE(NextEnabled());

  m_devices.comPorts.devices = {kOnBoard};
  DeviceChange(DBT_DEVICEREMOVECOMPLETE);
  EXPECT_EQ(Entries(), std::vector<std::string>{"serial (ttyS0)"});
  EXPECT_EQ(Selection(), -1);
  EXPECT_TRUE(NextEnabled());  // a rebuild leaves the buttons as they were

  Press(PSBTN_NEXT);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
  EXPECT_FALSE(NextEnabled());
  EXPECT_EQ(SavedPath(), std::nullopt);
  EXPECT_EQ(m_line.OpenCount(), 0);
  EXPECT_TRUE(m_ui.boxes.empty());
}

// The path is saved before the port is opened, so a failed open still leaves it in ZQ.ini for the
// next start. The app's port name stays empty, and the link stays closed.
TEST_F(IntroPageTest, NextOnAPortHeldElsewhereShowsMessage103StaysAndHasSavedThePath) {
  m_devices.comPorts.devices = {kAdapter, kOnBoard};
  Start();
  m_page.m_cbPorts.SelectByUser(0);
  PumpPendingMessages();
  m_line.FailOpen(true);

  Press(PSBTN_NEXT);
  ASSERT_EQ(m_ui.boxes.size(), 1u);
  EXPECT_EQ(m_ui.boxes[0].text, Format(LoadString(res::IDS_OPEN_FAILED), {"FT232R USB UART (ttyUSB0)"}));
  EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
  EXPECT_EQ(SavedPath(), kAdapter.interfacePath);
  EXPECT_FALSE(m_app.m_link.IsOpen());
  EXPECT_EQ(m_app.m_strPortName, "");
}

TEST_F(IntroPageTest, NextOpensTheChosenPortAndBackClosesItWithoutAWord) {
  m_devices.comPorts.devices = {kAdapter, kOnBoard};
  Start();
  m_page.m_cbPorts.SelectByUser(1);
  PumpPendingMessages();

  Press(PSBTN_NEXT);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
  EXPECT_TRUE(m_line.IsOpen());
  EXPECT_EQ(m_app.m_strPortPath, kOnBoard.interfacePath);
  EXPECT_EQ(m_app.m_strPortName, "serial (ttyS0)");
  EXPECT_EQ(SavedPath(), kOnBoard.interfacePath);

  // The second page is a plain CPropertyPage, so the test enables Back itself before pressing it.
  m_sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  Press(PSBTN_BACK);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
  EXPECT_FALSE(m_line.IsOpen());
  // Closing on Back sends nothing down the line.
  EXPECT_TRUE(m_line.Writes().empty());
  EXPECT_EQ(Selection(), 1);
  EXPECT_TRUE(NextEnabled());

  Press(PSBTN_NEXT);
  EXPECT_EQ(m_sheet.GetActiveIndex(), 1);
  // One open for each press of Next: the port closed by Back is opened afresh, not reused.
  EXPECT_EQ(m_line.OpenCount(), 2);
}

TEST_F(IntroPageTest, FailedDiscoveryLeavesAnEmptyListSaysWhyAndTheNextChangeTriesAgain) {
  m_devices.comPorts.devices = {kAdapter};
  // The adapter is present, but listing fails with error 5, so the empty list comes from the error
  // and not from a lack of devices.
  m_devices.comPorts.classDevsError = 0x5;
  Start();
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(NextEnabled());
  // Below the list, in the system's words.
  CWnd* problem = m_page.GetDlgItem(res::IDC_PORTS_PROBLEM);
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->IsWindowVisible());
  EXPECT_EQ(problem->GetWindowText(), "The serial ports could not be listed: " + SystemErrorText(5) + ".");

  m_devices.comPorts.classDevsError.reset();
  DeviceChange(DBT_DEVICEARRIVAL);
  EXPECT_EQ(Entries(), std::vector<std::string>{"FT232R USB UART (ttyUSB0)"});
  EXPECT_FALSE(problem->IsWindowVisible());
  EXPECT_EQ(problem->GetWindowText(), "");
}

TEST_F(IntroPageTest, ShowsTheWelcomeAndTheDetailsOfThePackagedHeader) {
  Start();
  const std::string expected =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}{\\f1\\fswiss"
      "\\fcharset0 Arial;}}{\\colortbl ;\\red0\\green0\\blue255;\\red128\\green0\\blue0;}\\viewkind4\\uc1\\pard\\b"
      "\\f0\\fs16 Upgrade Details:\\b0\\par\n"
      "Version: \\cf2\\b 2.21.369\\par\\cf0\\b0 Valid For Serial Numbers:\\par\\tab\\cf2\\b *********\\par\\tab "
      "\\par\\cf0\\b0\\par\n"
      "\\f1\\fs20\\par}";
  // The page's string and the control's text are both compared as raw RTF, so a change in spacing
  // or control words fails here even if it looks the same on screen.
  EXPECT_EQ(m_page.m_strDetails, expected);
  EXPECT_EQ(m_page.m_reDetails.GetWindowText(), expected);
  EXPECT_EQ(m_page.GetDlgItem(res::IDC_WELCOME)->GetWindowText(),
            "Welcome to the ZQ Series Upgrade Wizard.  This wizard will help you upgrade ZQ Series Testers.   The "
            "first step is to attach a Tester to a serial port on this computer and select that port from the list "
            "below.");
}

TEST_F(IntroPageTest, ClickedWebAndMailLinksOpenOncePerButtonMessage) {
  std::vector<std::string> opened;
  ScopedShellLauncher launcher([&opened](const std::string& address) {
    opened.push_back(address);
    return true;
  });
  Start();
  const std::string text = "Notes: https://example.com/zq mailto:support@example.com file:///etc/passwd";
  m_page.m_reDetails.SetWindowText(text);
  const auto range = [&text](const std::string& part) {
    const long start = static_cast<long>(text.find(part));
    return CHARRANGE{start, start + static_cast<long>(part.size())};
  };
  // The notification goes straight to the page, as the rich edit control would send it, so no real
  // mouse input is needed.
  const auto click = [this](UINT mouseMessage, CHARRANGE characters) {
    ENLINK link;
    link.nmhdr = {&m_page.m_reDetails, res::IDC_DETAILS, EN_LINK};
    link.msg = mouseMessage;
    link.chrg = characters;
    return m_page.SendMessage(WM_NOTIFY, res::IDC_DETAILS, reinterpret_cast<LPARAM>(&link));
  };
  constexpr UINT kMouseMove = 0x0200;
  EXPECT_EQ(click(WM_LBUTTONDOWN, range("https://example.com/zq")), 0);
  EXPECT_EQ(click(kMouseMove, range("https://example.com/zq")), 0);
  EXPECT_EQ(click(WM_LBUTTONDBLCLK, range("mailto:support@example.com")), 0);
  EXPECT_EQ(click(WM_LBUTTONDOWN, range("file:///etc/passwd")), 0);
  // Four messages give two launches: a button press and a double click each open their link, while
  // the mouse move and the file: address open nothing.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/zq", "mailto:support@example.com"}));
  EXPECT_FALSE(IsWaitCursorShown());
}

}  // namespace
