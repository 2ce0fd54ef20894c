/*
 * Works out how a wizard run ended by reading the state of the page that was active when the sheet
 * closed. The observer at the end calls the lookup once per ended sheet and stores the answer for
 * Result(). Whatever no page explains counts as Cancelled.
 */
#include "console/sheet_outcome.h"

#include "pages/analyzer_pg.h"
#include "pages/intro_pg.h"
#include "pages/upgrade_pg.h"

namespace console {

Outcome OutcomeOfEndedSheet(const platform::CPropertySheet& sheet) {
  switch (static_cast<PageIndex>(sheet.GetActiveIndex())) {
    case PageIndex::Port:
      if (const auto* page = dynamic_cast<const CIntroPg*>(sheet.GetPage(0))) {
        // Asked before OpenFailed(), so an empty list gives NoPort whatever the open state says.
        if (page->m_ports.empty()) return Outcome::NoPort;
        if (page->OpenFailed()) return Outcome::NotOpened;
      }
      return Outcome::Cancelled;
    case PageIndex::Identification:
      if (const auto* page = dynamic_cast<const CAnalyzerPg*>(sheet.GetPage(1))) {
        if (page->GetFinding() == CAnalyzerPg::Finding::NoTester) return Outcome::NoTester;
        // Advised against, and the force box not ticked.
        if (page->GetFinding() == CAnalyzerPg::Finding::AdvisedAgainst &&
            !(sheet.GetWizardButtons() & platform::PSWIZB_NEXT)) {
          // With Next enabled the advice was overridden, so leaving here falls through to
          // Cancelled.
          return Outcome::NotAdvised;
        }
      }
      return Outcome::Cancelled;
    case PageIndex::Upgrade:
      if (const auto* page = dynamic_cast<const CUpgradePg*>(sheet.GetPage(2))) {
        switch (page->GetEndState()) {
          case CUpgradePg::EndState::Succeeded:
            return Outcome::Complete;
          case CUpgradePg::EndState::Failed:
            return Outcome::Failed;
          case CUpgradePg::EndState::Aborted:
            return Outcome::Aborted;
          case CUpgradePg::EndState::Unconfirmed:
            return Outcome::Unconfirmed;
          case CUpgradePg::EndState::Stopped:
            return Outcome::Stopped;
          case CUpgradePg::EndState::Running:
            break;  // cancelled while a stage ran, or by a No
        }
      }
      return Outcome::Cancelled;
  }
  // Reached when the active index is not 0, 1 or 2, since the cast does not check it.
  return Outcome::Cancelled;
}

// The result argument is ignored; a later sheet would overwrite the earlier outcome.
void SheetOutcome::OnSheetEnded(platform::CPropertySheet& sheet, int) { m_outcome = OutcomeOfEndedSheet(sheet); }

}  // namespace console
