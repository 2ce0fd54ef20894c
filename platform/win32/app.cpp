// The application on the native message queue: start-up steps of the
// toolkit (common controls, the rich edit's library) and the run.
#include "platform/system_errors.h"
#include "platform/win32/native.h"

namespace platform {

void EnsureToolkit(int, char**) {
  if (MessageWindow()) return;
  InitCommonControls();
  // The pages' rich edits need their class before any page is created;
  // tests build pages without the program's start-up.
  AfxInitRichEdit2();
  StartMessageWindow();
}

int RunApplication(CWinApp& app, int argc, char** argv) {
  EnsureToolkit(argc, argv);
  app.m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (app.InitInstance()) {
    // This program never runs on after start-up; a derived class that did
    // would run its own loop here.
  }
  return app.ExitInstance();
}

bool CanMakeWindows(std::string& problem) {
  EnsureToolkit();
  // A top-level window, never shown: what the sheet and its pages need.
  const HWND probe =
      ::CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
  if (probe) {
    ::DestroyWindow(probe);
    return true;
  }
  const ::DWORD error = ::GetLastError();
  const std::string message = SystemErrorText(error);
  problem = (message.empty() ? std::string() : message + ", ") + "error " + std::to_string(error);
  return false;
}

void InitCommonControls() {
  // The classes of the pages' controls: progress bar, and the property
  // sheet's own.
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);
}

bool AfxInitRichEdit2() {
  // RichEdit20A lives in riched20.dll; loaded once, for the process.
  static const HMODULE library = ::LoadLibraryA("riched20.dll");
  return library != nullptr;
}

void AfxEnableControlContainer() {}

}  // namespace platform
