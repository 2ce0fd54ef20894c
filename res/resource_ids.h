// Numbers of the program's resources: string-table entries, dialog templates,
// controls, the icon and the firmware package images.
#pragma once

namespace res {

// Dialog templates of the three wizard pages.
constexpr int IDD_INTRO = 103;
constexpr int IDD_ANALYZER = 104;
constexpr int IDD_UPGRADE = 105;

constexpr int IDR_MAINFRAME = 128;  // the icon

// Control ids.
constexpr int IDC_PORTS = 1000;          // port page combo box
constexpr int IDC_DETAILS = 1001;        // port page Upgrade Details rich edit
constexpr int IDC_WELCOME = 1004;        // port page welcome text
constexpr int IDC_HIDDEN_EDIT = 1001;    // identification page hidden edit box
constexpr int IDC_REFRESH = 1002;        // identification page Refresh button
constexpr int IDC_PROGRESS = 1003;       // upgrade page progress bar
constexpr int IDC_LOG = 1001;            // upgrade page upgrade log
constexpr int IDC_STATUS = 1006;         // status line of pages 104 and 105
constexpr int IDC_REPORT = 1007;         // identification page report
constexpr int IDC_LOG_LABEL = 1008;      // upgrade page "Upgrade Log:" label
constexpr int IDC_FORCE = 1009;          // identification page force check box
constexpr int IDC_STATIC = -1;

// String table.
constexpr int IDS_OLE_INIT_FAILED = 100;
constexpr int IDS_REPORT_FORMAT = 101;
constexpr int IDS_WELCOME = 102;
constexpr int IDS_OPEN_FAILED = 103;
constexpr int IDS_SCANNING = 104;
constexpr int IDS_TESTER_FOUND = 105;
constexpr int IDS_NO_TESTER = 106;
constexpr int IDS_OLDER_FIRMWARE = 107;
constexpr int IDS_SAME_FIRMWARE = 108;
constexpr int IDS_NEWER_FIRMWARE = 109;
constexpr int IDS_COPYING_FIRMWARE = 110;
constexpr int IDS_INSTALLING = 111;
constexpr int IDS_UPDATE_COMPLETE = 112;
constexpr int IDS_SERIAL_VALID = 113;
constexpr int IDS_SERIAL_NOT_VALID = 114;
constexpr int IDS_PLEASE_CONTINUE = 115;
constexpr int IDS_SHOULD_NOT_APPLY = 116;
constexpr int IDS_BEING_UPGRADED = 117;
constexpr int IDS_UPGRADED = 118;
constexpr int IDS_UPGRADE_FAILED = 119;
constexpr int IDS_BOOT_UPGRADE = 120;
constexpr int IDS_CONSENT = 121;
constexpr int IDS_CANCELLED = 122;
constexpr int IDS_ABORTED = 123;
constexpr int IDS_UPGRADE_ERROR = 124;
constexpr int IDS_CYCLE_POWER = 125;
constexpr int IDS_HIPOT_UPGRADING = 126;
constexpr int IDS_HIPOT_COPYING = 127;
constexpr int IDS_HIPOT_INSTALLING = 128;
constexpr int IDS_HIPOT_CRASHED = 129;

// Texts the program shows that have no number of their own in the original
// table; kept here so that no user-visible text is written in code.
constexpr int IDS_SHEET_TITLE = 200;
constexpr int IDS_DETAILS_FORMAT = 201;
constexpr int IDS_NO_IMAGE = 202;
constexpr int IDS_BAD_BOOTLOADER = 203;
constexpr int IDS_BAD_HIPOT = 204;
constexpr int IDS_FORCE_CHECKBOX = 205;
constexpr int IDS_HIPOT_XFER_NOTE = 206;   // log note before the Hipot transfer
constexpr int IDS_HIPOT_FLASH_NOTE = 207;  // log note before the Hipot flash
constexpr int IDS_NOT_AVAILABLE = 208;     // a Hipot version the tester did not report

// Firmware package resources, of type "SREC_FILE".
inline constexpr const char* kSrecFile = "SREC_FILE";
constexpr int IDR_MAIN_IMAGE = 130;
constexpr int IDR_BOOT_IMAGE = 131;
constexpr int IDR_BOOT_BUILD = 132;
constexpr int IDR_HIPOT_VARIANT1 = 134;
constexpr int IDR_HIPOT_OTHER = 136;

}  // namespace res
