// The controls on Qt widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/qt/native.h"
#include "platform/ui.h"
#include "platform/wizard.h"

namespace platform {
namespace {

template <class W>
W* As(NativeControl* native) {
  return native ? qobject_cast<W*>(native->widget.data()) : nullptr;
}

void NotifyTextChanged(CWnd& control) {
  if (UiObserver* observer = CurrentUiObserver()) observer->OnTextChanged(control);
}

}  // namespace

int CWnd::GetDlgCtrlID() const { return m_native ? m_native->id : 0; }

void CWnd::SetWindowText(const std::string& text) {
  if (!m_native || !m_native->widget) return;
  const QString qtext = ToQt(text);
  switch (m_native->kind) {
    case ControlKind::Static:
      As<QLabel>(m_native)->setText(qtext);
      break;
    case ControlKind::Button:
    case ControlKind::CheckBox:
      As<QAbstractButton>(m_native)->setText(qtext);
      break;
    case ControlKind::ComboBox:
      break;
    case ControlKind::Edit:
      As<QPlainTextEdit>(m_native)->setPlainText(qtext);
      break;
    case ControlKind::RichEdit:
      SetRichEditText(*m_native, text);
      break;
    case ControlKind::Progress:
      break;
  }
  NotifyTextChanged(*this);
}

std::string CWnd::GetWindowText() const {
  if (!m_native || !m_native->widget) return {};
  switch (m_native->kind) {
    case ControlKind::Static:
      return FromQt(As<QLabel>(m_native)->text());
    case ControlKind::Button:
    case ControlKind::CheckBox:
      return FromQt(As<QAbstractButton>(m_native)->text());
    case ControlKind::ComboBox:
      return FromQt(As<QComboBox>(m_native)->currentText());
    case ControlKind::Edit:
      return FromQt(As<QPlainTextEdit>(m_native)->toPlainText());
    case ControlKind::RichEdit: {
      auto* edit = As<QTextEdit>(m_native);
      if (m_native->hasLastSetText && !edit->document()->isModified()) return m_native->lastSetText;
      return FromQt(edit->toPlainText());
    }
    case ControlKind::Progress:
      return {};
  }
  return {};
}

void CWnd::ShowWindow(bool show) {
  if (!m_native || !m_native->widget) return;
  m_native->widget->setVisible(show);
  if (UiObserver* observer = CurrentUiObserver()) observer->OnVisibilityChanged(*this);
}

bool CWnd::IsWindowVisible() const {
  // Visible as far as this window is concerned (the page may be hidden).
  return m_native && m_native->widget && !m_native->widget->isHidden();
}

void CWnd::EnableWindow(bool enable) {
  if (m_native && m_native->widget) m_native->widget->setEnabled(enable);
}

bool CWnd::IsWindowEnabled() const { return m_native && m_native->widget && m_native->widget->isEnabled(); }

void CWnd::Invalidate(bool) {
  if (m_native && m_native->widget) m_native->widget->update();
}

void CWnd::UpdateWindow() {
  if (m_native && m_native->widget) m_native->widget->repaint();
}

// ---- Buttons --------------------------------------------------------------

int CButton::GetCheck() const {
  auto* box = As<QAbstractButton>(Native());
  return box && box->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int check) {
  if (auto* box = As<QAbstractButton>(Native())) {
    const QSignalBlocker blocker(box);
    box->setChecked(check != 0);
  }
}

void CButton::Click() {
  if (auto* box = As<QAbstractButton>(Native())) box->click();
}

// ---- Combo box ------------------------------------------------------------

void CComboBox::ResetContent() {
  if (auto* combo = As<QComboBox>(Native())) {
    const QSignalBlocker blocker(combo);
    combo->clear();
  }
}

int CComboBox::AddString(const std::string& text) {
  auto* combo = As<QComboBox>(Native());
  if (!combo) return -1;
  const QSignalBlocker blocker(combo);
  const int wasSelected = combo->currentIndex();
  combo->addItem(ToQt(text));
  // A native list starts without a selection; Qt selects the first item.
  if (wasSelected < 0) combo->setCurrentIndex(-1);
  return combo->count() - 1;
}

int CComboBox::GetCount() const {
  auto* combo = As<QComboBox>(Native());
  return combo ? combo->count() : 0;
}

int CComboBox::GetCurSel() const {
  auto* combo = As<QComboBox>(Native());
  return combo ? combo->currentIndex() : -1;
}

int CComboBox::SetCurSel(int index) {
  auto* combo = As<QComboBox>(Native());
  if (!combo) return -1;
  const QSignalBlocker blocker(combo);
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
  return combo->currentIndex();
}

std::string CComboBox::GetLBText(int index) const {
  auto* combo = As<QComboBox>(Native());
  return combo && index >= 0 && index < combo->count() ? FromQt(combo->itemText(index)) : std::string();
}

void CComboBox::SelectByUser(int index) {
  auto* combo = As<QComboBox>(Native());
  if (!combo || index < 0 || index >= combo->count()) return;
  SetCurSel(index);
  emit combo->activated(index);
}

// ---- Progress bar ---------------------------------------------------------
//
// The position, range, look and text are the shared rules' (control_state.h);
// here they reach a QProgressBar.

ControlState* StateOf(const CWnd& control) { return control.Native(); }

void PaintProgressBar(ControlState& state, ProgressChange change) {
  auto* bar = As<QProgressBar>(static_cast<NativeControl*>(&state));
  // A sheet run without being shown never paints: the state above is what
  // is read (the console's view), and the toolkit's bar measures its text
  // on every change.
  if (!bar || IsHeadless()) return;
  // QProgressBar works in int and needs lower <= upper.
  bar->setRange(std::min(state.lower, state.upper), std::max(state.lower, state.upper));
  bar->setValue(state.position);
  bar->setTextVisible(state.showText);
  // The bar replaces "%p", "%v" and "%m" in its format; the text has a "%"
  // only after the percent's digits, followed by blanks or its end.
  bar->setFormat(ToQt(state.text));
  // A screen reader reads the figures as the bar's description: the
  // toolkit's value is a number only.
  if (bar->accessibleDescription() != bar->format()) bar->setAccessibleDescription(bar->format());
  if (change == ProgressChange::State) {
    // The chunk is drawn in the highlight colour.
    QPalette palette = bar->style()->standardPalette();
    if (state.state == PBST_ERROR) palette.setColor(QPalette::Highlight, QColor(0xD0, 0x20, 0x20));
    if (state.state == PBST_PAUSED) palette.setColor(QPalette::Highlight, QColor(0xE0, 0xB0, 0x00));
    bar->setPalette(state.state == PBST_NORMAL ? QPalette() : palette);
  }
}

// ---- Dialog units ---------------------------------------------------------

QFont DialogFont(int points) {
  // The desktop's default font at the template's size; a desktop scaled to
  // 150 % gives the font more pixels, and the dialog units follow.
  QFont font = QApplication::font();
  font.setPointSizeF(points > 0 ? points : 8);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  // As the dialog manager measures its font: the average width of the 52
  // letters, rounded, and the font's height.
  const QFontMetricsF metrics(font);
  const double letters =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {std::max(1, static_cast<int>((letters / 26 + 1) / 2)),
          std::max(1, static_cast<int>(std::ceil(metrics.height())))};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& base, int x, int y, int cx, int cy) {
  // A horizontal dialog unit is a quarter of the average character width, a
  // vertical one an eighth of the character height.
  const auto scaleX = [&](int units) { return (units * base.x + 2) / 4; };
  const auto scaleY = [&](int units) { return (units * base.y + 4) / 8; };
  return QRect(scaleX(x), scaleY(y), scaleX(cx), scaleY(cy));
}

}  // namespace platform
