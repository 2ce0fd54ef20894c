// The rich edit control on QTextEdit.
//
// RTF is read by our own reader (rtf.cpp) and drawn here block by block, so
// that the control shows exactly the subset the program writes, the same way
// the console presenter prints it. Links found by the automatic detection
// carry an anchor format; a click on one becomes the EN_LINK notification a
// page expects.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "platform/controls.h"
#include "platform/qt/native.h"
#include "platform/rtf.h"
#include "platform/ui.h"
#include "platform/url_detect.h"

namespace platform {
namespace {

// The control's layout is in pixels of a 96-dpi screen: 15 twips a pixel.
constexpr double kTwipsPerPixel = 1440.0 / 96.0;
// A rich edit's default tab stops are half an inch apart.
constexpr double kDefaultTabStopPixels = 720.0 / kTwipsPerPixel;

QTextEdit* Edit(NativeControl* native) { return native ? qobject_cast<QTextEdit*>(native->widget.data()) : nullptr; }

QTextCharFormat RunFormat(const rtf::Run& run, const QFont& baseFont) {
  QFont font = baseFont;
  if (!run.fontName.empty()) font.setFamilies({ToQt(run.fontName)});
  font.setPointSizeF(run.fontSizeHalfPoints / 2.0);
  font.setBold(run.bold);
  QTextCharFormat format;
  format.setFont(font);
  if (run.color) format.setForeground(QColor(run.color->red, run.color->green, run.color->blue));
  return format;
}

void ShowRtf(QTextEdit& edit, const rtf::Document& document) {
  QTextCursor cursor(edit.document());
  const QFont baseFont = edit.font();
  for (std::size_t i = 0; i < document.paragraphs.size(); ++i) {
    const rtf::Paragraph& paragraph = document.paragraphs[i];
    QTextBlockFormat block;
    block.setLeftMargin(std::max(0, paragraph.leftIndentTwips) / kTwipsPerPixel);
    // An empty paragraph takes its height from the block's character format.
    const QTextCharFormat markFormat =
        paragraph.runs.empty() ? QTextCharFormat() : RunFormat(paragraph.runs.front(), baseFont);
    if (i == 0) {
      cursor.setBlockFormat(block);
      cursor.setBlockCharFormat(markFormat);
    } else {
      cursor.insertBlock(block, markFormat);
    }
    for (const rtf::Run& run : paragraph.runs) cursor.insertText(ToQt(run.text), RunFormat(run, baseFont));
  }
}

// Plain text in the control's own font: nothing of an earlier text's
// formatting (a link under the caret, say) carries over.
void ShowPlainText(QTextEdit& edit, const std::string& text) {
  QTextCursor cursor(edit.document());
  cursor.setBlockFormat(QTextBlockFormat());
  cursor.setBlockCharFormat(QTextCharFormat());
  cursor.insertText(ToQt(text), QTextCharFormat());
}

// Marks the addresses in the text from `from` on as links.
void DetectLinks(QTextEdit& edit, int from) {
  QTextDocument& document = *edit.document();
  const int blockStart = document.findBlock(std::max(0, from)).position();
  const std::string text = FromQt(document.toPlainText().mid(blockStart));
  QTextCharFormat link;
  link.setAnchor(true);
  link.setFontUnderline(true);
  link.setForeground(edit.palette().color(QPalette::Link));
  for (const UrlRange& url : FindUrls(text)) {
    QTextCursor cursor(&document);
    cursor.setPosition(blockStart + static_cast<int>(url.start));
    cursor.setPosition(blockStart + static_cast<int>(url.end), QTextCursor::KeepAnchor);
    link.setAnchorHref(cursor.selectedText());
    cursor.mergeCharFormat(link);
  }
}

// The character range of the link that holds character `position`.
std::optional<CHARRANGE> LinkAt(const QTextDocument& document, int position) {
  if (position < 0 || position >= document.characterCount() - 1) return std::nullopt;
  const QTextBlock block = document.findBlock(position);
  std::vector<QTextFragment> fragments;
  for (auto it = block.begin(); !it.atEnd(); ++it) fragments.push_back(it.fragment());
  const auto hit = std::find_if(fragments.begin(), fragments.end(), [position](const QTextFragment& fragment) {
    return position >= fragment.position() && position < fragment.position() + fragment.length();
  });
  if (hit == fragments.end() || !hit->charFormat().isAnchor()) return std::nullopt;
  // One link may span fragments (a format change inside it).
  const QString href = hit->charFormat().anchorHref();
  const auto sameLink = [&href](const QTextFragment& fragment) {
    return fragment.charFormat().isAnchor() && fragment.charFormat().anchorHref() == href;
  };
  auto first = hit;
  while (first != fragments.begin() && sameLink(*(first - 1))) --first;
  auto last = hit;
  while (last + 1 != fragments.end() && sameLink(*(last + 1))) ++last;
  return CHARRANGE{first->position(), last->position() + last->length()};
}

// Sends EN_LINK for a click on `position`; the page's answer, or nothing
// when no notification was due.
std::optional<LRESULT> NotifyLink(NativeControl& native, int position, UINT mouseMessage, LPARAM point) {
  QTextEdit* edit = Edit(&native);
  if (!edit || !native.page || !(native.eventMask & ENM_LINK)) return std::nullopt;
  const std::optional<CHARRANGE> range = LinkAt(*edit->document(), position);
  if (!range) return std::nullopt;
  return SendLinkNotification(native, *range, mouseMessage, point);
}

// Turns the viewport's left clicks on links into EN_LINK notifications.
class LinkClickFilter : public QObject {
 public:
  LinkClickFilter(NativeControl& native, QObject* parent) : QObject(parent), m_native(native) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    QTextEdit* edit = Edit(&m_native);
    if ((!press && !doubleClick) || !edit) return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton) return false;
    const QPoint point = mouse->position().toPoint();
    const QPointF inDocument(point.x() + edit->horizontalScrollBar()->value(),
                             point.y() + edit->verticalScrollBar()->value());
    const int position = edit->document()->documentLayout()->hitTest(inDocument, Qt::ExactHit);
    const auto lParam = static_cast<LPARAM>((static_cast<std::uint32_t>(point.y() & 0xFFFF) << 16) |
                                            static_cast<std::uint32_t>(point.x() & 0xFFFF));
    const std::optional<LRESULT> answer =
        NotifyLink(m_native, position, doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, lParam);
    return answer && *answer != 0;  // non-zero: the page took the click
  }

