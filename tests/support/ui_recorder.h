// Records what the wizard shows (message boxes, beeps, wizard buttons) and
// answers message boxes from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace zqtest {

struct ShownBox {
  std::string text;
  std::string caption;
  platform::UINT type;
};

class UiRecorder : public platform::UiObserver {
 public:
  UiRecorder() : m_scope(*this) {}

  int OnMessageBox(const std::string& text, const std::string& caption, platform::UINT type) override;
  void OnBeep(platform::UINT type) override { beeps.push_back(type); }
  void OnWizardButtons(platform::CPropertySheet&, platform::DWORD flags) override { buttons.push_back(flags); }
  // The save dialog: answered with `savePath` (empty: Cancel); the names
  // offered are kept.
  bool OnSaveFileName(const std::string& suggested, std::string& path) override {
    saveSuggestions.push_back(suggested);
    path = savePath;
    return true;
  }

  // Answers for the next Yes/No boxes, in order; IDNO when none is left.
  std::deque<int> answers;
  std::vector<ShownBox> boxes;
  std::vector<platform::UINT> beeps;
  std::vector<platform::DWORD> buttons;
  std::string savePath;
  std::vector<std::string> saveSuggestions;

 private:
  platform::ScopedUiObserver m_scope;
};

}  // namespace zqtest
