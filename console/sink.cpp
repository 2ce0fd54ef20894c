/*
 * Translates outcomes and version comparisons into the forms the outputs need: an exit status, a
 * fixed name for JSON and a string-table id for people. The functions are plain lookups without
 * shared state. Their switches have no default, so a compiler can warn about a forgotten
 * enumerator, and the return after each switch catches values outside the enum.
 */
#include "console/sink.h"

#include "res/resource_ids.h"

namespace console {

// Several outcomes share a status: 3 may mean NoTester, NotAdvised or Skipped. Only OutcomeName
// tells them apart.
int ExitStatusOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::Complete:
      return 0;
    case Outcome::Failed:
    case Outcome::Stopped:
      return 1;
    case Outcome::Cancelled:
    case Outcome::Aborted:
      return 2;
    case Outcome::NoTester:
    case Outcome::NotAdvised:
      return 3;
    case Outcome::NoPort:
    case Outcome::NotOpened:
      return 4;
    case Outcome::Unconfirmed:
      return 5;
    case Outcome::Skipped:
      return 3;
  }
  // An unexpected value must not look like success, so it gets a nonzero status.
  return 1;
}

// Returns string literals, which the caller must not free. The names are read by programs, and not
// all follow the enumerator: NotOpened becomes "port_not_opened".
const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Complete:
      return "complete";
    case Outcome::Failed:
      return "failed";
    case Outcome::Stopped:
      return "stopped";
    case Outcome::Cancelled:
      return "cancelled";
    case Outcome::Aborted:
      return "aborted";
    case Outcome::NoTester:
      return "no_tester";
    case Outcome::NotAdvised:
      return "not_advised";
    case Outcome::NoPort:
      return "no_port";
    case Outcome::NotOpened:
      return "port_not_opened";
    case Outcome::Unconfirmed:
      return "unconfirmed";
    case Outcome::Skipped:
      return "skipped";
  }
  // Empty rather than null, so the result can still be used as a string.
  return "";
}

int OutcomeTextId(Outcome outcome) {
  switch (outcome) {
    case Outcome::Complete:
      return res::IDS_CONSOLE_OUTCOME_COMPLETE;
    case Outcome::Failed:
      return res::IDS_CONSOLE_OUTCOME_FAILED;
    case Outcome::Stopped:
      return res::IDS_CONSOLE_OUTCOME_STOPPED;
    case Outcome::Cancelled:
      return res::IDS_CONSOLE_OUTCOME_CANCELLED;
    case Outcome::Aborted:
      return res::IDS_CONSOLE_OUTCOME_ABORTED;
    case Outcome::NoTester:
      return res::IDS_CONSOLE_OUTCOME_NO_TESTER;
    case Outcome::NotAdvised:
      return res::IDS_CONSOLE_OUTCOME_NOT_ADVISED;
    case Outcome::NoPort:
      return res::IDS_CONSOLE_OUTCOME_NO_PORT;
    case Outcome::NotOpened:
      return res::IDS_CONSOLE_OUTCOME_NOT_OPENED;
    case Outcome::Unconfirmed:
      return res::IDS_CONSOLE_OUTCOME_UNCONFIRMED;
    case Outcome::Skipped:
      return res::IDS_CONSOLE_OUTCOME_SKIPPED;
  }
  // Matches the fallback status 1, which is also that of Failed.
  return res::IDS_CONSOLE_OUTCOME_FAILED;
}

const char* VersionName(TesterFacts::Version version) {
  switch (version) {
    case TesterFacts::Version::Older:
      return "older";
    case TesterFacts::Version::Same:
      return "same";
    case TesterFacts::Version::Newer:
      return "newer";
    case TesterFacts::Version::Unknown:
      return "unknown";
  }
  // A value outside the enum reads the same as Unknown.
  return "unknown";
}

}  // namespace console
