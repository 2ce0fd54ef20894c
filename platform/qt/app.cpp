// The application on QApplication: the toolkit, start-up steps, the module path.
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/app.h"
#include "platform/qt/native.h"
#include "platform/ui_thread.h"
#include "platform/wizard.h"

namespace platform {
namespace {
std::string g_moduleOverride;
}  // namespace

void EnsureToolkit(int argc, char** argv) {
  if (QCoreApplication::instance()) return;
  static int s_argc = 1;
  static char s_name[] = "zq-upgrade";
  static char* s_argv[] = {s_name, nullptr};
  if (argc <= 0 || !argv) {
    argc = s_argc;
    argv = s_argv;
  }
  static int storedArgc = argc;
  new QApplication(storedArgc, argv);  // lives as long as the process
  InstallAccessibleRoles();
  StartUiThread();
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  if (IsHeadless() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  EnsureToolkit(argc, argv);
  app.m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (app.InitInstance()) {
    // This program never runs on after start-up; a derived class that did
    // would run its own loop here.
  }
  return app.ExitInstance();
}

bool CanMakeWindows(std::string&) { return true; }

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
