#include <cstdio>

#include "history/export.h"
#include "history/window.h"

namespace history {

// No history window on Windows yet: the table goes to the console the
// program was started from.
void ShowHistoryWindow(const std::vector<Record>& records, const std::string&) {
  const std::string table = Table(records);
  std::fwrite(table.data(), 1, table.size(), stdout);
  std::fflush(stdout);
}

}  // namespace history
