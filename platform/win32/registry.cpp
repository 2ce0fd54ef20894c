// The registry of Windows behind the layer's RegistryKey: the classic calls
// with the buffer rules discovery relies on. A name or value read into a
// buffer that is too small fails with ERROR_MORE_DATA, as the calls do; a
// string value stored without its terminating zero still counts the zero.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry_read.h"
#include "platform/system_errors.h"
#include "platform/win32/registry_key.h"

namespace platform {
namespace {

class SystemRegistryKey final : public RegistryKey {
 public:
  // `owned`: the key is closed with the object (a predefined root is not).
  SystemRegistryKey(HKEY key, bool owned) : m_key(key), m_owned(owned) {}
  ~SystemRegistryKey() override {
    if (m_owned) (void)RegCloseKey(m_key);
  }
  SystemRegistryKey(const SystemRegistryKey&) = delete;
  SystemRegistryKey& operator=(const SystemRegistryKey&) = delete;

  DWORD OpenSubKey(const std::string& name, REGSAM access, std::unique_ptr<RegistryKey>& subKey) override {
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(m_key, name.c_str(), 0, access, &opened);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    subKey = std::make_unique<SystemRegistryKey>(opened, true);
    return ERROR_SUCCESS;
  }

  DWORD EnumSubKey(DWORD index, std::size_t nameBufferSize, std::string& name) override {
    std::vector<char> buffer(std::max<std::size_t>(nameBufferSize, 1));
    ::DWORD length = static_cast<::DWORD>(buffer.size());
    const LONG result = RegEnumKeyExA(m_key, index, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    name.assign(buffer.data(), length);
    return ERROR_SUCCESS;
  }

  DWORD QueryStringValue(const std::string& valueName, std::size_t bufferSize, std::string& value) override {
    ::DWORD type = 0;
    ::DWORD size = 0;
    LONG result = RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    std::vector<char> data(size + 1, '\0');
    result = RegQueryValueExA(m_key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    // The text ends at its first zero, or where the stored bytes end.
    std::string text(data.data(), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (text.size() + 1 > bufferSize) return ERROR_MORE_DATA;
    value = std::move(text);
    return ERROR_SUCCESS;
  }

  DWORD EnumStringValue(DWORD index, std::size_t nameBufferSize, std::size_t valueBufferSize, std::string& name,
                        std::string& value) override {
    std::vector<char> nameBuffer(std::max<std::size_t>(nameBufferSize, 1));
    std::vector<char> data(std::max<std::size_t>(valueBufferSize, 1) + 1, '\0');
    ::DWORD nameLength = static_cast<::DWORD>(nameBuffer.size());
    ::DWORD type = 0;
    ::DWORD size = static_cast<::DWORD>(data.size() - 1);
    const LONG result = RegEnumValueA(m_key, index, nameBuffer.data(), &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data.data()), &size);
    if (result != ERROR_SUCCESS) return static_cast<DWORD>(result);
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    // The text ends at its first zero, or where the stored bytes end; it and
    // its zero must fit the caller's buffer.
    std::string text(data.data(), std::min<std::size_t>(size, data.size() - 1));
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    if (text.size() + 1 > valueBufferSize) return ERROR_MORE_DATA;
    name.assign(nameBuffer.data(), nameLength);
    value = std::move(text);
    return ERROR_SUCCESS;
  }

 private:
  HKEY m_key;
  bool m_owned;
};

}  // namespace

DWORD OpenSystemRegistryKey(HKEY root, const std::string& subKey, std::unique_ptr<RegistryKey>& key) {
  if (subKey.empty()) {
    key = std::make_unique<SystemRegistryKey>(root, false);
    return ERROR_SUCCESS;
  }
  return SystemRegistryKey(root, false).OpenSubKey(subKey, KEY_READ, key);
}

std::unique_ptr<RegistryKey> NativeLocalMachineRoot() {
  return std::make_unique<SystemRegistryKey>(HKEY_LOCAL_MACHINE, false);
}

}  // namespace platform
