// Serial port discovery on fake systems: each strategy, the merge of the two
// interface classes, the completion step and every failure text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/os_version.h"
#include "platform/system_errors.h"
#include "serial/port_discovery.h"
#include "tests/support/fake_device_set.h"
#include "tests/support/fake_os_version.h"
#include "tests/support/fake_registry.h"

namespace {

using platform::DWORD;
using zqtest::Device;

// Runs serial::FindSerialPorts against a faked Windows version, device sets and registry, and
// compares both the resulting list and the thrown text with a table. For each case a fresh
// FakeSystem is built and arranged before discovery is called; discovery takes only the list, so
// the fakes reach it without being passed. The result is copied into Port values, which can be
// compared and printed when a case fails. A separate test at the end calls the completion step,
// CompletePortNames, directly.
struct Port {
  std::string openPath, comName, displayName;
  bool onUsb;
  std::string deviceText;
  friend bool operator==(const Port&, const Port&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Port& port) {
    return out << "{" << port.openPath << " | " << port.comName << " | " << port.displayName << " | "
               << (port.onUsb ? "USB" : "-") << " | " << port.deviceText << "}";
  }
};

// The order of the list is kept, because the expected lists check positions as well as contents.
// The USB flag is compared with FALSE, so a nonzero value of any size counts as true.
std::vector<Port> Ports(const PortList& list) {
  std::vector<Port> ports;
  for (const SSerInfo& info : list) {
    ports.push_back(
        {info.strOpenPath, info.strComName, info.strDisplayName, info.bOnUsb != platform::FALSE, info.strDeviceText});
  }
  return ports;
}

// The fakes of one system; a case fills what it needs.
struct FakeSystem {
  // A case that leaves the version alone runs on the system that lists ports through device
  // interfaces. Those that set kOldSystem get the fixed COM list on NT or the registry walk on
  // 95/98/ME.
  zqtest::FakeOsVersion version{zqtest::kInterfaceSystem, platform::VER_PLATFORM_WIN32_NT};
  zqtest::FakeDeviceSets devices;
  zqtest::FakeRegistry registry;
};

// One 95/98/ME port instance under HKLM\Enum.
void AddInstance(zqtest::FakeRegistry& registry, const std::string& key, std::optional<std::string> portName,
                 std::optional<std::string> friendlyName) {
  // The key has the form bus\device\instance, as in Root\*PNP0500\0000. It is created even when
  // both values are absent, which gives an instance without a port name. An absent value is not
  // the same as an empty one.
  registry.AddKey("Enum\\" + key);
  if (portName) registry.SetValue("Enum\\" + key, "PORTNAME", *portName);
  if (friendlyName) registry.SetValue("Enum\\" + key, "FRIENDLYNAME", *friendlyName);
}

// The fixed answer for older NT, COM1 to COM16 inclusive. The device text equals the name because
// there is no part in parentheses to cut off.
std::vector<Port> NtComPorts() {
  std::vector<Port> ports;
  for (int n = 1; n <= 16; ++n) {
    const std::string name = "COM" + std::to_string(n);
    ports.push_back({"\\\\.\\" + name, name, name, false, name});
  }
  return ports;
}

// The expected list is checked in failing cases as well, where it holds what had been found before
// the error. Without a failure text the run must not throw.
struct Case {
  const char* name;
  std::function<void(FakeSystem&)> arrange;
  std::vector<Port> expected;                         // the list after the run
  std::optional<std::string> failure = std::nullopt;  // the text thrown, if the run fails
  // GoogleTest prints a parameter through this function, so a failing case shows its name and not
  // the raw bytes of the struct.
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

const Case kCases[] = {
    {"NtListsCom1ToCom16",
     [](FakeSystem& system) {
       // No devices or registry values are arranged, yet sixteen ports are expected: this path
       // does not look at what is present.
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_NT;
     },
     NtComPorts()},
    {"DeviceWithoutFriendlyNameOrDescriptionIsLeftOut",
     [](FakeSystem& system) {
       // One missing property is enough to drop a device: /dev/a has no friendly name and /dev/c
       // no description. An empty description is different and keeps the device, as a later case
       // shows.
       system.devices.comPorts.devices = {
           Device("/dev/a", std::nullopt, "A"),
           Device("/dev/b", "B (ttyS1)", "B"),
           Device("/dev/c", "C (ttyS2)", std::nullopt),
       };
     },
     {{"/dev/b", "", "B (ttyS1)", false, "B"}}},
    {"SameFriendlyNameInBothClassesListedOnceAtItsFirstPlace",
     [](FakeSystem& system) {
       // Duplicates are recognised by friendly name, not by path. /dev/other-y is dropped because
       // Y (ttyS1) is already listed from the first class.
       system.devices.comPorts.devices = {
           Device("/dev/x", "X (ttyS0)", "X"),
           Device("/dev/y", "Y (ttyS1)", "Y"),
       };
       // The rule also holds within this class, so /dev/second-z is dropped. /dev/x appears twice
       // in the result, since its second friendly name differs.
       system.devices.portClass.devices = {
           Device("/dev/other-y", "Y (ttyS1)", "other Y"),
           Device("/dev/z", "Z (ttyS2)", "Z"),
           Device("/dev/second-z", "Z (ttyS2)", "second Z"),
           Device("/dev/x", "X again (ttyS0)", "X"),
       };
     },
     {{"/dev/x", "", "X (ttyS0)", false, "X"},
      {"/dev/y", "", "Y (ttyS1)", false, "Y"},
      {"/dev/z", "", "Z (ttyS2)", false, "Z"},
      {"/dev/x", "", "X again (ttyS0)", false, "X"}}},
    {"EmptyDescriptionIsTheFriendlyNameWithoutThePortName",
     [](FakeSystem& system) { system.devices.comPorts.devices = {Device("/dev/ttyUSB0", "text (ttyUSB0)", "")}; },
     {{"/dev/ttyUSB0", "", "text (ttyUSB0)", false, "text"}}},
    {"OnlyLocationsBeginningWithUpperCaseUsbAreUsb",
     [](FakeSystem& system) {
       // The location decides just the USB flag; a missing, short or unreadable one does not
       // remove the device from the list.
       system.devices.comPorts.devices = {
           Device("/dev/1", "P1", "d", "USB 1-1"),
           Device("/dev/2", "P2", "d", "usb 1-2"),
           Device("/dev/3", "P3", "d", "US"),
           Device("/dev/4", "P4", "d", std::nullopt),
           Device("/dev/5", "P5", "d", "USB" + std::string(300, 'x')),  // does not fit: unreadable
       };
     },
     {{"/dev/1", "", "P1", true, "d"},
      {"/dev/2", "", "P2", false, "d"},
      {"/dev/3", "", "P3", false, "d"},
      {"/dev/4", "", "P4", false, "d"},
      {"/dev/5", "", "P5", false, "d"}}},
    {"DevicePathLongerThanTheFirstDetailBufferIsListed",
     [](FakeSystem& system) {
       // The path is 318 characters long and must arrive uncut. The short device after it shows
       // that the enumeration goes on normally.
       system.devices.comPorts.devices = {
           Device("/dev/serial/by-id/" + std::string(300, 'l'), "Long (ttyUSB3)", "Long"),
           Device("/dev/short", "Short (ttyUSB4)", "Short"),
       };
     },
     {{"/dev/serial/by-id/" + std::string(300, 'l'), "", "Long (ttyUSB3)", false, "Long"},
      {"/dev/short", "", "Short (ttyUSB4)", false, "Short"}}},
    {"DeviceMapAddsThePortsNoClassListsInTheOrderOfTheirNames",
     [](FakeSystem& system) {
       // Ports from the map are checked against the port names in parentheses of the devices
       // already listed. Case does not matter there: COM3 in the map matches the device shown as
       // (com3).
       system.devices.comPorts.devices = {Device("\\\\?\\acpi#pnp0501#1", "Communications Port (COM1)", "Ports")};
       system.devices.portClass.devices = {Device("\\\\?\\ftdibus#3", "USB Serial Port (com3)", "FTDI")};
       const std::string map = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
       system.registry.SetValue(map, "\\Device\\Serial0", "COM1");  // the ports class lists it
       system.registry.SetValue(map, "\\Device\\VCP0", "COM3");     // so does the other class
       // COM10 is entered before COM2 but expected after it, so the added ports are ordered by
       // number; plain text order would also put COM10 first.
       system.registry.SetValue(map, "\\Device\\com0com10", "COM10");
       system.registry.SetValue(map, "\\Device\\com0com2", "COM2");
       // Differs from COM2 only in case, so the two give one entry. Its device text is the map's
       // value name, here \Device\com0com2.
       system.registry.SetValue(map, "\\Device\\Twice", "com2");      // one port under two names
       system.registry.SetValue(map, "\\Device\\Blank", "");          // names no port
       // An unreadable entry is passed over without an error, and the other ports of the map are
       // still listed.
       system.registry.SetValue(map, std::string(300, 'n'), "COM7");  // does not fit: unreadable
     },
     {{"\\\\?\\acpi#pnp0501#1", "", "Communications Port (COM1)", false, "Ports"},
      {"\\\\?\\ftdibus#3", "", "USB Serial Port (com3)", false, "FTDI"},
      {"\\\\.\\COM2", "COM2", "COM2", false, "\\Device\\com0com2"},
      {"\\\\.\\COM10", "COM10", "COM10", false, "\\Device\\com0com10"}}},
    {"DeviceMapAloneListsItsPorts",
     [](FakeSystem& system) {
       // Wine: no device of either class, the map lists what the prefix maps.
       system.registry.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "COM5", "COM5");
     },
     {{"\\\\.\\COM5", "COM5", "COM5", false, "COM5"}}},
    {"DeviceMapIsNotReadOnOlderNt",
     [](FakeSystem& system) {
       // The platform stays NT from the default, so the fixed list is expected and COM20 from the
       // map must not appear in it.
       system.version.major = zqtest::kOldSystem;
       system.registry.SetValue("HARDWARE\\DEVICEMAP\\SERIALCOMM", "\\Device\\VCP0", "COM20");
     },
     NtComPorts()},
    {"RegistryWalkKeepsTheLastInstanceOfAPortAtTheFirstPlace",
     [](FakeSystem& system) {
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
       zqtest::FakeRegistry& registry = system.registry;
       // Each instance gives a port name and a friendly name. The completion step later derives
       // the device text by cutting the part in parentheses.
       AddInstance(registry, "Root\\*PNP0500\\0000", "COM1", "Communications Port (COM1)");
       // COM2 turns up again under BIOS. The later instance replaces the texts but keeps this
       // place, so New Port (COM2) is expected second in the list.
       AddInstance(registry, "Root\\*PNP0500\\0001", "COM2", "Old Port (COM2)");
       AddInstance(registry, "Root\\*PNP0400\\0000", "LPT1", "Printer Port (LPT1)");  // not a serial port
       // Ports below USBPORTS are the ones flagged as USB; no location is read on this path.
       AddInstance(registry, "USBPORTS\\VID_0403\\0000", "COM5", "USB Serial Port (COM5)");
       AddInstance(registry, "BIOS\\*PNP0501\\0000", "COM2", "New Port (COM2)");
       // Without a friendly name the port is still listed, and completion fills both texts with
       // COM4. An instance without a port name, as in the next line, is left out.
       AddInstance(registry, "BIOS\\*PNP0501\\0001", "COM4", std::nullopt);
       AddInstance(registry, "BIOS\\*PNP0501\\0002", std::nullopt, "No Port Name");
       AddInstance(registry, "BIOS\\*PNP0501\\0003", "COM6", std::string(130, 'f'));  // does not fit: empty
       // The device key is matched with regard to case, so *pnp0501 is not taken for *PNP0501 and
       // COM7 is not expected.
       AddInstance(registry, "BIOS\\*pnp0501\\0000", "COM7", "Wrong case");
     },
     {{"\\\\.\\COM1", "COM1", "Communications Port (COM1)", false, "Communications Port"},
      {"\\\\.\\COM2", "COM2", "New Port (COM2)", false, "New Port"},
      {"\\\\.\\COM5", "COM5", "USB Serial Port (COM5)", true, "USB Serial Port"},
      {"\\\\.\\COM4", "COM4", "COM4", false, "COM4"},
      {"\\\\.\\COM6", "COM6", "COM6", false, "COM6"}}},
    {"EmptyEnumKeyListsNothing",
     [](FakeSystem& system) {
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
       // An Enum key without any buses is a valid empty result. Only when the key itself is
       // missing does the run fail, as EnumKeyMissing shows.
       system.registry.AddKey("Enum");
     },
     {}},

