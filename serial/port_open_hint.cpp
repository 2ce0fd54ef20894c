/*
 * Turns what is known about access to a port into text for the user. PortOpenHint looks at the
 * holders first and at the error code only when there are none, so a known holder outranks a
 * permission error. If a holder is the modem manager, the hint also carries the line that
 * ModemManagerIgnoreRule builds from the same access record. PortLockNote works apart from these,
 * on the lock folder fields. Empty text means there is nothing to add.
 */
#include "serial/port_open_hint.h"

#include <algorithm>
#include <cerrno>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace serial {
namespace {

// The command name of the USB modem manager service: while it probes a new
// device for a modem, it holds the port.
constexpr const char* kModemManager = "ModemManager";

std::string Holder(const platform::PortHolder& holder) {
  // A holder whose program name is empty is still reported, by its PID alone.
  if (holder.program.empty())
    return platform::Format(platform::LoadString(res::IDS_PORT_HOLDER_PID_ONLY), {holder.pid});
  return platform::Format(platform::LoadString(res::IDS_PORT_HOLDER), {holder.program, holder.pid});
}

}  // namespace

std::string ModemManagerIgnoreRule(const platform::PortAccess& access) {
  std::string match;
  const auto colon = access.usbId.find(':');
  if (colon != std::string::npos) {
    // The id splits at its first colon: "1a2b:3c4d" gives idVendor 1a2b and idProduct 3c4d. An id
    // without a colon, an empty one included, falls back to the kernel name.
    match = "ATTRS{idVendor}==\"" + access.usbId.substr(0, colon) + "\", ATTRS{idProduct}==\"" +
            access.usbId.substr(colon + 1) + "\"";
  } else {
    match = "KERNEL==\"" + access.kernelName + "\"";
  }
  // In udev syntax "==" compares and "=" assigns, so the property is set only on a tty that also
  // passes the match.
  return "SUBSYSTEM==\"tty\", " + match + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
}

std::string PortOpenHint(int error, const platform::PortAccess& access) {
  if (!access.holders.empty()) {
    std::string holders;
    for (const platform::PortHolder& holder : access.holders) {
      if (!holders.empty()) holders += ", ";
      holders += Holder(holder);
    }
    std::string hint = platform::Format(platform::LoadString(res::IDS_PORT_IN_USE_BY), {holders});
    const bool modemManager =
        std::any_of(access.holders.begin(), access.holders.end(),
                    [](const platform::PortHolder& holder) { return holder.program == kModemManager; });
    if (modemManager) {
      hint += "\n\n" +
              platform::Format(platform::LoadString(res::IDS_PORT_MODEM_MANAGER), {ModemManagerIgnoreRule(access)});
    }
    return hint;
  }
  if (error == EACCES || error == EPERM) {
    // The advice to join a group needs both names; with either one empty, the plain denial is
    // given.
    if (!access.group.empty() && !access.user.empty()) {
      return platform::Format(platform::LoadString(res::IDS_PORT_JOIN_GROUP),
                              {access.device, access.group, access.group, access.user});
    }
    return platform::Format(platform::LoadString(res::IDS_PORT_ACCESS_DENIED), {access.device});
  }
  // Busy without a holder in sight (one of another user, or an flock of this
  // process): message 103 says all that is known.
  return {};
}

std::string PortLockNote(const std::string& strPortPath, const platform::PortAccess& access) {
  if (access.lockFolderNotWritable.empty()) return {};
  return platform::Format(platform::LoadString(res::IDS_PORT_NO_LOCK_FILE),
                          {strPortPath, access.lockFolderNotWritable, access.lockFolderError});
}

}  // namespace serial
