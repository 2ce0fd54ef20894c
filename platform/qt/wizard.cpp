// The wizard sheet and its pages on Qt widgets.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <map>

#include "platform/device_change.h"
#include "platform/qt/native.h"
#include "platform/ui.h"
#include "platform/ui_thread.h"
#include "platform/wizard.h"

namespace platform {
namespace {
bool g_headless = false;
QPointer<QWidget> g_activeSheetWindow;
QPointer<QWidget> g_activeSheetCancel;

// The pages' font: the template's, or the classic 8 points.
QFont PageFont(const DialogTemplate* dialog) { return DialogFont(dialog ? dialog->fontPoints : 8); }
}  // namespace

QWidget* ActiveSheetWindow() { return g_activeSheetWindow.data(); }
bool IsSheetCancelButton(const QWidget* widget) { return widget && widget == g_activeSheetCancel.data(); }

void SetHeadless(bool headless) { g_headless = headless; }
bool IsHeadless() { return g_headless; }

// ---- Pages ----------------------------------------------------------------

struct CPropertyPage::Native {
  QPointer<QWidget> widget;
  std::vector<std::unique_ptr<NativeControl>> controls;
  std::vector<std::unique_ptr<CWnd>> handles;  // what GetDlgItem returns
};

CPropertyPage::CPropertyPage(int templateId) : m_templateId(templateId) {}

CPropertyPage::~CPropertyPage() {
  if (m_nativePage && m_nativePage->widget) delete m_nativePage->widget.data();
}

namespace {

QWidget* MakeWidget(const ControlTemplate& entry, QWidget* parent) {
  const QString text = ToQt(entry.text ? entry.text : "");
  switch (entry.kind) {
    case ControlKind::Static: {
      auto* label = new QLabel(text, parent);
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setTextFormat(Qt::PlainText);
      return label;
    }
    case ControlKind::Button:
      return new QPushButton(QString(text).replace(QLatin1Char('&'), QStringLiteral("&")), parent);
    case ControlKind::CheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      return combo;
    }
    case ControlKind::Edit: {
      auto* edit = new QPlainTextEdit(text, parent);
      edit->setReadOnly(entry.style & kReadOnly);
      return edit;
    }
    case ControlKind::RichEdit: {
      auto* edit = new QTextEdit(parent);
      edit->setAcceptRichText(false);
      edit->setReadOnly(entry.style & kReadOnly);
      edit->setVerticalScrollBarPolicy((entry.style & kVScroll) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
      if (!(entry.style & kBorder)) edit->setFrameShape(QFrame::NoFrame);
      return edit;
    }
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      return bar;
    }
  }
  return new QWidget(parent);
}

// A control's name for a screen reader: the template's, or the label right
// before it (a static text that ends in ':', as the dialog manager takes it),
// which then also becomes the control's buddy (Alt and its letter, and the
// "labelled by" relation).
void NameForAssistiveTechnology(const ControlTemplate& entry, const ControlTemplate* previous, QWidget& widget,
                                const std::vector<std::unique_ptr<NativeControl>>& made) {
  if (entry.nameId != 0) widget.setAccessibleName(ToQt(LoadString(entry.nameId)));
  const bool labelled =
      entry.kind == ControlKind::ComboBox || entry.kind == ControlKind::Edit || entry.kind == ControlKind::RichEdit;
  if (!labelled || !previous || previous->kind != ControlKind::Static || made.empty()) return;
  QString label = ToQt(previous->text ? previous->text : "").remove(QLatin1Char('&')).trimmed();
  if (!label.endsWith(QLatin1Char(':'))) return;
  label.chop(1);
  if (auto* buddy = qobject_cast<QLabel*>(made.back()->widget.data())) buddy->setBuddy(&widget);
  if (entry.nameId == 0) widget.setAccessibleName(label);
}

// A control's notifications to its page. Assistive technology presses
// buttons and picks entries without input events, past the busy wait's
// input filter: what it does during a busy wait is dropped, as a click is.
void Connect(NativeControl& native) {
  QWidget* widget = native.widget;
  CWnd* page = native.page;
  const int id = native.id;
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    QObject::connect(button, &QAbstractButton::clicked, widget, [page, id] {
      if (!IsBusyWaiting()) page->SendMessage(WM_COMMAND, MakeWParam(static_cast<UINT>(id), BN_CLICKED));
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    QObject::connect(combo, &QComboBox::activated, widget, [page, id](int) {
      if (!IsBusyWaiting()) page->SendMessage(WM_COMMAND, MakeWParam(static_cast<UINT>(id), CBN_SELCHANGE));
    });
  }
}

}  // namespace

void CPropertyPage::Create(CPropertySheet& sheet) {
  m_sheet = &sheet;
  SetParent(&sheet);
  m_nativePage = std::make_unique<Native>();
  auto* widget = new QWidget();
  const DialogTemplate* dialog = FindDialogTemplate(m_templateId);
  widget->setFont(PageFont(dialog));
  m_nativePage->widget = widget;
  MarkAsPage(*widget);
  if (dialog && dialog->titleId != 0) widget->setAccessibleName(ToQt(LoadString(dialog->titleId)));
  const DialogBaseUnits base = BaseUnitsOf(widget->font());
  if (dialog) {
    widget->setFixedSize(DialogUnitsToPixels(base, 0, 0, dialog->cx, dialog->cy).size());
    const ControlTemplate* previous = nullptr;
    for (const ControlTemplate& entry : dialog->controls) {
      auto native = std::make_unique<NativeControl>();
      native->kind = entry.kind;
      native->id = entry.id;
      native->page = this;
      native->widget = MakeWidget(entry, widget);
      QRect geometry = DialogUnitsToPixels(base, entry.x, entry.y, entry.cx, entry.cy);
      // A combo box's template height is the height of its dropped list; the
      // closed box is one line high.
      if (entry.kind == ControlKind::ComboBox) geometry.setHeight(native->widget->sizeHint().height());
      native->widget->setGeometry(geometry);
      native->widget->setVisible(entry.style & kVisible);
      auto handle = std::make_unique<CWnd>();
      handle->Attach(native.get());
      handle->SetParent(this);
      native->handle = handle.get();
      if (entry.kind == ControlKind::RichEdit) InitRichEdit(*native);
      NameForAssistiveTechnology(entry, previous, *native->widget, m_nativePage->controls);
      previous = &entry;
      Connect(*native);
      m_nativePage->handles.push_back(std::move(handle));
      m_nativePage->controls.push_back(std::move(native));
    }
  }
  m_created = true;
}

CWnd* CPropertyPage::GetDlgItem(int id) const {
  if (!m_nativePage) return nullptr;
  for (const auto& native : m_nativePage->controls) {
    if (native->id == id) return native->handle;
  }
  return nullptr;
}

bool CPropertyPage::SaveScreenshot(const std::string& path) const {
  return m_nativePage && m_nativePage->widget && m_nativePage->widget->grab().save(QString::fromStdString(path));
}

// ---- Sheet ----------------------------------------------------------------

namespace {
class SheetDialog : public QDialog {
 public:
  explicit SheetDialog(CPropertySheet& sheet) : m_sheet(sheet) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Cancel();
  }
  void reject() override { Cancel(); }

