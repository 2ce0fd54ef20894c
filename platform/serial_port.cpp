/*
 * Keeps one process-wide opener that OpenSerialPort calls; a scoped guard swaps in another and
 * puts the previous one back, so nested guards must end in reverse order.
 */
#include "platform/serial_port.h"

#include <utility>

namespace platform {
namespace {
SerialPortOpener& Opener() {
  static SerialPortOpener opener = OpenNativeSerialPort;
  return opener;
}
}  // namespace

OpenResult OpenSerialPort(const std::string& path) { return Opener()(path); }

ScopedSerialPortOpener::ScopedSerialPortOpener(SerialPortOpener opener)
    : m_previous(std::exchange(Opener(), std::move(opener))) {}

ScopedSerialPortOpener::~ScopedSerialPortOpener() { Opener() = std::move(m_previous); }

}  // namespace platform
