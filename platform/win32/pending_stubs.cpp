// TEMPORARY link stubs for the Windows build: the Win32 functions whose real
// backends are still being written (the application, windows and messages,
// sheet, pages and controls, message boxes), and the Linux discovery's test
// hook that a page test calls. They let the
// Windows build link and its tests that need none of them run. Each stub does
// nothing, or fails as the real function fails; nothing here is a behaviour
// to keep. Remove a stub as soon as the real file defines the function.
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/controls.h"
#include "platform/serial_devices.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/wizard.h"

namespace platform {

// Application, windows and messages (platform/win32/ application and window files).
namespace {
CWinApp* g_pendingApp = nullptr;
bool g_pendingHeadless = false;
}  // namespace
CWinApp::CWinApp() : m_previousApp(g_pendingApp) { g_pendingApp = this; }
CWinApp::~CWinApp() { g_pendingApp = m_previousApp; }
CWinApp* AfxGetApp() { return g_pendingApp; }
void CCommandLineInfo::ParseParam(const std::string&, bool, bool) {}
void ParseCommandLine(const std::vector<std::string>&, CCommandLineInfo&) {}
int RunApplication(CWinApp& app, int, char**) { return app.InitInstance() ? 0 : app.ExitInstance(); }
void EnsureToolkit(int, char**) {}
void InitCommonControls() {}
bool AfxInitRichEdit2() { return false; }
void AfxEnableControlContainer() {}
std::string GetModuleFileName() { return {}; }
void SetModuleFileNameForTest(const std::string&) {}

CWnd::CWnd() = default;
CWnd::~CWnd() = default;
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProc(message, wParam, lParam); }
LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }
void CWnd::PostMessage(UINT, WPARAM, LPARAM) {}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }
int CWnd::GetDlgCtrlID() const { return 0; }
void CWnd::SetWindowText(const std::string&) {}
std::string CWnd::GetWindowText() const { return {}; }
void CWnd::ShowWindow(bool) {}
bool CWnd::IsWindowVisible() const { return false; }
void CWnd::Invalidate(bool) {}
void CWnd::UpdateWindow() {}
void InvokeOnUiThread(const std::function<void()>& work) { work(); }
bool IsUiThread() { return true; }
void PumpMessage() {}
void PumpPendingMessages() {}
void WakeUiThread() {}
bool IsBusyWaiting() { return false; }

// Sheet, pages and controls.
struct CPropertyPage::Native {};
struct CPropertySheet::Native {};
void DDX_Control(CDataExchange*, int, CWnd&) {}
void DDX_Text(CDataExchange*, int, std::string&) {}
void DDX_CBIndex(CDataExchange*, int, int&) {}
CPropertyPage::CPropertyPage(int) {}
CPropertyPage::~CPropertyPage() = default;
BOOL CPropertyPage::OnInitDialog() { return TRUE; }
BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return TRUE; }
BOOL CPropertyPage::UpdateData(BOOL) { return FALSE; }
CWnd* CPropertyPage::GetDlgItem(int) const { return nullptr; }
CPropertySheet::CPropertySheet() = default;
CPropertySheet::~CPropertySheet() = default;
void CPropertySheet::AddPage(CPropertyPage* page) { m_pages.push_back(page); }
void CPropertySheet::SetTitle(const std::string&) {}
void CPropertySheet::Create() {}
int CPropertySheet::DoModal() { return -1; }
void CPropertySheet::EndDialog(int) {}
void CPropertySheet::SetWizardButtons(DWORD) {}
void CPropertySheet::EnableCancel(bool) {}
void CPropertySheet::PressButton(WPARAM) {}
CPropertyPage* CPropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? m_pages[index] : nullptr;
}
CPropertyPage* CPropertySheet::GetActivePage() const { return nullptr; }
bool CPropertySheet::SaveScreenshot(const std::string&) const { return false; }
void CPropertySheet::SetIconPng(std::span<const std::uint8_t>) {}
LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return CWnd::WindowProc(message, wParam, lParam);
}
void SetHeadless(bool headless) { g_pendingHeadless = headless; }
bool IsHeadless() { return g_pendingHeadless; }
int CButton::GetCheck() const { return 0; }
void CButton::SetCheck(int) {}
void CButton::Click() {}
void CComboBox::ResetContent() {}
int CComboBox::AddString(const std::string&) { return -1; }
int CComboBox::GetCount() const { return 0; }
int CComboBox::GetCurSel() const { return -1; }
int CComboBox::SetCurSel(int) { return -1; }
void CComboBox::SelectByUser(int) {}
std::string CComboBox::GetLBText(int) const { return {}; }
int CProgressCtrl::GetPos() const { return 0; }
void CProgressCtrl::SetRange32(int, int) {}
int CProgressCtrl::SetPos(int) { return 0; }
int CProgressCtrl::SetState(int) { return PBST_NORMAL; }
void CRichEditCtrl::SetEventMask(std::uint32_t) {}
void CRichEditCtrl::SetBackgroundColor(SystemColor) {}
void CRichEditCtrl::SetAutoUrlDetect(bool) {}
long CRichEditCtrl::GetTextLength() const { return 0; }
void CRichEditCtrl::SetSel(long, long) {}
void CRichEditCtrl::ReplaceSel(const std::string&, bool) {}
std::string CRichEditCtrl::GetTextRange(long, long) const { return {}; }
std::string CRichEditCtrl::GetPlainText() const { return {}; }

// Message boxes, beep, wait cursor.
int AfxMessageBox(const std::string&, UINT) { return IDCANCEL; }
void MessageBeep(UINT) {}
CWaitCursor::CWaitCursor() {}
CWaitCursor::~CWaitCursor() {}
bool IsWaitCursorShown() { return false; }

void SetDeviceTreeRootForTest(const std::string&) {}

}  // namespace platform