 private:
  void Cancel() {
    if (m_sheet.IsEnded()) return;
    // A step that keeps the user-interface thread busy is not interrupted:
    // the Cancel is remembered for when it has returned.
    if (IsBusyWaiting()) {
      NoteCancelInput();
    } else {
      m_sheet.CancelByGesture();
    }
  }

 private:
  CPropertySheet& m_sheet;
};
}  // namespace

struct CPropertySheet::Native {
  std::unique_ptr<SheetDialog> dialog;
  QStackedWidget* stack = nullptr;
  QPushButton* back = nullptr;
  QPushButton* next = nullptr;
  QPushButton* finish = nullptr;
  QPushButton* cancel = nullptr;
  QIcon icon;
  // The system tells its top-level windows of devices that come and go.
  std::unique_ptr<DeviceChangeWatch> deviceChanges;
};

CPropertySheet::CPropertySheet() : m_nativeSheet(std::make_unique<Native>()) {}

CPropertySheet::~CPropertySheet() {
  if (CurrentSheet() == this) SetCurrentSheet(nullptr);
  // Pages are owned by whoever added them; their widgets go with them. Take
  // them out of the stack first so that the dialog does not delete them.
  if (m_nativeSheet->stack) {
    while (m_nativeSheet->stack->count() > 0) {
      QWidget* page = m_nativeSheet->stack->widget(0);
      m_nativeSheet->stack->removeWidget(page);
      page->setParent(nullptr);
    }
  }
}

