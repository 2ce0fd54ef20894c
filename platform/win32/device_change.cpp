// Device arrival and removal on Windows.
//
// The watch has a message-only window of its own on the user-interface
// thread and registers it for the arrivals and removals of the two serial
// port interface classes that discovery lists (device_set.h); the system then
// sends it WM_DEVICECHANGE with a record that names the interface. Each
// arrival or removal of such an interface is told to the target window as
// WM_DEVICECHANGE with the event in wParam and lParam 0, through the target's
// own SendMessage: the watch knows nothing of how that window is made.
//
// A message-only window takes no broadcasts, so the system's general
// announcements (volumes, the DBT_DEVNODES_CHANGED that follows every change)
// do not reach it; a top-level window that hears those itself keeps them.
#include <algorithm>
#include <array>
#include <vector>

#include "platform/device_change.h"
#include "platform/device_set.h"
#include "platform/win32/device_change_window.h"
#include "platform/win32/system_headers.h"

// After the platform headers (see system_headers.h).
#include <dbt.h>

namespace platform {
namespace {

constexpr std::array<GUID, 2> kWatchedClasses{GUID_DEVINTERFACE_COMPORT, GUID_DEVCLASS_PORTS};

bool IsWatchedClass(const ::GUID& guid) {
  for (const GUID& watched : kWatchedClasses) {
    if (guid.Data1 == watched.Data1 && guid.Data2 == watched.Data2 && guid.Data3 == watched.Data3 &&
        std::equal(watched.Data4.begin(), watched.Data4.end(), guid.Data4)) {
      return true;
    }
  }
  return false;
}

// An arrival or removal of a serial port: the record names one of the
// watched interface classes, or the port itself (some drivers announce that
// form as well).
bool IsSerialPortEvent(WPARAM event, LPARAM record) {
  if (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) return false;
  const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(record);
  if (!header) return false;
  if (header->dbch_devicetype == DBT_DEVTYP_PORT) return true;
  if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
  return IsWatchedClass(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(record)->dbcc_classguid);
}

LRESULT CALLBACK WatchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == WM_DEVICECHANGE) {
    auto* target = reinterpret_cast<CWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (target && IsSerialPortEvent(wParam, lParam)) target->SendMessage(WM_DEVICECHANGE, wParam, 0);
    return TRUE;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterWatchClass() {
  static const bool registered = [] {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WatchWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kDeviceChangeWindowClass;
    return RegisterClassExA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

class Win32DeviceChangeWatch final : public DeviceChangeWatch {
 public:
  explicit Win32DeviceChangeWatch(HWND window) : m_window(window) {}
  ~Win32DeviceChangeWatch() override {
    for (HDEVNOTIFY registration : m_registrations) (void)UnregisterDeviceNotification(registration);
    (void)DestroyWindow(m_window);
  }
  Win32DeviceChangeWatch(const Win32DeviceChangeWatch&) = delete;
  Win32DeviceChangeWatch& operator=(const Win32DeviceChangeWatch&) = delete;

  void Register(const GUID& interfaceClass) {
    DEV_BROADCAST_DEVICEINTERFACE_A filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid.Data1 = interfaceClass.Data1;
    filter.dbcc_classguid.Data2 = interfaceClass.Data2;
    filter.dbcc_classguid.Data3 = interfaceClass.Data3;
    std::copy(interfaceClass.Data4.begin(), interfaceClass.Data4.end(), filter.dbcc_classguid.Data4);
    if (HDEVNOTIFY registration = RegisterDeviceNotificationA(m_window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE)) {
      m_registrations.push_back(registration);
    }
  }
  bool Registered() const { return !m_registrations.empty(); }

 private:
  HWND m_window;
  std::vector<HDEVNOTIFY> m_registrations;
};

}  // namespace

std::unique_ptr<DeviceChangeWatch> WatchDeviceChanges(CWnd& window) {
  if (!RegisterWatchClass()) return nullptr;
  HWND hidden = CreateWindowExA(0, kDeviceChangeWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), &window);
  if (!hidden) return nullptr;
  auto watch = std::make_unique<Win32DeviceChangeWatch>(hidden);
  for (const GUID& interfaceClass : kWatchedClasses) watch->Register(interfaceClass);
  if (!watch->Registered()) return nullptr;
  return watch;
}

}  // namespace platform
