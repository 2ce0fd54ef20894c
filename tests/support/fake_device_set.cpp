/*
 * Serves device sets from plain data for as long as a FakeDeviceSets object lives. A request is
 * matched by interface class to comPorts or portClass, and the set built for it holds its own copy
 * of that configuration. Calls on the set go to the stock DeviceRecordSet unless the index asked
 * for is the one marked to fail. Sets count themselves in and out through a reference to the
 * owner's counter, so they must be gone before the owner is.
 */
#include "tests/support/fake_device_set.h"

#include "platform/system_errors.h"

namespace zqtest {

platform::DeviceRecord Device(std::string path, std::optional<std::string> friendlyName,
                              std::optional<std::string> description, std::optional<std::string> location) {
  return {std::move(path), std::move(friendlyName), std::move(description), std::move(location)};
}

class FakeDeviceSets::Set : public platform::DeviceRecordSet {
 public:
  Set(const FakeInterfaceClass& fake, int& liveSets)
      : DeviceRecordSet(fake.devices), m_fake(fake), m_liveSets(liveSets) {
    ++m_liveSets;
  }
  ~Set() override { --m_liveSets; }

  platform::DWORD EnumDeviceInterfaces(platform::DWORD memberIndex,
                                       platform::DeviceInterfaceData& interfaceData) override {
    // An empty optional equals no index, so without a configured fault the comparison fails for
    // every member, index 0 included.
    if (m_fake.enumErrorIndex == memberIndex) return m_fake.faultCode;
    return DeviceRecordSet::EnumDeviceInterfaces(memberIndex, interfaceData);
  }
  platform::DWORD GetDeviceInterfaceDetail(const platform::DeviceInterfaceData& interfaceData, std::size_t detailSize,
                                           std::string& devicePath, std::size_t& requiredSize,
                                           platform::DeviceInfoData& deviceInfo) override {
    if (m_fake.detailErrorIndex == interfaceData.memberIndex) return m_fake.faultCode;
    return DeviceRecordSet::GetDeviceInterfaceDetail(interfaceData, detailSize, devicePath, requiredSize, deviceInfo);
  }

 private:
  // A copy: changing comPorts or portClass later affects only sets opened afterwards.
  FakeInterfaceClass m_fake;
  int& m_liveSets;
};

FakeDeviceSets::FakeDeviceSets()
    : m_scope([this](const platform::GUID& interfaceClass, platform::DWORD,
                     platform::DWORD& error) -> std::unique_ptr<platform::DeviceInterfaceSet> {
        const FakeInterfaceClass* fake = interfaceClass == platform::GUID_DEVINTERFACE_COMPORT ? &comPorts
                                         : interfaceClass == platform::GUID_DEVCLASS_PORTS     ? &portClass
                                                                                               : nullptr;
        // An unknown class yields an empty set rather than an error, and LiveSets() does not count
        // it.
        if (!fake) return std::make_unique<platform::DeviceRecordSet>(std::vector<platform::DeviceRecord>{});
        if (fake->classDevsError) {
          error = *fake->classDevsError;
          return nullptr;
        }
        return std::make_unique<Set>(*fake, m_liveSets);
      }) {}

}  // namespace zqtest
