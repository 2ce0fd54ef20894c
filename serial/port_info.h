// One serial port found on the computer, and the ordered list of them.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

struct SSerInfo {
  std::string strOpenPath;     // the path that opens the port
  std::string strComName;      // the port name (COM1 ...); empty for device-interface ports
  std::string strDisplayName;  // shown in the list and in messages
  platform::BOOL bOnUsb = platform::FALSE;
  std::string strDeviceText;  // a description of the device
};

using PortList = std::vector<SSerInfo>;
