// The present devices of an interface class, from the system's device
// installation functions. The classic calls already keep the buffer rules of
// the layer's interface (a detail record of a caller-named size, property
// buffers that fail when too small), so this is a thin translation: the
// layer's interface and device records are indexes into what the set handed
// out.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/device_set.h"
#include "platform/system_errors.h"
#include "platform/win32/system_headers.h"

// After the platform headers: the macro would rename the layer's function.
#include <setupapi.h>
#undef SetupDiGetClassDevs

namespace platform {
namespace {

::GUID SystemGuid(const GUID& guid) {
  ::GUID system{};
  system.Data1 = guid.Data1;
  system.Data2 = guid.Data2;
  system.Data3 = guid.Data3;
  for (std::size_t i = 0; i < guid.Data4.size(); ++i) system.Data4[i] = guid.Data4[i];
  return system;
}

::DWORD SystemProperty(DeviceProperty property) {
  switch (property) {
    case DeviceProperty::DeviceDesc:
      return SPDRP_DEVICEDESC;
    case DeviceProperty::FriendlyName:
      return SPDRP_FRIENDLYNAME;
    case DeviceProperty::LocationInformation:
      return SPDRP_LOCATION_INFORMATION;
  }
  return SPDRP_DEVICEDESC;
}

class SystemDeviceSet final : public DeviceInterfaceSet {
 public:
  SystemDeviceSet(HDEVINFO set, const ::GUID& interfaceClass) : m_set(set), m_class(interfaceClass) {}
  ~SystemDeviceSet() override { (void)SetupDiDestroyDeviceInfoList(m_set); }
  SystemDeviceSet(const SystemDeviceSet&) = delete;
  SystemDeviceSet& operator=(const SystemDeviceSet&) = delete;

  DWORD EnumDeviceInterfaces(DWORD memberIndex, DeviceInterfaceData& interfaceData) override {
    SP_DEVICE_INTERFACE_DATA data{};
    if (!Interface(memberIndex, data)) return static_cast<DWORD>(GetLastError());
    interfaceData.memberIndex = memberIndex;
    return ERROR_SUCCESS;
  }

  DWORD GetDeviceInterfaceDetail(const DeviceInterfaceData& interfaceData, std::size_t detailSize,
                                 std::string& devicePath, std::size_t& requiredSize,
                                 DeviceInfoData& deviceInfo) override {
    SP_DEVICE_INTERFACE_DATA data{};
    if (!Interface(interfaceData.memberIndex, data)) return static_cast<DWORD>(GetLastError());
    ::DWORD required = 0;
    if (!SetupDiGetDeviceInterfaceDetailA(m_set, &data, nullptr, 0, &required, nullptr) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      return static_cast<DWORD>(GetLastError());
    }
    requiredSize = required;
    if (required > detailSize) return ERROR_INSUFFICIENT_BUFFER;
    // The record as the system lays it out (its size field counts the fixed
    // part only), in storage aligned for it.
    const std::size_t bytes = std::max<std::size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    std::vector<std::uint64_t> storage((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (!SetupDiGetDeviceInterfaceDetailA(m_set, &data, detail, static_cast<::DWORD>(bytes), &required, &device)) {
      return static_cast<DWORD>(GetLastError());
    }
    devicePath = detail->DevicePath;
    deviceInfo.deviceIndex = static_cast<DWORD>(m_devices.size());
    m_devices.push_back(device);
    return ERROR_SUCCESS;
  }

  DWORD GetDeviceRegistryProperty(const DeviceInfoData& deviceInfo, DeviceProperty property, std::size_t bufferSize,
                                  std::string& value) override {
    if (deviceInfo.deviceIndex >= m_devices.size()) return ERROR_INVALID_DATA;
    std::vector<BYTE> buffer(std::max<std::size_t>(bufferSize, 1));
    ::DWORD type = 0;
    ::DWORD required = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(m_set, &m_devices[deviceInfo.deviceIndex], SystemProperty(property), &type,
                                           buffer.data(), static_cast<::DWORD>(bufferSize), &required)) {
      return static_cast<DWORD>(GetLastError());
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    value.assign(text, strnlen(text, std::min<std::size_t>(required, bufferSize)));
    return ERROR_SUCCESS;
  }

 private:
  bool Interface(DWORD memberIndex, SP_DEVICE_INTERFACE_DATA& data) {
    data.cbSize = sizeof data;
    return SetupDiEnumDeviceInterfaces(m_set, nullptr, &m_class, memberIndex, &data) != FALSE;
  }

  HDEVINFO m_set;
  ::GUID m_class;
  std::vector<SP_DEVINFO_DATA> m_devices;  // the devices behind the details read so far
};

}  // namespace

std::unique_ptr<DeviceInterfaceSet> NativeDeviceSet(const GUID& interfaceClass, DWORD flags, DWORD& error) {
  const ::GUID systemClass = SystemGuid(interfaceClass);
  HDEVINFO set = SetupDiGetClassDevsA(&systemClass, nullptr, nullptr, flags);
  if (set == INVALID_HANDLE_VALUE) {
    error = static_cast<DWORD>(GetLastError());
    return nullptr;
  }
  return std::make_unique<SystemDeviceSet>(set, systemClass);
}

}  // namespace platform
