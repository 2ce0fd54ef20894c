// Serial port discovery: the list of serial ports the user picks from.
//
// FindSerialPorts fills a PortList in the order the ports are found, by the
// strategy the system's version calls for: the device-interface search (two
// port interface classes, merged by display name) on systems of version 5
// and later, followed by the ports of the serial device map
// (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) that it did not find: virtual COM
// port drivers and some USB adapters' drivers appear only there; the fixed
// names COM1 to COM16 on older NT systems; a walk of the registry key
// HKLM\Enum on the others. A completion step then fills empty
// display names from the port name and empty descriptions from the display
// name. On Linux the version query reports the first kind of system, and the
// device set comes from udev/sysfs (platform/serial_devices.h).
//
// Failures: every failure ends the run by throwing its message text (a
// std::string, with any system error code in lower-case hexadecimal); the
// list then holds what had been appended so far, without the completion
// step. The texts name the system's functions, for a developer; the system's
// own words for the error (Linux: "No such file or directory") are kept
// beside them (FailureDetail), so that the port page can say why its list
// is empty.
//
// Thread safety: user-interface thread (the port page); the failure detail
// is the calling thread's.
#pragma once

#include <string>

#include "platform/device_set.h"
#include "platform/registry_read.h"
#include "platform/types.h"
#include "serial/port_info.h"

namespace serial {

// Empties `list` and fills it; throws the failure text.
void FindSerialPorts(PortList& list);
// The system's words for the error of the last FindSerialPorts on this
// thread that failed with one; empty when it did not fail, or failed with
// no system error (a registry key that could not be read).
const std::string& FailureDetail();
// What to tell a user of `failure`, the text FindSerialPorts threw: the
// system's words ("No such file or directory"), or, when the system said
// nothing, the failure text itself.
std::string DescribeFailure(const std::string& failure);

// The steps, in the order FindSerialPorts may run them.
void FindPortsByInterface(PortList& list);
void AddInterfacePorts(const platform::GUID& interfaceClass, PortList& list);
// Appends each port of the serial device map that `list` does not hold (by
// port name, open path, or the "(COMn)" that ends a friendly name), in the
// order of their names (COM2 before COM10), opened through "\\.\" and
// described by the device's name (\Device\VCP0). A missing or unreadable
// map adds nothing and is no failure.
void AddDeviceMapPorts(PortList& list);
void ListNtComPorts(PortList& list);
void FindPortsInEnumKey(PortList& list);
void ReadPortInstances(platform::RegistryKey& deviceKey, platform::BOOL bOnUsb, PortList& list);
// Fills empty display names and descriptions, for every record in order.
void CompletePortNames(PortList& list);

}  // namespace serial
