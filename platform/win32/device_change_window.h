// Backend-internal: the hidden window through which the device-change watch
// hears of devices (win32/device_change.cpp), named so that a test can find
// it among the message-only windows and send it what the system would.
//
// Thread safety: user-interface thread only.
#pragma once

namespace platform {

inline constexpr const char* kDeviceChangeWindowClass = "ZQDeviceChangeWatch";

}  // namespace platform
