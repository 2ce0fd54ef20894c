// The lines under message 103: who holds the port, which group to join, how
// to keep a modem manager off the device.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/port_open_hint.h"

namespace {

using platform::Format;
using platform::LoadString;
using serial::PortOpenHint;

platform::PortAccess Access() {
  platform::PortAccess access;
  access.device = "/dev/ttyACM0";
  access.kernelName = "ttyACM0";
  access.user = "tech";
  return access;
}

TEST(PortOpenHintTest, NamesEveryHolderWithItsProcessId) {
  platform::PortAccess access = Access();
  access.holders = {{4242, "minicom"}};
  EXPECT_EQ(PortOpenHint(EBUSY, access), "The port is in use by minicom (PID 4242).");
  access.holders = {{4242, "minicom"}, {17, ""}};
  EXPECT_EQ(PortOpenHint(EBUSY, access), "The port is in use by minicom (PID 4242), PID 17.");
}

TEST(PortOpenHintTest, ModemManagerAsHolderGetsTheUdevRuleForTheDevice) {
  platform::PortAccess access = Access();
  access.holders = {{812, "ModemManager"}};
  access.usbId = "2fe3:0100";
  const std::string rule =
      "SUBSYSTEM==\"tty\", ATTRS{idVendor}==\"2fe3\", ATTRS{idProduct}==\"0100\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"";
  EXPECT_EQ(PortOpenHint(EBUSY, access), "The port is in use by ModemManager (PID 812).\n\n" +
                                             Format(LoadString(res::IDS_PORT_MODEM_MANAGER), {rule}));
  // Without USB ids the rule names the device by its kernel name.
  access.usbId.clear();
  EXPECT_EQ(serial::ModemManagerIgnoreRule(access),
            "SUBSYSTEM==\"tty\", KERNEL==\"ttyACM0\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"");
  const std::string hint = PortOpenHint(EBUSY, access);
  EXPECT_NE(hint.find("ID_MM_DEVICE_IGNORE"), std::string::npos) << hint;
  EXPECT_NE(hint.find("udevadm control --reload"), std::string::npos) << hint;
}

TEST(PortOpenHintTest, PermissionDeniedNamesTheGroupAndTheCommandToJoinIt) {
  platform::PortAccess access = Access();
  access.group = "dialout";
  EXPECT_EQ(PortOpenHint(EACCES, access),
            "You may not use /dev/ttyACM0: it belongs to the group dialout, and you are not in it. Join the group "
            "with\n    sudo usermod -aG dialout tech\nthen log out and log in again.");
  // A device whose group may not read and write it: joining would not help.
  access.group.clear();
  EXPECT_EQ(PortOpenHint(EACCES, access), "You may not use /dev/ttyACM0 (permission denied).");
}

TEST(PortOpenHintTest, NothingToAddForOtherFailures) {
  for (const int error : {EBUSY, ENOENT, ENOTTY, EIO, 0}) EXPECT_EQ(PortOpenHint(error, Access()), "") << error;
}

// A udev rule line: comma-separated KEY or KEY{attribute}, then ==, != or =,
// then a quoted value.
bool IsUdevRule(const std::string& line) {
  const auto isKeyCharacter = [](char c) { return (c >= 'A' && c <= 'Z') || c == '_'; };
  std::size_t at = 0;
  for (;;) {
    const std::size_t keyStart = at;
    while (at < line.size() && isKeyCharacter(line[at])) ++at;
    if (at == keyStart) return false;
    if (at < line.size() && line[at] == '{') {
      const std::size_t close = line.find('}', at);
      if (close == std::string::npos || close == at + 1) return false;
      at = close + 1;
    }
    if (line.compare(at, 2, "==") == 0 || line.compare(at, 2, "!=") == 0) {
      at += 2;
    } else if (at < line.size() && line[at] == '=') {
      ++at;
    } else {
      return false;
    }
    if (at >= line.size() || line[at] != '"') return false;
    const std::size_t quote = line.find('"', at + 1);
    if (quote == std::string::npos) return false;
    at = quote + 1;
    if (at == line.size()) return true;
    if (line.compare(at, 2, ", ") != 0) return false;
    at += 2;
  }
}

// The shipped rule file and the line the hint gives have the same form, and
// the file sets ID_MM_DEVICE_IGNORE for tty devices only.
TEST(PortOpenHintTest, ShippedUdevRulesAndTheHintsLineAreRules) {
  const char* data = std::getenv("ZQ_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::filesystem::path rules = std::filesystem::path(data) / ".." / ".." / "packaging" / "60-zq-upgrade.rules";
  std::ifstream in(rules);
  ASSERT_TRUE(in) << rules;
  int ignoring = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_TRUE(IsUdevRule(line)) << line;
    if (line.find("ENV{ID_MM_DEVICE_IGNORE}=\"1\"") != std::string::npos) ++ignoring;
  }
  EXPECT_GE(ignoring, 1);
  platform::PortAccess access = Access();
  EXPECT_TRUE(IsUdevRule(serial::ModemManagerIgnoreRule(access)));
  access.usbId = "0403:6001";
  EXPECT_TRUE(IsUdevRule(serial::ModemManagerIgnoreRule(access)));
}

}  // namespace
