// Backend-internal: the Qt widgets behind controls, pages and the sheet.
// Included only by the platform's qt_*.cpp files.
#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <string>

#include "platform/progress_meter.h"
#include "platform/resource.h"
#include "platform/window.h"

class QObject;

namespace platform {

// Texts are single-byte strings of the Windows code page throughout (the
// tester sends bytes, not UTF-8); Latin-1 keeps every byte as one character.
inline QString ToQt(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQt(const QString& text) { return text.toLatin1().toStdString(); }

struct NativeControl {
  QPointer<QWidget> widget;
  ControlKind kind = ControlKind::Static;
  int id = -1;
  CWnd* page = nullptr;    // receives the control's notifications
  CWnd* handle = nullptr;  // the generic handle GetDlgItem returns
  // Rich edit: the text last set whole, returned by GetWindowText while the
  // user has not changed the content (keeps RTF round trips exact).
  std::string lastSetText;
  bool hasLastSetText = false;
  std::uint32_t eventMask = 0;
  bool autoUrlDetect = false;
  // Rich edit: the selection the program set (SetSel), kept apart from the
  // caret that the user moves; "at end" when it was set at (or past) the
  // length the program last knew (from GetTextLength, or after its own
  // SetWindowText or ReplaceSel), so that an append still lands at the end
  // after the user typed. See qt_richedit.cpp.
  long selectionStart = 0;
  long selectionEnd = 0;
  bool selectionAtEnd = true;
  long reportedLength = 0;
  bool appendEndedWithCarriageReturn = false;
  // Progress bar: Qt ignores out-of-range values; the bar clamps like a
  // native one, so the position is kept here.
  int lower = 0, upper = 100, position = 0;
  // Progress bar: rate and time left for the bar's text.
  ProgressMeter meter;
  int state = 1;  // PBST_NORMAL
};

// Rich edit content (qt_richedit.cpp): shows `text` as RTF when it begins
// with "{\rtf", else as plain text.
void SetRichEditText(NativeControl& control, const std::string& text);
// Installs the rich edit's link handling (EN_LINK notifications).
void InitRichEdit(NativeControl& control);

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

// The top-level window of the sheet that is running, or null; message boxes
// are modal to it.
QWidget* ActiveSheetWindow();
// Whether `widget` is the running sheet's Cancel button.
bool IsSheetCancelButton(const QWidget* widget);

}  // namespace platform
