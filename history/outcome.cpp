/*
 * Looks up outcomes in small constant tables: a page end gives the outcome's name and exit status,
 * and a name gives the text of a finished upgrade. Finished means having a row in kFinished, so a
 * further finished outcome needs a row there, and a name in OutcomeNames to be known.
 */
#include "history/outcome.h"

#include <algorithm>

#include "res/resource_ids.h"

namespace history {
namespace {

struct OutcomeEntry {
  PageEnd end;
  const char* outcome;
  int exitStatus;
};

// The names and exit statuses are those of the console's result (--json).
constexpr OutcomeEntry kPageEnds[] = {
    {PageEnd::Complete, "complete", 0},   {PageEnd::Unconfirmed, "unconfirmed", 5},
    {PageEnd::Failed, "failed", 1},       {PageEnd::Aborted, "aborted", 2},
    {PageEnd::Stopped, "stopped", 1},     {PageEnd::CancelledInStage, "cancelled", 2},
    {PageEnd::EndedInStage, "failed", 1},
};

struct FinishedEntry {
  const char* outcome;
  int textId;
};

constexpr FinishedEntry kFinished[] = {
    {"complete", res::IDS_CONSOLE_OUTCOME_COMPLETE},
};

}  // namespace

const std::vector<std::string>& OutcomeNames() {
  static const std::vector<std::string> names = {"complete", "unconfirmed", "failed",    "stopped",
                                                 "cancelled", "aborted",   kInProgress, kInterrupted};
  return names;
}

bool IsKnownOutcome(const std::string& name) {
  const auto& names = OutcomeNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Works as long as no row of kFinished has the text id 0, which stands for "not finished".
bool IsFinished(const std::string& outcome) { return FinishedTextId(outcome) != 0; }

int FinishedTextId(const std::string& outcome) {
  for (const FinishedEntry& entry : kFinished) {
    if (outcome == entry.outcome) return entry.textId;
  }
  return 0;
}

Ending EndingOf(PageEnd end) {
  for (const OutcomeEntry& entry : kPageEnds) {
    if (entry.end == end) return {entry.outcome, entry.exitStatus};
  }
  // For a value without a row in kPageEnds; every PageEnd has one at present.
  return {"failed", 1};
}

}  // namespace history
