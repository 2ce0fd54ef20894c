// The string table. Texts stand exactly as the tester's users have always
// seen them, double blanks included.
#include "res/module.h"
#include "res/resource_ids.h"

namespace res {

namespace {
// String 101: the identification report, one RTF line per row, each ended by
// a line feed.
constexpr const char* kReportFormat =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fswiss\\fprq2\\fcharset0 Arial;}}\n"
    "{\\colortbl ;\\red128\\green0\\blue0;\\red0\\green128\\blue0;}\n"
    "\\viewkind4\\uc1\\pard\\b\\f0\\fs16 Analyzer Information:\\b0\\par\n"
    "\\pard\\li630 Firmware Version:  \\b %s\\b0\\par\n"
    "Firmware Date:  %s\\par\n"
    "UI Version:  %s\\par\n"
    "Hipot Version:  %s\\par\n"
    "Serial Number:  %s\\par\n"
    "\\pard\\cf%i\\f1 %s\\par\n"
    "\\cf%i%s\\par\n"
    "\\cf%i%s\\par\n"
    "\\cf0\\f0\\fs20\\par\n"
    "}\n";

// The Upgrade Details of the port page: three lines joined by line feeds.
constexpr const char* kDetailsFormat =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fswiss\\fprq2\\fcharset0 Arial;}"
    "{\\f1\\fswiss\\fcharset0 Arial;}}{\\colortbl ;\\red0\\green0\\blue255;\\red128\\green0\\blue0;}"
    "\\viewkind4\\uc1\\pard\\b\\f0\\fs16 Upgrade Details:\\b0\\par\n"
    "Version: \\cf2\\b %i.%i.%i\\par\\cf0\\b0 Valid For Serial Numbers:\\par\\tab\\cf2\\b %s\\par\\cf0\\b0\\par\n"
    "\\f1\\fs20\\par}";

constexpr StringResource kStrings[] = {
    {IDS_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_REPORT_FORMAT, kReportFormat},
    {IDS_WELCOME,
     "Welcome to the ZQ Series Upgrade Wizard.  This wizard will help you upgrade ZQ Series Testers.   The first "
     "step is to attach a Tester to a serial port on this computer and select that port from the list below."},
    {IDS_OPEN_FAILED,
     "Unable to open the serial port '%s'.  Please make sure that no other application is using this serial port "
     "and try again."},
    {IDS_SCANNING, "Scanning for Tester..."},
    {IDS_TESTER_FOUND, "Tester found."},
    {IDS_NO_TESTER,
     "No Tester found on %s.  Please ensure that the Tester is connected to the port and  turned on then press "
     "\"Refresh\" to scan again."},
    {IDS_OLDER_FIRMWARE, "The Tester is using an older firmware revision."},
    {IDS_SAME_FIRMWARE, "The Tester is already running this firmware revision."},
    {IDS_NEWER_FIRMWARE, "The Tester is running a newer firmware revision."},
    {IDS_COPYING_FIRMWARE, "Copying firmware data to Tester.  Press Cancel to abort the upgrade..."},
    {IDS_INSTALLING, "Installing new firmware.  Do NOT disconnect or power down the Tester at this time..."},
    {IDS_UPDATE_COMPLETE, "Firmware update complete. "},
    {IDS_SERIAL_VALID, "This upgrade is valid for the serial number of this Tester."},
    {IDS_SERIAL_NOT_VALID, "This upgrade is \\b not\\b0  valid for the serial number of this Tester."},
    {IDS_PLEASE_CONTINUE, "Please continue with the upgrade."},
    {IDS_SHOULD_NOT_APPLY, "The upgrade should \\b not\\b0  be applied to this Tester."},
    {IDS_BEING_UPGRADED,
     "The Tester is being upgraded.  Please do not disconnect or turn off the Tester while the upgrade is in "
     "progress.  You may cancel the upgrade at any time before it is complete."},
    {IDS_UPGRADED, "The Tester  has been successfully upgraded. "},
    {IDS_UPGRADE_FAILED, "The Upgrade has failed.  Please check the upgrade log and try the upgrade again."},
    {IDS_BOOT_UPGRADE, "Upgrading boot loader from build %i to build %i.  Please do not interrupt."},
    {IDS_CONSENT, "This upgrade will delete all program files from the ZQ Tester.   Do you wish to continue?"},
    {IDS_CANCELLED,
     "The upgrade process has been cancelled.  Please reset your Tester by turning the power off then on again."},
    {IDS_ABORTED, "Firmware upgrade aborted"},
    {IDS_UPGRADE_ERROR, "Firmware upgrade error"},
    {IDS_CYCLE_POWER, "**Please cycle power on your tester to continue the upgrade**"},
    {IDS_HIPOT_UPGRADING, "Upgrading HIPOT system firmware.   Please do not disconnect or turn off the Tester."},
    {IDS_HIPOT_COPYING, "Copying Hipot firmware to the Hipot CPU"},
    {IDS_HIPOT_INSTALLING, "Installing Hipot firmware.  Do not disconnect or turn off the Tester."},
    {IDS_HIPOT_CRASHED, "Tester crashed to the monitor.  Upgrade canceled."},
    {IDS_SHEET_TITLE, "ZQ Firmware Upgrade Wizard"},
    {IDS_DETAILS_FORMAT, kDetailsFormat},
    {IDS_NO_IMAGE, "No firmware image found.  Press \"Next\" to install the image."},
    {IDS_BAD_BOOTLOADER, "Bad bootloader resource."},
    {IDS_BAD_HIPOT, "Invalid HIPOT upgrade resource."},
    {IDS_FORCE_CHECKBOX, "Force installation of this version"},
    {IDS_HIPOT_XFER_NOTE, "\nStarting hipot xfer\n"},
    {IDS_HIPOT_FLASH_NOTE, "\nStarting hipot flash\n"},
    {IDS_NOT_AVAILABLE, "N/A"},
};
}  // namespace

std::span<const StringResource> StringTable() { return kStrings; }

}  // namespace res
