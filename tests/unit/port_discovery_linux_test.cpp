// Discovery on the Linux backend, read from the fake sysfs tree under
// tests/data/sysfs (no udev database there), and the /dev watch that stands
// in for the udev monitor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_change.h"
#include "platform/serial_devices.h"
#include "platform/window.h"
#include "serial/port_discovery.h"
#include "tests/support/pump.h"
#include "tests/support/temp_dir.h"

namespace {

std::string TreeRoot() {
  const char* data = std::getenv("ZQ_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/sysfs";
}

// Discovery's list; a failure text fails the test with the text.
PortList Discover() {
  PortList list;
  try {
    serial::FindSerialPorts(list);
  } catch (const std::string& text) {
    ADD_FAILURE() << text;
  }
  return list;
}

class ScopedDeviceTreeRoot {
 public:
  explicit ScopedDeviceTreeRoot(const std::string& root) { platform::SetDeviceTreeRootForTest(root); }
  ~ScopedDeviceTreeRoot() { platform::SetDeviceTreeRootForTest(""); }
};

TEST(PortDiscoveryLinux, ListsTheRealSerialDevicesOnceEachInKernelNameOrder) {
  const std::string root = TreeRoot();
  ScopedDeviceTreeRoot tree(root);
  const PortList list = Discover();

  struct Expected {
    std::string openPath, displayName;
    bool onUsb;
    std::string deviceText;
  };
  // Left out: tty0 (no device link) and ttyS1 (an 8250 placeholder of type 0).
  const Expected expected[] = {
      {root + "/dev/ttyACM0", "Raspberry Pi (ttyACM0)", true, "Raspberry Pi"},  // manufacturer, no product
      {root + "/dev/ttyS0", "serial (ttyS0)", false, "serial"},  // the driver behind the serial core's port
      {root + "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A6008isP-if00-port0", "FT232R USB UART (ttyUSB2)", true,
       "FT232R USB UART"},
      {root + "/dev/ttyUSB10", "pl2303 (ttyUSB10)", true, "pl2303"},  // no strings: the driver
  };
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].strOpenPath, expected[i].openPath) << i;
    EXPECT_EQ(list[i].strComName, "") << i;
    EXPECT_EQ(list[i].strDisplayName, expected[i].displayName) << i;
    EXPECT_EQ(list[i].bOnUsb != platform::FALSE, expected[i].onUsb) << i;
    EXPECT_EQ(list[i].strDeviceText, expected[i].deviceText) << i;
  }
}

TEST(PortDiscoveryLinux, ExtraDeviceIsListedAfterTheKernelPortsWhileAnnounced) {
  ScopedDeviceTreeRoot tree(TreeRoot());
  PortList list;
  {
    platform::ScopedExtraSerialDevice simulator("/dev/pts/7", "ZQ Tester Simulator");
    list = Discover();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.back().strOpenPath, "/dev/pts/7");
    EXPECT_EQ(list.back().strDisplayName, "ZQ Tester Simulator (pts/7)");
    EXPECT_EQ(list.back().strDeviceText, "ZQ Tester Simulator");
    EXPECT_EQ(list.back().bOnUsb, platform::FALSE);
  }
  EXPECT_EQ(Discover().size(), list.size() - 1);
}

TEST(PortDiscoveryLinux, MissingTtyClassFailsWithItsErrorCode) {
  zqtest::TempDir empty;
  ScopedDeviceTreeRoot tree(empty.path().string());
  PortList list;
  try {
    serial::FindSerialPorts(list);
    FAIL() << "discovery did not fail";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "SetupDiGetClassDevs failed. (err=2)");  // ENOENT
  }
}

// A window that records the device changes it is told of.
class DeviceChangeRecorder : public platform::CWnd {
 public:
  std::vector<platform::WPARAM> events;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override {
    static const platform::MessageMapEntry entries[] = {
        platform::OnMessage(platform::WM_DEVICECHANGE, &DeviceChangeRecorder::OnDeviceChange)};
    return entries;
  }

 private:
  platform::LRESULT OnDeviceChange(platform::WPARAM event, platform::LPARAM) {
    events.push_back(event);
    return 0;
  }
};

TEST(DeviceChangeWatch, TerminalNodesComingAndGoingInDevAreArrivalsAndRemovals) {
  zqtest::TempDir tree;
  std::filesystem::create_directory(tree.path() / "dev");
  ScopedDeviceTreeRoot root(tree.path().string());
  DeviceChangeRecorder window;
  const std::unique_ptr<platform::DeviceChangeWatch> watch = platform::WatchDeviceChanges(window);
  ASSERT_NE(watch, nullptr);

  zqtest::WriteFile(tree.File("dev/null-like"), "");                  // not a terminal: not told
  std::filesystem::create_directory(tree.path() / "dev" / "ttyDIR");  // a folder: not told
  zqtest::WriteFile(tree.File("dev/ttyUSB0"), "");
  std::filesystem::remove(tree.path() / "dev" / "ttyUSB0");
  ASSERT_TRUE(zqtest::PumpUntil([&window] { return window.events.size() >= 2; }));
  EXPECT_EQ(window.events,
            (std::vector<platform::WPARAM>{platform::DBT_DEVICEARRIVAL, platform::DBT_DEVICEREMOVECOMPLETE}));
}

}  // namespace
