// Text that the user takes away: the clipboard, and a file the user names.
//
// The upgrade log is what a technician sends to the office when an upgrade
// went wrong: its menu copies it whole or saves it to a file. The clipboard
// takes the program's single-byte text; the file dialog hands back a path
// in the system's own form, ready for std::ofstream.
//
// Thread safety: user-interface thread only.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Puts `text` (single-byte, the program's code page) on the clipboard.
void SetClipboardText(const std::string& text);

// Asks the user for the file to save to, offering `suggestedName` in the
// user's documents (or home) folder; the dialog is titled `title`. Nothing
// when the user cancels, or with nobody to ask (headless). A UiObserver may
// answer instead (UiObserver::OnSaveFileName).
std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& suggestedName);

}  // namespace platform
