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

// The head of a saved upgrade log: the wizard's title, the date, the
// program and its version, the package version, the port's name and path,
// the tester's serial number, firmware version and date, UI and Hipot
// versions as the identification found them, and the outcome (the status
// line).
constexpr const char* kLogFileHeader =
    "%s: upgrade log\n"
    "Date: %s\n"
    "Program: %s %s\n"
    "Package: %s\n"
    "Port: %s (%s)\n"
    "Tester serial number: %s\n"
    "Before the upgrade: firmware %s (%s), UI %s, Hipot %s\n"
    "Outcome: %s\n";

// The console front end's help, one text for each system as its users know
// it: "%s" takes the program's name, then the simulator's profile names,
// then the settings file of this run. Linux:
constexpr const char* kConsoleHelp =
    "Usage: %s [OPTION]... [SWITCH]...\n"
    "Upgrades the firmware of a ZQ Series Tester on a serial port with the firmware built into\n"
    "this program. Shows the wizard when a display is available, runs in the terminal otherwise.\n"
    "\n"
    "Options:\n"
    "  --console             run the wizard in the terminal (automatic when none of DISPLAY,\n"
    "                        WAYLAND_DISPLAY and QT_QPA_PLATFORM is set)\n"
    "  --json                run in the terminal and write one JSON object per line to\n"
    "                        standard output instead of text\n"
    "  --port PATH           use the serial port with this path; a terminal device that the\n"
    "                        list does not hold is added to it\n"
    "  --yes                 answer Yes to every question\n"
    "  --install-anyway      install even when the identification advises against it (ticks\n"
    "                        \"Force installation of this version\")\n"
    "  --list-ports          print the serial ports found (name, path, USB, description) and end\n"
    "  --package-info        print the packaged firmware: version, serial-number masks, boot\n"
    "                        loader build, and each image's number, size and SHA-256; and end\n"
    "  --simulate[=PROFILE]  start a simulated ZQ Tester on a pseudo-terminal, list it and\n"
    "                        preselect it; PROFILE (default: the first) is one of:\n"
    "%s\n"
    "                        (SIGUSR1 switches the simulated Tester off and on)\n"
    "  --sim-line-rate       pace the simulated Tester like a real 38400-baud line, with XOFF\n"
    "  --sim-in-process      run the simulated Tester inside this program, behind an in-memory\n"
    "                        line listed as SIM, instead of on a pseudo-terminal (always so\n"
    "                        on Windows)\n"
    "  --history[=FORMAT]    list the recorded upgrades, newest first, and end: in a window\n"
    "                        when a display is available, else as a table; FORMAT csv\n"
    "                        writes CSV (RFC 4180); with --json one JSON object per line\n"
    "  --serial S            with --history: only the upgrades of the Tester with this\n"
    "                        serial number\n"
    "  --since DATE          with --history: only the upgrades since DATE (YYYY-MM-DD or\n"
    "                        YYYY-MM-DDTHH:MM[:SS], local time; Z at the end for UTC)\n"
    "  --outcome NAME        with --history: only the upgrades that ended so (complete,\n"
    "                        failed, interrupted, ...; the names of --json's result)\n"
    "  --history-db PATH     the upgrade history to record into and to list\n"
    "  --history-clear       delete every recorded upgrade and end (asks first; --yes\n"
    "                        answers)\n"
    "  --keep-settings       write no settings file (for a program that drives the wizard)\n"
    "  --skip-serial S       leave the Tester with serial number S alone after its\n"
    "                        identification (exit status 3)\n"
    "  --station             the upgrade station: many Testers at once, each upgrade a\n"
    "                        process of its own, with a table and a summary; the rows are\n"
    "                        the ports given with --port (once a port), or with --all every\n"
    "                        port listed but those given with --skip PATH, or with\n"
    "                        --simulate=N (or =PROFILE,PROFILE,...) N simulated Testers;\n"
    "                        --watch waits for Testers and upgrades each one plugged in\n"
    "                        (Ctrl-C ends it); exit status 0 only when every row is complete\n"
    "  --help                print this help and end\n"
    "\n"
    "Switches (begin with \"-\" or \"/\", any letter case):\n"
    "  -F                    go on even when the Tester already runs this or a newer revision\n"
    "  -Register, -Regserver, -Unregister, -Unregserver (and ...PerUser): register or remove\n"
    "                        the program's type library and end\n"
    "  -Embedding, -Automation: start as an automation server\n"
    "\n"
    "In the terminal the wizard goes on by itself where the page allows it and asks its\n"
    "questions there; Ctrl-C cancels as the Cancel button does.\n"
    "\n"
    "Exit status:\n"
    "  0   firmware update complete\n"
    "  1   the upgrade failed, or stopped before a stage started\n"
    "  2   cancelled or aborted (by the user, by a No, or by the Tester)\n"
    "  3   no Tester found, or the identification advises against the upgrade\n"
    "  4   no usable serial port (none listed, none chosen, or it could not be opened)\n"
    "  5   not confirmed: the firmware went out, but the Tester did not answer afterwards\n"
    "  64  bad usage\n"
    "\n"
    "Settings: the last chosen port is kept in ZQ.ini beside the program when its folder\n"
    "is writable, otherwise in $XDG_CONFIG_HOME/zq-upgrade/ZQ.ini (default ~/.config).\n"
    "This run's file: %s\n"
    "Every upgrade is recorded in an upgrade history (SQLite): this run's is %s\n";

