/*
 * Logs each message box and returns IDOK, or for a Yes/No box the next scripted answer.
 */
#include "tests/support/ui_recorder.h"

namespace zqtest {

int UiRecorder::OnMessageBox(const std::string& text, const std::string& caption, platform::UINT type) {
  boxes.push_back({text, caption, type});
  // The mask drops the icon bits, which would spoil the comparison.
  if ((type & platform::MB_TYPEMASK) != platform::MB_YESNO) return platform::IDOK;
  if (answers.empty()) return platform::IDNO;
  const int answer = answers.front();
  answers.pop_front();
  return answer;
}

}  // namespace zqtest
