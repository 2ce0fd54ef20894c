#include "tests/support/fake_registry.h"

#include <algorithm>
#include <sstream>

#include "platform/system_errors.h"

namespace zqtest {

class FakeRegistry::Key : public platform::RegistryKey {
 public:
  // The root is predefined and not counted; every key opened below it is.
  Key(Node& node, int& openKeys, bool counted) : m_node(node), m_openKeys(openKeys), m_counted(counted) {
    if (m_counted) ++m_openKeys;
  }
  ~Key() override {
    if (m_counted) --m_openKeys;
  }

  platform::DWORD OpenSubKey(const std::string& name, platform::REGSAM,
                             std::unique_ptr<platform::RegistryKey>& subKey) override {
    for (const auto& child : m_node.children) {
      if (child->name != name) continue;
      if (child->openError) return *child->openError;
      subKey = std::make_unique<Key>(*child, m_openKeys, true);
      return platform::ERROR_SUCCESS;
    }
    return platform::ERROR_FILE_NOT_FOUND;
  }
  platform::DWORD EnumSubKey(platform::DWORD index, std::size_t nameBufferSize, std::string& name) override {
    if (index >= m_node.children.size()) return platform::ERROR_NO_MORE_ITEMS;
    const std::string& childName = m_node.children[index]->name;
    if (childName.size() + 1 > nameBufferSize) return platform::ERROR_MORE_DATA;
    name = childName;
    return platform::ERROR_SUCCESS;
  }
  platform::DWORD QueryStringValue(const std::string& valueName, std::size_t bufferSize, std::string& value) override {
    for (const auto& [name, text] : m_node.values) {
      if (name != valueName) continue;
      if (text.size() + 1 > bufferSize) return platform::ERROR_MORE_DATA;
      value = text;
      return platform::ERROR_SUCCESS;
    }
    return platform::ERROR_FILE_NOT_FOUND;
  }

 private:
  Node& m_node;
  int& m_openKeys;
  bool m_counted;
};

FakeRegistry::FakeRegistry()
    : m_scope([this]() -> std::unique_ptr<platform::RegistryKey> {
        return std::make_unique<Key>(m_root, m_openKeys, false);
      }) {}

FakeRegistry::Node& FakeRegistry::Find(const std::string& path) {
  Node* node = &m_root;
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '\\');) {
    auto child = std::find_if(node->children.begin(), node->children.end(),
                              [&part](const auto& existing) { return existing->name == part; });
    if (child == node->children.end()) {
      node->children.push_back(std::make_unique<Node>());
      node->children.back()->name = part;
      child = std::prev(node->children.end());
    }
    node = child->get();
  }
  return *node;
}

void FakeRegistry::AddKey(const std::string& path) { Find(path); }

void FakeRegistry::SetValue(const std::string& keyPath, const std::string& name, const std::string& value) {
  Find(keyPath).values.emplace_back(name, value);
}

void FakeRegistry::FailOpen(const std::string& path, platform::DWORD error) { Find(path).openError = error; }

}  // namespace zqtest