 private:
  NativeControl& m_native;
};

long DocumentLength(const QTextEdit& edit) { return static_cast<long>(edit.document()->characterCount() - 1); }

// Shows the context menu and waits for it with the program's own wait (the
// workers' calls and posted messages are served meanwhile); a page command
// chosen reaches the page once the menu has gone.
void ShowContextMenu(NativeControl& control, const QPoint& viewportPos) {
  QTextEdit* edit = Edit(&control);
  if (!edit) return;
  std::unique_ptr<QMenu> menu(RichEditContextMenu(control, viewportPos));
  std::optional<UINT> chosen;
  QObject::connect(menu.get(), &QMenu::triggered, [&chosen](QAction* action) {
    if (action->data().isValid()) chosen = action->data().toUInt();
  });
  menu->popup(edit->viewport()->mapToGlobal(viewportPos));
  while (menu->isVisible()) PumpMessage();
  if (chosen && control.page) control.page->SendMessage(WM_COMMAND, MakeWParam(*chosen, 0));
}

}  // namespace

QMenu* RichEditContextMenu(NativeControl& control, const QPoint& viewportPos) {
  QTextEdit* edit = Edit(&control);
  if (!edit) return nullptr;
  const QPoint inDocument(viewportPos.x() + edit->horizontalScrollBar()->value(),
                          viewportPos.y() + edit->verticalScrollBar()->value());
  QMenu* menu = edit->createStandardContextMenu(inDocument);
  // The toolkit offers to copy a link's address wherever the menu opens;
  // it is there only over a link.
  if (edit->anchorAt(viewportPos).isEmpty()) {
    for (QAction* action : menu->actions()) {
      if (action->objectName() == QStringLiteral("link-copy")) menu->removeAction(action);
    }
  }
  if (!control.contextCommands.empty()) menu->addSeparator();
  for (const ContextCommand& command : control.contextCommands) {
    menu->addAction(ToQt(command.text))->setData(QVariant::fromValue(command.id));
  }
  return menu;
}

void SetRichEditText(NativeControl& control, const std::string& text) {
  QTextEdit* edit = Edit(&control);
  if (!edit) return;
  // A text set whole is not something the user can undo.
  QTextDocument& document = *edit->document();
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.clear();
  if (rtf::IsRtf(text)) {
    ShowRtf(*edit, rtf::Parse(text));
  } else {
    ShowPlainText(*edit, text);
  }
  if (control.autoUrlDetect) DetectLinks(*edit, 0);
  document.setUndoRedoEnabled(undo);
  edit->setCurrentCharFormat(QTextCharFormat());
  edit->moveCursor(QTextCursor::Start);
  document.setModified(false);
  NoteTextSetWhole(control, text, DocumentLength(*edit));
}

void InitRichEdit(NativeControl& control) {
  QTextEdit* edit = Edit(&control);
  if (!edit) return;
  edit->document()->setDocumentMargin(2);
  QTextOption option = edit->document()->defaultTextOption();
  option.setTabStopDistance(kDefaultTabStopPixels);
  edit->document()->setDefaultTextOption(option);
  // Lets the control show the pointing hand over links; the click itself is
  // the filter's.
  edit->setTextInteractionFlags(edit->textInteractionFlags() | Qt::LinksAccessibleByMouse);
  // A read-only text is still the user's to select and copy, by mouse and keys.
  if (edit->isReadOnly()) edit->setTextInteractionFlags(edit->textInteractionFlags() | Qt::TextSelectableByKeyboard);
  edit->viewport()->installEventFilter(new LinkClickFilter(control, edit));
  edit->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(edit, &QWidget::customContextMenuRequested, edit,
                   [&control](const QPoint& viewportPos) { ShowContextMenu(control, viewportPos); });
}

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
  NativeControl* native = Native();
  if (!native) return;
  native->autoUrlDetect = on;
  if (QTextEdit* edit = Edit(native); edit && on) {
    const bool modified = edit->document()->isModified();
    DetectLinks(*edit, 0);
    edit->document()->setModified(modified);
  }
}

