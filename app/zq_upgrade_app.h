// The application object: start-up, exit, and the state the pages share.
//
// One CZQUpgradeApp exists per process (main.cpp); pages and the upgrade
// engine reach the shared state through App(), never through arguments.
//
// Thread safety: the members are written on the user-interface thread. A
// transfer worker uses m_link (and so m_hPort) while it runs; nothing else
// touches the port then.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/ole.h"
#include "platform/types.h"
#include "serial/port_info.h"
#include "serial/tester_link.h"

struct HipotInfo {
  platform::BOOL bUpgrade = platform::FALSE;  // a Hipot upgrade runs before the main firmware
  std::int32_t nBuild = 0;                    // the tester's Hipot build
};

// What the upgrade history knows of a tester: a line for the identification
// report, and whether it is a warning (an earlier upgrade did not finish).
struct STesterHistoryNote {
  std::string strText;  // empty: nothing to say
  bool bWarning = false;
};

// Command-line parse that also finds the force switch.
class CZQCommandLineInfo : public platform::CCommandLineInfo {};

class CZQUpgradeApp : public platform::CWinApp {
 public:
  CZQUpgradeApp();

  platform::BOOL InitInstance() override;
  int ExitInstance() override;

  void LoadSettings();
  void SaveSettings();

  // The settings file: "ZQ.ini" beside the executable when that folder is
  // writable (a copy unpacked into a folder of its own keeps its settings
  // there); otherwise, as for a program installed into /usr/bin, in the
  // user's configuration folder ($XDG_CONFIG_HOME/zq-upgrade/ZQ.ini). Empty
  // when neither can be named (no home folder): nothing is then kept.
  static std::string SettingsPath();
  // The settings file of this run: SettingsPath() as it was at the first load
  // or save, so that the choice saved goes where it was read from even when
  // the program's folder changes meanwhile (a stick pulled, a mount made
  // read-only).
  const std::string& RunSettingsPath();
  // The type library's fixed identity, for registration and removal.
  static const platform::TypeLibId& TypeLibrary();

  std::string m_strPortPath;
  std::string m_strPortName;
  serial::PortHandle m_hPort;
  std::int32_t m_nPkgMajor = 0;
  std::int32_t m_nPkgMinor = 0;
  std::int32_t m_nPkgBuild = 0;
  std::uint32_t m_nPkgBootBuild = 0;
  std::vector<std::string> m_saSerialMasks;
  HipotInfo m_hipot;
  std::int32_t m_nHipotVariant = 0;
  platform::BOOL m_bForce = platform::FALSE;

  // The link operations on m_hPort.
  serial::TesterLink m_link{m_hPort};

  // Arguments that belong to the program's own options (and their values),
  // which the force-switch scan must not look at. Set by the front end.
  std::vector<std::string> m_ownOptionArguments;

  // Front-end choices (console --port, --simulate): a port that start-up
  // preselects instead of the saved one, and ports that the port page lists
  // after those discovery finds (a path discovery does not know, the built-in
  // simulator's pseudo-terminal).
  std::string m_strPreferredPort;
  PortList m_extraPorts;
  // Open paths that SaveSettings does not write (the built-in simulator's
  // pseudo-terminal, gone at the next run): choosing one leaves the port
  // that the user saved in the file.
  std::vector<std::string> m_unsavedPorts;
  // Appends the extra ports whose open path `list` does not hold yet.
  void AddExtraPorts(PortList& list) const;

  // The upgrade history's note on the tester just identified, by its serial
  // number (empty for a tester without a firmware image: the port tells
  // then). Set by the front end; unset, the report has no such line.
  std::function<STesterHistoryNote(const std::string& strSerial)> m_testerHistoryNote;

  // Runs the wizard sheet; a front end may replace how (tests too). The
  // default builds the three pages and runs the sheet modally.
  std::function<void()> m_runWizard;

  // The command that the platform's standard Help entry of the message map
  // would run; kept for the map's one entry.
  static constexpr platform::UINT ID_HELP = 0xE146;

 private:
  std::optional<std::string> m_strSettingsPath;  // RunSettingsPath(), once chosen
};

// The application object in force.
CZQUpgradeApp& App();

// Runs the three-page wizard modally (the default m_runWizard).
void RunWizard();
