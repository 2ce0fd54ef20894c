// Backend-internal: the Qt widgets behind controls, pages and the sheet.
// Included only by the platform's Qt files (platform/qt/).
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/control_state.h"
#include "platform/resource.h"
#include "platform/window.h"

class QMenu;
class QObject;
class QPoint;

namespace platform {

// Texts are single-byte strings of the Windows code page throughout (the
// tester sends bytes, not UTF-8); Latin-1 keeps every byte as one character.
inline QString ToQt(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) { return text.toLatin1().toStdString(); }

// The control's state (control_state.h) and its widget.
struct NativeControl : ControlState {
  QPointer<QWidget> widget;
};

// Rich edit content (qt/richedit.cpp): shows `text` as RTF when it begins
// with "{\rtf", else as plain text.
void SetRichEditText(NativeControl& control, const std::string& text);
// Installs the rich edit's link handling (EN_LINK notifications) and its
// context menu.
void InitRichEdit(NativeControl& control);
// The rich edit's context menu for a request at `viewportPos`: the
// toolkit's own (copy, select all; "Copy Link Location" only over a link),
// then the page's commands (ContextCommand), each action's data its id.
QMenu* RichEditContextMenu(NativeControl& control, const QPoint& viewportPos);

// Dialog units. The pages use the desktop's default font at the template's
// point size; the base units (average character width and height, pixels)
// come from that font, and a dialog unit is a quarter of the width and an
// eighth of the height.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};
QFont DialogFont(int points);
DialogBaseUnits BaseUnitsOf(const QFont& font);
QRect DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy);

// Assistive technology (qt/accessible.cpp): a wizard page is a panel named
// by its title; InstallAccessibleRoles() makes the toolkit say so, once.
void MarkAsPage(QWidget& page);
// The line above the sheet's buttons: a separator, not a nameless frame.
void MarkAsSeparator(QWidget& line);
void InstallAccessibleRoles();

// The top-level window of the sheet that is running, or null; message boxes
// are modal to it.
QWidget* ActiveSheetWindow();
// Whether `widget` is the running sheet's Cancel button.
bool IsSheetCancelButton(const QWidget* widget);

}  // namespace platform