    // Failures: the text, and what had been listed before, uncompleted.
    {"VersionQueryFails",
     [](FakeSystem& system) { system.version.failure = 0x57; },
     {},
     "Could not get OS version. (err=57)"},
    {"FirstClassSetFails",
     [](FakeSystem& system) { system.devices.comPorts.classDevsError = 0xd; },
     {},
     "SetupDiGetClassDevs failed. (err=d)"},
    {"SecondClassSetFailsAfterTheFirstClassListed",
     [](FakeSystem& system) {
       // The empty description stays empty in the expected list because the failure comes before
       // the completion step. In a successful run it would become A.
       system.devices.comPorts.devices = {Device("/dev/a", "A (ttyS0)", "")};
       system.devices.portClass.classDevsError = 0x3e5;
     },
     {{"/dev/a", "", "A (ttyS0)", false, ""}},
     "SetupDiGetClassDevs failed. (err=3e5)"},
    {"EnumerationFails",
     [](FakeSystem& system) {
       system.devices.comPorts.devices = {Device("/dev/a", "A", "a"), Device("/dev/b", "B", "b")};
       // Indices count from 0, so the first device is listed before the enumeration fails at the
       // second.
       system.devices.comPorts.enumErrorIndex = 1;
       system.devices.comPorts.faultCode = 0x1f;
     },
     {{"/dev/a", "", "A", false, "a"}},
     "SetupDiEnumDeviceInterfaces failed. (err=1f)"},
    {"DetailFails",
     [](FakeSystem& system) {
       system.devices.comPorts.devices = {Device("/dev/a", "A", "a")};
       system.devices.comPorts.detailErrorIndex = 0;
       // The top bit is set to show that the code is printed as an unsigned number, in lower-case
       // hexadecimal.
       system.devices.comPorts.faultCode = 0xABCDEF01;
     },
     {},
     "SetupDiGetDeviceInterfaceDetail failed. (err=abcdef01)"},
    {"EnumKeyMissing",
     [](FakeSystem& system) {
       // The Enum key is never added. The registry failures name the key in their text and carry
       // no error code.
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
     },
     {},
     "Could not read from HKLM\\Enum"},
    {"BusKeyUnreadable",
     [](FakeSystem& system) {
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
       AddInstance(system.registry, "Root\\*PNP0500\\0000", "COM1", std::nullopt);
       // A refused open ends the run, whereas a bus that does not exist is skipped, as in
       // EmptyEnumKeyListsNothing. COM1 from Root is already listed, still without a display name
       // because completion has not run.
       system.registry.FailOpen("Enum\\BIOS", platform::ERROR_ACCESS_DENIED);
     },
     {{"\\\\.\\COM1", "COM1", "", false, ""}},
     "Could not read from HKLM\\Enum\\BIOS"},
    {"DeviceKeyUnreadable",
     [](FakeSystem& system) {
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
       AddInstance(system.registry, "Root\\*PNP0501\\0000", "COM1", std::nullopt);
       // The device key is refused before its instances are reached, so COM1 is not listed
       // although it was arranged.
       system.registry.FailOpen("Enum\\Root\\*PNP0501", platform::ERROR_ACCESS_DENIED);
     },
     {},
     "Could not read from HKLM\\Enum\\Root\\*PNP0501"},
    {"InstanceKeyUnreadable",
     [](FakeSystem& system) {
       system.version.major = zqtest::kOldSystem;
       system.version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
       AddInstance(system.registry, "USBPORTS\\VID_0403\\0000", "COM3", "U (COM3)");
       AddInstance(system.registry, "USBPORTS\\VID_0403\\0001", "COM4", "V (COM4)");
       // The first instance is listed with its USB flag already set, which shows that the walk
       // sets the flag and not the completion. The text for an instance shortens bus and device to
       // three dots.
       system.registry.FailOpen("Enum\\USBPORTS\\VID_0403\\0001", platform::ERROR_ACCESS_DENIED);
     },
     {{"\\\\.\\COM3", "COM3", "U (COM3)", true, ""}},
     "Could not read from HKLM\\Enum\\...\\0001"},
};

class PortDiscoveryTable : public testing::TestWithParam<Case> {};

// The same body serves success and failure: the outcome becomes an optional text, and the list is
// examined either way.
TEST_P(PortDiscoveryTable, ListsOrFails) {
  const Case& c = GetParam();
  // The fakes must exist and be arranged before discovery is called, and a new set for each case
  // keeps one case from leaking into the next.
  FakeSystem system;
  c.arrange(system);
  // The list starts with a stale entry. No expected list contains it, so discovery has to clear
  // the list even when its very first step, the version query, fails.
  PortList list = {SSerInfo{"stale", "", "", platform::FALSE, ""}};
  std::optional<std::string> failure;
  try {
    serial::FindSerialPorts(list);
  } catch (const std::string& text) {
    failure = text;
  }
  // Comparing the optionals catches both a failure that was not expected and an expected one that
  // did not happen.
  EXPECT_EQ(failure, c.failure);
  EXPECT_EQ(Ports(list), c.expected);
  // Every key and device set is released, whichever way the run ended.
  EXPECT_EQ(system.registry.OpenKeys(), 0);
  EXPECT_EQ(system.devices.LiveSets(), 0);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PortDiscoveryTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The text is cut at the first blank followed by an opening parenthesis, provided that this is not
// at the start and that the first closing parenthesis is the last character. In USB Serial Port
// (COM3) the blank is at index 15 and the closing parenthesis at 21 of 22 characters, so the first
// 15 remain.
TEST(PortDiscoveryCompletion, DescriptionDropsATrailingParenthesisedPart) {
  const struct {
    const char* displayName;
    const char* description;
  } cases[] = {
      {"USB Serial Port (COM3)", "USB Serial Port"},
      {"Plain name", "Plain name"},
      {" (COM3)", " (COM3)"},                  // " (" at the start
      {"Port (A) (COM3)", "Port (A) (COM3)"},  // the first ")" is not the last character
      {"Port (COM3) x", "Port (COM3) x"},      // ")" not at the end
      {"Port(COM3)", "Port(COM3)"},            // no blank before "("
      {"Port (COM3 (x)", "Port"},              // first " (" and the one ")" at the end
  };
  for (const auto& c : cases) {
    // The empty device text is what makes the completion derive one from the display name.
    PortList list = {SSerInfo{"p", "", c.displayName, platform::FALSE, ""}};
    serial::CompletePortNames(list);
    EXPECT_EQ(list[0].strDeviceText, c.description) << c.displayName;
  }
  // The opposite case: an empty display name is filled from the COM name, while a device text that
  // is already there is left as it is.
  PortList kept = {SSerInfo{"p", "COM9", "", platform::FALSE, "given"}};
  serial::CompletePortNames(kept);
  EXPECT_EQ(kept[0].strDisplayName, "COM9");
  EXPECT_EQ(kept[0].strDeviceText, "given");
}

}  // namespace
