// The wizard sheet and its pages: a property sheet of the common controls in
// wizard mode, modeless, with pages created from dialog templates built in
// memory (dialog_template.cpp).
//
// The sheet is modeless in every mode: the program's own loops (DoModal's,
// the Cancel wait's, a page's busy waits) then handle its messages like any
// other, headless or shown, and a headless sheet is simply one that is never
// made visible. The native sheet's page notifications map to the page's
// virtual functions; presses go through PressButton, which checks the
// button as the user sees it and then lets the sheet run its own steps
// (PSM_PRESSBUTTON).
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/device_change.h"
#include "platform/ui_thread.h"
#include "platform/win32/native.h"

namespace platform {
namespace {
bool g_headless = false;

// The property sheet's own buttons.
constexpr int kBackButton = 0x3023;
constexpr int kNextButton = 0x3024;
constexpr int kFinishButton = 0x3025;

// A page's template style: the sheet makes it a child of its own.
constexpr DWORD kPageStyle = WS_CHILD | WS_CAPTION | DS_CONTROL | DS_3DLOOK;

// The sheet whose native window PropertySheetA is creating now.
CPropertySheet* g_creatingSheet = nullptr;

// What a page's native window knows of it.
struct PageSlot {
  CPropertySheet* sheet = nullptr;
  CPropertyPage* page = nullptr;
  int index = 0;
  // The page's activation has been told to observers already (during its
  // creation, before OnInitDialog); its PSN_SETACTIVE goes on from there.
  bool activationAnnounced = false;
};

void SetResult(HWND dialog, LRESULT result) { ::SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result); }

INT_PTR CALLBACK PageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SheetSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);
int CALLBACK SheetCallback(HWND window, UINT message, LPARAM lParam);

}  // namespace

void SetHeadless(bool headless) { g_headless = headless; }
bool IsHeadless() { return g_headless; }

// ---- Pages ----------------------------------------------------------------

struct CPropertyPage::Native {
  HWND hwnd = nullptr;
  PageSlot* slot = nullptr;
  std::vector<std::unique_ptr<NativeControl>> controls;
  std::vector<std::unique_ptr<CWnd>> handles;  // what GetDlgItem returns
};

struct CPropertySheet::Native {
  HWND hwnd = nullptr;
  std::vector<std::vector<std::uint32_t>> templates;  // live as long as the pages may be created
  std::vector<std::unique_ptr<PageSlot>> slots;
  HICON icon = nullptr;       // the title bar's and Alt+Tab's
  HICON smallIcon = nullptr;  // the title bar's, where the system shows a small one
  bool pressing = false;      // a press is in the native sheet's hands
  bool finishing = false;     // the active page agreed to finish
  // The system tells its top-level windows of devices that come and go.
  std::unique_ptr<DeviceChangeWatch> deviceChanges;
};

// The steps that belong to the layer, not to the pages' virtual functions.
struct PageAccess {
  static void Created(PageSlot& slot, HWND dialog);
  static bool ContextMenu(CPropertyPage& page, HWND control, LPARAM screenPoint);
  static INT_PTR Notify(PageSlot& slot, HWND dialog, const ::NMHDR& header, LPARAM lParam);
  static NativeControl* ControlOf(CPropertyPage& page, HWND control) {
    if (!page.m_nativePage) return nullptr;
    for (const auto& native : page.m_nativePage->controls) {
      if (native->hwnd == control) return native.get();
    }
    return nullptr;
  }
};

struct SheetAccess {
  static void Attach(CPropertySheet& sheet, HWND window);
  static void SetActive(CPropertySheet& sheet, int index) { sheet.m_active = index; }
  static CPropertySheet::Native& NativeOf(CPropertySheet& sheet) { return *sheet.m_nativeSheet; }
};

CPropertyPage::CPropertyPage(int templateId) : m_templateId(templateId) {}

