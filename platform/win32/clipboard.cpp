// The clipboard and the save dialog on the system's own.
#include <cstring>
#include <vector>

#include "platform/clipboard.h"
#include "platform/ui_thread.h"
#include "platform/win32/native.h"

// After <windows.h> (native.h), which they build on.
#include <commdlg.h>
#include <shlobj.h>

namespace platform {
namespace {
void CALLBACK ServeDuringDialog(HWND, ::UINT, UINT_PTR, ::DWORD) { ServeQueue(); }
}  // namespace

void SetClipboardText(const std::string& text) {
  if (!::OpenClipboard(ActiveSheetWindow())) return;
  ::EmptyClipboard();
  if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (void* bytes = ::GlobalLock(memory)) {
      std::memcpy(bytes, text.c_str(), text.size() + 1);
      ::GlobalUnlock(memory);
      // The clipboard owns the memory once it has taken it.
      if (!::SetClipboardData(CF_TEXT, memory)) ::GlobalFree(memory);
    } else {
      ::GlobalFree(memory);
    }
  }
  ::CloseClipboard();
}

std::optional<std::string> AskSystemForSaveFileName(const std::string& title, const std::string& suggestedName) {
  if (IsHeadless()) return std::nullopt;
  std::vector<char> path(MAX_PATH * 4, '\0');
  suggestedName.copy(path.data(), path.size() - 1);
  char documents[MAX_PATH] = {};
  const bool haveDocuments = SUCCEEDED(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents));
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = ActiveSheetWindow();
  dialog.lpstrFile = path.data();
  dialog.nMaxFile = static_cast<::DWORD>(path.size());
  dialog.lpstrInitialDir = haveDocuments ? documents : nullptr;
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  // The dialog runs the system's own loop; a timer of this thread serves
  // the queue meanwhile, as for a message box.
  const UINT_PTR serve = ::SetTimer(nullptr, 0, static_cast<UINT>(kUiWaitBound.count()), ServeDuringDialog);
  const BOOL chosen = ::GetSaveFileNameA(&dialog);
  if (serve) ::KillTimer(nullptr, serve);
  if (!chosen) return std::nullopt;
  return std::string(path.data());
}

}  // namespace platform
