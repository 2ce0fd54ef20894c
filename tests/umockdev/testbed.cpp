#include "tests/umockdev/testbed.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <umockdev.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace zqtest {
namespace {

namespace fs = std::filesystem;

std::string DescriptionPath(const std::string& description) {
  const char* data = std::getenv("ZQ_TEST_DATA");
  return std::string(data ? data : "tests/data") + "/umockdev/" + description;
}

}  // namespace

bool Testbed::Mocked() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::string(preload).find("libumockdev-preload") != std::string::npos;
}

Testbed::Testbed() {
  if (!Mocked()) {
    ADD_FAILURE() << "run under umockdev's preload library (LD_PRELOAD=libumockdev-preload.so.0, or "
                     "umockdev-wrapper): without it the machine's own devices would be read";
    std::abort();
  }
  m_testbed = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(m_testbed);
  m_root = root;
  g_free(root);
}

Testbed::~Testbed() { g_object_unref(m_testbed); }

std::string Testbed::InTree(const std::string& path) const { return m_root + path; }

Testbed::Description Testbed::Read(const std::string& description) const {
  Description found;
  const auto plugged = m_plugged.find(description);
  std::istringstream lines(plugged != m_plugged.end() ? plugged->second : ReadFile(DescriptionPath(description)));
  std::string device;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("P: ")) {
      device = "/sys" + line.substr(3);
      found.devices.push_back(device);
    } else if (line.starts_with("N: ") && found.terminal.empty()) {
      found.terminal = device;
      found.node = "/dev/" + line.substr(3);
    }
  }
  return found;
}

std::string Testbed::TerminalNode(const std::string& description) const { return Read(description).node; }

void Testbed::Plug(const std::string& description, const std::vector<std::string>& links, const Renames& renames) {
  std::string text = ReadFile(DescriptionPath(description));
  for (const auto& [from, to] : renames) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  m_plugged[description] = text;
  const Description devices = Read(description);
  for (const std::string& link : links) {
    const fs::path inTree = InTree(link);
    fs::create_directories(inTree.parent_path());
    fs::create_symlink(fs::relative(InTree(devices.node), inTree.parent_path()), inTree);
    m_links.push_back(link);
  }
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(m_testbed, text.c_str(), &error)) {
    ADD_FAILURE() << description << ": " << (error ? error->message : "cannot be loaded");
    g_clear_error(&error);
    return;
  }
  // The test's end stays with the test: a program started later must not
  // keep the line alive when the test hangs it up.
  const int master = OtherEnd(description);
  if (master >= 0) fcntl(master, F_SETFD, FD_CLOEXEC);
  // umockdev announces each device as it writes it, before the device's
  // links and node; the kernel announces a terminal once it is complete, so
  // it is announced again now that it is.
  umockdev_testbed_uevent(m_testbed, devices.terminal.c_str(), "add");
}

void Testbed::Unplug(const std::string& description) {
  const Description devices = Read(description);
  std::error_code ignored;
  fs::remove(InTree("/sys/class/tty/" + fs::path(devices.node).filename().string()), ignored);
  umockdev_testbed_uevent(m_testbed, devices.terminal.c_str(), "remove");
  std::vector<std::string> innermostFirst = devices.devices;
  std::sort(innermostFirst.begin(), innermostFirst.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  for (const std::string& device : innermostFirst) umockdev_testbed_remove_device(m_testbed, device.c_str());
  for (const std::string& link : m_links) {
    if (fs::read_symlink(InTree(link), ignored).filename() == fs::path(devices.node).filename()) {
      fs::remove(InTree(link), ignored);
    }
  }
  m_plugged.erase(description);
}

void Testbed::Announce(const std::string& description, const char* action) {
  umockdev_testbed_uevent(m_testbed, Read(description).terminal.c_str(), action);
}

void Testbed::HangUp(const std::string& description) {
  const int master = OtherEnd(description);
  if (master < 0) return;
  // The testbed keeps the descriptor and closes it at its end: the number
  // goes on naming an open file (an empty one) so that nothing else it may
  // be given to is closed then.
  const int empty = open("/dev/null", O_RDWR | O_CLOEXEC);
  dup3(empty, master, O_CLOEXEC);
  close(empty);
}

int Testbed::OtherEnd(const std::string& description) const {
  return umockdev_testbed_get_dev_fd(m_testbed, Read(description).node.c_str());
}

}  // namespace zqtest