CPropertyPage::~CPropertyPage() {
  if (m_nativePage && m_nativePage->hwnd && ::IsWindow(m_nativePage->hwnd)) {
    // The sheet may outlive its pages: its window no longer reaches this one.
    ::SetWindowLongPtrA(m_nativePage->hwnd, DWLP_USER, 0);
    for (const auto& native : m_nativePage->controls) native->page = nullptr;
  }
}

void CPropertyPage::Create(CPropertySheet& sheet) {
  m_sheet = &sheet;
  SetParent(&sheet);
  m_created = true;
}

void PageAccess::Created(PageSlot& slot, HWND dialog) {
  CPropertyPage& page = *slot.page;
  CPropertySheet& sheet = *slot.sheet;
  SheetAccess::Attach(sheet, ::GetParent(dialog));
  page.Create(sheet);
  page.m_nativePage = std::make_unique<CPropertyPage::Native>();
  page.m_nativePage->hwnd = dialog;
  page.m_nativePage->slot = &slot;
  // The dialog manager made one control per template entry, in order.
  const DialogTemplate* dialogTemplate = FindDialogTemplate(page.TemplateId());
  HWND child = ::GetWindow(dialog, GW_CHILD);
  if (dialogTemplate) {
    for (const ControlTemplate& entry : dialogTemplate->controls) {
      if (!child) break;
      auto native = std::make_unique<NativeControl>();
      native->hwnd = child;
      native->kind = entry.kind;
      native->id = entry.id;
      native->page = &page;
      auto handle = std::make_unique<CWnd>();
      handle->Attach(native.get());
      handle->SetParent(&page);
      native->handle = handle.get();
      InitControl(*native, entry);
      page.m_nativePage->handles.push_back(std::move(handle));
      page.m_nativePage->controls.push_back(std::move(native));
      child = ::GetWindow(child, GW_HWNDNEXT);
    }
  }
  // The page's activation starts here, before OnInitDialog, as it does for
  // a page shown again.
  SheetAccess::SetActive(sheet, slot.index);
  slot.activationAnnounced = true;
  if (UiObserver* observer = CurrentUiObserver()) observer->OnPageActivated(sheet, slot.index);
  page.OnInitDialog();
}

INT_PTR PageAccess::Notify(PageSlot& slot, HWND dialog, const ::NMHDR& header, LPARAM lParam) {
  CPropertyPage& page = *slot.page;
  CPropertySheet& sheet = *slot.sheet;
  switch (header.code) {
    case PSN_SETACTIVE: {
      if (!slot.activationAnnounced) {
        SheetAccess::SetActive(sheet, slot.index);
        if (UiObserver* observer = CurrentUiObserver()) observer->OnPageActivated(sheet, slot.index);
      }
      slot.activationAnnounced = false;
      // The sheet shows the page once this notification returns; a page
      // whose activation asks a question or waits is on screen meanwhile.
      for (const auto& other : SheetAccess::NativeOf(sheet).slots) {
        CPropertyPage* shown = other->page;
        if (other.get() != &slot && shown->m_nativePage && ::IsWindow(shown->m_nativePage->hwnd)) {
          ::ShowWindow(shown->m_nativePage->hwnd, SW_HIDE);
        }
      }
      ::ShowWindow(dialog, SW_SHOW);
      page.OnSetActive();
      if (UiObserver* observer = CurrentUiObserver()) observer->OnPageActivationDone(sheet, slot.index);
      SetResult(dialog, 0);
      return TRUE;
    }
    case PSN_KILLACTIVE:
      SetResult(dialog, page.OnKillActive() ? FALSE : TRUE);
      return TRUE;
    case PSN_WIZNEXT:
      // Any answer but 0 keeps the page (a native sheet would read a page's
      // template number; the pages never go anywhere but next and back).
      SetResult(dialog, page.OnWizardNext() != 0 ? -1 : 0);
      return TRUE;
    case PSN_WIZBACK:
      SetResult(dialog, page.OnWizardBack() != 0 ? -1 : 0);
      return TRUE;
    case PSN_WIZFINISH: {
      // Leaving the last page takes its data as leaving any page does.
      const bool finish = page.OnWizardFinish() && page.OnKillActive();
      SheetAccess::NativeOf(sheet).finishing = finish;
      SetResult(dialog, finish ? 0 : TRUE);
      return TRUE;
    }
    case PSN_QUERYCANCEL:
      SetResult(dialog, page.OnQueryCancel() ? FALSE : TRUE);
      return TRUE;
    case PSN_RESET:
      page.OnCancel();
      SetResult(dialog, 0);
      return TRUE;
    default:
      break;
  }
  if (header.code == EN_LINK) {
    if (NativeControl* control = ControlOf(page, header.hwndFrom)) {
      SetResult(dialog, ForwardLinkNotification(*control, *reinterpret_cast<const ::ENLINK*>(lParam)));
      return TRUE;
    }
  }
  return FALSE;
}

