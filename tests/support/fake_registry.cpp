/*
 * Keeps a tree of nodes in memory and serves it through the registry-key interface. The test fills
 * the tree by path, creating missing keys on the way, while Key objects only walk it and report a
 * missing key as an error. Keys refer to the live nodes, so later additions show through keys
 * already open. Names are compared exactly, including case. The registry must outlive its keys,
 * since they also update its open-key counter.
 */
#include "tests/support/fake_registry.h"

#include <algorithm>
#include <sstream>

#include "platform/system_errors.h"

namespace zqtest {

// A view of one node. Holding a reference is sound while the tree grows because children are held
// by unique_ptr: a growing vector moves the pointers, not the nodes.
class FakeRegistry::Key : public platform::RegistryKey {
 public:
  // The root is predefined and not counted; every key opened below it is.
  Key(Node& node, int& openKeys, bool counted) : m_node(node), m_openKeys(openKeys), m_counted(counted) {
    if (m_counted) ++m_openKeys;
  }
  ~Key() override {
    if (m_counted) --m_openKeys;
  }

  // A path of several keys (A\\B\\C) opens the last of them, as the system's
  // call does.
  platform::DWORD OpenSubKey(const std::string& path, platform::REGSAM,
                             std::unique_ptr<platform::RegistryKey>& subKey) override {
    Node* node = &m_node;
    std::istringstream parts(path);
    // An empty path gives no parts, so it opens this same key again, as a counted key.
    for (std::string name; std::getline(parts, name, '\\');) {
      const auto child = std::find_if(node->children.begin(), node->children.end(),
                                      [&name](const auto& existing) { return existing->name == name; });
      if (child == node->children.end()) return platform::ERROR_FILE_NOT_FOUND;
      // Checked at each step, so a key that fails to open also blocks the way to its subkeys: with
      // an error on A, opening A\B returns A's error. On failure subKey is left untouched.
      if ((*child)->openError) return *(*child)->openError;
      node = child->get();
    }
    subKey = std::make_unique<Key>(*node, m_openKeys, true);
    return platform::ERROR_SUCCESS;
  }
  platform::DWORD EnumSubKey(platform::DWORD index, std::size_t nameBufferSize, std::string& name) override {
    if (index >= m_node.children.size()) return platform::ERROR_NO_MORE_ITEMS;
    const std::string& childName = m_node.children[index]->name;
    // The extra one is room for the terminating null: a name of 5 characters needs a buffer of 6.
    // The output is not written when it does not fit.
    if (childName.size() + 1 > nameBufferSize) return platform::ERROR_MORE_DATA;
    name = childName;
    return platform::ERROR_SUCCESS;
  }
  platform::DWORD QueryStringValue(const std::string& valueName, std::size_t bufferSize, std::string& value) override {
    for (const auto& [name, text] : m_node.values) {
      // The first match in the order set wins.
      if (name != valueName) continue;
      if (text.size() + 1 > bufferSize) return platform::ERROR_MORE_DATA;
      value = text;
      return platform::ERROR_SUCCESS;
    }
    return platform::ERROR_FILE_NOT_FOUND;
  }
  platform::DWORD EnumStringValue(platform::DWORD index, std::size_t nameBufferSize, std::size_t valueBufferSize,
                                  std::string& name, std::string& value) override {
    if (index >= m_node.values.size()) return platform::ERROR_NO_MORE_ITEMS;
    const auto& [valueName, text] = m_node.values[index];
    if (valueName.size() + 1 > nameBufferSize || text.size() + 1 > valueBufferSize) return platform::ERROR_MORE_DATA;
    name = valueName;
    value = text;
    return platform::ERROR_SUCCESS;
  }

 private:
  Node& m_node;
  int& m_openKeys;
  bool m_counted;
};

FakeRegistry::FakeRegistry()
    : m_scope([this]() -> std::unique_ptr<platform::RegistryKey> {
        // The root is not counted, so OpenKeys() returns to 0 once the keys opened below it are
        // closed, even if the root is still held.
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
      // The push may have reallocated the vector and invalidated the iterator, so it is taken
      // anew.
      child = std::prev(node->children.end());
    }
    node = child->get();
  }
  return *node;
}

void FakeRegistry::AddKey(const std::string& path) { Find(path); }

void FakeRegistry::SetValue(const std::string& keyPath, const std::string& name, const std::string& value) {
  // Appends without looking for an existing name: setting a name twice lists both values, and a
  // query by name returns the first.
  Find(keyPath).values.emplace_back(name, value);
}

// Creates the key if needed, so its parent still lists it although opening it fails.
void FakeRegistry::FailOpen(const std::string& path, platform::DWORD error) { Find(path).openError = error; }

}  // namespace zqtest
