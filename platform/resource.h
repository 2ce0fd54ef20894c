// The program's resources: string table, dialog templates, icon and the
// custom binary resources (the firmware package).
//
// The data lives in res/ and is compiled or linked into the executable; the
// program's start-up installs it once with InstallResources(). Code above the
// layer reaches it only through LoadString(), FindDialogTemplate() and
// FindResource(), by number, as it would in a resource-based framework.
//
// Thread safety: lookups may run on any thread once start-up has installed
// the module; installing is for start-up and test set-up only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

struct StringResource {
  int id;
  const char* text;
};

enum class ControlKind { Static, Button, CheckBox, ComboBox, Edit, RichEdit, Progress };

// Control styles that matter to the program (a subset of the window styles).
enum ControlStyle : std::uint32_t {
  kVisible = 1u << 0,
  kTabStop = 1u << 1,
  kBorder = 1u << 2,
  kVScroll = 1u << 3,
  kMultiLine = 1u << 4,
  kReadOnly = 1u << 5,
  kDropDownList = 1u << 6,
};

struct ControlTemplate {
  int id;  // -1 for a control without an id
  ControlKind kind;
  const char* text;
  int x, y, cx, cy;  // dialog units
  std::uint32_t style;
  // The string-table text that names the control for assistive technology
  // (a screen reader) where no label before it does; 0 for none. A label (a
  // static text ending in ':') right before a combo box, edit or rich edit
  // names that control itself.
  int nameId = 0;
};

struct DialogTemplate {
  int id;
  const char* caption;
  const char* fontName;
  int fontPoints;
  int cx, cy;  // dialog units
  std::span<const ControlTemplate> controls;
  // The string-table text that names the page for assistive technology
  // (the caption is the same on every page); 0 for none.
  int titleId = 0;
};

// A custom resource: `type` and `id` name it, `bytes` is its content.
struct BinaryResource {
  int id;
  const char* type;
  std::span<const std::uint8_t> bytes;
};

// The program's icon: resource 128, as Windows programs number their main
// icon (res/resource_ids.h names it IDR_MAINFRAME).
inline constexpr int kMainIconId = 128;

struct ResourceModule {
  std::span<const StringResource> strings;
  std::span<const DialogTemplate> dialogs;
  std::span<const BinaryResource> binaries;
  std::span<const std::uint8_t> iconPng;  // icon resource kMainIconId
};

// Installs the module used by every lookup below; returns the one it replaces.
const ResourceModule* InstallResources(const ResourceModule* module);

// The string with this id, or an empty string when there is none.
std::string LoadString(int id);

const DialogTemplate* FindDialogTemplate(int id);

// The custom resource `id` of `type`: a read-only span that lives as long as
// the program, or nullopt when the module has no such resource.
std::optional<std::span<const std::uint8_t>> FindResource(int id, std::string_view type);

std::span<const std::uint8_t> LoadIconPng();

// The running executable's own resources, where the platform keeps them in
// the executable file: on Windows the resource compiler writes the string
// table and the custom resources into the .exe (res/CMakeLists.txt), and
// res/ builds the module above from these. The Linux build links its
// resources in as data and has neither function.
//
// Any thread; what they return lives as long as the program.
std::optional<std::span<const std::uint8_t>> FindExecutableResource(int id, std::string_view type);
// Every string of the executable's string table, in the program's code page
// (Windows-1252), by rising id; read once, on the first call.
std::span<const StringResource> ExecutableStringTable();

}  // namespace platform
