// Dialog templates of the three wizard pages, in dialog units.
#include "res/module.h"
#include "res/resource_ids.h"

namespace res {
namespace {
using platform::ControlKind;
using namespace platform;  // ControlStyle flags

constexpr const char* kCaption = "ZQ Upgrade Wizard";
// The shell dialog font: Windows shows it in its user-interface font
// (Tahoma, Segoe UI), as its own dialogs look; the Qt backend takes the
// desktop's font at the same size.
constexpr const char* kFont = "MS Shell Dlg";

// The last field of an entry, where there is one, is the text that names the
// control for a screen reader (no label before it names it).
constexpr ControlTemplate kIntroControls[] = {
    {IDC_WELCOME, ControlKind::Static, "WELCOME", 7, 0, 296, 33, kVisible},
    {IDC_STATIC, ControlKind::Static, "Select Serial Port:", 7, 40, 59, 8, kVisible},
    {IDC_PORTS, ControlKind::ComboBox, "", 138, 38, 165, 80, kVisible | kDropDownList | kVScroll | kTabStop},
    {IDC_PORTS_PROBLEM, ControlKind::Static, "", 7, 52, 296, 8, 0},
    {IDC_DETAILS, ControlKind::RichEdit, "", 7, 61, 296, 102, kVisible | kMultiLine | kReadOnly | kVScroll | kTabStop,
     IDS_A11Y_DETAILS},
};

constexpr ControlTemplate kAnalyzerControls[] = {
    {IDC_STATUS, ControlKind::Static, "XXX", 7, 0, 247, 24, kVisible},
    {IDC_REFRESH, ControlKind::Button, "&Refresh", 256, 0, 47, 14, kVisible | kTabStop},
    {IDC_REPORT, ControlKind::RichEdit, "", 7, 25, 296, 102, kVisible | kMultiLine | kReadOnly | kVScroll | kTabStop,
     IDS_A11Y_REPORT},
    {IDC_FORCE, ControlKind::CheckBox, "Force installation of this version", 7, 129, 265, 10, kTabStop},
    {IDC_HIDDEN_EDIT, ControlKind::Edit, "", 7, 140, 296, 23, kMultiLine | kReadOnly | kBorder | kTabStop},
};

constexpr ControlTemplate kUpgradeControls[] = {
    {IDC_STATIC, ControlKind::Static, "info", 7, 0, 296, 41, kVisible},
    {IDC_STATUS, ControlKind::Static, "Current Status Message Here", 7, 47, 296, 8, kVisible},
    {IDC_PROGRESS, ControlKind::Progress, "", 7, 61, 296, 14, kVisible | kBorder, IDS_A11Y_PROGRESS},
    {IDC_LOG_LABEL, ControlKind::Static, "Upgrade Log:", 7, 84, 44, 8, kVisible},
    {IDC_LOG, ControlKind::RichEdit, "", 7, 95, 296, 84,
     kVisible | kBorder | kVScroll | kTabStop | kMultiLine | kReadOnly},
};

constexpr DialogTemplate kDialogs[] = {
    {IDD_INTRO, kCaption, kFont, 8, 310, 170, kIntroControls, IDS_A11Y_PORT_PAGE},
    {IDD_ANALYZER, kCaption, kFont, 8, 310, 170, kAnalyzerControls, IDS_A11Y_ANALYZER_PAGE},
    {IDD_UPGRADE, kCaption, kFont, 8, 310, 185, kUpgradeControls, IDS_A11Y_UPGRADE_PAGE},
};
}  // namespace

std::span<const DialogTemplate> DialogTemplates() { return kDialogs; }

}  // namespace res
