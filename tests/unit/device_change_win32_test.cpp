// The device-change watch: what the system sends its hidden window reaches
// the target window as the layer's WM_DEVICECHANGE, serial ports only.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/device_change.h"
#include "platform/device_set.h"
#include "platform/win32/device_change_window.h"
#include "platform/win32/system_headers.h"
#include "platform/window.h"

// After the platform headers (see system_headers.h).
#include <dbt.h>

namespace {

class RecordingWindow : public platform::CWnd {
 public:
  std::vector<std::pair<platform::WPARAM, platform::LPARAM>> events;

 protected:
  std::span<const platform::MessageMapEntry> GetMessageMap() const override {
    static const platform::MessageMapEntry entries[] = {
        platform::OnMessage(WM_DEVICECHANGE, &RecordingWindow::OnDeviceChange)};
    return entries;
  }

 private:
  platform::LRESULT OnDeviceChange(platform::WPARAM event, platform::LPARAM record) {
    events.emplace_back(event, record);
    return TRUE;
  }
};

DEV_BROADCAST_DEVICEINTERFACE_A InterfaceRecord(const platform::GUID& interfaceClass) {
  DEV_BROADCAST_DEVICEINTERFACE_A record{};
  record.dbcc_size = sizeof record;
  record.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  record.dbcc_classguid.Data1 = interfaceClass.Data1;
  record.dbcc_classguid.Data2 = interfaceClass.Data2;
  record.dbcc_classguid.Data3 = interfaceClass.Data3;
  std::copy(interfaceClass.Data4.begin(), interfaceClass.Data4.end(), record.dbcc_classguid.Data4);
  return record;
}

// The watch's window in this process (the tests of other processes that
// run meanwhile have theirs: message-only windows are found across them).
HWND WatchWindow() {
  HWND window = nullptr;
  while ((window = FindWindowExA(HWND_MESSAGE, window, platform::kDeviceChangeWindowClass, nullptr))) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return window;
  }
  return nullptr;
}

TEST(DeviceChangeWin32Test, SerialPortArrivalsAndRemovalsReachTheWindow) {
  RecordingWindow target;
  std::unique_ptr<platform::DeviceChangeWatch> watch = platform::WatchDeviceChanges(target);
  ASSERT_NE(watch, nullptr);
  const HWND hidden = WatchWindow();
  ASSERT_NE(hidden, nullptr);

  auto comPort = InterfaceRecord(platform::GUID_DEVINTERFACE_COMPORT);
  auto portsClass = InterfaceRecord(platform::GUID_DEVCLASS_PORTS);
  // {53F56307-B6BF-11D0-94F2-00A0C91EFB8B}: disks, which are no concern of the wizard.
  auto disk = InterfaceRecord({0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}});
  DEV_BROADCAST_HDR volume{sizeof(DEV_BROADCAST_VOLUME), DBT_DEVTYP_VOLUME, 0};
  const auto send = [hidden](WPARAM event, const void* record) {
    SendMessageA(hidden, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(record));
  };
  send(DBT_DEVICEARRIVAL, &comPort);
  send(DBT_DEVICEREMOVECOMPLETE, &portsClass);
  send(DBT_DEVICEQUERYREMOVE, &comPort);
  send(DBT_DEVNODES_CHANGED, nullptr);
  send(DBT_DEVICEARRIVAL, &disk);
  send(DBT_DEVICEARRIVAL, &volume);
  using Event = std::pair<platform::WPARAM, platform::LPARAM>;
  EXPECT_EQ(target.events, (std::vector<Event>{{DBT_DEVICEARRIVAL, 0}, {DBT_DEVICEREMOVECOMPLETE, 0}}));

  watch.reset();
  EXPECT_FALSE(IsWindow(hidden));
  EXPECT_EQ(WatchWindow(), nullptr);
}

}  // namespace
