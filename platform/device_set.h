// The present devices of an interface class and their device properties.
//
// Port discovery asks for the devices that expose a serial-port interface
// class, walks them by index, reads each one's device path, and reads three
// of its properties (friendly name, device description, location
// information) into buffers of a fixed size, as the classic device
// installation calls do. This header is that interface; how the devices are
// found is the backend's business: on Linux the serial devices of udev and
// sysfs (serial_devices.h) stand behind both port classes; tests install a
// fake set.
//
// Thread safety: a set is used by one thread; installing a provider is for
// test set-up only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};
  friend bool operator==(const GUID&, const GUID&) = default;
};

// {86E0D1E0-8089-11D0-9CE4-08003E301F73}: serial ports.
inline constexpr GUID GUID_DEVINTERFACE_COMPORT{
    0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// {4D36E978-E325-11CE-BFC1-08002BE10318}: the setup class "Ports (COM & LPT)";
// some drivers expose it as an interface class too.
inline constexpr GUID GUID_DEVCLASS_PORTS{0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

constexpr DWORD DIGCF_PRESENT = 0x00000002;
constexpr DWORD DIGCF_DEVICEINTERFACE = 0x00000010;

// The device properties discovery reads (the classic SPDRP_ numbers).
enum class DeviceProperty : DWORD { DeviceDesc = 0x00, FriendlyName = 0x0C, LocationInformation = 0x0D };

// One interface of a set, as the enumeration hands it out.
struct DeviceInterfaceData {
  DWORD memberIndex = 0;
};
// The device behind an interface, for reading its properties.
struct DeviceInfoData {
  DWORD deviceIndex = 0;
};

// The detail of an interface is a record of a fixed header followed by the
// device path and its terminating zero; a caller names the size of the
// record it offers.
constexpr std::size_t kDeviceInterfaceDetailHeaderSize = sizeof(DWORD);
constexpr std::size_t DeviceInterfaceDetailSize(std::size_t pathLength) {
  return kDeviceInterfaceDetailHeaderSize + pathLength + 1;
}

class DeviceInterfaceSet {
 public:
  virtual ~DeviceInterfaceSet() = default;  // destroys the set

  // The interface at `memberIndex`: ERROR_SUCCESS, ERROR_NO_MORE_ITEMS past
  // the last one, or the code of a failure.
  virtual DWORD EnumDeviceInterfaces(DWORD memberIndex, DeviceInterfaceData& interfaceData) = 0;
  // The interface's device path and its device, read into a detail record of
  // `detailSize` bytes. ERROR_INSUFFICIENT_BUFFER when the record is too
  // small; `requiredSize` then (and on success) holds the size it needs.
  virtual DWORD GetDeviceInterfaceDetail(const DeviceInterfaceData& interfaceData, std::size_t detailSize,
                                         std::string& devicePath, std::size_t& requiredSize,
                                         DeviceInfoData& deviceInfo) = 0;
  // A property of the device as text, into a buffer of `bufferSize` bytes
  // (terminating zero included): ERROR_INVALID_DATA when the device has no
  // such property, ERROR_INSUFFICIENT_BUFFER when it does not fit.
  virtual DWORD GetDeviceRegistryProperty(const DeviceInfoData& deviceInfo, DeviceProperty property,
                                          std::size_t bufferSize, std::string& value) = 0;
};

// A present device: the path of its interface and the properties it has.
struct DeviceRecord {
  std::string interfacePath;
  std::optional<std::string> friendlyName;
  std::optional<std::string> deviceDescription;
  std::optional<std::string> locationInformation;
};

// A set held in memory, one interface per device, with the buffer rules of
// the interface above. The Linux backend lists its devices into one; test
// fakes derive from it to inject failures.
class DeviceRecordSet : public DeviceInterfaceSet {
 public:
  explicit DeviceRecordSet(std::vector<DeviceRecord> records) : m_records(std::move(records)) {}

  DWORD EnumDeviceInterfaces(DWORD memberIndex, DeviceInterfaceData& interfaceData) override;
  DWORD GetDeviceInterfaceDetail(const DeviceInterfaceData& interfaceData, std::size_t detailSize,
                                 std::string& devicePath, std::size_t& requiredSize,
                                 DeviceInfoData& deviceInfo) override;
  DWORD GetDeviceRegistryProperty(const DeviceInfoData& deviceInfo, DeviceProperty property, std::size_t bufferSize,
                                  std::string& value) override;

  const std::vector<DeviceRecord>& Records() const { return m_records; }

 private:
  std::vector<DeviceRecord> m_records;
};

// The present devices that expose `interfaceClass` (flags DIGCF_PRESENT |
// DIGCF_DEVICEINTERFACE); null on failure, with the system error code in
// `error`. Goes through the provider in force.
std::unique_ptr<DeviceInterfaceSet> SetupDiGetClassDevs(const GUID& interfaceClass, DWORD flags, DWORD& error);

using DeviceSetProvider =
    std::function<std::unique_ptr<DeviceInterfaceSet>(const GUID& interfaceClass, DWORD flags, DWORD& error)>;

// The system's own device sets, the provider in force unless a test installed
// another: the udev/sysfs serial devices on Linux (posix/device_set.cpp), the
// device installation functions on Windows (win32/device_set.cpp).
std::unique_ptr<DeviceInterfaceSet> NativeDeviceSet(const GUID& interfaceClass, DWORD flags, DWORD& error);

// Replaces the device sets until the guard goes out of scope.
class ScopedDeviceSetProvider {
 public:
  explicit ScopedDeviceSetProvider(DeviceSetProvider provider);
  ~ScopedDeviceSetProvider();
  ScopedDeviceSetProvider(const ScopedDeviceSetProvider&) = delete;
  ScopedDeviceSetProvider& operator=(const ScopedDeviceSetProvider&) = delete;

 private:
  DeviceSetProvider m_previous;
};

}  // namespace platform
