// How a wizard run ended, from what its pages show when the sheet closes:
// the GUI's exit status, which is the console's (console/sink.h).
//
// The console presenter knows the outcome from what it did for the user; in
// the GUI the user did it, and the pages tell: the port page whether there
// was a port and whether it opened, the identification page what it found,
// the upgrade page its end state.
//
// Thread safety: user-interface thread only.
#pragma once

#include <optional>

#include "console/sink.h"
#include "platform/ui.h"
#include "platform/wizard.h"

namespace console {

// The outcome of a sheet that has ended on its page `GetActiveIndex()`.
Outcome OutcomeOfEndedSheet(const platform::CPropertySheet& sheet);

// Watches the GUI's sheet and keeps the outcome of the run when it ends.
class SheetOutcome : public platform::UiObserver {
 public:
  void OnSheetEnded(platform::CPropertySheet& sheet, int result) override;
  // Nothing when no sheet ran (a registration switch).
  std::optional<Outcome> Result() const { return m_outcome; }

 private:
  std::optional<Outcome> m_outcome;
};

}  // namespace console
