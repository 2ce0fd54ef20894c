// The program as a whole on an emulated USB serial adapter: zq-upgrade
// finds the adapter through udev, lists it, and upgrades the simulated tester
// at the other end of the adapter's terminal; an adapter pulled out in the
// middle of the main stream ends the upgrade in its failure state.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/resource.h"
#include "res/resource_ids.h"
#include "tests/e2e/console_process.h"
#include "tests/support/temp_dir.h"
#include "tests/umockdev/testbed.h"

namespace {

using zqtest::kFtdi;
using zqtest::kFtdiById;

using namespace std::chrono_literals;
using platform::LoadString;

constexpr const char* kFtdiName = "FT232R USB UART (ttyUSB0)";
// A whole upgrade over a pseudo-terminal runs in well under this.
constexpr auto kRunDeadline = 90s;

using zqtest::BuildBin;
using zqtest::Fixed;

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

class EmulatedAdapterTest : public testing::Test {
 protected:
  EmulatedAdapterTest() {
    // A copy of the program of its own: its settings file lands beside it.
    std::filesystem::copy_file(BuildBin() + "/zq-upgrade", m_dir.File("zq-upgrade"));
  }

  // zq-upgrade on the testbed (it inherits the preload and the testbed).
  zqtest::Process::Setup Program(std::vector<std::string> arguments) const {
    return {m_dir.File("zq-upgrade"),
            std::move(arguments),
            {{"XDG_DATA_HOME", m_dir.File("data")}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}};
  }

  // The ports zq-upgrade lists, one object each from --list-ports --json.
  std::vector<nlohmann::json> ListedPorts() const {
    zqtest::Process list(Program({"--list-ports", "--json"}));
    EXPECT_EQ(list.Wait(kRunDeadline), 0) << list.Err();
    std::vector<nlohmann::json> ports;
    for (const auto& line : JsonLines(list.Out())) {
      if (line.value("event", "") == "port") ports.push_back(line);
    }
    return ports;
  }
  // The open path of the port listed under `name`; empty when none is.
  std::string PathOf(const std::string& name) const {
    for (const auto& port : ListedPorts()) {
      if (port.value("name", "") == name) return port.value("path", "");
    }
    return "";
  }

  // zq-tester-sim serving the test's end of the adapter's terminal. It is
  // the tester, not the computer: it runs without the testbed.
  std::unique_ptr<zqtest::Process> StartTester(const std::string& description, std::vector<std::string> options) {
    const int line = m_testbed.OtherEnd(description);
    EXPECT_GE(line, 0);
    options.insert(options.begin(), {"--fd", std::to_string(line)});
    // Handed to this child alone.
    fcntl(line, F_SETFD, 0);
    auto tester = std::make_unique<zqtest::Process>(zqtest::Process::Setup{
        BuildBin() + "/zq-tester-sim", options, {{"LD_PRELOAD", std::nullopt}, {"UMOCKDEV_DIR", std::nullopt}}});
    fcntl(line, F_SETFD, FD_CLOEXEC);
    EXPECT_TRUE(tester->WaitForOutput([](const std::string& out) { return out.find('\n') != std::string::npos; }, 10s))
        << tester->Err();
    return tester;
  }