namespace {
void CALLBACK ServeDuringMenu(HWND, ::UINT, UINT_PTR, ::DWORD) { ServeQueue(); }
}  // namespace

// A rich edit's context menu: the page's commands (ContextCommand).
bool PageAccess::ContextMenu(CPropertyPage& page, HWND control, LPARAM screenPoint) {
  NativeControl* native = ControlOf(page, control);
  if (!native || native->kind != ControlKind::RichEdit || native->contextCommands.empty()) return false;
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return false;
  for (const ContextCommand& command : native->contextCommands) {
    ::AppendMenuA(menu, MF_STRING, command.id, command.text.c_str());
  }
  POINT at{static_cast<short>(LOWORD(screenPoint)), static_cast<short>(HIWORD(screenPoint))};
  if (screenPoint == -1) {
    // From the keyboard (Shift+F10, the menu key): at the control.
    RECT rect{};
    ::GetWindowRect(control, &rect);
    at = {rect.left + 8, rect.top + 8};
  }
  // The menu runs the system's own loop; a timer of this thread serves the
  // queue meanwhile, as for a message box.
  const UINT_PTR serve = ::SetTimer(nullptr, 0, static_cast<UINT>(kUiWaitBound.count()), ServeDuringMenu);
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, control, nullptr));
  if (serve) ::KillTimer(nullptr, serve);
  ::DestroyMenu(menu);
  if (chosen != 0) page.WindowProc(WM_COMMAND, MakeWParam(chosen, 0), 0);
  return true;
}

namespace {

INT_PTR CALLBACK PageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* sheetPage = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    auto* slot = reinterpret_cast<PageSlot*>(sheetPage->lParam);
    ::SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(slot));
    PageAccess::Created(*slot, dialog);
    return TRUE;
  }
  auto* slot = reinterpret_cast<PageSlot*>(::GetWindowLongPtrA(dialog, DWLP_USER));
  if (!slot || !slot->page) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // A control's notification (button click, selection change) goes to
      // the page's message map.
      if (lParam != 0) {
        slot->page->WindowProc(WM_COMMAND, MakeWParam(LOWORD(wParam), HIWORD(wParam)), 0);
        return TRUE;
      }
      return FALSE;
    case WM_NOTIFY:
      return PageAccess::Notify(*slot, dialog, *reinterpret_cast<const ::NMHDR*>(lParam), lParam);
    case WM_CONTEXTMENU:
      // The rich edit has no menu of its own and passes the request on.
      return PageAccess::ContextMenu(*slot->page, reinterpret_cast<HWND>(wParam), lParam) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

CWnd* CPropertyPage::GetDlgItem(int id) const {
  if (!m_nativePage) return nullptr;
  for (const auto& native : m_nativePage->controls) {
    if (native->id == id) return native->handle;
  }
  return nullptr;
}

bool CPropertyPage::SaveScreenshot(const std::string& path) const {
  return m_nativePage && m_nativePage->hwnd && SaveWindowImage(m_nativePage->hwnd, path);
}

