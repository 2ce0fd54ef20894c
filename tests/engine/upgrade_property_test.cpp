// Randomised whole upgrades against the simulated tester on the virtual
// clock: whatever goes wrong and whenever, and however slowly the tester
// answers, the page says "Firmware update complete." only for a tester that
// holds the packaged firmware (boot loader included), a Cancel is never
// followed by another stage (no "flash" after it), and every run ends.
//
// ZQ_PROPERTY_SEED=N repeats a failing run set; ZQ_PROPERTY_RUNS=N sets how
// many runs (2000 by default, fewer in the sanitizer builds and on Windows);
// ZQ_PROPERTY_TRACE=1 names each run before it starts. A run that never
// ends (a deadlock) is stopped by the test rig's watchdog, which names it with
// its seed and prints every thread's stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>

#include "engine/transfer_job.h"
#include "res/resource_ids.h"
#include "sim/options.h"
#include "tests/support/sim_peer.h"
#include "tests/support/upgrade_rig.h"
#include "tests/support/watchdog.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

const std::string kRunMainImage = zqtest::MainImage(40);
const std::string kRunBootImage = zqtest::BootLoaderImage(8);
const std::string kRunHipotImage = zqtest::HipotImage(2000);
// Bytes the program writes in a whole run, about: the faults strike
// somewhere in there (or, past it, not at all).
constexpr std::uint64_t kBytesOfARun = 9000;
// No run may take longer on the virtual clock: the longest legitimate one
// waits out a Hipot phase limit or an install wait, plus the probes.
constexpr auto kRunBound = 15min;

enum class Fault {
  None,
  CableCut,
  DeadLine,
  Restart,
  Bell,
  BootBell,
  XoffHeld,
  ChattyEcho,
  EndlessHipot,
  PowerLostInInstall,
  InstallFails,
};
constexpr Fault kFaults[] = {Fault::None,         Fault::CableCut,           Fault::DeadLine,    Fault::Restart,
                             Fault::Bell,         Fault::BootBell,           Fault::XoffHeld,    Fault::ChattyEcho,
                             Fault::EndlessHipot, Fault::PowerLostInInstall, Fault::InstallFails};

// How the user's Cancel comes: a press of the button (a click, delivered when
// the sheet's loop runs), or a gesture that the sheet remembers (a click or
// Escape during a busy wait, a terminal's interrupt), also while Cancel is
// disabled.
enum class CancelBy { Press, Gesture };

// Marks in the line transcript where the sheet was told of a Cancel gesture.
constexpr const char* kCancelRequested = "-- cancel requested";

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::CableCut:
      return "cable cut";
    case Fault::DeadLine:
      return "dead line, port up";
    case Fault::Restart:
      return "restart";
    case Fault::Bell:
      return "bell";
    case Fault::BootBell:
      return "bell in the boot loader image";
    case Fault::XoffHeld:
      return "XOFF held";
    case Fault::ChattyEcho:
      return "chatty echo";
    case Fault::EndlessHipot:
      return "endless Hipot dots";
    case Fault::PowerLostInInstall:
      return "power lost after the first install line";
    case Fault::InstallFails:
      return "install ends with no image";
  }
  return "?";
}

struct Scenario {
  bool bootLoaderDue = false;
  bool hipotDue = false;
  bool consent = true;
  bool lineRate = false;
  Fault fault = Fault::None;
  std::uint64_t strikeAt = 0;  // byte or record at which the fault strikes
  std::uint64_t cancelAt = 0;  // written block at which the user cancels (0: never)
  CancelBy cancelBy = CancelBy::Press;
  // A slow tester: its bytes one by one up to this far apart, its boot prompt
  // this long after its greeting, its install's dots this far apart.
  std::chrono::microseconds byteGap{0};
  std::chrono::milliseconds promptDelay{0};
  std::chrono::milliseconds installDotGap{0};

  std::string Describe() const {
    std::ostringstream text;
    text << "boot loader " << (bootLoaderDue ? "due" : "current") << ", Hipot " << (hipotDue ? "due" : "none")
         << (consent ? "" : ", No to the boot loader") << (lineRate ? ", line rate" : "") << ", fault "
         << FaultName(fault) << " at " << strikeAt << ", cancel at write " << cancelAt
         << (cancelBy == CancelBy::Gesture ? " (gesture)" : " (press)") << ", bytes up to " << byteGap.count()
         << " us apart, prompt " << promptDelay.count() << " ms after the greeting, install dots "
         << installDotGap.count() << " ms apart";
    return text.str();
  }
};

