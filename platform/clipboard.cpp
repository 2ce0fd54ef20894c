// The observer's answer to the save dialog, the same for every backend.
#include "platform/clipboard.h"

#include "platform/ui.h"

namespace platform {

std::optional<std::string> AskSystemForSaveFileName(const std::string& title, const std::string& suggestedName);

std::optional<std::string> AskSaveFileName(const std::string& title, const std::string& suggestedName) {
  if (UiObserver* observer = CurrentUiObserver()) {
    std::string path;
    if (observer->OnSaveFileName(suggestedName, path)) {
      if (path.empty()) return std::nullopt;
      return path;
    }
  }
  return AskSystemForSaveFileName(title, suggestedName);
}

}  // namespace platform
