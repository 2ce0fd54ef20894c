#include "history/window.h"

namespace history {

bool ShowHistoryWindow(const std::vector<Record>&, const std::string&) { return false; }

}  // namespace history
