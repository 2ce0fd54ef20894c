// The clipboard and the save dialog on Qt.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStandardPaths>

#include "platform/clipboard.h"
#include "platform/qt/native.h"
#include "platform/window.h"
#include "platform/wizard.h"

namespace platform {

void SetClipboardText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQt(text));
}

std::optional<std::string> AskSystemForSaveFileName(const std::string& title, const std::string& suggestedName) {
  if (IsHeadless() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  QFileDialog dialog(ActiveSheetWindow(), ToQt(title), QDir(folder).filePath(ToQt(suggestedName)));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setWindowModality(Qt::ApplicationModal);
  // The program's own wait, as for a message box: the workers' calls and
  // the posted messages are served on every pass (ui_thread.cpp).
  dialog.open();
  while (dialog.isVisible()) PumpMessage();
  if (dialog.result() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // The path as the system names files (UTF-8), not the program's code page.
  return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

}  // namespace platform
