// A fake registry for the walk of HKLM\Enum and the serial ports' device map:
// a tree of keys with string values (listed in the order set), keys that
// fail to open, and a count of the keys left open.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry_read.h"

namespace zqtest {

class FakeRegistry {
 public:
  FakeRegistry();

  // Adds the key at `path` below the local machine's root (parts separated
  // by backslashes), with its parents; subkeys list in the order added.
  void AddKey(const std::string& path);
  void SetValue(const std::string& keyPath, const std::string& name, const std::string& value);
  // Opening the key at `path` fails with `error`.
  void FailOpen(const std::string& path, platform::DWORD error);
  // Keys opened through the registry and not yet closed.
  int OpenKeys() const { return m_openKeys; }

 private:
  struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::pair<std::string, std::string>> values;
    std::optional<platform::DWORD> openError;
  };
  class Key;
  Node& Find(const std::string& path);

  Node m_root;
  int m_openKeys = 0;
  platform::ScopedRegistry m_scope;
};

}  // namespace zqtest
