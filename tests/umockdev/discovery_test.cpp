// Port discovery through udev on emulated adapters: the ports, their names,
// open paths, USB flags and descriptions as the udev backend finds them, the
// by-id path udev names, and UTF-8 model names as the program's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/serial_devices.h"
#include "serial/port_discovery.h"
#include "tests/umockdev/testbed.h"

namespace {

using zqtest::kFtdiById;

PortList Discover() {
  PortList list;
  try {
    serial::FindSerialPorts(list);
  } catch (const std::string& text) {
    ADD_FAILURE() << text;
  }
  return list;
}

constexpr const char* kCp210xById =
    "/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0";
constexpr const char* kUtf8ById = "/dev/serial/by-id/usb-Müller_Messtechnik_GmbH_Prüfgerät_Seriell_MM000123-if00-port0";

TEST(UdevDiscovery, ListsEveryAdapterKindByWhatUdevKnows) {
  zqtest::Testbed testbed;
  // udev has made the by-id links of three adapters; the PL2303's, which
  // DEVLINKS names too, is not there (yet): its kernel node opens it.
  testbed.Plug("ftdi-ft232r.umockdev", {kFtdiById});
  testbed.Plug("prolific-pl2303.umockdev");
  testbed.Plug("silabs-cp210x.umockdev", {kCp210xById});
  testbed.Plug("utf8-model.umockdev", {kUtf8ById});
  testbed.Plug("cdc-acm.umockdev");
  testbed.Plug("serial8250-16550a.umockdev");
  testbed.Plug("serial8250-placeholder.umockdev");

  struct Expected {
    std::string openPath, displayName;
    bool onUsb;
    std::string deviceText;
  };
  const Expected expected[] = {
      // The hardware database's name: the device names no model, and udev
      // puts its product number (0043) in its place. Without udev the
      // manufacturer would name it.
      {"/dev/ttyACM0", "Uno R3 (CDC ACM) (ttyACM0)", true, "Uno R3 (CDC ACM)"},
      // The driver behind the serial core's port; ttyS1 (type 0) is left out.
      {"/dev/ttyS0", "serial (ttyS0)", false, "serial"},
      {kFtdiById, "FT232R USB UART (ttyUSB0)", true, "FT232R USB UART"},
      {"/dev/ttyUSB1", "USB-Serial Controller (ttyUSB1)", true, "USB-Serial Controller"},
      // DEVLINKS names the by-path link first: the by-id one is taken.
      {kCp210xById, "CP2102 USB to UART Bridge Controller (ttyUSB2)", true, "CP2102 USB to UART Bridge Controller"},
      // UTF-8 from udev, Latin-1 in the program; a by-id link that is not
      // plain ASCII is not taken.
      {"/dev/ttyUSB3",
       "Pr\xFC"
       "fger\xE4t Seriell (ttyUSB3)",
       true,
       "Pr\xFC"
       "fger\xE4t Seriell"},
  };
  const PortList list = Discover();
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].displayName);
    EXPECT_EQ(list[i].strOpenPath, expected[i].openPath);
    EXPECT_EQ(list[i].strComName, "");
    EXPECT_EQ(list[i].strDisplayName, expected[i].displayName);
    EXPECT_EQ(list[i].bOnUsb != platform::FALSE, expected[i].onUsb);
    EXPECT_EQ(list[i].strDeviceText, expected[i].deviceText);
  }
}

TEST(UdevDiscovery, AnUnpluggedAdapterIsNoLongerListed) {
  zqtest::Testbed testbed;
  testbed.Plug("ftdi-ft232r.umockdev", {kFtdiById});
  testbed.Plug("silabs-cp210x.umockdev");
  ASSERT_EQ(Discover().size(), 2u);
  testbed.Unplug("ftdi-ft232r.umockdev");
  const PortList list = Discover();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].strOpenPath, "/dev/ttyUSB2");
}

}  // namespace
