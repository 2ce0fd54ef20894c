// Adapters plugged in and pulled out while the program watches: the udev
// monitor behind the device-change watch, and the port page's list that
// follows it (offscreen, as the wizard shows it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "pages/intro_pg.h"
#include "platform/device_change.h"
#include "platform/profile.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "tests/support/fake_port.h"
#include "tests/support/pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_recorder.h"
#include "tests/umockdev/testbed.h"

namespace {

using zqtest::kFtdi;
using zqtest::kFtdiById;

using namespace platform;

// The entries of the combo boxes on screen, as the toolkit shows them.
QStringList ShownEntries() {
  QStringList shown;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
    }
  }
  return shown;
}

// A window that records the device changes it is told of.
class DeviceChangeRecorder : public CWnd {
 public:
  std::vector<WPARAM> events;
  std::size_t Count(WPARAM event) const {
    return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
  }

 protected:
  std::span<const MessageMapEntry> GetMessageMap() const override {
    static const MessageMapEntry entries[] = {OnMessage(WM_DEVICECHANGE, &DeviceChangeRecorder::OnDeviceChange)};
    return entries;
  }

 private:
  LRESULT OnDeviceChange(WPARAM event, LPARAM) {
    events.push_back(event);
    return 0;
  }
};

TEST(UdevDeviceWatch, TerminalUeventsAreArrivalsAndRemovalsOthersAreNot) {
  zqtest::Testbed testbed;
  DeviceChangeRecorder window;
  const std::unique_ptr<DeviceChangeWatch> watch = WatchDeviceChanges(window);
  ASSERT_NE(watch, nullptr);

  testbed.Plug(kFtdi);  // the USB device and its interface are announced too, but are no terminals
  ASSERT_TRUE(zqtest::PumpUntil([&] { return window.Count(DBT_DEVICEARRIVAL) >= 1; }));
  // A change of a terminal that stays is nothing to tell; a removal that
  // /dev does not see (the node stays) is told: it is the monitor that hears.
  testbed.Announce(kFtdi, "change");
  testbed.Announce(kFtdi, "remove");
  ASSERT_TRUE(zqtest::PumpUntil([&] { return window.Count(DBT_DEVICEREMOVECOMPLETE) >= 1; }));
  testbed.Unplug(kFtdi);
  ASSERT_TRUE(zqtest::PumpUntil([&] { return window.Count(DBT_DEVICEREMOVECOMPLETE) >= 2; }));
  PumpPendingMessages();
  for (const WPARAM event : window.events) {
    EXPECT_TRUE(event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) << event;
  }
  EXPECT_EQ(window.events.front(), DBT_DEVICEARRIVAL);
  EXPECT_EQ(window.Count(DBT_DEVICEREMOVECOMPLETE), 2u);
}

// The port page on the wizard sheet, its device watch on the testbed.
class PortPageHotPlugTest : public testing::Test {
 protected:
  PortPageHotPlugTest() { SetModuleFileNameForTest(m_dir.File("zq-upgrade")); }
  ~PortPageHotPlugTest() override { SetModuleFileNameForTest(""); }

  void Start() {
    m_app.LoadSettings();
    m_sheet.AddPage(&m_page);
    m_sheet.AddPage(&m_nextPage);
    m_sheet.SetWizardMode();
    m_sheet.Create();
    PumpPendingMessages();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < m_page.m_cbPorts.GetCount(); ++i) entries.push_back(m_page.m_cbPorts.GetLBText(i));
    return entries;
  }
  bool Listed(const std::string& name) const {
    const std::vector<std::string> entries = Entries();
    return std::find(entries.begin(), entries.end(), name) != entries.end();
  }
  int Selection() const { return m_page.m_cbPorts.GetCurSel(); }
  bool NextEnabled() const { return (m_sheet.GetWizardButtons() & PSWIZB_NEXT) != 0; }

  zqtest::Testbed m_testbed;  // before the sheet: its watch listens to the testbed
  zqtest::TempDir m_dir;
  VirtualClock m_clock;
  zqtest::FakeLine m_line{m_clock};
  zqtest::ScopedFakePortOpener m_opener{m_line};
  zqtest::UiRecorder m_ui;
  CZQUpgradeApp m_app;
  CIntroPg m_page;
  CPropertyPage m_nextPage{res::IDD_ANALYZER};
  CPropertySheet m_sheet;
};

