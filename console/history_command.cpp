/*
 * Settles the database path, opens an existing history, then either deletes its records or reads
 * the matching ones and shows them in a window or as text. RunHistoryCommand owns the one Store of
 * the run and lends it to Clear, which wants a confirmation unless --yes was given. Open, Count,
 * List and Clear report failure as a non-empty error text, which ends the command with a line on
 * the error output and status 1.
 */
#include "console/history_command.h"

#include <iostream>

#include "console/terminal.h"
#include "history/export.h"
#include "history/store.h"
#include "history/system.h"
#include "history/window.h"
#include "platform/app.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace console {
namespace {

int Clear(history::Store& store, const std::string& path, const Options& options) {
  int count = 0;
  if (const std::string error = store.Count(count); !error.empty()) {
    WriteErrorLine(platform::Format(platform::LoadString(res::IDS_HISTORY_CANNOT_READ), {path, error}));
    return 1;
  }
  if (!options.yes) {
    // The question needs someone who can type a reply; with input from a pipe or a file, clearing
    // stops here unless --yes was given.
    if (!IsTerminal(kStandardInput)) {
      WriteErrorLine(platform::Format(platform::LoadString(res::IDS_HISTORY_CLEAR_NEEDS_YES), {path}));
      return 1;
    }
    WriteOut(
        kStandardOutput,
        platform::Latin1ToUtf8(platform::Format(platform::LoadString(res::IDS_HISTORY_CLEAR_QUESTION), {path, count}) +
                               " " + platform::LoadString(res::IDS_CONSOLE_YES_NO) + " "));
    std::string answer;
    std::getline(std::cin, answer);
    const std::string yes = platform::LoadString(res::IDS_CONSOLE_YES);
    // Only the first character counts, in either case: if the yes text begins with 'Y' (89), 'y'
    // (89 + 32 = 121) passes too. End of input leaves the answer empty, which counts as a refusal
    // and must be tested before answer[0].
    if (answer.empty() || (answer[0] != yes[0] && answer[0] != yes[0] + ('a' - 'A'))) return 1;
  }
  int deleted = 0;
  if (const std::string error = store.Clear(deleted); !error.empty()) {
    WriteErrorLine(platform::Format(platform::LoadString(res::IDS_HISTORY_CANNOT_READ), {path, error}));
    return 1;
  }
  WriteOut(
      kStandardOutput,
      platform::Latin1ToUtf8(platform::Format(platform::LoadString(res::IDS_HISTORY_CLEARED), {deleted, path})) + "\n");
  return 0;
}

}  // namespace

std::string HistoryDatabasePath(const Options& options) {
  return options.historyDb ? *options.historyDb : history::DefaultDatabasePath();
}

int RunHistoryCommand(const Options& options, bool window, int argc, char** argv) {
  const std::string path = HistoryDatabasePath(options);
  if (path.empty()) {
    WriteErrorLine(platform::Format(platform::LoadString(res::IDS_HISTORY_CANNOT_READ),
                                    {"", platform::LoadString(res::IDS_HISTORY_NO_FOLDER)}));
    return 1;
  }
  history::Store store;
  if (const std::string error = store.Open(path, history::Store::Mode::ExistingOnly); !error.empty()) {
    WriteErrorLine(platform::Format(platform::LoadString(res::IDS_HISTORY_CANNOT_READ), {path, error}));
    return 1;
  }
  // Clearing wins when both options are given, and the --serial, --since and --outcome filters are
  // not passed on to it.
  if (options.historyClear) return Clear(store, path, options);

  // A listing marks what it finds of runs whose process died (where it may
  // write); it shows them as interrupted in any case.
  if (store.IsOpen()) store.MarkInterrupted(history::ComputerName());
  std::vector<history::Record> records;
  const history::Filter filter{options.historySerial, options.historySince, options.historyOutcome};
  if (const std::string error = store.List(filter, true, records); !error.empty()) {
    WriteErrorLine(platform::Format(platform::LoadString(res::IDS_HISTORY_CANNOT_READ), {path, error}));
    return 1;
  }
  if (window) {
    platform::EnsureToolkit(1, argv);
    // When this returns false, control falls through and the records already read are printed as
    // text.
    if (history::ShowHistoryWindow(records, path)) return 0;
  }
  std::string out;
  // Dereferenced without a test: a caller may leave options.history unset only together with
  // --history-clear. CSV is tested first, so it wins over --json.
  if (*options.history == "csv") {
    out = history::Csv(records);
  } else if (options.json) {
    for (const history::Record& record : records) out += history::JsonLine(record);
  } else if (records.empty()) {
    out = platform::Latin1ToUtf8(platform::Format(platform::LoadString(res::IDS_HISTORY_EMPTY), {path})) + "\n";
  } else {
    out = history::Table(records);
  }
  WriteOut(kStandardOutput, out);
  (void)argc;
  return 0;
}

}  // namespace console