// ---- Sheet ----------------------------------------------------------------

namespace {

int CALLBACK SheetCallback(HWND window, UINT message, LPARAM lParam) {
  if (message == PSCB_PRECREATE && g_headless && lParam) {
    // A headless sheet is never shown: its template loses WS_VISIBLE. The
    // template is an extended one when it begins with version 1 and 0xFFFF.
    auto* words = reinterpret_cast<WORD*>(lParam);
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    auto* style = reinterpret_cast<DWORD*>(reinterpret_cast<BYTE*>(lParam) + (extended ? 12 : 0));
    *style &= ~static_cast<DWORD>(WS_VISIBLE);
  }
  if (message == PSCB_INITIALIZED && g_creatingSheet) SheetAccess::Attach(*g_creatingSheet, window);
  return 0;
}

LRESULT CALLBACK SheetSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto& sheet = *reinterpret_cast<CPropertySheet*>(data);
  const bool pressing = SheetAccess::NativeOf(sheet).pressing;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && !pressing) {
    // The user's presses (click, Return, Escape) take the same way as the
    // program's.
    switch (LOWORD(wParam)) {
      case kBackButton:
        sheet.PressButton(PSBTN_BACK);
        return 0;
      case kNextButton:
        sheet.PressButton(PSBTN_NEXT);
        return 0;
      case kFinishButton:
        sheet.PressButton(PSBTN_FINISH);
        return 0;
      case IDCANCEL:
        // Escape reaches the sheet as a press of its Cancel button, while
        // the key is down.
        if (::GetKeyState(VK_ESCAPE) < 0) {
          sheet.CancelByGesture();
        } else {
          sheet.PressButton(PSBTN_CANCEL);
        }
        return 0;
      default:
        break;
    }
  }
  if (message == WM_SETCURSOR && IsWaitCursorShown()) {
    ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    return TRUE;
  }
  if ((message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) || message == WM_CLOSE) {
    // A step that keeps the user-interface thread busy is not interrupted:
    // the Cancel is remembered for when it has returned.
    if (IsBusyWaiting()) {
      NoteCancelInput();
    } else if (!sheet.IsEnded()) {
      sheet.CancelByGesture();
    }
    return 0;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

void SheetAccess::Attach(CPropertySheet& sheet, HWND window) {
  CPropertySheet::Native& native = *sheet.m_nativeSheet;
  if (native.hwnd == window || !window) return;
  native.hwnd = window;
  SetRunningSheet(&sheet, window);
  ::SetWindowSubclass(window, SheetSubclassProc, 1, reinterpret_cast<DWORD_PTR>(&sheet));
  if (!sheet.m_title.empty()) ::SetWindowTextA(window, sheet.m_title.c_str());
  if (native.icon) {
    ::SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(native.icon));
    ::SendMessageA(window, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(native.smallIcon ? native.smallIcon : native.icon));
  }
  sheet.UpdateButtons();
  if (UiObserver* observer = CurrentUiObserver()) observer->OnSheetCreated(sheet);
}

CPropertySheet::CPropertySheet() : m_nativeSheet(std::make_unique<Native>()) {}

CPropertySheet::~CPropertySheet() {
  Native& native = *m_nativeSheet;
  if (native.hwnd && ::IsWindow(native.hwnd)) {
    ::RemoveWindowSubclass(native.hwnd, SheetSubclassProc, 1);
    ::DestroyWindow(native.hwnd);
  }
  if (RunningSheet() == this) SetRunningSheet(nullptr, nullptr);
  if (native.icon) ::DestroyIcon(native.icon);
  if (native.smallIcon) ::DestroyIcon(native.smallIcon);
}

void CPropertySheet::SetTitle(const std::string& title) {
  m_title = title;
  if (m_nativeSheet->hwnd) ::SetWindowTextA(m_nativeSheet->hwnd, title.c_str());
}