  zqtest::Testbed m_testbed;
  zqtest::TempDir m_dir;
};

// The console's list follows the adapters (each run asks discovery afresh),
// and shows a UTF-8 model name as UTF-8 (the program holds it in its code
// page).
TEST_F(EmulatedAdapterTest, PortListFollowsTheAdaptersAndShowsUtf8Names) {
  m_testbed.Plug("serial8250-16550a.umockdev");
  EXPECT_EQ(PathOf(kFtdiName), "");
  m_testbed.Plug(kFtdi, {kFtdiById});
  m_testbed.Plug("utf8-model.umockdev");
  EXPECT_EQ(PathOf(kFtdiName), kFtdiById);
  EXPECT_EQ(PathOf("Prüfgerät Seriell (ttyUSB3)"), "/dev/ttyUSB3");

  zqtest::Process text(Program({"--list-ports"}));
  ASSERT_EQ(text.Wait(kRunDeadline), 0) << text.Err();
  EXPECT_NE(text.Out().find("Prüfgerät Seriell (ttyUSB3)"), std::string::npos) << text.Out();
  EXPECT_EQ(text.Out().find("Ã"), std::string::npos) << text.Out();

  m_testbed.Unplug(kFtdi);
  EXPECT_EQ(PathOf(kFtdiName), "");
}

// A machine whose serial devices cannot be listed (a testbed with no tty
// class at all): the console says why the list is empty, on standard error
// and as a JSON warning, in the system's words, as the port page does below
// its list; and it ends with "no usable port".
TEST_F(EmulatedAdapterTest, ADiscoveryThatFailsSaysWhy) {
  const std::string why = "The serial ports could not be listed: No such file or directory.";
  zqtest::Process text(Program({"--console"}));
  EXPECT_EQ(text.Wait(kRunDeadline), 4) << text.Err();
  EXPECT_NE(text.Err().find(why), std::string::npos) << text.Err();

  zqtest::Process json(Program({"--json"}));
  EXPECT_EQ(json.Wait(kRunDeadline), 4) << json.Err();
  bool warned = false;
  for (const nlohmann::json& line : JsonLines(json.Out())) {
    if (line.value("event", "") == "warning" && line.value("text", "") == why) warned = true;
  }
  EXPECT_TRUE(warned) << json.Out();

  zqtest::Process list(Program({"--list-ports"}));
  EXPECT_EQ(list.Wait(kRunDeadline), 0) << list.Err();
  EXPECT_NE(list.Err().find(why), std::string::npos) << list.Err();
}

// The demonstration tester, picked by the adapter's name, upgraded to the
// end. (Whether its boot loader stage runs first is the sequencer's reading
// of the tester's greeting, tested with the engine.)
TEST_F(EmulatedAdapterTest, WholeUpgradeThroughTheAdapterPickedByItsName) {
  m_testbed.Plug(kFtdi, {kFtdiById});
  const auto tester = StartTester(kFtdi, {"--boot-patch-time", "300", "--install-time", "300"});
  const std::string port = PathOf(kFtdiName);
  ASSERT_EQ(port, kFtdiById);

  zqtest::Process upgrade(Program({"--console", "--yes", "--port", port}));
  ASSERT_EQ(upgrade.Wait(kRunDeadline), 0) << upgrade.Out() << upgrade.Err();
  const std::size_t mainStage = upgrade.Out().find(Fixed(res::IDS_COPYING_FIRMWARE));
  ASSERT_NE(mainStage, std::string::npos) << upgrade.Out();
  EXPECT_NE(upgrade.Out().find(Fixed(res::IDS_UPDATE_COMPLETE), mainStage), std::string::npos) << upgrade.Out();

  // The upgrade history names the adapter: its USB ids and serial number.
  zqtest::Process history(Program({"--history", "--json"}));
  ASSERT_EQ(history.Wait(kRunDeadline), 0) << history.Err();
  const auto records = JsonLines(history.Out());
  ASSERT_EQ(records.size(), 1u) << history.Out() << history.Err();
  EXPECT_EQ(records[0].value("port_path", ""), kFtdiById);
  EXPECT_EQ(records[0].value("usb_id", ""), "0403:6001");
  EXPECT_EQ(records[0].value("usb_serial", ""), "A6008isP");
  EXPECT_EQ(records[0].value("port_description", ""), "FT232R USB UART");
  EXPECT_EQ(records[0].value("outcome", ""), "complete");
}

// Pulled out while the main image streams: the tester's end stops taking
// bytes partway through the image, so the stream cannot end by itself; then
// the adapter goes (its driver hangs the terminal up, udev tells of the
// removal). The upgrade ends in its failure state and the program ends,
// letting go of the port.
TEST_F(EmulatedAdapterTest, AdapterPulledOutInTheMainStreamEndsInFailure) {
  // About a seventh of the main image (1.4 MB of records).
  constexpr const char* kBytesTaken = "200000";
  m_testbed.Plug(kFtdi, {kFtdiById});
  auto tester = StartTester(kFtdi, {"--boot-version", "1.0.14", "--disconnect-after", kBytesTaken});
  const std::string port = PathOf(kFtdiName);
  ASSERT_EQ(port, kFtdiById);

  zqtest::Process upgrade(Program({"--json", "--yes", "--port", port}));
  ASSERT_EQ(tester->Wait(kRunDeadline), 0) << tester->Err() << upgrade.Out();
  ASSERT_TRUE(upgrade.WaitForOutput(
      [](const std::string& out) { return out.find(Fixed(res::IDS_COPYING_FIRMWARE)) != std::string::npos; }, 10s))
      << upgrade.Out() << upgrade.Err();
  m_testbed.HangUp(kFtdi);
  m_testbed.Unplug(kFtdi);

  ASSERT_EQ(upgrade.Wait(kRunDeadline), 1) << upgrade.Out() << upgrade.Err();
  EXPECT_EQ(upgrade.Out().find(Fixed(res::IDS_INSTALLING)), std::string::npos) << upgrade.Out();
  const auto lines = JsonLines(upgrade.Out());
  EXPECT_EQ(lines.back().value("event", ""), "result");
  EXPECT_EQ(lines.back().value("outcome", ""), "failed") << upgrade.Out();

  // The history keeps the run as it ended: failed, the main stage cut off.
  zqtest::Process history(Program({"--history", "--json"}));
  ASSERT_EQ(history.Wait(kRunDeadline), 0) << history.Err();
  const auto records = JsonLines(history.Out());
  ASSERT_EQ(records.size(), 1u) << history.Out();
  EXPECT_EQ(records[0].value("outcome", ""), "failed");
  ASSERT_EQ(records[0]["stages"].size(), 1u);
  EXPECT_EQ(records[0]["stages"][0].value("result", ""), "failed");
  EXPECT_LT(records[0]["stages"][0].value("bytes_sent", 0), records[0]["stages"][0].value("image_bytes", 0));
}

}  // namespace
