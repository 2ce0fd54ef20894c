// What the wizard sheet does the same way on every backend.
#include "platform/wizard.h"

namespace platform {
namespace {
// Posted to the sheet to press a pending Cancel; private to the sheet.
constexpr UINT kPendingCancelMessage = WM_USER + 0x7A0;
}  // namespace

void CPropertySheet::RequestCancel() {
  if (m_ended || m_cancelPending) return;
  m_cancelPending = true;
  if (m_cancelEnabled) PostPendingCancel();
}

void CPropertySheet::PostPendingCancel() { PostMessage(kPendingCancelMessage); }

// The press of a pending Cancel, once the sheet's loop runs again: what was
// remembered is acted on when nothing else holds it back; a Cancel pressed
// meanwhile, or an end, has taken it already.
void CPropertySheet::OnPendingCancel() {
  if (!m_cancelPending || m_ended || !m_cancelEnabled) return;
  PressButton(PSBTN_CANCEL);
}

bool IsPendingCancelMessage(UINT message) { return message == kPendingCancelMessage; }

}  // namespace platform
