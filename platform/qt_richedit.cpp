// The rich edit control on QTextEdit.
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/controls.h"
#include "platform/qt_native.h"
#include "platform/ui.h"

namespace platform {
namespace {
// Null for a missing control, a widget already destroyed (the QPointer has cleared) or one that is
// not a QTextEdit; callers then do nothing or return an empty result.
QTextEdit* Edit(NativeControl* native) { return native ? qobject_cast<QTextEdit*>(native->widget.data()) : nullptr; }
}  // namespace

void SetRichEditText(NativeControl& control, const std::string& text) {
  QTextEdit* edit = Edit(&control);
  if (!edit) return;
  edit->setPlainText(ToQt(text));
  // Cleared once the text is in, so that the modified flag reports only later changes.
  edit->document()->setModified(false);
  control.lastSetText = text;
  control.hasLastSetText = true;
}

void InitRichEdit(NativeControl&) {}

void CRichEditCtrl::SetEventMask(std::uint32_t mask) {
  if (NativeControl* native = Native()) native->eventMask = mask;
}

void CRichEditCtrl::SetBackgroundColor(SystemColor) {
  if (QTextEdit* edit = Edit(Native())) {
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edit->setPalette(palette);
  }
}

void CRichEditCtrl::SetAutoUrlDetect(bool on) {
  if (NativeControl* native = Native()) native->autoUrlDetect = on;
}

long CRichEditCtrl::GetTextLength() const {
  QTextEdit* edit = Edit(Native());
  // The count includes the final paragraph separator, so abc counts 4 and gives 3, and an empty
  // document gives 0.
  return edit ? static_cast<long>(edit->document()->characterCount() - 1) : 0;
}

void CRichEditCtrl::SetSel(long start, long end) {
  QTextEdit* edit = Edit(Native());
  if (!edit) return;
  QTextCursor cursor(edit->document());
  const long last = GetTextLength();
  // Qt refuses positions outside the document, hence the clamping. With 5 characters, (0, -1)
  // selects everything and (99, 99) puts the caret at 5.
  cursor.setPosition(static_cast<int>(std::clamp(start, 0L, last)));
  cursor.setPosition(static_cast<int>(std::clamp(end < 0 ? last : end, 0L, last)), QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

void CRichEditCtrl::ReplaceSel(const std::string& text, bool) {
  QTextEdit* edit = Edit(Native());
  if (!edit) return;
  // textCursor returns a copy: inserting replaces its selection, and setting it back leaves the
  // caret after the new text.
  QTextCursor cursor = edit->textCursor();
  cursor.insertText(ToQt(text));
  edit->setTextCursor(cursor);
  if (NativeControl* native = Native()) native->hasLastSetText = false;
  if (UiObserver* observer = CurrentUiObserver()) observer->OnTextAppended(*this, text);
}

std::string CRichEditCtrl::GetTextRange(long start, long end) const {
  const std::string plain = GetPlainText();
  const QString text = ToQt(plain);
  // An end past the text is cut by mid: for hello, (1, 3) gives el and (3, 99) gives lo.
  if (start < 0 || end < start || start > text.size()) return {};
  return FromQt(text.mid(static_cast<int>(start), static_cast<int>(end - start)));
}

std::string CRichEditCtrl::GetPlainText() const {
  QTextEdit* edit = Edit(Native());
  return edit ? FromQt(edit->toPlainText()) : std::string();
}

}  // namespace platform
