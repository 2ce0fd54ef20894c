// The rules on a control's state that are the same for every backend: the
// rich edit's program selection and line ends, and the progress bar.
#include "platform/control_state.h"

#include <algorithm>
#include <utility>

#include "platform/ui.h"

namespace platform {

// ---- Rich edit -------------------------------------------------------------

void NoteTextSetWhole(ControlState& control, const std::string& text, long length) {
  control.lastSetText = text;
  control.hasLastSetText = true;
  control.selectionStart = control.selectionEnd = 0;
  control.selectionAtEnd = false;
  control.reportedLength = length;
  control.appendEndedWithCarriageReturn = false;
}

bool NoteSelection(ControlState& control, long start, long end, long length) {
  if (end < 0) end = length;
  if (start < 0) start = end;
  control.selectionAtEnd = start == end && start >= control.reportedLength;
  control.selectionStart = std::clamp(start, 0L, length);
  control.selectionEnd = std::clamp(end, 0L, length);
  return !control.selectionAtEnd;
}

std::string NormalizeLineEnds(const std::string& text, bool& endedWithCarriageReturn, char paragraph) {
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' && i == 0 && endedWithCarriageReturn) continue;
    if (c == '\r' || c == '\n') {
      normalized += paragraph;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      continue;
    }
    normalized += c;
  }
  if (!text.empty()) endedWithCarriageReturn = text.back() == '\r';
  return normalized;
}

void CRichEditCtrl::SetInsertColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  if (ControlState* edit = StateOf(*this)) {
    edit->insertColor = std::uint32_t{red} | std::uint32_t{green} << 8 | std::uint32_t{blue} << 16;
  }
}

void CRichEditCtrl::SetContextCommands(std::vector<ContextCommand> commands) {
  if (ControlState* edit = StateOf(*this)) edit->contextCommands = std::move(commands);
}

LRESULT SendLinkNotification(ControlState& control, const CHARRANGE& range, UINT mouseMessage, LPARAM point) {
  ENLINK link;
  link.nmhdr.hwndFrom = control.handle;
  link.nmhdr.idFrom = control.id;
  link.nmhdr.code = EN_LINK;
  link.msg = mouseMessage;
  link.wParam = MK_LBUTTON;
  link.lParam = point;
  link.chrg = range;
  return control.page->SendMessage(WM_NOTIFY, static_cast<WPARAM>(control.id), reinterpret_cast<LPARAM>(&link));
}

// ---- Progress bar ----------------------------------------------------------

int ProgressPercent(int lower, int upper, int position) {
  const long long span = static_cast<long long>(upper) - lower;
  if (span <= 0) return 100;
  const long long done = std::clamp<long long>(static_cast<long long>(position) - lower, 0, span);
  return static_cast<int>(done * 100 / span);
}

namespace {

std::string PercentText(const ControlState& bar) {
  return std::to_string(ProgressPercent(bar.lower, bar.upper, bar.position)) + "%";
}

// The text after a change of the range or the position. The source hears of
// every such change, also while the bar shows an end, so that what it makes
// of the positions stays current.
void UpdateText(ControlState& bar, bool newRange) {
  std::string made;
  if (bar.textSource) made = bar.textSource(ProgressView{bar.lower, bar.upper, bar.position, newRange});
  bar.text = bar.state == PBST_NORMAL && !made.empty() ? std::move(made) : PercentText(bar);
}

int Clamped(const ControlState& bar, int position) {
  return std::clamp(position, std::min(bar.lower, bar.upper), std::max(bar.lower, bar.upper));
}

}  // namespace

// A new range is a new stage: it starts at its lower end, whatever the bar
// showed before, so that the stage's SetPos(0) does not look like the bar
// going back.
void CProgressCtrl::SetRange32(int lower, int upper) {
  ControlState* bar = StateOf(*this);
  if (!bar) return;
  bar->lower = lower;
  bar->upper = upper;
  bar->position = Clamped(*bar, bar->position);
  // A native bar has no text; this one shows its figures once it runs a stage.
  bar->showText = true;
  UpdateText(*bar, true);
  PaintProgressBar(*bar, ProgressChange::Range);
  if (UiObserver* observer = CurrentUiObserver()) observer->OnProgressRange(*this, lower, upper);
}

int CProgressCtrl::SetPos(int position) {
  ControlState* bar = StateOf(*this);
  if (!bar) return 0;
  const int previous = bar->position;
  bar->position = Clamped(*bar, position);
  UpdateText(*bar, false);
  PaintProgressBar(*bar, ProgressChange::Position);
  if (UiObserver* observer = CurrentUiObserver()) observer->OnProgress(*this, bar->position, bar->lower, bar->upper);
  return previous;
}

int CProgressCtrl::GetPos() const {
  const ControlState* bar = StateOf(*this);
  return bar ? bar->position : 0;
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  const ControlState* bar = StateOf(*this);
  lower = bar ? bar->lower : 0;
  upper = bar ? bar->upper : 0;
}

int CProgressCtrl::SetState(int state) {
  ControlState* bar = StateOf(*this);
  if (!bar) return 0;
  const int previous = bar->state;
  bar->state = state;
  if (state != PBST_NORMAL) bar->text = PercentText(*bar);
  PaintProgressBar(*bar, ProgressChange::State);
  return previous;
}

int CProgressCtrl::GetState() const {
  const ControlState* bar = StateOf(*this);
  return bar ? bar->state : PBST_NORMAL;
}

void CProgressCtrl::SetTextSource(TextSource source) {
  if (ControlState* bar = StateOf(*this)) bar->textSource = std::move(source);
}

}  // namespace platform
