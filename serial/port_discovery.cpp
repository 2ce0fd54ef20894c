#include "serial/port_discovery.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/os_version.h"
#include "platform/system_errors.h"
#include "platform/ui.h"

namespace serial {
namespace {

using platform::DWORD;

// Sizes of the buffers the system calls read into, terminating zero
// included. Too long a property or registry value does not fit and counts as
// unreadable.
constexpr std::size_t kInitialDetailSize = 261;
constexpr std::size_t kPropertyBufferSize = 256;
constexpr std::size_t kRegistryNameBufferSize = 128;
constexpr std::size_t kRegistryValueBufferSize = 128;

constexpr int kNtComPortCount = 16;
// Port names open through the device namespace: two backslashes, a dot, a
// backslash, then the name.
constexpr const char* kDeviceNamespacePrefix = "\\\\.\\";
constexpr const char* kComNameFormat = "COM%d";
constexpr DWORD kFirstInterfaceVersion = 5;

constexpr const char* kEnumKey = "Enum";
constexpr const char* kUsbPortBus = "USBPORTS";
constexpr const char* kSerialPortDeviceIds[] = {"*PNP0500", "*PNP0501"};
constexpr const char* kPortNameValue = "PORTNAME";
constexpr const char* kFriendlyNameValue = "FRIENDLYNAME";
constexpr const char* kUsbLocationPrefix = "USB";

// The serial ports' device map: one value per port, its name the device's
// (\Device\Serial0, \Device\VCP0) and its data the port's (COM1).
constexpr const char* kSerialCommKey = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr std::size_t kDeviceNameBufferSize = 256;

constexpr const char* kOsVersionFailed = "Could not get OS version. (err=%lx)";
constexpr const char* kClassDevsFailed = "SetupDiGetClassDevs failed. (err=%lx)";
constexpr const char* kEnumInterfacesFailed = "SetupDiEnumDeviceInterfaces failed. (err=%lx)";
constexpr const char* kInterfaceDetailFailed = "SetupDiGetDeviceInterfaceDetail failed. (err=%lx)";
constexpr const char* kEnumReadFailed = "Could not read from HKLM\\Enum";
constexpr const char* kInstanceReadFailed = "Could not read from HKLM\\Enum\\...";

// The system's words for the last failure on this thread (FailureDetail).
thread_local std::string g_failureDetail;

[[noreturn]] void Fail(const char* format, DWORD error) {
  g_failureDetail = platform::SystemErrorText(error);
  throw platform::Format(format, {error});
}

bool HasDisplayName(const PortList& list, const std::string& name) {
  return std::any_of(list.begin(), list.end(), [&name](const SSerInfo& port) { return port.strDisplayName == name; });
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Whether the list has the port `portName` (COM5) already: by its port name,
// its open path, or the name in parentheses that ends the friendly name of
// every port of the ports class ("USB Serial Port (COM5)"). Port names are
// the same in any letter case.
bool ListsPort(const PortList& list, const std::string& portName) {
  const std::string inParentheses = " (" + portName + ")";
  return std::any_of(list.begin(), list.end(), [&](const SSerInfo& port) {
    const std::string& display = port.strDisplayName;
    return SameText(port.strComName, portName) || SameText(port.strOpenPath, kDeviceNamespacePrefix + portName) ||
           (display.size() >= inParentheses.size() &&
            SameText(std::string_view(display).substr(display.size() - inParentheses.size()), inParentheses));
  });
}

// COM2 before COM10: the letters, then the number that ends the name.
bool PortNameBefore(const SSerInfo& a, const SSerInfo& b) {
  const auto split = [](const std::string& name) {
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    const std::string number = name.substr(digits);
    return std::pair(name.substr(0, digits), number.empty() ? 0ull : std::stoull(number.substr(0, 18)));
  };
  return split(a.strComName) < split(b.strComName);
}

}  // namespace

void FindSerialPorts(PortList& list) {
  list.clear();
  g_failureDetail.clear();
  platform::OSVERSIONINFO version;
  DWORD error = 0;
  if (!platform::GetVersionEx(version, error)) Fail(kOsVersionFailed, error);
  if (version.dwMajorVersion >= kFirstInterfaceVersion) {
    FindPortsByInterface(list);
    AddDeviceMapPorts(list);
  } else if (version.dwPlatformId == platform::VER_PLATFORM_WIN32_NT) {
    ListNtComPorts(list);
  } else {
    FindPortsInEnumKey(list);
  }
  CompletePortNames(list);
}

const std::string& FailureDetail() { return g_failureDetail; }

std::string DescribeFailure(const std::string& failure) { return g_failureDetail.empty() ? failure : g_failureDetail; }

void CompletePortNames(PortList& list) {
  for (SSerInfo& port : list) {
    if (port.strDisplayName.empty()) port.strDisplayName = port.strComName;
    if (!port.strDeviceText.empty()) continue;
    port.strDeviceText = port.strDisplayName;
    // "Model (COM3)" describes the device as "Model"; a text that begins with
    // " (" or has a ")" before its end stays whole.
    const std::size_t open = port.strDeviceText.find(" (");
    const std::size_t close = port.strDeviceText.find(')');
    if (open != std::string::npos && open > 0 && close == port.strDeviceText.size() - 1) {
      port.strDeviceText.erase(open);
    }
  }
}

void FindPortsByInterface(PortList& list) {
  AddInterfacePorts(platform::GUID_DEVINTERFACE_COMPORT, list);
  // Some drivers expose only the setup class of ports as an interface class;
  // a port seen under both is recognised by its display name.
  PortList secondClassPorts;
  AddInterfacePorts(platform::GUID_DEVCLASS_PORTS, secondClassPorts);
  for (SSerInfo& port : secondClassPorts) {
    if (!HasDisplayName(list, port.strDisplayName)) list.push_back(std::move(port));
  }
}

void AddInterfacePorts(const platform::GUID& interfaceClass, PortList& list) {
  DWORD error = 0;
  const std::unique_ptr<platform::DeviceInterfaceSet> devices =
      platform::SetupDiGetClassDevs(interfaceClass, platform::DIGCF_PRESENT | platform::DIGCF_DEVICEINTERFACE, error);
  if (!devices) Fail(kClassDevsFailed, error);

  // A device path longer than the first guess is read again into a record of
  // the size the device needs, rather than failing every port.
  std::size_t detailSize = kInitialDetailSize;
  for (DWORD index = 0;; ++index) {
    platform::DeviceInterfaceData interfaceData;
    error = devices->EnumDeviceInterfaces(index, interfaceData);
    if (error == platform::ERROR_NO_MORE_ITEMS) break;
    if (error != platform::ERROR_SUCCESS) Fail(kEnumInterfacesFailed, error);

    std::string devicePath;
    std::size_t requiredSize = 0;
    platform::DeviceInfoData deviceInfo;
    error = devices->GetDeviceInterfaceDetail(interfaceData, detailSize, devicePath, requiredSize, deviceInfo);
    if (error == platform::ERROR_INSUFFICIENT_BUFFER && requiredSize > detailSize) {
      detailSize = requiredSize;
      error = devices->GetDeviceInterfaceDetail(interfaceData, detailSize, devicePath, requiredSize, deviceInfo);
    }
    if (error != platform::ERROR_SUCCESS) Fail(kInterfaceDetailFailed, error);

    std::string friendlyName;
    std::string description;
    const bool listed =
        devices->GetDeviceRegistryProperty(deviceInfo, platform::DeviceProperty::FriendlyName, kPropertyBufferSize,
                                           friendlyName) == platform::ERROR_SUCCESS &&
        devices->GetDeviceRegistryProperty(deviceInfo, platform::DeviceProperty::DeviceDesc, kPropertyBufferSize,
                                           description) == platform::ERROR_SUCCESS;
    std::string location;
    const bool onUsb = devices->GetDeviceRegistryProperty(deviceInfo, platform::DeviceProperty::LocationInformation,
                                                          kPropertyBufferSize, location) == platform::ERROR_SUCCESS &&
                       location.starts_with(kUsbLocationPrefix);
    if (!listed) continue;
    SSerInfo port;
    port.strOpenPath = devicePath;
    port.strDisplayName = friendlyName;
    port.bOnUsb = onUsb ? platform::TRUE : platform::FALSE;
    port.strDeviceText = description;
    list.push_back(std::move(port));
  }
}

void AddDeviceMapPorts(PortList& list) {
  std::unique_ptr<platform::RegistryKey> deviceMap;
  // No serial port at all: the system has not made the key.
  if (platform::RegOpenLocalMachineKey(kSerialCommKey, platform::KEY_READ, deviceMap) != platform::ERROR_SUCCESS) {
    return;
  }
  PortList added;
  for (DWORD index = 0;; ++index) {
    std::string deviceName;
    std::string portName;
    const DWORD error =
        deviceMap->EnumStringValue(index, kDeviceNameBufferSize, kRegistryValueBufferSize, deviceName, portName);
    if (error == platform::ERROR_NO_MORE_ITEMS) break;
    // A value that cannot be read names no port the user could open.
    if (error != platform::ERROR_SUCCESS || portName.empty()) continue;
    if (ListsPort(list, portName) || ListsPort(added, portName)) continue;
    SSerInfo port;
    port.strOpenPath = kDeviceNamespacePrefix + portName;
    port.strComName = portName;
    port.strDeviceText = deviceName;
    added.push_back(std::move(port));
  }
  std::stable_sort(added.begin(), added.end(), PortNameBefore);
  for (SSerInfo& port : added) list.push_back(std::move(port));
}

void ListNtComPorts(PortList& list) {
  for (int number = 1; number <= kNtComPortCount; ++number) {
    SSerInfo port;
    port.strComName = platform::Format(kComNameFormat, {number});
    port.strOpenPath = kDeviceNamespacePrefix + port.strComName;
    list.push_back(std::move(port));
  }
}

void FindPortsInEnumKey(PortList& list) {
  // Every key lives in its object, so a failure anywhere closes all that the
  // walk has opened.
  std::unique_ptr<platform::RegistryKey> enumKey;
  if (platform::RegOpenLocalMachineKey(kEnumKey, platform::KEY_READ, enumKey) != platform::ERROR_SUCCESS) {
    throw std::string(kEnumReadFailed);
  }
  for (DWORD busIndex = 0;; ++busIndex) {
    std::string busName;
    if (enumKey->EnumSubKey(busIndex, kRegistryNameBufferSize, busName) != platform::ERROR_SUCCESS) break;
    std::unique_ptr<platform::RegistryKey> busKey;
    if (enumKey->OpenSubKey(busName, platform::KEY_READ, busKey) != platform::ERROR_SUCCESS) {
      throw std::string(kEnumReadFailed) + "\\" + busName;
    }
    const bool usbPortBus = busName == kUsbPortBus;
    for (DWORD deviceIndex = 0;; ++deviceIndex) {
      std::string deviceName;
      if (busKey->EnumSubKey(deviceIndex, kRegistryNameBufferSize, deviceName) != platform::ERROR_SUCCESS) break;
      const bool serialDevice = std::any_of(std::begin(kSerialPortDeviceIds), std::end(kSerialPortDeviceIds),
                                            [&deviceName](const char* id) { return deviceName == id; });
      if (!serialDevice && !usbPortBus) continue;
      std::unique_ptr<platform::RegistryKey> deviceKey;
      if (busKey->OpenSubKey(deviceName, platform::KEY_READ, deviceKey) != platform::ERROR_SUCCESS) {
        throw std::string(kEnumReadFailed) + "\\" + busName + "\\" + deviceName;
      }
      ReadPortInstances(*deviceKey, usbPortBus ? platform::TRUE : platform::FALSE, list);
    }
  }
}

void ReadPortInstances(platform::RegistryKey& deviceKey, platform::BOOL bOnUsb, PortList& list) {
  for (DWORD index = 0;; ++index) {
    std::string instanceName;
    if (deviceKey.EnumSubKey(index, kRegistryNameBufferSize, instanceName) != platform::ERROR_SUCCESS) break;
    std::unique_ptr<platform::RegistryKey> instanceKey;
    if (deviceKey.OpenSubKey(instanceName, platform::KEY_READ, instanceKey) != platform::ERROR_SUCCESS) {
      throw std::string(kInstanceReadFailed) + "\\" + instanceName;
    }
    std::string portName;
    if (instanceKey->QueryStringValue(kPortNameValue, kRegistryValueBufferSize, portName) != platform::ERROR_SUCCESS) {
      continue;
    }
    std::string friendlyName;
    if (instanceKey->QueryStringValue(kFriendlyNameValue, kRegistryValueBufferSize, friendlyName) !=
        platform::ERROR_SUCCESS) {
      friendlyName.clear();
    }
    SSerInfo port;
    port.strOpenPath = kDeviceNamespacePrefix + portName;
    port.strComName = portName;
    port.strDisplayName = friendlyName;
    port.bOnUsb = bOnUsb;
    // The same port can have several instances (a device moved between
    // sockets); the last one found describes it, at the place of the first.
    const auto known = std::find_if(list.begin(), list.end(),
                                    [&portName](const SSerInfo& listed) { return listed.strComName == portName; });
    if (known != list.end()) {
      *known = std::move(port);
    } else {
      list.push_back(std::move(port));
    }
  }
}

}  // namespace serial
