// Data exchange between a page's members and its controls, and when a page
// runs it, the same for every backend: controls are reached through the
// page's GetDlgItem.
#include "platform/wizard.h"

namespace platform {

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  if (control.Native()) return;  // attached once
  if (CWnd* item = pDX->m_page.GetDlgItem(id)) {
    control.Attach(item->Native());
    control.SetParent(&pDX->m_page);
  }
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  CWnd* item = pDX->m_page.GetDlgItem(id);
  if (!item) return;
  if (pDX->m_bSaveAndValidate) {
    value = item->GetWindowText();
  } else {
    item->SetWindowText(value);
  }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& index) {
  CWnd* item = pDX->m_page.GetDlgItem(id);
  if (!item) return;
  CComboBox combo;
  combo.Attach(item->Native());
  if (pDX->m_bSaveAndValidate) {
    index = combo.GetCurSel();
  } else {
    combo.SetCurSel(index);
  }
}

BOOL CPropertyPage::UpdateData(BOOL saveAndValidate) {
  CDataExchange exchange(*this, saveAndValidate != FALSE);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CPropertyPage::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

BOOL CPropertyPage::OnSetActive() {
  if (m_firstSetActive) {
    m_firstSetActive = false;
  } else {
    UpdateData(FALSE);
  }
  return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

}  // namespace platform
