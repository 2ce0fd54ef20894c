// Dialog templates built in memory from the program's page data
// (res/dialogs.cpp): the dialog manager creates a page and its controls from
// them as it would from a compiled resource, so the pages have one source
// of truth on both systems. They are extended templates (DLGTEMPLATEEX):
// only those take DS_SHELLFONT, with which the font "MS Shell Dlg" is the
// system's user-interface font (Tahoma, Segoe UI) rather than the bitmap
// font of old.
#include <cstring>

#include "platform/win32/native.h"

namespace platform {
namespace {

// The bytes of a template: WORDs, DWORD-aligned where the format asks.
class TemplateWriter {
 public:
  void Word(WORD value) { m_bytes.push_back(value); }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Text(const std::string& text) {
    for (const wchar_t c : Widen(text)) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignDword() {
    if (m_bytes.size() % 2) Word(0);
  }
  std::vector<std::uint32_t> Bytes() const {
    std::vector<std::uint32_t> out((m_bytes.size() + 1) / 2, 0);
    std::memcpy(out.data(), m_bytes.data(), m_bytes.size() * sizeof(WORD));
    return out;
  }

 private:
  std::vector<WORD> m_bytes;
};

// The font that the system maps to its user-interface font.
constexpr const char* kShellDialogFont = "MS Shell Dlg";

// The predefined classes by their atoms; the others by name.
constexpr WORD kButtonAtom = 0x0080;
constexpr WORD kEditAtom = 0x0081;
constexpr WORD kStaticAtom = 0x0082;
constexpr WORD kComboBoxAtom = 0x0085;

DWORD StyleOf(const ControlTemplate& entry) {
  DWORD style = WS_CHILD;
  if (entry.style & kVisible) style |= WS_VISIBLE;
  if (entry.style & kTabStop) style |= WS_TABSTOP;
  if (entry.style & kBorder) style |= WS_BORDER;
  if (entry.style & kVScroll) style |= WS_VSCROLL;
  switch (entry.kind) {
    case ControlKind::Static:
      // The program's texts are shown as they stand: an '&' is not a mnemonic.
      style |= SS_LEFT | SS_NOPREFIX;
      break;
    case ControlKind::Button:
      style |= BS_PUSHBUTTON;
      break;
    case ControlKind::CheckBox:
      style |= BS_AUTOCHECKBOX;
      break;
    case ControlKind::ComboBox:
      style |= (entry.style & kDropDownList) ? CBS_DROPDOWNLIST : CBS_DROPDOWN;
      break;
    case ControlKind::Edit:
    case ControlKind::RichEdit:
      style |= ES_LEFT | ES_AUTOVSCROLL;
      if (entry.style & kMultiLine) style |= ES_MULTILINE;
      if (entry.style & kReadOnly) style |= ES_READONLY;
      if (entry.kind == ControlKind::RichEdit) style |= ES_SAVESEL;
      break;
    case ControlKind::Progress:
      style |= PBS_SMOOTH;
      break;
  }
  return style;
}

void WriteClass(TemplateWriter& writer, ControlKind kind) {
  const auto atom = [&writer](WORD value) {
    writer.Word(0xFFFF);
    writer.Word(value);
  };
  switch (kind) {
    case ControlKind::Static:
      atom(kStaticAtom);
      return;
    case ControlKind::Button:
    case ControlKind::CheckBox:
      atom(kButtonAtom);
      return;
    case ControlKind::ComboBox:
      atom(kComboBoxAtom);
      return;
    case ControlKind::Edit:
      atom(kEditAtom);
      return;
    case ControlKind::RichEdit:
      writer.Text(RICHEDIT_CLASSA);
      return;
    case ControlKind::Progress:
      writer.Text(PROGRESS_CLASSA);
      return;
  }
}

}  // namespace

std::vector<std::uint32_t> BuildDialogTemplate(const DialogTemplate& dialog, DWORD pageStyle) {
  const std::string fontName = dialog.fontName ? dialog.fontName : kShellDialogFont;
  TemplateWriter writer;
  writer.Word(1);       // dlgVer
  writer.Word(0xFFFF);  // signature: an extended template
  writer.Dword(0);      // help id
  writer.Dword(0);      // extended style
  writer.Dword(pageStyle | (fontName == kShellDialogFont ? DS_SHELLFONT : DS_SETFONT));
  writer.Word(static_cast<WORD>(dialog.controls.size()));
  writer.Word(0);  // x
  writer.Word(0);  // y
  writer.Word(static_cast<WORD>(dialog.cx));
  writer.Word(static_cast<WORD>(dialog.cy));
  writer.Word(0);  // no menu
  writer.Word(0);  // the dialog class
  writer.Text(dialog.caption ? dialog.caption : "");
  writer.Word(static_cast<WORD>(dialog.fontPoints > 0 ? dialog.fontPoints : 8));
  writer.Word(FW_NORMAL);
  writer.Word(0);  // not italic; the default character set
  writer.Text(fontName);
  for (const ControlTemplate& entry : dialog.controls) {
    writer.AlignDword();
    writer.Dword(0);  // help id
    writer.Dword(0);  // extended style
    writer.Dword(StyleOf(entry));
    writer.Word(static_cast<WORD>(entry.x));
    writer.Word(static_cast<WORD>(entry.y));
    writer.Word(static_cast<WORD>(entry.cx));
    writer.Word(static_cast<WORD>(entry.cy));
    // -1 (no id) is 0xFFFFFFFF, as compiled extended templates have it.
    writer.Dword(static_cast<DWORD>(entry.id));
    WriteClass(writer, entry.kind);
    writer.Text(entry.text ? entry.text : "");
    writer.Word(0);  // no creation data
  }
  return writer.Bytes();
}

}  // namespace platform
