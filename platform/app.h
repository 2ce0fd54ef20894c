// The application object: start-up and exit steps, the command line.
//
// One object of a class derived from CWinApp exists per process; its
// constructor makes it the current application (AfxGetApp). RunApplication()
// is the program's main: it creates the toolkit application, calls
// InitInstance, and, as InitInstance of this program always answers FALSE,
// goes straight on to ExitInstance, whose result is the exit code.
//
// Thread safety: user-interface thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/window.h"

namespace platform {

class CWinApp : public CWnd {
 public:
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance() { return FALSE; }
  virtual int ExitInstance() { return m_exitCode; }

  // The application's name, the caption of its message boxes: the
  // executable's file name without extension unless the application gives
  // itself a title.
  std::string m_pszAppName;
  // The executable's file name without extension.
  std::string m_pszExeName;
  // Arguments without the program's own path.
  std::vector<std::string> m_arguments;
  // Where per-application registry settings would go (kept for fidelity).
  std::string m_registryKey;
  CWnd* m_pMainWnd = nullptr;

  void SetRegistryKey(const std::string& key) { m_registryKey = key; }
  // Exit code that the base ExitInstance returns.
  void SetExitCode(int code) { m_exitCode = code; }

 private:
  int m_exitCode = 0;
  CWinApp* m_previousApp = nullptr;  // an application made while another lives (tests)
};

CWinApp* AfxGetApp();

// Standard command-line parse: switches begin with "-" or "/" and are matched
// without regard to letter case.
class CCommandLineInfo {
 public:
  enum AppCommand {
    FileNew,
    AppRegister,
    AppUnregister,
    AppAutomation,  // "Embedding" or "Automation"
  };
  AppCommand m_nShellCommand = FileNew;
  bool m_bRunEmbedded = false;
  bool m_bRunAutomated = false;
  bool m_bRegisterPerUser = false;
  // Called for every argument; `isSwitch` with the switch's text after its
  // leading "-" or "/".
  virtual void ParseParam(const std::string& param, bool isSwitch, bool isLast);
  virtual ~CCommandLineInfo() = default;
};
void ParseCommandLine(const std::vector<std::string>& arguments, CCommandLineInfo& info);

// Creates the toolkit application for argc/argv (a hidden one in headless
// mode), runs app.InitInstance() and, when it answers FALSE, app.ExitInstance().
// Returns the exit code.
int RunApplication(CWinApp& app, int argc, char** argv);

// The toolkit application for tests and tools that build pages without
// RunApplication (offscreen). Idempotent.
void EnsureToolkit(int argc = 0, char** argv = nullptr);

// Whether the toolkit can make the wizard's windows here, shown or not. The
// Qt backend always can (its offscreen platform draws without a display).
// On Windows a process without a window station or desktop (a service's, a
// remote shell's; Wine without a display) cannot; `problem` then names the
// system's error.
bool CanMakeWindows(std::string& problem);

// Initialisation steps of start-up that have nothing to do on Linux but keep
// their place: common controls, rich edit, control containers.
void InitCommonControls();
bool AfxInitRichEdit2();
void AfxEnableControlContainer();

// The full path of the running executable ("/proc/self/exe"), unless a test
// set another.
std::string GetModuleFileName();
void SetModuleFileNameForTest(const std::string& path);  // empty: the real one

}  // namespace platform
