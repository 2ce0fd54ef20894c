// The "Simulated tester" window on Windows: its buttons act on the built-in
// simulated tester, as seen from the wizard's end of the line.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "console/simulator.h"
#include "console/simulator_window.h"
#include "platform/app.h"
#include "platform/resource.h"
#include "platform/serial_port.h"
#include "platform/win32/system_headers.h"
#include "res/resource_ids.h"

// <windows.h> names the string function after its ANSI form.
#undef LoadString

namespace {

using namespace std::chrono_literals;

HWND FindButton(HWND window, const std::string& text) { return FindWindowExA(window, nullptr, "BUTTON", text.c_str()); }

// What a click on the button makes it send its window.
void Click(HWND window, HWND button) {
  ASSERT_NE(button, nullptr);
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// What the simulated tester says within `wait`; stops at its prompt.
std::string Heard(platform::SerialPort& port, std::chrono::milliseconds wait) {
  std::string heard;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline && heard.find("Mon>") == std::string::npos) {
    std::uint8_t buffer[500];
    const auto count = port.Read(buffer);
    if (!count) break;
    heard.append(reinterpret_cast<const char*>(buffer), *count);
  }
  return heard;
}

TEST(SimulatorWindowWin32Test, ButtonsCycleThePowerAndPullTheCable) {
  platform::EnsureToolkit();
  console::BuiltInSimulator simulator;
  std::string error;
  ASSERT_TRUE(simulator.Start("", false, true, error)) << error;
  platform::OpenResult opened = platform::OpenSerialPort(simulator.PortPath());
  ASSERT_TRUE(opened.port) << opened.message;
  platform::SerialPort& port = *opened.port;
  platform::SerialTimeouts timeouts;
  timeouts.readFirstByteWait = 100ms;
  port.SetTimeouts(timeouts);

  const console::SimulatorWindow simulatorWindow(simulator);
  const HWND window = FindWindowA(nullptr, platform::LoadString(res::IDS_SIMWND_TITLE).c_str());
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(IsWindowVisible(window));
  const HWND power = FindButton(window, platform::LoadString(res::IDS_SIMWND_POWER));
  const HWND cable = FindButton(window, platform::LoadString(res::IDS_SIMWND_UNPLUG));
  EXPECT_NE(FindButton(window, platform::LoadString(res::IDS_SIMWND_BELL)), nullptr);
  EXPECT_EQ(Heard(port, 300ms), "") << "an idle tester says nothing";

  // Power: the tester starts again, through its boot loader, up to its prompt
  // (after 0.5 s and 1.5 s).
  Click(window, power);
  EXPECT_NE(Heard(port, 5000ms).find("Mon>"), std::string::npos);

  // The cable off: nothing the restarted tester says arrives, and the button
  // offers to plug it in again.
  Click(window, cable);
  EXPECT_EQ(FindButton(window, platform::LoadString(res::IDS_SIMWND_UNPLUG)), nullptr);
  Click(window, power);
  EXPECT_EQ(Heard(port, 2500ms), "");
  Click(window, FindButton(window, platform::LoadString(res::IDS_SIMWND_PLUG)));
  EXPECT_EQ(FindButton(window, platform::LoadString(res::IDS_SIMWND_PLUG)), nullptr);
  Click(window, power);
  EXPECT_NE(Heard(port, 5000ms).find("Mon>"), std::string::npos);

  // Closing hides it; the wizard goes on.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(window));
}

}  // namespace
