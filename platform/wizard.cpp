// What the wizard sheet does the same way on every backend.
#include "platform/wizard.h"

#include "platform/ui.h"

namespace platform {
namespace {
// Posted to the sheet to press a pending Cancel; private to the sheet.
constexpr UINT kPendingCancelMessage = WM_USER + 0x7A0;
}  // namespace

void CPropertySheet::AddPage(CPropertyPage* page) { m_pages.push_back(page); }

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_active); }

CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

void CPropertySheet::EndDialog(int result) {
  if (!m_ended) m_result = result;
  m_ended = true;
  WakeUiThread();
}

void CPropertySheet::SetWizardButtons(DWORD flags) {
  m_buttons = flags;
  UpdateButtons();
  if (UiObserver* observer = CurrentUiObserver()) observer->OnWizardButtons(*this, flags);
}

void CPropertySheet::EnableCancel(bool enable) {
  m_cancelEnabled = enable;
  UpdateButtons();
  if (enable && m_cancelPending && !m_ended) PostPendingCancel();
}

void CPropertySheet::DoCancel() {
  m_cancelPending = false;  // whatever the pages answer, this Cancel has been acted on
  CPropertyPage* active = GetActivePage();
  if (active && !active->OnQueryCancel()) return;
  for (CPropertyPage* page : m_pages) {
    if (page->IsCreated()) page->OnCancel();
  }
  EndDialog(IDCANCEL);
}

void CPropertySheet::CancelByGesture() {
  if (m_ended || !m_cancelEnabled) return;
  CPropertyPage* active = GetActivePage();
  if (active && !active->OnQueryCancelGesture()) return;
  PressButton(PSBTN_CANCEL);
}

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

// The sheet's messages: the wizard buttons' changes and presses, the press of
// a pending Cancel, and the device changes, which every page that exists hears.
LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_SETWIZBUTTONS) {
    SetWizardButtons(static_cast<DWORD>(lParam));
    return 0;
  }
  if (message == PSM_PRESSBUTTON) {
    PressButton(wParam);
    return 0;
  }
  if (message == kPendingCancelMessage) {
    OnPendingCancel();
    return 0;
  }
  if (message == WM_DEVICECHANGE) {
    // Forwarded to every page that exists, active or not.
    LRESULT result = 0;
    for (CPropertyPage* page : m_pages) {
      if (page->IsCreated()) result = page->WindowProc(message, wParam, lParam);
    }
    return result;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

}  // namespace platform