TEST_F(PortPageHotPlugTest, ListFollowsTheAdaptersAndTheSavedPortIsSelectedWhenItReturns) {
  zqtest::WriteFile(m_dir.File("ZQ.ini"), std::string("[Comms]\nAnalyzerCOMPort=") + kFtdiById + "\n");
  m_testbed.Plug("serial8250-16550a.umockdev");
  Start();
  EXPECT_EQ(Entries(), std::vector<std::string>{"serial (ttyS0)"});
  EXPECT_EQ(Selection(), -1);
  EXPECT_FALSE(NextEnabled());

  // The saved adapter comes: listed and selected (Next follows the user's
  // choices and the page's activation, not a rebuild).
  m_testbed.Plug(kFtdi, {kFtdiById});
  ASSERT_TRUE(zqtest::PumpUntil([&] { return Listed("FT232R USB UART (ttyUSB0)"); }));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"serial (ttyS0)", "FT232R USB UART (ttyUSB0)"}));
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(m_page.m_ports[1].strOpenPath, kFtdiById);

  // Another adapter comes and goes: the selection stays with the saved port.
  m_testbed.Plug("utf8-model.umockdev");
  ASSERT_TRUE(zqtest::PumpUntil([&] { return Entries().size() == 3; }));
  EXPECT_EQ(Entries()[2],
            "Pr\xFC"
            "fger\xE4t Seriell (ttyUSB3)");
  EXPECT_TRUE(ShownEntries().contains(QString::fromUtf8("Prüfgerät Seriell (ttyUSB3)")))
      << ShownEntries().join(", ").toStdString();
  EXPECT_EQ(Selection(), 1);
  m_testbed.Unplug("utf8-model.umockdev");
  ASSERT_TRUE(zqtest::PumpUntil([&] { return Entries().size() == 2; }));
  EXPECT_EQ(Selection(), 1);

  // The user picks it; then it is pulled out: the list loses it, nothing is
  // selected, and Next, pressed, neither opens anything nor goes on, and is
  // disabled.
  m_page.m_cbPorts.SelectByUser(1);
  PumpPendingMessages();
  ASSERT_TRUE(NextEnabled());
  m_testbed.Unplug(kFtdi);
  ASSERT_TRUE(zqtest::PumpUntil([&] { return !Listed("FT232R USB UART (ttyUSB0)"); }));
  EXPECT_EQ(Entries(), std::vector<std::string>{"serial (ttyS0)"});
  EXPECT_EQ(Selection(), -1);
  m_sheet.PressButton(PSBTN_NEXT);
  PumpPendingMessages();
  EXPECT_EQ(m_sheet.GetActiveIndex(), 0);
  EXPECT_FALSE(NextEnabled());
  EXPECT_EQ(m_line.OpenCount(), 0);

  // Plugged in again, into another socket: another kernel name, the same
  // by-id path, selected again as the saved port.
  m_testbed.Plug(kFtdi, {kFtdiById}, {{"ttyUSB0", "ttyUSB4"}, {"188:0", "188:4"}, {"1-2", "1-7"}});
  ASSERT_TRUE(zqtest::PumpUntil([&] { return Listed("FT232R USB UART (ttyUSB4)"); }));
  EXPECT_EQ(Selection(), 1);
  EXPECT_EQ(m_page.m_ports[1].strOpenPath, kFtdiById);
}

}  // namespace
