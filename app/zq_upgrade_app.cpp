#include "app/zq_upgrade_app.h"

#include <algorithm>
#include <cctype>

#include "pages/analyzer_pg.h"
#include "pages/intro_pg.h"
#include "pages/upgrade_pg.h"
#include "platform/profile.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "platform/user_folders.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"

using namespace platform;

namespace {

constexpr const char* kSettingsFile = "ZQ.ini";
// The folder of the settings under the user's configuration folder.
constexpr const char* kConfigFolder = "zq-upgrade";
constexpr const char* kSettingsSection = "Comms";
constexpr const char* kPortKey = "AnalyzerCOMPort";
constexpr std::size_t kProfileBuffer = 260;  // the classic MAX_PATH buffer, for the value read back
constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";

// The force switch: "-F" anywhere in the arguments, in any letter case. The
// program's own options and their values are left out of the scan, so that
// a port path such as /dev/serial/by-id/usb-FTDI_... does not force.
bool HasForceSwitch(const std::vector<std::string>& arguments, const std::vector<std::string>& ownOptionArguments) {
  std::vector<std::string> scanned;
  std::vector<std::string> own = ownOptionArguments;
  for (const std::string& argument : arguments) {
    const auto mine = std::find(own.begin(), own.end(), argument);
    if (mine != own.end()) {
      own.erase(mine);
      continue;
    }
    scanned.push_back(argument);
  }
  std::string line;
  for (const std::string& argument : scanned) {
    if (!line.empty()) line += ' ';
    line += argument;
  }
  std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::toupper(c); });
  return line.find("-F") != std::string::npos;
}

}  // namespace

CZQUpgradeApp::CZQUpgradeApp() : m_runWizard(RunWizard) {}

CZQUpgradeApp& App() { return static_cast<CZQUpgradeApp&>(*AfxGetApp()); }

const TypeLibId& CZQUpgradeApp::TypeLibrary() {
  static const TypeLibId id{"{6B1D3E52-8C2A-4F0E-9A57-3D2C1B7E9F40}", 1, 0};
  return id;
}

BOOL CZQUpgradeApp::InitInstance() {
  // The application's title, the caption of its message boxes, is the
  // wizard's: the program calls itself by one name in its window, its
  // boxes and its console output.
  m_pszAppName = LoadString(res::IDS_SHEET_TITLE);
  InitCommonControls();
  AfxInitRichEdit2();
  CWinApp::InitInstance();

  if (!AfxOleInit()) {
    AfxMessageBox(LoadString(res::IDS_OLE_INIT_FAILED));
    return FALSE;
  }
  AfxEnableControlContainer();
  SetRegistryKey(kRegistryKey);

  std::vector<std::string> parsed;
  for (const std::string& argument : m_arguments) {
    if (std::find(m_ownOptionArguments.begin(), m_ownOptionArguments.end(), argument) == m_ownOptionArguments.end()) {
      parsed.push_back(argument);
    }
  }
  CZQCommandLineInfo commandLine;
  ParseCommandLine(parsed, commandLine);
  m_bForce = HasForceSwitch(m_arguments, m_ownOptionArguments) ? TRUE : FALSE;

  LoadSettings();
  if (!m_strPreferredPort.empty()) m_strPortPath = m_strPreferredPort;

  switch (commandLine.m_nShellCommand) {
    case CCommandLineInfo::AppAutomation:
      // Started as an automation server: no class objects to make known, and
      // nothing is written.
      break;
    case CCommandLineInfo::AppUnregister:
      UnRegisterTypeLib(TypeLibrary());
      return FALSE;
    default:
      // A failed registration is not reported.
      RegisterTypeLib(TypeLibrary(), GetModuleFileName());
      if (commandLine.m_nShellCommand == CCommandLineInfo::AppRegister) return FALSE;
      break;
  }

  if (m_runWizard) m_runWizard();
  return FALSE;
}

int CZQUpgradeApp::ExitInstance() {
  m_link.SignOffAndClose();
  return CWinApp::ExitInstance();
}

std::string CZQUpgradeApp::SettingsPath() {
  // The whole path: Linux paths are not bounded by the classic 260-character
  // buffer, and a cut one would name a file in some other folder.
  const std::string besideProgram = PathRemoveFileSpec(GetModuleFileName());
  if (IsFolderWritable(besideProgram) && !IsInstalledProgramsFolder(besideProgram)) {
    return PathAppend(besideProgram, kSettingsFile);
  }
  const std::string config = UserConfigFolder();
  if (config.empty()) return {};
  return PathAppend(PathAppend(config, kConfigFolder), kSettingsFile);
}

const std::string& CZQUpgradeApp::RunSettingsPath() {
  if (!m_strSettingsPath) m_strSettingsPath = SettingsPath();
  return *m_strSettingsPath;
}

void CZQUpgradeApp::LoadSettings() {
  const std::string& path = RunSettingsPath();
  m_strPortPath =
      path.empty() ? std::string() : GetPrivateProfileString(kSettingsSection, kPortKey, "", kProfileBuffer, path);
}

void CZQUpgradeApp::SaveSettings() {
  if (std::find(m_unsavedPorts.begin(), m_unsavedPorts.end(), m_strPortPath) != m_unsavedPorts.end()) return;
  // A folder without write access loses the choice silently; the run goes on.
  const std::string& path = RunSettingsPath();
  if (path.empty()) return;
  CreateUserFolder(PathRemoveFileSpec(path));
  WritePrivateProfileString(kSettingsSection, kPortKey, m_strPortPath, path);
}

void CZQUpgradeApp::AddExtraPorts(PortList& list) const {
  for (const SSerInfo& port : m_extraPorts) {
    const bool listed = std::any_of(list.begin(), list.end(),
                                    [&](const SSerInfo& entry) { return entry.strOpenPath == port.strOpenPath; });
    if (!listed) list.push_back(port);
  }
}

void RunWizard() {
  CIntroPg introPage;
  CAnalyzerPg analyzerPage;
  CUpgradePg upgradePage;
  CPropertySheet sheet;
  sheet.AddPage(&introPage);
  sheet.AddPage(&analyzerPage);
  sheet.AddPage(&upgradePage);
  sheet.SetWizardMode();
  sheet.SetTitle(LoadString(res::IDS_SHEET_TITLE));
  CZQUpgradeApp& app = App();
  app.m_pMainWnd = &sheet;
  sheet.DoModal();
  app.m_pMainWnd = nullptr;
}