void CPropertySheet::SetIconPng(std::span<const std::uint8_t> png) {
  Native& native = *m_nativeSheet;
  // The executable's icon 128 holds the mark at every size the system asks
  // for (the title bar's and Alt+Tab's, at this display's DPI); a program
  // without it (a test program) shows the PNG, scaled by the system.
  const auto executableIcon = [](int metric) {
    return static_cast<HICON>(::LoadImageA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMainIconId), IMAGE_ICON,
                                           ::GetSystemMetrics(metric), ::GetSystemMetrics(metric), LR_DEFAULTCOLOR));
  };
  HICON big = executableIcon(SM_CXICON);
  HICON small = big ? executableIcon(SM_CXSMICON) : nullptr;
  if (!big && !png.empty()) {
    // The system reads PNG-compressed icon images as they are.
    big = ::CreateIconFromResourceEx(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()), TRUE, 0x00030000, 0,
                                     0, LR_DEFAULTCOLOR);
  }
  if (!big) return;
  if (native.icon) ::DestroyIcon(native.icon);
  if (native.smallIcon) ::DestroyIcon(native.smallIcon);
  native.icon = big;
  native.smallIcon = small;
  if (native.hwnd) {
    ::SendMessageA(native.hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    ::SendMessageA(native.hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : big));
  }
}

void CPropertySheet::Create() {
  Native& native = *m_nativeSheet;
  if (native.hwnd && ::IsWindow(native.hwnd)) ::DestroyWindow(native.hwnd);
  native.hwnd = nullptr;
  native.finishing = false;
  native.templates.clear();
  native.slots.clear();
  m_ended = false;
  m_result = IDCANCEL;
  m_active = -1;
  EnsureToolkit();
  SetRunningSheet(this, nullptr);
  std::vector<HPROPSHEETPAGE> pages;
  for (std::size_t i = 0; i < m_pages.size(); ++i) {
    const DialogTemplate* dialog = FindDialogTemplate(m_pages[i]->TemplateId());
    const DialogTemplate empty{m_pages[i]->TemplateId(), "", "MS Shell Dlg", 8, 100, 50, {}};
    native.templates.push_back(BuildDialogTemplate(dialog ? *dialog : empty, kPageStyle));
    auto slot = std::make_unique<PageSlot>();
    slot->sheet = this;
    slot->page = m_pages[i];
    slot->index = static_cast<int>(i);
    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    // Every page carries the sheet's title: a wizard shows the caption of
    // the page it is on, and the program calls itself by one name.
    page.dwFlags = PSP_DLGINDIRECT | (m_title.empty() ? 0 : PSP_USETITLE);
    page.pszTitle = m_title.c_str();
    page.hInstance = ::GetModuleHandleA(nullptr);
    page.pResource = reinterpret_cast<const DLGTEMPLATE*>(native.templates.back().data());
    page.pfnDlgProc = PageDialogProc;
    page.lParam = reinterpret_cast<LPARAM>(slot.get());
    native.slots.push_back(std::move(slot));
    if (HPROPSHEETPAGE handle = ::CreatePropertySheetPageA(&page)) pages.push_back(handle);
  }
  native.deviceChanges = WatchDeviceChanges(*this);
  if (pages.empty()) {
    if (UiObserver* observer = CurrentUiObserver()) observer->OnSheetCreated(*this);
    return;
  }
  PROPSHEETHEADERA header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_WIZARD | PSH_MODELESS | PSH_USECALLBACK | PSH_NOAPPLYNOW;
  header.hInstance = ::GetModuleHandleA(nullptr);
  header.pszCaption = m_title.c_str();
  header.nPages = static_cast<UINT>(pages.size());
  header.nStartPage = 0;
  header.phpage = pages.data();
  header.pfnCallback = SheetCallback;
  CPropertySheet* const outer = std::exchange(g_creatingSheet, this);
  const INT_PTR window = ::PropertySheetA(&header);
  g_creatingSheet = outer;
  if (window > 0) {
    SheetAccess::Attach(*this, reinterpret_cast<HWND>(window));
  } else {
    // No windows can be made (Wine without a display driver): the sheet
    // ends at once rather than wait for presses that cannot come.
    EndDialog(IDCANCEL);
  }
}

