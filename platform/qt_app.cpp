// The application object on QApplication.
#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/app.h"
#include "platform/qt_native.h"
#include "platform/wizard.h"

namespace platform {
namespace {
CWinApp* g_app = nullptr;
std::string g_moduleOverride;

std::string ExecutableName() {
  // Only the last extension is dropped: /opt/a.b.exe gives a.b. An empty path, from a failed
  // lookup, gives an empty name.
  const std::filesystem::path path(GetModuleFileName());
  return path.stem().string();
}

std::string Lower(std::string text) {
  // tolower takes only EOF and unsigned char values, so a byte above 0x7F must not arrive as a
  // negative char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}
}  // namespace

// Instances stack: the newest becomes current and remembers the one before it, which the
// destructor restores, so they must end in reverse order.
CWinApp::CWinApp() : m_pszAppName(ExecutableName()), m_previousApp(g_app) { g_app = this; }
CWinApp::~CWinApp() {
  if (g_app == this) g_app = m_previousApp;
}

CWinApp* AfxGetApp() { return g_app; }

// The last command switch wins: /register /unregister leaves AppUnregister. m_bRegisterPerUser is
// only ever raised here, so a later switch does not clear it.
void CCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool) {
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
    // For -RegServer the name passed on is RegServer; a lone - passes an empty name, still as a
    // switch.
    const bool isSwitch = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
    info.ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch, i + 1 == arguments.size());
  }
}

void EnsureToolkit(int argc, char** argv) {
  if (QCoreApplication::instance()) return;
  static int s_argc = 1;
  static char s_name[] = "zq-upgrade";
  static char* s_argv[] = {s_name, nullptr};
  if (argc <= 0 || !argv) {
    argc = s_argc;
    argv = s_argv;
  }
  // QApplication keeps a reference to the count, so it needs storage that outlives this call.
  static int storedArgc = argc;
  new QApplication(storedArgc, argv);  // lives as long as the process
  // Must follow the QApplication: the dispatcher is built once, and installs its socket notifier,
  // event filter and wait hook only if an application exists by then.
  Dispatcher();
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  // Qt picks its platform plugin while QApplication is being built, so this has to precede
  // EnsureToolkit.
  if (IsHeadless() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureToolkit(argc, argv);
  app.m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (app.InitInstance()) {
    // This program never runs on after start-up; a derived class that did
    // would run its own loop here.
  }
  return app.ExitInstance();
}

void InitCommonControls() {}
bool AfxInitRichEdit2() { return true; }
void AfxEnableControlContainer() {}

std::string GetModuleFileName() {
  if (!g_moduleOverride.empty()) return g_moduleOverride;
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

void SetModuleFileNameForTest(const std::string& path) { g_moduleOverride = path; }

}  // namespace platform
