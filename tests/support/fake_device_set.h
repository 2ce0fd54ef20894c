// Fake device sets of the two serial-port interface classes, with failures
// to inject, installed while the object lives.
#pragma once

#include <optional>
#include <vector>

#include "platform/device_set.h"

namespace zqtest {

struct FakeInterfaceClass {
  std::vector<platform::DeviceRecord> devices;
  // Faults: the set cannot be had / enumeration or the detail fails at an
  // index, with the given code.
  std::optional<platform::DWORD> classDevsError;
  std::optional<platform::DWORD> enumErrorIndex;
  std::optional<platform::DWORD> detailErrorIndex;
  platform::DWORD faultCode = 0;
};

// A listed device: friendly name, description and location (nullopt: the
// device has no such property).
platform::DeviceRecord Device(std::string path, std::optional<std::string> friendlyName,
                              std::optional<std::string> description,
                              std::optional<std::string> location = std::nullopt);

class FakeDeviceSets {
 public:
  FakeDeviceSets();

  FakeInterfaceClass comPorts;   // GUID_DEVINTERFACE_COMPORT
  FakeInterfaceClass portClass;  // GUID_DEVCLASS_PORTS
  // Sets handed out and not yet destroyed.
  int LiveSets() const { return m_liveSets; }

 private:
  class Set;
  int m_liveSets = 0;
  platform::ScopedDeviceSetProvider m_scope;
};

}  // namespace zqtest