int CPropertySheet::DoModal() {
  Create();
  const auto checkEnd = [this] {
    const HWND window = m_nativeSheet->hwnd;
    if (!m_ended && window && !PropSheet_GetCurrentPageHwnd(window)) {
      EndDialog(m_nativeSheet->finishing ? ID_WIZFINISH : IDCANCEL);
    }
  };
  checkEnd();
  // m_ended and the native sheet's end change only in a handler of this
  // thread.
  while (!m_ended) {
    WaitForMessage(kUiIdleWaitBound);
    checkEnd();
  }
  // Messages posted while the sheet ended (a Cancel press posted together
  // with the end) still reach it, so that the pages' cancel handling runs.
  PumpPendingMessages();
  if (m_nativeSheet->hwnd) ::ShowWindow(m_nativeSheet->hwnd, SW_HIDE);
  if (RunningSheet() == this) SetRunningSheet(nullptr, nullptr);
  if (UiObserver* observer = CurrentUiObserver()) observer->OnSheetEnded(*this, m_result);
  return m_result;
}

void CPropertySheet::SetActivePage(int index) {
  if (m_nativeSheet->hwnd && GetPage(index)) PropSheet_SetCurSel(m_nativeSheet->hwnd, nullptr, index);
}

void CPropertySheet::UpdateButtons() {
  const HWND window = m_nativeSheet->hwnd;
  if (!window) return;
  // Applied now (the documented macro posts it).
  ::SendMessageA(window, PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(m_buttons));
  if (HWND cancel = ::GetDlgItem(window, IDCANCEL)) ::EnableWindow(cancel, m_cancelEnabled);
}

void CPropertySheet::PressButton(WPARAM button) {
  Native& native = *m_nativeSheet;
  const bool running = native.hwnd && PropSheet_GetCurrentPageHwnd(native.hwnd);
  const auto press = [&] {
    const bool outer = std::exchange(native.pressing, true);
    ::SendMessageA(native.hwnd, PSM_PRESSBUTTON, button, 0);
    native.pressing = outer;
    if (!m_ended && !PropSheet_GetCurrentPageHwnd(native.hwnd)) EndDialog(native.finishing ? ID_WIZFINISH : IDCANCEL);
  };
  if (button == PSBTN_CANCEL) {
    if (m_cancelEnabled && !m_ended) {
      if (UiObserver* observer = CurrentUiObserver()) observer->OnCancelPressed(*this);
    }
    // A press that was posted together with the end still runs the pages'
    // cancel handling; a disabled Cancel button does nothing.
    if (m_ended || !running) {
      if (m_cancelEnabled || m_ended) DoCancel();
    } else if (m_cancelEnabled) {
      m_cancelPending = false;  // acted on now
      press();
    }
    return;
  }
  CPropertyPage* active = GetActivePage();
  if (m_ended || !active || !running) return;
  const bool enabled = (button == PSBTN_NEXT && (m_buttons & PSWIZB_NEXT) && !(m_buttons & PSWIZB_FINISH)) ||
                       (button == PSBTN_BACK && (m_buttons & PSWIZB_BACK)) ||
                       (button == PSBTN_FINISH && (m_buttons & PSWIZB_FINISH));
  if (!enabled) return;
  const int before = m_active;
  press();
  // A page's activation may keep the user-interface thread busy (the tester
  // is probed, a stage starts); clicks made meanwhile (the second click of a
  // double-click on Next) are not for the page now shown.
  if (m_active != before) DiscardQueuedInput();
}

bool CPropertySheet::SaveScreenshot(const std::string& path) const {
  return m_nativeSheet->hwnd && SaveWindowImage(m_nativeSheet->hwnd, path);
}

}  // namespace platform
