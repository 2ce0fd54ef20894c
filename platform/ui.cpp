// Toolkit-independent parts of the user-interface helpers.
#include <cstdio>

#include "platform/ui.h"

#include "platform/app.h"
#include "platform/message_box.h"
#include "platform/wizard.h"

namespace platform {
namespace {
// The observer in force, not owned; null when none is installed.
UiObserver* g_observer = nullptr;
}

// Only the address is kept, so the observer must outlive the guard. Nested guards must end in
// reverse order, or an outer observer's pointer would be put back at the wrong time.
ScopedUiObserver::ScopedUiObserver(UiObserver& observer) : m_previous(g_observer) { g_observer = &observer; }
ScopedUiObserver::~ScopedUiObserver() { g_observer = m_previous; }
UiObserver* CurrentUiObserver() { return g_observer; }

int UiObserverPair::OnMessageBox(const std::string& text, const std::string& caption, UINT type) {
  // Zero means "no answer": the second observer is asked only then, so a box the first one answers
  // never reaches it.
  const int answer = m_first.OnMessageBox(text, caption, type);
  return answer != 0 ? answer : m_second.OnMessageBox(text, caption, type);
}
void UiObserverPair::OnBeep(UINT type) {
  m_first.OnBeep(type);
  m_second.OnBeep(type);
}
bool UiObserverPair::OnSaveFileName(const std::string& suggested, std::string& path) {
  // The first observer to return true settles the file name; the second is then not called. Both
  // write to the same path.
  return m_first.OnSaveFileName(suggested, path) || m_second.OnSaveFileName(suggested, path);
}
void UiObserverPair::OnSheetCreated(CPropertySheet& sheet) {
  m_first.OnSheetCreated(sheet);
  m_second.OnSheetCreated(sheet);
}
void UiObserverPair::OnPageActivated(CPropertySheet& sheet, int index) {
  m_first.OnPageActivated(sheet, index);
  m_second.OnPageActivated(sheet, index);
}
void UiObserverPair::OnPageActivationDone(CPropertySheet& sheet, int index) {
  m_first.OnPageActivationDone(sheet, index);
  m_second.OnPageActivationDone(sheet, index);
}
void UiObserverPair::OnWizardButtons(CPropertySheet& sheet, DWORD flags) {
  m_first.OnWizardButtons(sheet, flags);
  m_second.OnWizardButtons(sheet, flags);
}
void UiObserverPair::OnTextChanged(CWnd& control) {
  m_first.OnTextChanged(control);
  m_second.OnTextChanged(control);
}
void UiObserverPair::OnTextAppended(CWnd& control, const std::string& text) {
  m_first.OnTextAppended(control, text);
  m_second.OnTextAppended(control, text);
}
void UiObserverPair::OnProgressRange(CWnd& control, int lower, int upper) {
  m_first.OnProgressRange(control, lower, upper);
  m_second.OnProgressRange(control, lower, upper);
}
void UiObserverPair::OnProgress(CWnd& control, int position, int lower, int upper) {
  m_first.OnProgress(control, position, lower, upper);
  m_second.OnProgress(control, position, lower, upper);
}
void UiObserverPair::OnVisibilityChanged(CWnd& control) {
  m_first.OnVisibilityChanged(control);
  m_second.OnVisibilityChanged(control);
}
void UiObserverPair::OnCancelPressed(CPropertySheet& sheet) {
  m_first.OnCancelPressed(sheet);
  m_second.OnCancelPressed(sheet);
}
void UiObserverPair::OnSheetEnded(CPropertySheet& sheet, int result) {
  m_first.OnSheetEnded(sheet, result);
  m_second.OnSheetEnded(sheet, result);
}
void UiObserverPair::OnMappedMessage(CWnd& window, UINT message) {
  m_first.OnMappedMessage(window, message);
  m_second.OnMappedMessage(window, message);
}

// Asks in order: the observer, then the real box unless headless, then a fixed default. A zero
// from either of the first two passes the question on.
int MessageBox(const std::string& text, const std::string& caption, UINT type) {
  if (UiObserver* observer = CurrentUiObserver()) {
    if (const int answer = observer->OnMessageBox(text, caption, type)) return answer;
  }
  if (!IsHeadless()) {
    if (const int answer = ShowMessageBox(text, caption, type)) return answer;
  }
  // The mask strips icon and default-button bits: MB_YESNO | MB_ICONQUESTION is 0x24, which masks
  // to 4 and so answers IDNO. Declining is the default for a question; other types get IDOK.
  return (type & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;  // nobody to ask
}

int AfxMessageBox(const std::string& text, UINT type) {
  // Without an application object the caption is empty.
  const CWinApp* app = AfxGetApp();
  return MessageBox(text, app ? app->m_pszAppName : std::string(), type);
}

// A small printf in which each argument carries its own type, so a mismatched conversion can't
// misread memory as with C varargs. It scans once, with i at the percent sign and j moving on to
// the conversion letter.
std::string Format(const std::string& format, std::initializer_list<FormatArg> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    // A percent sign at the very end has no conversion and is copied as it stands.
    if (c != '%' || i + 1 >= format.size()) {
      out += c;
      continue;
    }
    std::size_t j = i + 1;
    if (format[j] == '%') {
      out += '%';
      i = j;
      continue;
    }
    while (j < format.size() && format[j] == 'l') ++j;  // length modifiers
    // The text ended within the length modifiers, as in "50%l": the rest is copied unchanged from
    // the percent sign.
    if (j >= format.size()) {
      out.append(format, i, std::string::npos);
      break;
    }
    const char conversion = format[j];
    // Taken before the switch, so an unknown conversion uses up an argument too, while "%%" does
    // not. Once the list is exhausted arg is null and a known conversion prints nothing.
    const FormatArg* arg = next != args.end() ? &*next++ : nullptr;
    char buffer[32];
    switch (conversion) {
      case 's':
        // A number given for %s is printed in decimal.
        if (arg) out += arg->isText ? arg->text : std::to_string(arg->number);
        break;
      case 'i':
      case 'd':
        if (arg) out += std::to_string(arg->number);
        break;
      case 'u':
        // Cut to 32 bits first, so -1 prints as 4294967295.
        if (arg) out += std::to_string(static_cast<unsigned long long>(static_cast<std::uint32_t>(arg->number)));
        break;
      case 'x':
        if (arg) {
          // At most 16 hex digits and the terminator, well within the 32-byte buffer.
          std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(arg->number));
          out += buffer;
        }
        break;
      default:
        // Copies the whole sequence, percent sign and modifiers included: for "%lq" j - i + 1 is
        // 3.
        out.append(format, i, j - i + 1);
        break;
    }
    // Leaves i on the conversion letter; the loop's own increment steps past it.
    i = j;
  }
  return out;
}

}  // namespace platform
