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

  // Answers for the next Yes/No boxes, in order; IDNO when none is left.
  std::deque<int> answers;
  std::vector<ShownBox> boxes;
  std::vector<platform::UINT> beeps;
  std::vector<platform::DWORD> buttons;

 private:
  platform::ScopedUiObserver m_scope;
};

}  // namespace zqtest
