// Message boxes, sounds and the wait cursor on Qt.
#include <QApplication>
#include <QMessageBox>

#include "platform/message_box.h"
#include "platform/qt/native.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/wizard.h"

namespace platform {
namespace {
int g_waitCursors = 0;
}

int ShowMessageBox(const std::string& text, const std::string& caption, UINT type) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return 0;
  const bool yesNo = (type & MB_TYPEMASK) == MB_YESNO;
  // Modal to the wizard and centred on it, with the program's icon.
  QMessageBox box(ActiveSheetWindow());
  box.setWindowModality(Qt::ApplicationModal);
  if (!QApplication::windowIcon().isNull()) box.setWindowIcon(QApplication::windowIcon());
  box.setWindowTitle(ToQt(caption));
  box.setText(ToQt(text));
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      box.setIcon(QMessageBox::NoIcon);
      break;
  }
  box.setStandardButtons(yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
  if (yesNo) box.setEscapeButton(QMessageBox::No);
  if (yesNo) box.setDefaultButton((type & MB_DEFMASK) == MB_DEFBUTTON2 ? QMessageBox::No : QMessageBox::Yes);
  // A question asked in the middle of a busy step (the boot loader's
  // consent, during a stage start) is the user's to answer: the arrow over
  // it, not the wait cursor of the step.
  const bool waiting = g_waitCursors > 0;
  if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
  // The program's own wait, not the box's loop: it serves the workers' calls
  // and the posted messages on every pass (ui_thread.cpp).
  box.show();
  while (box.isVisible()) PumpMessage();
  if (waiting) QApplication::restoreOverrideCursor();
  if (yesNo) return box.standardButton(box.clickedButton()) == QMessageBox::Yes ? IDYES : IDNO;
  return IDOK;
}

void MessageBeep(UINT type) {
  if (UiObserver* observer = CurrentUiObserver()) observer->OnBeep(type);
  if (!IsHeadless() && qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

CWaitCursor::CWaitCursor() {
  ++g_waitCursors;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::setOverrideCursor(Qt::WaitCursor);
}

CWaitCursor::~CWaitCursor() {
  --g_waitCursors;
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::restoreOverrideCursor();
}

bool IsWaitCursorShown() { return g_waitCursors > 0; }

}  // namespace platform
