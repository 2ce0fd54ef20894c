// How an upgrade ended, in the names of --json's result, and what the
// history makes of each: whether the tester then runs the packaged firmware,
// and the text the identification page shows.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace history {

// Outcomes the history adds to those of --json's result: a record whose
// upgrade runs, and one whose process died before the upgrade ended.
inline constexpr const char* kInProgress = "in_progress";
inline constexpr const char* kInterrupted = "interrupted";

struct Ending {
  std::string outcome;
  int exitStatus = 0;
  bool operator==(const Ending&) const = default;
};

// Every outcome a record can hold (for --outcome and its message).
const std::vector<std::string>& OutcomeNames();
bool IsKnownOutcome(const std::string& name);
// The upgrade ended with the packaged firmware on the tester.
bool IsFinished(const std::string& outcome);
// The string-table text for a finished outcome, 0 for the others.
int FinishedTextId(const std::string& outcome);

// The end of a run as the upgrade page shows it when the wizard closes or
// leaves the page. Each case is one line of the table in outcome.cpp.
enum class PageEnd {
  Complete,          // "Firmware update complete.", the tester verified
  Unconfirmed,       // "Firmware upgrade not confirmed": no answer afterwards
  Failed,            // "Firmware upgrade error"
  Aborted,           // "Firmware upgrade aborted" after the main stage's end
  Stopped,           // "Firmware upgrade aborted" by a stage start that found no boot prompt
  CancelledInStage,  // Cancel pressed before the page showed an end
  EndedInStage,      // no end shown, no Cancel: a stage died without its end
};
Ending EndingOf(PageEnd end);

}  // namespace history
