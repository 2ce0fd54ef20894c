// Reading the registry: open a key, list its subkeys, read a string value,
// list its string values.
//
// Port discovery on the 95/98/ME family walks the key "Enum" under the local
// machine's root to find the serial ports; on the others it also reads the
// serial ports' device map (HARDWARE\DEVICEMAP\SERIALCOMM), which lists
// ports that no device class shows. The calls keep the classic rules
// that the walk depends on: names and values are read into buffers of a
// fixed size and fail when they do not fit; a key is closed when its object
// goes, so every exit path closes what it opened.
//
// Linux has no registry: the backend's local-machine root has no subkeys.
// Tests install a fake registry to run the walk.
//
// Thread safety: a key is used by one thread; installing a registry is for
// test set-up only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/types.h"

namespace platform {

using REGSAM = DWORD;
constexpr REGSAM KEY_READ = 0x00020019;

class RegistryKey {
 public:
  virtual ~RegistryKey() = default;  // closes the key

  // Opens the subkey `name`: ERROR_SUCCESS, or the code of the failure
  // (ERROR_FILE_NOT_FOUND when there is none).
  virtual DWORD OpenSubKey(const std::string& name, REGSAM access, std::unique_ptr<RegistryKey>& subKey) = 0;
  // The name of subkey `index` into a buffer of `nameBufferSize` characters
  // (terminating zero included): ERROR_NO_MORE_ITEMS past the last,
  // ERROR_MORE_DATA when the name does not fit.
  virtual DWORD EnumSubKey(DWORD index, std::size_t nameBufferSize, std::string& name) = 0;
  // The string value `valueName` into a buffer of `bufferSize` bytes
  // (terminating zero included): ERROR_FILE_NOT_FOUND when absent,
  // ERROR_MORE_DATA when it does not fit.
  virtual DWORD QueryStringValue(const std::string& valueName, std::size_t bufferSize, std::string& value) = 0;
  // The name and string data of value `index`, into buffers of
  // `nameBufferSize` characters and `valueBufferSize` bytes (terminating
  // zeros included): ERROR_NO_MORE_ITEMS past the last, ERROR_MORE_DATA when
  // either does not fit, ERROR_INVALID_DATA for a value that is no string.
  virtual DWORD EnumStringValue(DWORD index, std::size_t nameBufferSize, std::size_t valueBufferSize, std::string& name,
                                std::string& value) = 0;
};

// Opens `subKey` under the local machine's root of the registry in force.
DWORD RegOpenLocalMachineKey(const std::string& subKey, REGSAM access, std::unique_ptr<RegistryKey>& key);

// Gives the local machine's root key of a registry.
using RegistryRoot = std::function<std::unique_ptr<RegistryKey>()>;

// The system's own local-machine root, the registry in force unless a test
// installed another: an empty key on Linux (posix/registry_read.cpp), the
// real one on Windows (win32/registry.cpp).
std::unique_ptr<RegistryKey> NativeLocalMachineRoot();

// Replaces the registry until the guard goes out of scope.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(RegistryRoot root);
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

 private:
  RegistryRoot m_previous;
};

}  // namespace platform
