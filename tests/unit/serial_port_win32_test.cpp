// The tester line's settings as the Windows communications API takes them,
// and what an open that fails tells the link. (The line itself, against a
// pseudo-terminal mapped as a COM port, is the end-to-end test's.)
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/serial_port.h"
#include "platform/win32/comm_settings.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

TEST(SerialPortWin32Test, ComNamesGoThroughTheDeviceNamespace) {
  const struct {
    const char* name;
    const char* path;
    const char* portName;
  } cases[] = {
      {"COM1", "\\\\.\\COM1", "COM1"},
      {"com12", "\\\\.\\com12", "com12"},
      {"\\\\.\\COM5", "\\\\.\\COM5", "COM5"},
      {"\\\\?\\usb#vid_0403&pid_6001#a#{86e0d1e0-8089-11d0-9ce4-08003e301f73}",
       "\\\\?\\usb#vid_0403&pid_6001#a#{86e0d1e0-8089-11d0-9ce4-08003e301f73}",
       "\\\\?\\usb#vid_0403&pid_6001#a#{86e0d1e0-8089-11d0-9ce4-08003e301f73}"},
      {"COM", "COM", "COM"},
      {"COMX1", "COMX1", "COMX1"},
      {"C:\\COM1.txt", "C:\\COM1.txt", "C:\\COM1.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::SerialDevicePath(c.name), c.path);
    EXPECT_EQ(platform::SerialPortName(platform::SerialDevicePath(c.name)), c.portName);
  }
}

TEST(SerialPortWin32Test, TimeoutsOfTheReadProfilesAndTheWriteBound) {
  const struct {
    platform::Duration readWait, writeConstant, writePerByte;
    DWORD interval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier, writeTotalConstant;
  } cases[] = {
      // Streaming: a read returns at once with what is there.
      {0ms, 2000ms, 1ms, MAXDWORD, 0, 0, 1, 2000},
      // Interactive: back as soon as a byte is there, else after the wait.
      {1000ms, 2000ms, 1ms, MAXDWORD, MAXDWORD, 1000, 1, 2000},
      // Parts of a millisecond round up: no wait ends early.
      {1500us, 2000ms, 260us, MAXDWORD, MAXDWORD, 2, 1, 2000},
      {1ns, 2000ms, 0ms, MAXDWORD, MAXDWORD, 1, 0, 2000},
      // A zero bound would be no bound at all.
      {0ms, 0ms, 0ms, MAXDWORD, 0, 0, 0, 1},
      // MAXDWORD as the total would change the profile's meaning.
      {std::chrono::hours(24 * 60), 2000ms, 1ms, MAXDWORD, MAXDWORD, MAXDWORD - 1, 1, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.readWait.count()) + "ns " + std::to_string(c.writeConstant.count()) + "ns " +
                 std::to_string(c.writePerByte.count()) + "ns");
    const COMMTIMEOUTS timeouts = platform::CommTimeoutsFor(c.readWait, c.writeConstant, c.writePerByte);
    EXPECT_EQ(timeouts.ReadIntervalTimeout, c.interval);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, c.readTotalMultiplier);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, c.readTotalConstant);
    EXPECT_EQ(timeouts.WriteTotalTimeoutMultiplier, c.writeTotalMultiplier);
    EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, c.writeTotalConstant);
  }
}

TEST(SerialPortWin32Test, LineSettingsOverWhateverThePortHad) {
  DCB dcb{};
  dcb.BaudRate = CBR_9600;
  dcb.ByteSize = 7;
  dcb.Parity = EVENPARITY;
  dcb.StopBits = TWOSTOPBITS;
  dcb.fOutxCtsFlow = TRUE;
  dcb.fOutxDsrFlow = TRUE;
  dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
  dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
  dcb.fInX = TRUE;
  dcb.fNull = TRUE;
  dcb.fErrorChar = TRUE;
  dcb.fAbortOnError = TRUE;
  dcb.XonLim = 123;
  platform::SetTesterLineSettings(dcb);
  EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
  EXPECT_EQ(dcb.BaudRate, static_cast<DWORD>(CBR_38400));
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_TRUE(dcb.fBinary);
  EXPECT_FALSE(dcb.fParity);
  EXPECT_FALSE(dcb.fOutxCtsFlow);
  EXPECT_FALSE(dcb.fOutxDsrFlow);
  EXPECT_FALSE(dcb.fDsrSensitivity);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_TRUE(dcb.fOutX);
  EXPECT_FALSE(dcb.fInX);
  EXPECT_FALSE(dcb.fNull);
  EXPECT_FALSE(dcb.fErrorChar);
  EXPECT_FALSE(dcb.fAbortOnError);
  EXPECT_EQ(dcb.XonChar, 0x11);
  EXPECT_EQ(dcb.XoffChar, 0x13);
  EXPECT_EQ(dcb.XonLim, 123);  // the rest stays as the driver has it
}

TEST(SerialPortWin32Test, OpenFailuresMeanWhatTheyMeanOnLinux) {
  EXPECT_EQ(platform::OpenErrorCode(ERROR_ACCESS_DENIED), EBUSY);
  EXPECT_EQ(platform::OpenErrorCode(ERROR_SHARING_VIOLATION), EBUSY);
  EXPECT_EQ(platform::OpenErrorCode(ERROR_FILE_NOT_FOUND), ENOENT);
  EXPECT_EQ(platform::OpenErrorCode(ERROR_PATH_NOT_FOUND), ENOENT);
  EXPECT_EQ(platform::OpenErrorCode(ERROR_GEN_FAILURE), EIO);

  const platform::OpenResult missing = platform::OpenNativeSerialPort("COM219");
  EXPECT_EQ(missing.port, nullptr);
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(missing.access.device, "\\\\.\\COM219");
  EXPECT_EQ(missing.access.kernelName, "COM219");
  EXPECT_TRUE(missing.access.holders.empty());

  // A file opens, but is no port: it is closed again.
  zqtest::TempDir dir;
  const std::string file = dir.File("not-a-port");
  zqtest::WriteFile(file, "x");
  const platform::OpenResult notAPort = platform::OpenNativeSerialPort(file);
  EXPECT_EQ(notAPort.port, nullptr);
  EXPECT_EQ(notAPort.error, ENOTTY);
  EXPECT_TRUE(std::filesystem::remove(file));  // not held open
}

TEST(SerialPortWin32Test, TheDefaultOpenerIsTheSystemsOwn) {
  EXPECT_EQ(platform::OpenSerialPort("COM219").error, ENOENT);
}

}  // namespace