void CPropertySheet::SetTitle(const std::string& title) {
  m_title = title;
  if (m_nativeSheet->dialog) m_nativeSheet->dialog->setWindowTitle(ToQt(title));
}

void CPropertySheet::SetIconPng(std::span<const std::uint8_t> png) {
  QPixmap pixmap;
  pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG");
  // The desktop's icon of the program (its hicolor set, the scalable one
  // among them) where it is installed; else the picture at the sizes a
  // title bar, a task bar and a window switcher ask for, its pixels kept
  // sharp when enlarged.
  QIcon own(pixmap);
  if (!pixmap.isNull()) {
    own.addPixmap(pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    own.addPixmap(pixmap.scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    for (const int size : {48, 64, 128}) {
      own.addPixmap(pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
  }
  m_nativeSheet->icon = QIcon::fromTheme(QStringLiteral("zq-upgrade"), own);
  // The program's icon: also that of its message boxes and other windows.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setWindowIcon(m_nativeSheet->icon);
  if (m_nativeSheet->dialog) m_nativeSheet->dialog->setWindowIcon(m_nativeSheet->icon);
}

void CPropertySheet::Create() {
  Native& native = *m_nativeSheet;
  native.dialog = std::make_unique<SheetDialog>(*this);
  native.dialog->setWindowTitle(ToQt(m_title));
  native.dialog->setFont(PageFont(m_pages.empty() ? nullptr : FindDialogTemplate(m_pages.front()->TemplateId())));
  if (!native.icon.isNull()) native.dialog->setWindowIcon(native.icon);
  auto* layout = new QVBoxLayout(native.dialog.get());
  native.stack = new QStackedWidget(native.dialog.get());
  // A wizard sheet has one size for all its pages, that of the largest, and
  // is not resized: the pages are laid out in dialog units, so a larger
  // window would only add empty space around them.
  QSize largest;
  for (CPropertyPage* page : m_pages) {
    const DialogTemplate* dialog = FindDialogTemplate(page->TemplateId());
    if (!dialog) continue;
    const QSize size = DialogUnitsToPixels(BaseUnitsOf(PageFont(dialog)), 0, 0, dialog->cx, dialog->cy).size();
    largest = largest.expandedTo(size);
  }
  if (largest.isValid()) native.stack->setFixedSize(largest);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(native.stack);
  auto* line = new QFrame(native.dialog.get());
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  MarkAsSeparator(*line);
  layout->addWidget(line);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  native.back = new QPushButton(QStringLiteral("< &Back"), native.dialog.get());
  native.next = new QPushButton(QStringLiteral("&Next >"), native.dialog.get());
  native.finish = new QPushButton(QStringLiteral("Finish"), native.dialog.get());
  native.cancel = new QPushButton(QStringLiteral("Cancel"), native.dialog.get());
  for (QPushButton* button : {native.back, native.next, native.finish, native.cancel}) {
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  g_activeSheetWindow = native.dialog.get();
  g_activeSheetCancel = native.cancel;
  SetCurrentSheet(this);
  layout->addLayout(buttons);
  // A press that comes during a busy wait without an input event (from
  // assistive technology) is treated as a click then: Cancel is remembered,
  // the others are dropped.
  const auto press = [this](WPARAM button) {
    if (!IsBusyWaiting()) {
      PressButton(button);
    } else if (button == PSBTN_CANCEL) {
      NoteCancelInput();
    }
  };
  QObject::connect(native.back, &QPushButton::clicked, [press] { press(PSBTN_BACK); });
  QObject::connect(native.next, &QPushButton::clicked, [press] { press(PSBTN_NEXT); });
  QObject::connect(native.finish, &QPushButton::clicked, [press] { press(PSBTN_FINISH); });
  QObject::connect(native.cancel, &QPushButton::clicked, [press] { press(PSBTN_CANCEL); });

  native.deviceChanges = WatchDeviceChanges(*this);

  m_ended = false;
  m_result = IDCANCEL;
  m_active = -1;
  UpdateButtons();
  if (UiObserver* observer = CurrentUiObserver()) observer->OnSheetCreated(*this);
  if (!g_headless) native.dialog->show();
  if (!m_pages.empty()) SetActivePage(0);
}

int CPropertySheet::DoModal() {
  Create();
  // m_ended changes only in a handler of this thread.
  while (!m_ended) WaitForMessage(kUiIdleWaitBound);
  // Messages posted while the sheet ended (a Cancel press posted together
  // with the end) still reach it, so that the pages' cancel handling runs.
  PumpPendingMessages();
  if (m_nativeSheet->dialog) m_nativeSheet->dialog->hide();
  if (g_activeSheetWindow == m_nativeSheet->dialog.get()) g_activeSheetWindow = nullptr;
  if (CurrentSheet() == this) SetCurrentSheet(nullptr);
  if (UiObserver* observer = CurrentUiObserver()) observer->OnSheetEnded(*this, m_result);
  return m_result;
}

void CPropertySheet::SetActivePage(int index) {
  CPropertyPage* page = GetPage(index);
  if (!page) return;
  Native& native = *m_nativeSheet;
  const bool first = !page->IsCreated();
  if (first) {
    page->Create(*this);
    native.stack->addWidget(page->m_nativePage->widget);
  }
  m_active = index;
  native.stack->setCurrentWidget(page->m_nativePage->widget);
  if (UiObserver* observer = CurrentUiObserver()) observer->OnPageActivated(*this, index);
  if (first) page->OnInitDialog();
  page->OnSetActive();
  if (UiObserver* observer = CurrentUiObserver()) observer->OnPageActivationDone(*this, index);
}

void CPropertySheet::UpdateButtons() {
  Native& native = *m_nativeSheet;
  if (!native.dialog) return;
  const bool finish = (m_buttons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  native.back->setEnabled(m_buttons & PSWIZB_BACK);
  native.next->setVisible(!finish);
  native.next->setEnabled(m_buttons & PSWIZB_NEXT);
  native.finish->setVisible(finish);
  native.finish->setEnabled(m_buttons & PSWIZB_FINISH);
  // Return presses Next, or Finish on the last page.
  native.next->setDefault(!finish);
  native.finish->setDefault(finish);
  native.cancel->setEnabled(m_cancelEnabled);
}

void CPropertySheet::PressButton(WPARAM button) {
  CPropertyPage* active = GetActivePage();
  if (button == PSBTN_CANCEL) {
    // A press that was posted together with the end still runs the pages'
    // cancel handling; a disabled Cancel button does nothing.
    if (m_cancelEnabled && !m_ended) {
      if (UiObserver* observer = CurrentUiObserver()) observer->OnCancelPressed(*this);
    }
    if (m_cancelEnabled || m_ended) DoCancel();
    return;
  }
  if (m_ended || !active) return;
  if (button == PSBTN_NEXT && (m_buttons & PSWIZB_NEXT) && !(m_buttons & PSWIZB_FINISH)) {
    if (active->OnWizardNext() != 0 || !active->OnKillActive()) return;
    SetActivePage(m_active + 1);
    // A page's activation may keep the user-interface thread busy (the
    // tester is probed, a stage starts); clicks made meanwhile (the second
    // click of a double-click on Next) are not for the page now shown.
    DiscardQueuedInput();
  } else if (button == PSBTN_BACK && (m_buttons & PSWIZB_BACK)) {
    if (active->OnWizardBack() != 0 || !active->OnKillActive()) return;
    SetActivePage(m_active - 1);
    DiscardQueuedInput();
  } else if (button == PSBTN_FINISH && (m_buttons & PSWIZB_FINISH)) {
    if (!active->OnWizardFinish() || !active->OnKillActive()) return;
    EndDialog(ID_WIZFINISH);
  }
}

bool CPropertySheet::SaveScreenshot(const std::string& path) const {
  const Native& native = *m_nativeSheet;
  if (!native.dialog) return false;
  native.dialog->adjustSize();
  return native.dialog->grab().save(QString::fromStdString(path));
}

}  // namespace platform
