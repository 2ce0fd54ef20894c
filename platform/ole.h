// OLE initialisation and the type-library registration of start-up.
//
// Neither means anything on Linux, but start-up keeps both steps and their
// observable effects: initialisation always succeeds (tests can make it
// fail), and the type library's registration is one record in a per-user
// registry file under the XDG data folder, written by a normal start and
// removed by the unregister switches.
//
// On Windows initialisation is the system's OLE initialisation of the
// user-interface thread, and the record is the registry key
// HKEY_CURRENT_USER\Software\Classes\TypeLib\{id}\major.minor\0\win64 (win32 in
// a 32-bit build) whose default value is the module path: the user's own
// registry, so no administrator rights are needed.
//
// Thread safety: user-interface thread only.
#pragma once

#include <string>

namespace platform {

bool AfxOleInit();
void SetOleInitFailureForTest(bool fail);

struct TypeLibId {
  std::string libraryId;  // GUID text, with braces
  int major = 1;
  int minor = 0;
};

// Linux: the per-user registry file: $XDG_DATA_HOME/zq-upgrade/registry.ini, or
// ~/.local/share/zq-upgrade/registry.ini, the home folder being $HOME or,
// without it, the user's home from the user database. Empty when there is
// no home folder: then nothing is recorded (never in a shared folder).
std::string RegistryFilePath();

// Records the library as registered for `modulePath`; false when the file
// cannot be written (start-up does not report it).
bool RegisterTypeLib(const TypeLibId& id, const std::string& modulePath);
bool UnRegisterTypeLib(const TypeLibId& id);
// The module path the library is registered for, or empty.
std::string QueryTypeLibRegistration(const TypeLibId& id);

}  // namespace platform
