// The modal wizard: a property sheet in wizard mode and its pages.
//
// A page is built from its dialog template the first time it becomes active:
// the layer places one native control per template entry, then calls
// OnInitDialog. Data exchange moves member values to and from the controls.
// The sheet shows Back, Next (Finish when asked) and Cancel, and ends with a
// result.
//
// A front end may run the sheet without showing it (SetHeadless): the pages
// and controls exist and behave the same, and the front end presses the
// buttons through PressButton().
//
// Thread safety: user-interface thread only; PostMessage from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/controls.h"
#include "platform/resource.h"
#include "platform/window.h"

namespace platform {

class CPropertySheet;
class CPropertyPage;

constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr WPARAM PSBTN_BACK = 0;
constexpr WPARAM PSBTN_NEXT = 1;
constexpr WPARAM PSBTN_FINISH = 2;
constexpr WPARAM PSBTN_CANCEL = 5;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

class CDataExchange {
 public:
  CDataExchange(CPropertyPage& page, bool saveAndValidate) : m_page(page), m_bSaveAndValidate(saveAndValidate) {}
  CPropertyPage& m_page;
  bool m_bSaveAndValidate;  // true: controls to members
};

void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& index);

class CPropertyPage : public CWnd {
 public:
  explicit CPropertyPage(int templateId);
  ~CPropertyPage() override;

  virtual BOOL OnInitDialog();  // base: controls from members
  virtual BOOL OnSetActive();   // base: every time but the first, controls from members
  virtual BOOL OnKillActive();  // base: members from controls
  virtual LRESULT OnWizardNext() { return 0; }
  virtual LRESULT OnWizardBack() { return 0; }
  virtual BOOL OnWizardFinish() { return TRUE; }
  virtual BOOL OnQueryCancel() { return TRUE; }
  // Escape or the window's close button is about to cancel the wizard (the
  // Cancel button itself does not ask): FALSE keeps it running. A page may
  // ask the user first where a stray key would lose something.
  virtual BOOL OnQueryCancelGesture() { return TRUE; }
  virtual void OnCancel() {}
  virtual void DoDataExchange(CDataExchange*) {}

  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  CWnd* GetDlgItem(int id) const;  // the first control with this id, or null
  CPropertySheet* GetSheet() const { return m_sheet; }
  int TemplateId() const { return m_templateId; }
  bool IsCreated() const { return m_created; }

  // Saves the page's current look as a PNG file (screenshots, tests).
  bool SaveScreenshot(const std::string& path) const;

 private:
  friend class CPropertySheet;
  friend struct PageAccess;
  void Create(CPropertySheet& sheet);
  int m_templateId;
  bool m_created = false;
  bool m_firstSetActive = true;
  CPropertySheet* m_sheet = nullptr;
  struct Native;
  std::unique_ptr<Native> m_nativePage;
};

class CPropertySheet : public CWnd {
 public:
  CPropertySheet();
  ~CPropertySheet() override;

  void AddPage(CPropertyPage* page);
  void SetWizardMode() { m_wizardMode = true; }
  void SetTitle(const std::string& title);
  const std::string& GetTitle() const { return m_title; }

  // Builds the sheet and activates the first page, without a modal loop.
  void Create();
  // Create(), then runs until the sheet ends; returns ID_WIZFINISH or IDCANCEL.
  int DoModal();
  // Ends the modal loop with `result`.
  void EndDialog(int result);
  bool IsEnded() const { return m_ended; }
  int Result() const { return m_result; }

  // Wizard buttons: PSWIZB_BACK, PSWIZB_NEXT, PSWIZB_FINISH. Pages post
  // PSM_SETWIZBUTTONS; this applies the flags at once.
  void SetWizardButtons(DWORD flags);
  DWORD GetWizardButtons() const { return m_buttons; }
  void EnableCancel(bool enable);
  bool IsCancelEnabled() const { return m_cancelEnabled; }

  // A user's Cancel that cannot be acted on when it comes (during a busy
  // wait, or while the Cancel button is disabled) is remembered: the sheet
  // presses Cancel as soon as its loop runs again with the button enabled.
  // Until then IsCancelPending() is true, and a stage starter that sees it
  // sets nothing going on the tester.
  void RequestCancel();
  bool IsCancelPending() const { return m_cancelPending; }

  // As if the user pressed the button: PSBTN_BACK, PSBTN_NEXT, PSBTN_FINISH,
  // PSBTN_CANCEL. A disabled button does nothing.
  void PressButton(WPARAM button);
  // Escape or the window's close button: Cancel, once the active page
  // agrees (OnQueryCancelGesture). The backends call it when the step is not
  // busy; a busy step remembers the gesture instead.
  void CancelByGesture();

  int GetActiveIndex() const { return m_active; }
  CPropertyPage* GetActivePage() const;
  CPropertyPage* GetPage(int index) const;
  int GetPageCount() const { return static_cast<int>(m_pages.size()); }

  void SetIconPng(std::span<const std::uint8_t> png);
  bool SaveScreenshot(const std::string& path) const;

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  friend struct SheetAccess;
  void SetActivePage(int index);
  void DoCancel();
  void UpdateButtons();
  // Posts the press of a pending Cancel (handled by OnPendingCancel).
  void PostPendingCancel();
  void OnPendingCancel();

  std::vector<CPropertyPage*> m_pages;
  std::string m_title;
  bool m_wizardMode = false;
  bool m_ended = false;
  int m_result = IDCANCEL;
  int m_active = -1;
  DWORD m_buttons = PSWIZB_NEXT;
  bool m_cancelEnabled = true;
  bool m_cancelPending = false;
  struct Native;
  std::unique_ptr<Native> m_nativeSheet;
};

// Runs sheets without showing them (console front end).
void SetHeadless(bool headless);
bool IsHeadless();

}  // namespace platform