Scenario RandomScenario(std::mt19937_64& random) {
  const auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
  Scenario scenario;
  scenario.bootLoaderDue = chance(50);
  scenario.hipotDue = !scenario.bootLoaderDue && chance(40);
  scenario.consent = !chance(5);
  scenario.lineRate = chance(50);
  scenario.fault = kFaults[std::uniform_int_distribution<std::size_t>(0, std::size(kFaults) - 1)(random)];
  const bool byRecord =
      scenario.fault == Fault::Restart || scenario.fault == Fault::Bell || scenario.fault == Fault::BootBell;
  scenario.strikeAt = std::uniform_int_distribution<std::uint64_t>(1, byRecord ? 60 : kBytesOfARun)(random);
  // A Cancel in one run of three, at any write of the run; a third of them
  // among the first 20, which hold the ways into the boot loader and the boot
  // loader stage.
  if (chance(33)) {
    scenario.cancelAt = std::uniform_int_distribution<std::uint64_t>(1, chance(33) ? 20 : 160)(random);
    scenario.cancelBy = chance(50) ? CancelBy::Gesture : CancelBy::Press;
  }
  // A slow tester in about one run of four, each way.
  if (chance(25)) scenario.byteGap = std::chrono::microseconds(std::uniform_int_distribution<int>(500, 15000)(random));
  if (chance(25))
    scenario.promptDelay = std::chrono::milliseconds(std::uniform_int_distribution<int>(250, 500)(random));
  if (chance(25)) {
    scenario.installDotGap = std::chrono::milliseconds(std::uniform_int_distribution<int>(1000, 4000)(random));
  }
  return scenario;
}

sim::Options TesterFor(const Scenario& scenario) {
  sim::Options options;
  options.start = sim::StartConsole::Monitor;  // where the identification page leaves it
  options.identity.bootLoaderVersion = scenario.bootLoaderDue ? "1.0.12" : "1.0.14";
  if (scenario.hipotDue) options.identity.hipotVersion = "1.1.20";
  options.lineRate = scenario.lineRate;
  options.faults.byteGap = scenario.byteGap;
  options.faults.byteGapSeed = scenario.strikeAt;
  options.faults.bootPromptDelay = scenario.promptDelay;
  // The install prints its six dots this far apart (seven gaps in all).
  if (scenario.installDotGap.count() > 0) options.timing.install = scenario.installDotGap * 7;
  switch (scenario.fault) {
    case Fault::CableCut:
      options.faults.disconnectAfterBytes = scenario.strikeAt;
      break;
    case Fault::DeadLine:
      options.faults.lineDeadAfterBytes = scenario.strikeAt;
      break;
    case Fault::Restart:
      options.faults.powerBlipAtRecord = static_cast<std::uint32_t>(scenario.strikeAt);
      break;
    case Fault::Bell:
      options.faults.bellAtRecord = static_cast<std::uint32_t>(scenario.strikeAt);
      break;
    case Fault::BootBell:
      options.faults.bootBellAtRecord = static_cast<std::uint32_t>(scenario.strikeAt);
      break;
    case Fault::ChattyEcho:
      options.echoRecords = true;
      options.faults.neverSilent = scenario.strikeAt % 2 == 0;
      break;
    case Fault::EndlessHipot:
      options.faults.hipotEndlessDots = true;
      break;
    case Fault::PowerLostInInstall:
      options.faults.powerLostInInstall = true;
      break;
    case Fault::InstallFails:
      options.faults.installFails = true;
      break;
    case Fault::None:
    case Fault::XoffHeld:
      break;
  }
  return options;
}

// The user's Cancel gesture as the sheet hears of it: on the user-interface
// thread, marked in the line transcript.
class CancelGesture : public CWnd {
 public:
  static constexpr UINT kGesture = WM_USER + 0x300;
  explicit CancelGesture(zqtest::UpgradeRig& rig) : m_rig(rig) {}
  void Take() {
    m_rig.transcript.Add(kCancelRequested);
    m_rig.sheet.RequestCancel();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kGesture) return CWnd::WindowProc(message, wParam, lParam);
    Take();
    return 0;
  }

 private:
  zqtest::UpgradeRig& m_rig;
};

