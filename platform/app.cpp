// The application object and the command line: what does not depend on the
// toolkit (the backends start the toolkit and run the application).
#include "platform/app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace platform {
namespace {
// Null until the first application object is constructed, and again after the last is gone.
CWinApp* g_app = nullptr;

// Drops only the last extension: "tool.v2.exe" gives "tool.v2".
std::string ExecutableName() {
  const std::filesystem::path path(GetModuleFileName());
  return path.stem().string();
}

std::string Lower(std::string text) {
  // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

// g_app is read into m_previousApp before the body replaces it. m_pszExeName copies m_pszAppName,
// which must therefore stay declared first.
CWinApp::CWinApp() : m_pszAppName(ExecutableName()), m_pszExeName(m_pszAppName), m_previousApp(g_app) { g_app = this; }
CWinApp::~CWinApp() {
  // Nested applications must be destroyed in reverse order; one that is not current leaves g_app
  // alone.
  if (g_app == this) g_app = m_previousApp;
}

CWinApp* AfxGetApp() { return g_app; }

void CCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool) {
  // Plain arguments, like unknown switches, change nothing, so the command stays FileNew.
  if (!isSwitch) return;
  const std::string name = Lower(param);
  if (name == "embedding" || name == "automation") {
    m_nShellCommand = AppAutomation;
    m_bRunEmbedded = name == "embedding";
    m_bRunAutomated = name == "automation";
  } else if (name == "register" || name == "regserver") {
    m_nShellCommand = AppRegister;
  } else if (name == "registerperuser" || name == "regserverperuser") {
    m_nShellCommand = AppRegister;
    m_bRegisterPerUser = true;
  } else if (name == "unregister" || name == "unregserver") {
    m_nShellCommand = AppUnregister;
  } else if (name == "unregisterperuser" || name == "unregserverperuser") {
    m_nShellCommand = AppUnregister;
    m_bRegisterPerUser = true;
  }
}

void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfo& info) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool isSwitch = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
    // Just one leading mark is removed: "/Register" matches, while "--register" arrives as
    // "-register" and matches nothing.
    info.ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch, i + 1 == arguments.size());
  }
}

}  // namespace platform
