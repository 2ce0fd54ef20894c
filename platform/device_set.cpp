/*
 * Answers device queries from records in memory and sends requests for a new set to one
 * replaceable provider. The index that enumeration hands out travels through the interface detail
 * into the property read, so callers make the three calls in that order. A call that fails leaves
 * the caller's path or property text untouched.
 */
#include "platform/device_set.h"

#include <utility>

#include "platform/system_errors.h"

namespace platform {
namespace {

// Built on first use, so code that runs during static initialisation can already reach it.
DeviceSetProvider& CurrentProvider() {
  static DeviceSetProvider provider = NativeDeviceSet;
  return provider;
}

DWORD CopyToBuffer(const std::string& text, std::size_t bufferSize, std::string& value) {
  // The terminating zero counts: 9 characters need a bufferSize of 10. A text that does not fit is
  // refused, not cut.
  if (text.size() + 1 > bufferSize) return ERROR_INSUFFICIENT_BUFFER;
  value = text;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD DeviceRecordSet::EnumDeviceInterfaces(DWORD memberIndex, DeviceInterfaceData& interfaceData) {
  if (memberIndex >= m_records.size()) return ERROR_NO_MORE_ITEMS;
  interfaceData.memberIndex = memberIndex;
  return ERROR_SUCCESS;
}

DWORD DeviceRecordSet::GetDeviceInterfaceDetail(const DeviceInterfaceData& interfaceData, std::size_t detailSize,
                                                std::string& devicePath, std::size_t& requiredSize,
                                                DeviceInfoData& deviceInfo) {
  if (interfaceData.memberIndex >= m_records.size()) return ERROR_INVALID_DATA;
  const std::string& path = m_records[interfaceData.memberIndex].interfacePath;
  // Set before the check so that a refused caller learns the size to retry with.
  requiredSize = DeviceInterfaceDetailSize(path.size());
  if (requiredSize > detailSize) return ERROR_INSUFFICIENT_BUFFER;
  devicePath = path;
  deviceInfo.deviceIndex = interfaceData.memberIndex;
  return ERROR_SUCCESS;
}

DWORD DeviceRecordSet::GetDeviceRegistryProperty(const DeviceInfoData& deviceInfo, DeviceProperty property,
                                                 std::size_t bufferSize, std::string& value) {
  if (deviceInfo.deviceIndex >= m_records.size()) return ERROR_INVALID_DATA;
  const DeviceRecord& record = m_records[deviceInfo.deviceIndex];
  // Stays null for a value outside the three cases, which then reads as a property the device
  // lacks.
  const std::optional<std::string>* text = nullptr;
  switch (property) {
    case DeviceProperty::FriendlyName:
      text = &record.friendlyName;
      break;
    case DeviceProperty::DeviceDesc:
      text = &record.deviceDescription;
      break;
    case DeviceProperty::LocationInformation:
      text = &record.locationInformation;
      break;
  }
  if (!text || !text->has_value()) return ERROR_INVALID_DATA;
  return CopyToBuffer(**text, bufferSize, value);
}

std::unique_ptr<DeviceInterfaceSet> SetupDiGetClassDevs(const GUID& interfaceClass, DWORD flags, DWORD& error) {
  error = ERROR_SUCCESS;
  return CurrentProvider()(interfaceClass, flags, error);
}

// Guards must end in reverse order, since each puts back the provider it displaced.
ScopedDeviceSetProvider::ScopedDeviceSetProvider(DeviceSetProvider provider)
    : m_previous(std::exchange(CurrentProvider(), std::move(provider))) {}

ScopedDeviceSetProvider::~ScopedDeviceSetProvider() { CurrentProvider() = std::move(m_previous); }

}  // namespace platform