// What one run showed; empty when every rule held.
std::string RunOnce(const Scenario& scenario) {
  zqtest::UpgradeRig rig;
  rig.SetImages({{res::IDR_MAIN_IMAGE, kRunMainImage},
                 {res::IDR_BOOT_IMAGE, kRunBootImage},
                 {res::IDR_HIPOT_VARIANT1, kRunHipotImage},
                 {res::IDR_HIPOT_OTHER, kRunHipotImage}});
  rig.app.m_nPkgBootBuild = 14;
  if (scenario.hipotDue) rig.app.m_hipot = {TRUE, 20};
  rig.ui.answers = {scenario.consent ? IDYES : IDNO};
  if (!rig.OpenLink()) return "the link did not open";
  rig.line.SetLineRate(scenario.lineRate);
  zqtest::SimPeer tester(rig.line, TesterFor(scenario));

  std::atomic<std::uint64_t> written = 0;
  std::atomic<std::uint64_t> writes = 0;
  std::atomic<bool> xoffStruck = false;
  CancelGesture gesture(rig);
  rig.respond = [&](zqtest::FakeLine& line, const std::string& bytes) {
    written += bytes.size();
    ++writes;
    if (scenario.fault == Fault::XoffHeld && written >= scenario.strikeAt && !xoffStruck.exchange(true)) {
      line.FailWrites(true);  // the tester holds XOFF from here on: every write times out
    }
    if (writes != scenario.cancelAt) return;
    if (scenario.cancelBy == CancelBy::Press) {
      rig.sheet.PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
    } else if (IsUiThread()) {
      gesture.Take();  // a busy wait of the user-interface thread remembers it at once
    } else {
      gesture.PostUrgentMessage(CancelGesture::kGesture);
    }
  };

  rig.ShowUpgradePage();
  if (!rig.WaitForIdle()) return "the run did not end (a deadlock, or a wait without end)";
  PumpPendingMessages();
  if (rig.clock.Elapsed() > kRunBound) return "the run took too long on the virtual clock";

  const std::vector<std::string> transcript = rig.transcript.Entries();
  const auto cancel = std::find_if(transcript.begin(), transcript.end(), [](const std::string& entry) {
    return entry == zqtest::kCancelTaken || entry == kCancelRequested;
  });
  const bool cancelled = cancel != transcript.end();
  const auto stageStart = [](const std::string& entry) {
    return entry == "send flash\\r" || entry == "send load -b -f Hipot.bin\\r";
  };
  if (cancelled && std::find_if(cancel, transcript.end(), stageStart) != transcript.end()) {
    return "a stage started after the user's Cancel";
  }

  const sim::TesterState state = tester.State();
  const bool installed = state.imagePresent && state.firmwareVersion == "2.21.369" &&
                         (!scenario.bootLoaderDue || state.bootLoaderVersion == "1.0.14") &&
                         (!scenario.hipotDue || state.hipotVersion == "1.1.21");
  const bool complete = rig.Status() == LoadString(res::IDS_UPDATE_COMPLETE);
  const auto stageEnd = std::find(transcript.begin(), transcript.end(), zqtest::kStageEnd);
  const bool cancelledBeforeTheEnd = cancelled && cancel < stageEnd;

  if (std::getenv("ZQ_PROPERTY_VERBOSE"))
    std::cout << rig.Log() << "\n-- status: " << rig.Status() << "\n-- info: " << rig.Info() << '\n';
  const std::string testerState = " (tester: firmware " + state.firmwareVersion + ", boot loader " +
                                  state.bootLoaderVersion + ", Hipot " + state.hipotVersion +
                                  (state.imagePresent ? ", image" : ", no image") + ")";
  if (complete && !installed) return "\"complete\" for a tester without the packaged firmware" + testerState;
  if (complete && cancelledBeforeTheEnd) return "\"complete\" after the user's Cancel";
  if (complete && rig.page.GetVerification() == CUpgradePg::Verification::Verified &&
      state.firmwareVersion != "2.21.369") {
    return "verified a version that the tester does not run";
  }
  // Where nothing went wrong, or the fault never struck, the upgrade must
  // succeed. A cut cable, a dead line or a held line may strike after the
  // tester has everything but before the program heard it: a failure is
  // the honest answer then, so only the first rule binds those.
  bool struck = false;
  tester.Inspect([&](const sim::Tester& model) { struck = model.Unplugged() || model.LineDead(); });
  struck = struck || xoffStruck;
  const bool mayFailInstalled =
      scenario.fault == Fault::CableCut || scenario.fault == Fault::DeadLine || scenario.fault == Fault::XoffHeld;
  const bool untroubled = !cancelled && scenario.consent && (!mayFailInstalled || !struck);
  if (untroubled && installed != complete) {
    return (installed ? "a tester that holds the packaged firmware was reported as failed"
                      : "a run that went wrong was not reported") +
           testerState;
  }
  return {};
}

int RunsWanted() {
  if (const char* runs = std::getenv("ZQ_PROPERTY_RUNS")) return std::max(1, std::atoi(runs));
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  return 300;  // the same rules, at a sanitizer's pace
#elif defined(_WIN32)
  return 300;  // each run builds a sheet of real windows: some 20 times dearer under Wine
#else
  return 2000;
#endif
}

TEST(UpgradePropertyTest, CompleteOnlyForAnInstalledTesterCancelWinsEveryRunEnds) {
  std::uint64_t seed = std::random_device{}();
  if (const char* given = std::getenv("ZQ_PROPERTY_SEED")) seed = std::strtoull(given, nullptr, 10);
  std::cout << "ZQ_PROPERTY_SEED=" << seed << '\n';
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);
  const int runs = RunsWanted();
  // About 7 ms a run on the build machine under load; three times that.
  if (std::getenv("ZQ_PROPERTY_RUNS")) zqtest::SetTestTimeLimit(std::chrono::seconds(30 + runs / 50));
  for (int run = 0; run < runs; ++run) {
    const Scenario scenario = RandomScenario(random);
    zqtest::SetWatchdogContext("ZQ_PROPERTY_SEED=" + std::to_string(seed) + ", run " + std::to_string(run) + ": " +
                               scenario.Describe());
    if (std::getenv("ZQ_PROPERTY_TRACE")) std::cerr << "run " << run << ": " << scenario.Describe() << std::endl;
    const std::string broken = RunOnce(scenario);
    ASSERT_EQ(broken, "") << "run " << run << " of seed " << seed << " (ZQ_PROPERTY_SEED=" << seed
                          << "): " << scenario.Describe();
  }
}

}  // namespace