long CRichEditCtrl::GetTextLength() const {
  NativeControl* native = Native();
  QTextEdit* edit = Edit(native);
  if (!edit) return 0;
  native->reportedLength = DocumentLength(*edit);
  return native->reportedLength;
}

void CRichEditCtrl::SetSel(long start, long end) {
  NativeControl* native = Native();
  QTextEdit* edit = Edit(native);
  if (!edit) return;
  if (!NoteSelection(*native, start, end, DocumentLength(*edit))) return;
  QTextCursor cursor(edit->document());
  cursor.setPosition(static_cast<int>(native->selectionStart));
  cursor.setPosition(static_cast<int>(native->selectionEnd), QTextCursor::KeepAnchor);
  edit->setTextCursor(cursor);
}

void CRichEditCtrl::ReplaceSel(const std::string& text, bool canUndo) {
  NativeControl* native = Native();
  QTextEdit* edit = Edit(native);
  if (!edit) return;
  QTextDocument& document = *edit->document();
  const bool appending = native->selectionAtEnd;
  const bool userSelecting = edit->textCursor().hasSelection();
  const int scrolledTo = edit->verticalScrollBar()->value();
  const bool followEnd = scrolledTo >= edit->verticalScrollBar()->maximum();
  QTextCursor cursor(&document);
  if (native->selectionAtEnd) {
    cursor.movePosition(QTextCursor::End);
  } else {
    const long length = DocumentLength(*edit);
    cursor.setPosition(static_cast<int>(std::min(native->selectionStart, length)));
    cursor.setPosition(static_cast<int>(std::min(native->selectionEnd, length)), QTextCursor::KeepAnchor);
  }
  const int insertedAt = std::min(cursor.position(), cursor.anchor());
  // Turning the undo stack off empties it, so that the user's undo cannot
  // take back what the program wrote.
  const bool undo = document.isUndoRedoEnabled();
  if (!canUndo) document.setUndoRedoEnabled(false);
  QTextCharFormat format;
  if (const std::optional<std::uint32_t> color = std::exchange(native->insertColor, std::nullopt)) {
    format.setForeground(QColor(*color & 0xFF, (*color >> 8) & 0xFF, (*color >> 16) & 0xFF));
  }
  cursor.insertText(ToQt(NormalizeLineEnds(text, native->appendEndedWithCarriageReturn, '\n')), format);
  if (!canUndo) document.setUndoRedoEnabled(undo);
  if (native->autoUrlDetect) DetectLinks(*edit, insertedAt);
  native->selectionStart = native->selectionEnd = cursor.position();
  // The program knows its own text: only what the user types since is news.
  native->reportedLength = DocumentLength(*edit);
  if (appending) {
    // The user may be reading or copying while the tester talks: a
    // selection is kept, and the view follows the end only when it was
    // there before.
    if (!userSelecting) edit->setTextCursor(cursor);
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(followEnd ? bar->maximum() : scrolledTo);
  } else {
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
  }
  native->hasLastSetText = false;
  if (UiObserver* observer = CurrentUiObserver()) observer->OnTextAppended(*this, text);
}

std::string CRichEditCtrl::GetTextRange(long start, long end) const {
  const QString text = ToQt(GetPlainText());
  if (start < 0 || end < start || start > text.size()) return {};
  return FromQt(text.mid(static_cast<int>(start), static_cast<int>(end - start)));
}

std::string CRichEditCtrl::GetPlainText() const {
  QTextEdit* edit = Edit(Native());
  return edit ? FromQt(edit->toPlainText()) : std::string();
}

bool CRichEditCtrl::ClickAt(long position, UINT mouseMessage) {
  NativeControl* native = Native();
  if (!native) return false;
  return NotifyLink(*native, static_cast<int>(position), mouseMessage, 0).has_value();
}

void CRichEditCtrl::TypeText(long position, const std::string& text) {
  QTextEdit* edit = Edit(Native());
  if (!edit) return;
  QTextCursor caret(edit->document());
  caret.setPosition(static_cast<int>(std::clamp(position, 0L, DocumentLength(*edit))));
  edit->setTextCursor(caret);
  for (const char c : text) {
    const bool lineEnd = c == '\n' || c == '\r';
    // Qt's key codes of the printable ASCII characters are their upper-case codes.
    const int key = lineEnd ? static_cast<int>(Qt::Key_Return) : QChar::fromLatin1(c).toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, lineEnd ? QString() : ToQt(std::string(1, c)));
    QApplication::sendEvent(edit, &press);
  }
}

}  // namespace platform
