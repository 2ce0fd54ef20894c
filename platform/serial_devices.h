// The serial devices of this Linux machine: the device set that stands
// behind both serial-port interface classes (device_set.h).
//
// A port is an entry of /sys/class/tty with a `device` link: USB serial
// adapters, CDC ACM devices, PCI cards and on-board UARTs. Virtual terminals
// have no such link. UARTs whose `type` attribute is 0 are left out: the
// on-board 8250 driver registers placeholder ports whether or not the
// hardware is there, and the kernel marks those as of unknown type. No port
// is opened to find out more, because an open toggles DTR and RTS on real
// hardware.
//
// Each port is described as discovery expects of a device:
// - interface path (the path that opens it): the stable
//   /dev/serial/by-id/ link when there is one and its name is plain ASCII
//   (a path must reach the system byte for byte, and the program's texts are
//   code-page strings), else /dev/<kernel name>;
// - friendly name: a readable model or driver name and the kernel name in
//   parentheses, "FT232R USB UART (ttyUSB0)"; device description: the same
//   text without the parentheses;
// - location information "USB <port>" for a device on the USB bus, none
//   otherwise.
// The model comes from the udev database where it has the device (model,
// vendor or serial properties, and the by-id link among the device links,
// once that link exists); otherwise (containers, no udevd) from the USB
// device's sysfs `product` and `manufacturer`, and last from the driver's
// name. The system's names are UTF-8; they are converted to the program's
// code page (Latin-1), a character it lacks becoming '?'.
//
// Devices the program itself provides and that the kernel does not list (the
// built-in simulator's pseudo-terminal) are added with
// ScopedExtraSerialDevice, after the kernel's ports.
//
// Thread safety: listing may run on any thread; the test root and the extra
// devices are set on the user-interface thread (or in test set-up).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/device_set.h"
#include "platform/types.h"

namespace platform {

// The serial ports, in the natural order of their kernel names, then the
// extra devices. nullopt when the tty class cannot be read, with the errno
// value in `error`.
std::optional<std::vector<DeviceRecord>> ListSerialDevices(DWORD& error);

// Looks for sys/ and dev/ under `root` instead of the machine's own, and reads
// no udev database there (tests with a fake sysfs tree). Empty: the machine's.
void SetDeviceTreeRootForTest(const std::string& root);

// Lists a device at `path` (e.g. "/dev/pts/3") as "<model> (pts/3)" while the
// guard lives.
class ScopedExtraSerialDevice {
 public:
  ScopedExtraSerialDevice(std::string path, std::string model);
  ~ScopedExtraSerialDevice();
  ScopedExtraSerialDevice(const ScopedExtraSerialDevice&) = delete;
  ScopedExtraSerialDevice& operator=(const ScopedExtraSerialDevice&) = delete;

 private:
  std::string m_path;
};

}  // namespace platform
