/*
 * Builds the table of named testers and looks one up by name. A profile is a full Options value,
 * made by copying an earlier one and changing the few fields that set it apart, so a change to a
 * base reaches the profiles copied from it. The table is built on the first call to Profiles() and
 * shared after that; FindProfile searches it and hands out a copy.
 */
#include "sim/options.h"

namespace sim {
namespace {

std::vector<Profile> MakeProfiles() {
  std::vector<Profile> profiles;
  // All defaults from options.h, so a new default there also changes the profiles that don't
  // override it.
  const Options demo;
  profiles.push_back({"demo",
                      "older firmware 2.20.300 and boot loader 1.0.12, valid serial number, no Hipot CPU: the "
                      "upgrade replaces the boot loader, then the main firmware",
                      demo});

  Options uptodate = demo;
  uptodate.identity.firmwareVersion = "2.21.369";
  uptodate.identity.bootLoaderVersion = "1.0.14";
  profiles.push_back({"uptodate", "already runs firmware 2.21.369 with boot loader 1.0.14", uptodate});

  Options hipot = demo;
  hipot.identity.hipotVersion = "1.1.20";
  profiles.push_back({"hipot", "a Hipot CPU at 1.1.20: the Hipot upgrade runs first, then the main firmware", hipot});

  Options noimage = demo;
  // With `start` left unset, a tester without an image begins in the boot loader. The firmware
  // version keeps its default.
  noimage.identity.imagePresent = false;
  profiles.push_back({"noimage", "boot loader 1.0.12 holds no firmware image (\"No image present\")", noimage});

  Options badserial = demo;
  badserial.identity.serialNumber = "XB00123456789";
  profiles.push_back({"badserial", "a serial number that the package is not valid for", badserial});

  Options bell = demo;
  bell.identity.bootLoaderVersion = "1.0.14";
  bell.faults.bellAtRecord = 1000;
  profiles.push_back({"bell", "boot loader up to date; rings the bell at the 1000th line of the main image", bell});

  Options cyclepower = demo;
  // Keeps demo's boot loader 1.0.12: the flag matters only once a boot loader update has run.
  cyclepower.identity.bootUpdateNeedsPowerCycle = true;
  profiles.push_back(
      {"cyclepower", "the boot loader update asks for a power cycle (send SIGUSR1 to zq-tester-sim)", cyclepower});

  // Copied from hipot, not demo, because an empty hipotVersion means no Hipot CPU and so no
  // transfer to fail.
  Options hipotfail = hipot;
  hipotfail.faults.hipotNoSuccess = true;
  profiles.push_back({"hipotfail", "Hipot CPU at 1.1.20 whose transfer never says \"successful\"", hipotfail});

  Options hipotcrash = hipot;
  hipotcrash.faults.hipotCrash = true;
  profiles.push_back(
      {"hipotcrash", "Hipot CPU at 1.1.20; the tester drops to its monitor during the transfer", hipotcrash});

  Options noboot = demo;
  noboot.faults.neverBootPrompt = true;
  profiles.push_back({"noboot", "the boot loader never shows its prompt", noboot});

  Options bootbell = demo;
  bootbell.faults.bootBellAtRecord = 5;
  profiles.push_back({"bootbell", "rings the bell at the 5th line of the boot loader image", bootbell});

  Options blip = bell;
  // The copy brings bell's boot loader 1.0.14, which is wanted, and its bell at record 1000, which
  // would ring at the very record where the power fails; 0 turns it off.
  blip.faults.bellAtRecord = 0;
  blip.faults.powerBlipAtRecord = 1000;
  profiles.push_back(
      {"blip", "boot loader up to date; the power fails for a moment at the 1000th line of the main image", blip});

  Options deadline = bell;
  deadline.faults.bellAtRecord = 0;
  // Counts bytes the tester receives; at line rate, 3840 a second, that is about 26 s of sending.
  deadline.faults.lineDeadAfterBytes = 100000;
  profiles.push_back(
      {"deadline", "boot loader up to date; the line goes dead 100000 bytes in, the port stays up", deadline});

  Options slowbytes = demo;
  // The upper limit of a varying gap: bytes come 1.2 to 12 ms apart.
  slowbytes.faults.byteGap = std::chrono::milliseconds(12);
  profiles.push_back(
      {"slowbytes", "every byte on its own, up to 12 ms after the one before (a slow tester or adapter)", slowbytes});

  Options slowgreeting = demo;
  slowgreeting.faults.bootPromptDelay = std::chrono::milliseconds(400);
  profiles.push_back(
      {"slowgreeting", "the boot loader's prompt comes 0.4 s after its greeting is stopped by ETX", slowgreeting});

  Options installdies = bell;
  installdies.faults.bellAtRecord = 0;
  installdies.faults.powerLostInInstall = true;
  profiles.push_back({"installdies",
                      "boot loader up to date; the power goes after the first dot of the main image's install",
                      installdies});

  Options silent = demo;
  silent.faults.silent = true;
  profiles.push_back({"silent", "answers nothing at all", silent});
  return profiles;
}

}  // namespace

const std::vector<Profile>& Profiles() {
  // Initialised once, even when threads race to the first call; the reference stays valid until
  // program exit.
  static const std::vector<Profile> profiles = MakeProfiles();
  return profiles;
}

std::optional<Options> FindProfile(std::string_view name) {
  for (const Profile& profile : Profiles()) {
    // Exact, case-sensitive match. The caller gets its own copy and can alter it without touching
    // the table.
    if (profile.name == name) return profile.options;
  }
  return std::nullopt;
}

}  // namespace sim