// Windows: zq-upgrade.exe shows the wizard; zq-upgrade.com, which the
// command prompt and PowerShell run for "zq-upgrade", is the same program
// for the console.
constexpr const char* kConsoleHelpWindows =
    "Usage: %s [OPTION]... [SWITCH]...\n"
    "Upgrades the firmware of a ZQ Series Tester on a serial port with the firmware built into\n"
    "this program. Shows the wizard; runs in the console with --console or --json (type\n"
    "zq-upgrade in the Command Prompt or PowerShell: zq-upgrade.com writes to that console).\n"
    "\n"
    "Options:\n"
    "  --console             run the wizard in the console\n"
    "  --json                run in the console and write one JSON object per line to\n"
    "                        standard output instead of text\n"
    "  --port PORT           use this serial port (COM5, or a device path such as \\\\.\\COM12);\n"
    "                        one that the list does not hold is added to it\n"
    "  --yes                 answer Yes to every question\n"
    "  --install-anyway      install even when the identification advises against it (ticks\n"
    "                        \"Force installation of this version\")\n"
    "  --list-ports          print the serial ports found (name, path, USB, description) and end\n"
    "  --package-info        print the packaged firmware: version, serial-number masks, boot\n"
    "                        loader build, and each image's number, size and SHA-256; and end\n"
    "  --simulate[=PROFILE]  start a simulated ZQ Tester inside this program, list it as SIM and\n"
    "                        preselect it; PROFILE (default: the first) is one of:\n"
    "%s\n"
    "                        (the wizard's \"Simulated tester\" window switches it off and on)\n"
    "  --sim-line-rate       pace the simulated Tester like a real 38400-baud line, with XOFF\n"
    "  --sim-in-process      accepted for scripts written for Linux: the simulated Tester always\n"
    "                        runs inside this program here\n"
    "  --history[=FORMAT]    print the recorded upgrades, newest first, as a table and end;\n"
    "                        FORMAT csv writes CSV (RFC 4180); with --json one JSON object\n"
    "                        per line\n"
    "  --serial S            with --history: only the upgrades of the Tester with this\n"
    "                        serial number\n"
    "  --since DATE          with --history: only the upgrades since DATE (YYYY-MM-DD or\n"
    "                        YYYY-MM-DDTHH:MM[:SS], local time; Z at the end for UTC)\n"
    "  --outcome NAME        with --history: only the upgrades that ended so (complete,\n"
    "                        failed, interrupted, ...; the names of --json's result)\n"
    "  --history-db PATH     the upgrade history to record into and to list\n"
    "  --history-clear       delete every recorded upgrade and end (asks first; --yes\n"
    "                        answers)\n"
    "  --keep-settings       write no settings file (for a program that drives the wizard)\n"
    "  --skip-serial S       leave the Tester with serial number S alone after its\n"
    "                        identification (exit status 3)\n"
    "  --station             the upgrade station in the console: many Testers at once, each\n"
    "                        upgrade a process of its own, with a table and a summary; the\n"
    "                        rows are the ports given with --port (once a port), or with\n"
    "                        --all every port listed but those given with --skip PORT, or\n"
    "                        with --simulate=N (or =PROFILE,PROFILE,...) N simulated Testers;\n"
    "                        --watch waits for Testers and upgrades each one plugged in\n"
    "                        (Ctrl-C ends it); exit status 0 only when every row is complete\n"
    "  --help                print this help and end\n"
    "\n"
    "Switches (begin with \"-\" or \"/\", any letter case):\n"
    "  -F                    go on even when the Tester already runs this or a newer revision\n"
    "  -Register, -Regserver, -Unregister, -Unregserver (and ...PerUser): register or remove\n"
    "                        the program's type library and end\n"
    "  -Embedding, -Automation: start as an automation server\n"
    "\n"
    "In the console the wizard goes on by itself where the page allows it and asks its\n"
    "questions there; Ctrl-C or Ctrl-Break cancels as the Cancel button does.\n"
    "\n"
    "Exit status (%%ERRORLEVEL%%, $LASTEXITCODE):\n"
    "  0   firmware update complete\n"
    "  1   the upgrade failed, or stopped before a stage started\n"
    "  2   cancelled or aborted (by the user, by a No, or by the Tester)\n"
    "  3   no Tester found, or the identification advises against the upgrade\n"
    "  4   no usable serial port (none listed, none chosen, or it could not be opened)\n"
    "  5   not confirmed: the firmware went out, but the Tester did not answer afterwards\n"
    "  64  bad usage\n"
    "\n"
    "Settings: the last chosen port is kept in ZQ.ini beside the program when its folder is\n"
    "writable and not in Program Files (a copy unzipped into a folder of its own), otherwise\n"
    "in %%APPDATA%%\\zq-upgrade\\ZQ.ini.\n"
    "This run's file: %s\n"
    "Every upgrade is recorded in an upgrade history (SQLite): this run's is %s\n";

// Each row pairs an id with its text, and the array takes its length from the rows, so a new row
// needs no count changed elsewhere. Where a text holds printf-style conversions, their number,
// order and types are a contract with the code that fills them in: IDS_CAUSE_TESTER_SAID needs a
// string, then an int, and its "%%" stands for one percent sign, so "ERR" and 40 give: the Tester
// reported "ERR" after 40 % of the image. Some rows are fragments worded to fit into others, such
// as a lower-case cause after the colon of "%s failed: %s", and "\\b not\\b0" is RTF markup that
// plain text would show literally.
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
    {IDS_PORTS_NOT_LISTED, "The serial ports could not be listed: %s."},
    {IDS_VERIFYING, "Checking which firmware the Tester now runs..."},
    {IDS_VERIFIED, "The Tester now reports firmware version %s."},
    {IDS_VERIFY_MISMATCH, "The Tester now reports firmware version %s instead of %s."},
    {IDS_VERIFY_NO_IMAGE, "The Tester now reports that it holds no firmware image."},
    {IDS_UNREADABLE_FIRMWARE, "The Tester's firmware version could not be read."},
    {IDS_HIPOT_STUCK, "\nThe Hipot CPU did not finish within %i seconds.\n"},
    {IDS_UPGRADE_UNCONFIRMED, "Firmware upgrade not confirmed"},
    {IDS_UNCONFIRMED_INFO,
     "The upgrade could not be confirmed: the Tester did not answer after it.  Turn the Tester off and on "
     "again, then press Back (or run the wizard again): the identification page shows which firmware it runs."},
    {IDS_VERIFY_NO_REPORT, "\nThe Tester's answer above is not its information report: asking again.\n"},
    {IDS_CYCLE_POWER_WAIT, "The wizard waits up to %i minutes for it."},
    {IDS_NO_POWER_CYCLE, "\nThe Tester's power was not cycled within %i minutes: the boot loader stage has failed.\n"},
    {IDS_BOOT_INSTALL_STUCK,
     "\nThe boot loader did not finish its update within %i minutes: the boot loader stage has failed.\n"},
    {IDS_HIPOT_FLASH_FAILED, "\nThe Hipot CPU reported an error while it was flashed: the Hipot stage has failed.\n"},
    {IDS_BOOT_NOT_UPDATED,
     "\nThe boot loader does not report build %u after its update: the boot loader stage has failed.\n"},
    {IDS_REASON_STAGE_FAILED, "%s failed: %s"},
    {IDS_STAGE_HIPOT, "The Hipot stage"},
    {IDS_STAGE_BOOT_LOADER, "The boot loader stage"},
    {IDS_STAGE_MAIN, "The main firmware stage"},
    {IDS_CAUSE_TESTER_SAID, "the Tester reported \"%s\" after %i %% of the image"},
    {IDS_CAUSE_BELL, "the Tester rang its error bell after %i %% of the image"},
    {IDS_CAUSE_RESTARTED, "the Tester restarted after %i %% of the image"},
    {IDS_CAUSE_LINK_LOST, "the connection to the Tester was lost after %i %% of the image"},
    {IDS_CAUSE_NO_INSTALL_ANSWER, "the Tester did not answer for %i s after the image had been sent"},
    {IDS_CAUSE_NO_RESET, "the Tester stopped answering during its install (%i s)"},
    {IDS_CAUSE_NO_POWER_CYCLE, "the Tester's power was not cycled within %i minutes"},
    {IDS_CAUSE_INSTALL_STUCK, "the boot loader did not finish its update within %i minutes"},
    {IDS_CAUSE_BOOT_NOT_UPDATED, "the boot loader does not report build %u after its update"},
    {IDS_CAUSE_HIPOT_LOAD, "the Tester reported \"%s\" while it loaded the image"},
    {IDS_CAUSE_HIPOT_LOAD_SILENT, "the Tester reported a failure while it loaded the image"},
    {IDS_CAUSE_HIPOT_NOT_COPIED, "the Tester reported \"%s\" instead of a successful copy to the Hipot CPU"},
    {IDS_CAUSE_HIPOT_NOT_COPIED_SILENT, "the Tester did not report the copy to the Hipot CPU as successful"},
    {IDS_CAUSE_HIPOT_CRASHED, "the Tester dropped to its monitor during the copy to the Hipot CPU"},
    {IDS_CAUSE_HIPOT_COPY_STUCK, "the copy to the Hipot CPU did not end within %i s"},
    {IDS_CAUSE_HIPOT_FLASH, "the Tester reported \"%s\" while it flashed the Hipot CPU"},
    {IDS_CAUSE_HIPOT_FLASH_SILENT, "the Tester reported an error while it flashed the Hipot CPU"},
    {IDS_CAUSE_HIPOT_FLASH_STUCK, "the flash of the Hipot CPU did not end within %i s"},
    {IDS_REASON_OTHER_VERSION, "The Tester reports firmware version %s instead of %s after the upgrade"},
    {IDS_REASON_NO_IMAGE, "The Tester reports that it holds no firmware image after the upgrade"},
    {IDS_REASON_NO_ANSWER, "The Tester did not answer within %i s after the upgrade"},
    {IDS_REASON_NO_BOOT_PROMPT, "The Tester did not enter its boot loader within %i s"},
    {IDS_REASON_THEN_NO_BOOT_PROMPT, "; then it did not enter its boot loader within %i s"},
    {IDS_REASON_CANCELLED_AT, "%s was cancelled after %i %% of its image"},
    {IDS_REASON_CANCELLED, "The upgrade was cancelled before its next stage"},
    {IDS_LEFT_NOTHING_CHANGED, "nothing was changed"},
    {IDS_LEFT_INSTALLED, "the main firmware %s is installed"},
    {IDS_LEFT_NO_FIRMWARE, "it holds no working firmware now"},
    {IDS_LEFT_MAY_HOLD_NO_FIRMWARE, "it may hold no working firmware"},
    {IDS_LEFT_UNCHANGED, "its firmware is unchanged (%s)"},
    {IDS_LEFT_UNCHANGED_UNKNOWN, "its firmware is unchanged"},
    {IDS_LEFT_BOOT_NOT_REPLACED, "its boot loader was not replaced"},
    {IDS_LEFT_BOOT_INCOMPLETE, "its boot loader update may be incomplete"},
    {IDS_LEFT_HIPOT_OLD, "the Hipot CPU still runs %s"},
    {IDS_LEFT_HIPOT_OLD_UNKNOWN, "the Hipot CPU still runs its old firmware"},
    {IDS_LEFT_HIPOT_INCOMPLETE, "the Hipot CPU's firmware may be incomplete"},
    {IDS_ADVICE_RUN_AGAIN, "power-cycle it and run the upgrade again"},
    {IDS_LEFT_UNCONFIRMED, "it may hold the new firmware, or none"},
    {IDS_BOOT_INSTALL_WAIT, "The wizard waits up to %i s for the boot loader's answer (%i minutes in all)."},
    {IDS_BOOT_FAILED_WAIT,
     "The boot loader stage has failed.  The wizard waits up to %i s for the boot loader, then goes on with the "
     "main firmware."},
    {IDS_STOP_QUESTION,
     "Stop the upgrade? The Tester will be left without working firmware until it is upgraded again."},
    {IDS_LOG_COPY_ALL, "Copy all"},
    {IDS_LOG_SAVE, "Save log..."},
    {IDS_LOG_SAVE_TITLE, "Save the upgrade log"},
    {IDS_LOG_SAVE_FAILED, "The upgrade log could not be saved to %s: %s"},
    {IDS_LOG_FILE_HEADER, kLogFileHeader},
    {IDS_LOG_FILE_NAME, "zq-upgrade-%s-%s.log"},
    {IDS_LOG_FILE_REASON, "Reason: %s\n"},
    {IDS_LOG_FILE_UNKNOWN, "unknown"},
    {IDS_PROGRESS_AMOUNT, "%s of %s"},
    {IDS_PROGRESS_RATE, "%s/s"},
    {IDS_PROGRESS_LEFT, "%s left"},
    {IDS_CONSOLE_HELP, kConsoleHelp},
    {IDS_CONSOLE_HELP_WINDOWS, kConsoleHelpWindows},
    {IDS_CONSOLE_NO_DISPLAY,
     "No display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are not set): running in the terminal."},
    {IDS_CONSOLE_USAGE_ERROR, "%s: %s\nTry '%s --help' for the options."},
    {IDS_CONSOLE_UNKNOWN_OPTION, "unknown option '%s'"},
    {IDS_CONSOLE_MISSING_VALUE, "option '%s' needs a value"},
    {IDS_CONSOLE_UNEXPECTED_VALUE, "option '%s' takes no value"},
    {IDS_CONSOLE_UNKNOWN_PROFILE, "unknown simulator profile '%s' (profiles: %s)"},
    {IDS_CONSOLE_NEEDS_SIMULATE, "option '%s' needs --simulate"},
    {IDS_CONSOLE_SIM_FAILED, "The simulated Tester could not be started: %s"},
    {IDS_CONSOLE_SIM_PORT_NAME, "ZQ Tester Simulator (%s)"},
    {IDS_CONSOLE_SIM_DESCRIPTION, "ZQ Tester Simulator"},
    {IDS_CONSOLE_PORTS_HEADING, "Serial ports:"},
    {IDS_CONSOLE_NO_PORTS, "No serial ports found."},
    {IDS_CONSOLE_PORT_PROMPT, "Port number (1-%i): "},
    {IDS_CONSOLE_PORT_PROMPT_DEFAULT, "Port number (1-%i, Enter for %i): "},
    {IDS_CONSOLE_PORT_CHOSEN, "Port: %s"},
    {IDS_CONSOLE_NO_PORT_CHOSEN, "No port chosen: give --port PATH, or run on a terminal to pick one."},
    {IDS_CONSOLE_CONTINUE, "Continue with the upgrade?"},
    {IDS_CONSOLE_YES_NO, "[y/n]"},
    {IDS_CONSOLE_YES, "Yes"},
    {IDS_CONSOLE_NO, "No"},
    {IDS_CONSOLE_ANSWERED_BY_OPTION, "%s (--yes)"},
    {IDS_CONSOLE_ANSWERED_NO_TERMINAL, "%s (no terminal to ask)"},
    {IDS_CONSOLE_FORCE_TICKED, "[x] %s (--install-anyway)"},
    {IDS_CONSOLE_CANCELLING, "Cancelling..."},
    {IDS_CONSOLE_CANCEL_LATER,
     "Cancel is not available while the boot loader is updated; cancelling as soon as it is."},
    {IDS_CONSOLE_PROGRESS, "%s of %s"},
    {IDS_CONSOLE_PROGRESS_LEFT, "%s left"},
    {IDS_CONSOLE_LIST_HEADING, "Name\tPath\tUSB\tDescription"},
    {IDS_CONSOLE_HINT_INSTALL_ANYWAY, "Give --install-anyway to install this version all the same."},
    {IDS_CONSOLE_EXIT_STATUS, "Exit status %i: %s"},
    {IDS_CONSOLE_OUTCOME_COMPLETE, "firmware update complete"},
    {IDS_CONSOLE_OUTCOME_FAILED, "the upgrade failed"},
    {IDS_CONSOLE_OUTCOME_STOPPED, "the upgrade stopped before a stage started"},
    {IDS_CONSOLE_OUTCOME_CANCELLED, "cancelled"},
    {IDS_CONSOLE_OUTCOME_ABORTED, "the upgrade was aborted"},
    {IDS_CONSOLE_OUTCOME_NO_TESTER, "no Tester found"},
    {IDS_CONSOLE_OUTCOME_NOT_ADVISED, "the identification advises against the upgrade"},
    {IDS_CONSOLE_OUTCOME_NO_PORT, "no usable serial port"},
    {IDS_CONSOLE_OUTCOME_NOT_OPENED, "the serial port could not be opened"},
    {IDS_CONSOLE_PORT_NOT_LISTED, "%s is not a serial port of this list."},
    {IDS_CONSOLE_SIM_STARTED, "Simulated Tester (%s) on %s"},
    {IDS_CONSOLE_NO_WINDOWS,
     "The wizard cannot run here: the system makes no windows for it (%s). A service or a remote shell "
     "without a desktop has none; run it in a user's session."},
    {IDS_CONSOLE_OUTCOME_UNCONFIRMED, "the upgrade could not be confirmed: the Tester did not answer after it"},
    {IDS_SIMWND_TITLE, "Simulated tester"},
    {IDS_SIMWND_POWER, "Cycle power"},
    {IDS_SIMWND_UNPLUG, "Unplug the cable"},
    {IDS_SIMWND_PLUG, "Plug the cable in"},
    {IDS_SIMWND_BELL, "Ring the bell on the next record"},
    {IDS_PORT_IN_USE_BY, "The port is in use by %s."},
    {IDS_PORT_HOLDER, "%s (PID %i)"},
    {IDS_PORT_HOLDER_PID_ONLY, "PID %i"},
    {IDS_PORT_JOIN_GROUP,
     "You may not use %s: it belongs to the group %s, and you are not in it. Join the group with\n"
     "    sudo usermod -aG %s %s\n"
     "then log out and log in again."},
    {IDS_PORT_ACCESS_DENIED, "You may not use %s (permission denied)."},
    {IDS_PORT_MODEM_MANAGER,
     "ModemManager takes the port to look for a modem on it. To keep it off this device, add a udev rule that "
     "sets ID_MM_DEVICE_IGNORE, for example this line in /etc/udev/rules.d/60-zq-upgrade.rules:\n"
     "    %s\n"
     "then run \"sudo udevadm control --reload\" and plug the device in again."},
    {IDS_PORT_NO_LOCK_FILE,
     "No lock file for %s: %s: %s. Going on without one; programs that look for lock files will not see that "
     "the port is in use."},
    {IDS_HISTORY_NOT_KEPT, "The upgrade history could not be kept in %s: %s. The upgrade goes on without it."},
    {IDS_HISTORY_DAMAGED,
     "The upgrade history %s could not be read (%s): it was moved to %s, and a new one was started."},
    {IDS_HISTORY_LAST_UPGRADE, "This Tester was last upgraded on %s: %s."},
    {IDS_HISTORY_DID_NOT_FINISH, "The last upgrade of this Tester, on %s, did not finish: run the upgrade again."},
    {IDS_HISTORY_TABLE_HEADING, "Date\tTester\tBefore -> After\tOutcome\tDuration\tPort"},
    {IDS_HISTORY_EMPTY, "No upgrades recorded in %s."},
    {IDS_HISTORY_CLEAR_QUESTION, "Delete every upgrade recorded in %s (%i records)?"},
    {IDS_HISTORY_CLEARED, "%i records deleted from %s."},
    {IDS_HISTORY_CLEAR_NEEDS_YES, "Nobody to ask: give --yes to delete every upgrade recorded in %s."},
    {IDS_HISTORY_CANNOT_READ, "The upgrade history %s cannot be read: %s"},
    {IDS_HISTORY_NO_FOLDER, "none (no home folder to keep it in; give --history-db PATH)"},
    {IDS_HISTORY_BAD_DATE, "option '%s' takes a date (YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], Z for UTC), not '%s'"},
    {IDS_HISTORY_BAD_OUTCOME, "unknown outcome '%s' (outcomes: %s)"},
    {IDS_HISTORY_NEEDS_HISTORY, "option '%s' needs --history"},
    {IDS_HISTORY_BAD_FORMAT, "unknown history format '%s' (formats: table, csv)"},
    {IDS_HISTWND_TITLE, "Upgrade history (%i records)"},
    {IDS_HISTWND_FILTER, "Filter:"},
    {IDS_HISTWND_EXPORT, "Export..."},
    {IDS_HISTWND_EXPORT_TITLE, "Export the upgrade history"},
    {IDS_HISTWND_CSV_FILES, "CSV files (*.csv)"},
    {IDS_HISTWND_EXPORT_FAILED, "%s could not be written: %s"},
    {IDS_HISTWND_CLOSE, "Close"},
    {IDS_HISTWND_LOG, "The Tester's log of the selected upgrade:"},
    {IDS_A11Y_PORT_PAGE, "Serial port"},
    {IDS_A11Y_ANALYZER_PAGE, "Tester identification"},
    {IDS_A11Y_UPGRADE_PAGE, "Upgrade"},
    {IDS_A11Y_DETAILS, "Upgrade Details"},
    {IDS_A11Y_REPORT, "Analyzer Information"},
    {IDS_A11Y_PROGRESS, "Upgrade progress"},
    {IDS_INFO_VERSION, "Package version: %i.%i.%i"},
    {IDS_INFO_MASK, "Valid for serial numbers: %s"},
    {IDS_INFO_NO_MASKS, "Valid for serial numbers: none"},
    {IDS_INFO_BOOT_BUILD, "Boot loader build: %u"},
    {IDS_INFO_RESOURCE, "Resource %i: %u bytes, SHA-256 %s"},
    {IDS_INFO_MISSING, "Resource %i: not in this build"},
    {IDS_INFO_SETTINGS, "Settings file: %s"},
    {IDS_INFO_NO_SETTINGS, "none (no home folder to keep it in)"},
    {IDS_CONSOLE_OUTCOME_SKIPPED, "the Tester's serial number is one to leave alone (--skip-serial)"},
    {IDS_STATION_NEEDS_STATION, "option '%s' needs --station (more than one Tester at once)"},
    {IDS_STATION_BAD_TESTER_COUNT, "'%s' simulated Testers: give 1 to %i"},
    {IDS_STATION_NO_PORTS, "No ports for the station: give --port PATH (once a port), --all or --watch."},
    {IDS_STATION_TITLE, "ZQ Upgrade Station"},
    {IDS_STATION_WATCHING, "Watching for Testers: each one found is upgraded. Ctrl-C ends the watch."},
    {IDS_STATION_CANCELLING_ALL,
     "Cancelling every running upgrade; each ends by its own Cancel rules (nothing further is flashed)..."},
    {IDS_STATION_SIM_FAILED, "A simulated Tester could not be started: %s"},
    {IDS_STATION_COLUMN_PORT, "Port"},
    {IDS_STATION_COLUMN_TESTER, "Tester"},
    {IDS_STATION_COLUMN_FIRMWARE, "Firmware"},
    {IDS_STATION_COLUMN_STAGE, "Stage"},
    {IDS_STATION_COLUMN_DONE, "Done"},
    {IDS_STATION_COLUMN_RATE, "Rate"},
    {IDS_STATION_COLUMN_LEFT, "Left"},
    {IDS_STATION_COLUMN_STATE, "State"},
    {IDS_STATION_COLUMN_PROGRESS, "Progress"},
    {IDS_STATION_VERSIONS, "%s -> %s"},
    {IDS_STATION_IDLE, "not started"},
    {IDS_STATION_ABSENT, "no adapter"},
    {IDS_STATION_WAITING, "waiting for a Tester"},
    {IDS_STATION_RUNNING, "running"},
    {IDS_STATION_CANCELLING, "cancelling"},
    {IDS_STATION_COMPLETE, "complete"},
    {IDS_STATION_FAILED, "failed"},
    {IDS_STATION_UNCONFIRMED, "unconfirmed"},
    {IDS_STATION_CANCELLED, "cancelled"},
    {IDS_STATION_UP_TO_DATE, "up to date"},
    {IDS_STATION_ALREADY_UPGRADED, "already upgraded in this watch"},
    {IDS_STATION_NOT_ADVISED, "advised against"},
    {IDS_STATION_NO_TESTER, "no Tester found"},
    {IDS_STATION_NO_PORT, "port not usable"},
    {IDS_STATION_PROCESS_ENDED, "failed: the upgrade's process ended (%s)"},
    {IDS_STATION_NOT_STARTED, "failed: the upgrade's process could not be started: %s"},
    {IDS_STATION_SILENT, "The upgrade's process said nothing for %i s: it is stopped."},
    {IDS_STATION_LAST_WORDS, "last from the Tester: %s"},
    {IDS_STATION_SUMMARY, "Summary"},
    {IDS_STATION_ALL_COMPLETE, "every Tester is upgraded"},
    {IDS_STATION_NOT_ALL_COMPLETE, "%s on %s"},
    {IDS_STATION_NOTHING_RAN, "no Tester was upgraded"},
    {IDS_STATION_COUNTS, "%i of %i upgrades complete"},
    {IDS_STATION_START, "&Start"},
    {IDS_STATION_CANCEL, "&Cancel"},
    {IDS_STATION_START_ALL, "Start &all"},
    {IDS_STATION_CANCEL_ALL, "Cancel a&ll"},
    {IDS_STATION_YES, "Answer &Yes to the boot loader update (--yes)"},
    {IDS_STATION_INSTALL_ANYWAY, "&Install even when the identification advises against it (--install-anyway)"},
    {IDS_STATION_WATCH, "&Watch for Testers"},
    {IDS_STATION_LOG, "Log of the selected row:"},
    {IDS_STATION_TABLE, "Ports and their upgrades"},
    {IDS_STATION_CLOSING, "Closing once the running upgrades have ended (each by its own Cancel rules)..."},
    {IDS_STATION_INCLUDE, "Include the port in Start all"},
};
}  // namespace

// The span refers to the array itself and copies no rows. The array has static storage duration,
// so the view stays valid as long as the program runs, and its elements are const, so a caller
// can't change a text through it. The array is in an unnamed namespace, which makes this function
// the way for other source files to reach it. The span's size follows the number of rows. A
// position in it is just the order of the rows above, not an id, so a row has to be found by
// comparing its id.
std::span<const StringResource> StringTable() { return kStrings; }

}  // namespace res
