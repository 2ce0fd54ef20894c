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
constexpr int IDC_PORTS_PROBLEM = 1010;  // port page: why the list is empty
constexpr int IDC_STATIC = -1;

// Commands of the upgrade log's context menu.
constexpr int IDM_LOG_COPY_ALL = 32771;
constexpr int IDM_LOG_SAVE = 32772;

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

// Texts of the program's own, numbered from 200 beside the string table's
// fixed entries above, so that no user-visible text is written in code.
constexpr int IDS_SHEET_TITLE = 200;
constexpr int IDS_DETAILS_FORMAT = 201;
constexpr int IDS_NO_IMAGE = 202;
constexpr int IDS_BAD_BOOTLOADER = 203;
constexpr int IDS_BAD_HIPOT = 204;
constexpr int IDS_FORCE_CHECKBOX = 205;
constexpr int IDS_HIPOT_XFER_NOTE = 206;   // log note before the Hipot transfer
constexpr int IDS_HIPOT_FLASH_NOTE = 207;  // log note before the Hipot flash
constexpr int IDS_NOT_AVAILABLE = 208;     // a Hipot version the tester did not report
constexpr int IDS_PORTS_NOT_LISTED = 209;  // port page, below the list: discovery failed
// The reason line of the upgrade log (pages/upgrade_reason.h): the stage,
// the cause, and what the tester holds now.
constexpr int IDS_REASON_STAGE_FAILED = 250;  // "%s failed: %s": a stage, a cause
constexpr int IDS_STAGE_HIPOT = 251;
constexpr int IDS_STAGE_BOOT_LOADER = 252;
constexpr int IDS_STAGE_MAIN = 253;
constexpr int IDS_CAUSE_TESTER_SAID = 254;
constexpr int IDS_CAUSE_BELL = 255;
constexpr int IDS_CAUSE_RESTARTED = 256;
constexpr int IDS_CAUSE_LINK_LOST = 257;
constexpr int IDS_CAUSE_NO_INSTALL_ANSWER = 258;
constexpr int IDS_CAUSE_NO_RESET = 259;
constexpr int IDS_CAUSE_NO_POWER_CYCLE = 260;
constexpr int IDS_CAUSE_INSTALL_STUCK = 261;
constexpr int IDS_CAUSE_BOOT_NOT_UPDATED = 262;
constexpr int IDS_CAUSE_HIPOT_LOAD = 263;
constexpr int IDS_CAUSE_HIPOT_NOT_COPIED = 264;
constexpr int IDS_CAUSE_HIPOT_NOT_COPIED_SILENT = 265;
constexpr int IDS_CAUSE_HIPOT_CRASHED = 266;
constexpr int IDS_CAUSE_HIPOT_COPY_STUCK = 267;
constexpr int IDS_CAUSE_HIPOT_FLASH = 268;
constexpr int IDS_CAUSE_HIPOT_FLASH_STUCK = 269;
constexpr int IDS_REASON_OTHER_VERSION = 270;
constexpr int IDS_REASON_NO_IMAGE = 271;
constexpr int IDS_REASON_NO_ANSWER = 272;
constexpr int IDS_REASON_NO_BOOT_PROMPT = 273;
constexpr int IDS_REASON_THEN_NO_BOOT_PROMPT = 274;
constexpr int IDS_REASON_CANCELLED_AT = 275;
constexpr int IDS_REASON_CANCELLED = 276;
constexpr int IDS_LEFT_NOTHING_CHANGED = 277;
constexpr int IDS_LEFT_INSTALLED = 278;
constexpr int IDS_LEFT_NO_FIRMWARE = 279;
constexpr int IDS_LEFT_MAY_HOLD_NO_FIRMWARE = 280;
constexpr int IDS_LEFT_UNCHANGED = 281;
constexpr int IDS_LEFT_UNCHANGED_UNKNOWN = 282;
constexpr int IDS_LEFT_BOOT_NOT_REPLACED = 283;
constexpr int IDS_LEFT_BOOT_INCOMPLETE = 284;
constexpr int IDS_LEFT_HIPOT_OLD = 285;
constexpr int IDS_LEFT_HIPOT_OLD_UNKNOWN = 286;
constexpr int IDS_LEFT_HIPOT_INCOMPLETE = 287;
constexpr int IDS_ADVICE_RUN_AGAIN = 288;
constexpr int IDS_LEFT_UNCONFIRMED = 289;
constexpr int IDS_CAUSE_HIPOT_LOAD_SILENT = 290;
constexpr int IDS_CAUSE_HIPOT_FLASH_SILENT = 291;
// Waits of the boot loader stage, whose Cancel is disabled: what the wizard
// waits for, and how long at most (after string 111, and after a failure).
constexpr int IDS_BOOT_INSTALL_WAIT = 292;
constexpr int IDS_BOOT_FAILED_WAIT = 293;
// Asked before Escape or the window's close button stops a stage that writes
// to the tester.
constexpr int IDS_STOP_QUESTION = 294;
// The upgrade log's context menu, and saving the log.
constexpr int IDS_LOG_COPY_ALL = 295;
constexpr int IDS_LOG_SAVE = 296;
constexpr int IDS_LOG_SAVE_TITLE = 297;
constexpr int IDS_LOG_SAVE_FAILED = 298;

// The progress bar's text beside its percent: amount, rate, time left
// (pages/progress_meter.h).
constexpr int IDS_PROGRESS_AMOUNT = 240;
constexpr int IDS_PROGRESS_RATE = 241;
constexpr int IDS_PROGRESS_LEFT = 242;
// The upgrade log saved to a file: its header, the file name offered, the
// reason line's label, a value that is not known.
constexpr int IDS_LOG_FILE_HEADER = 243;
constexpr int IDS_LOG_FILE_NAME = 244;
constexpr int IDS_LOG_FILE_REASON = 245;
constexpr int IDS_LOG_FILE_UNKNOWN = 246;

// What the upgrade page says of the tester after the upgrade, and of a
// tester whose version or Hipot stage cannot be trusted.
constexpr int IDS_VERIFYING = 220;            // status while the tester is identified again
constexpr int IDS_VERIFIED = 221;             // the version it now reports (the package's)
constexpr int IDS_VERIFY_MISMATCH = 222;      // it reports another version
constexpr int IDS_VERIFY_NO_IMAGE = 223;      // it reports no image at all
constexpr int IDS_UNREADABLE_FIRMWARE = 225;  // version verdict for an unreadable version
constexpr int IDS_HIPOT_STUCK = 226;          // log note: a Hipot phase outlasted its limit
constexpr int IDS_BOOT_NOT_UPDATED = 227;     // log note: the boot loader lacks its new build after its stage
constexpr int IDS_UPGRADE_UNCONFIRMED = 228;  // status: the tester did not answer after the upgrade
constexpr int IDS_UNCONFIRMED_INFO = 229;     // info text of that end state: what to do
constexpr int IDS_VERIFY_NO_REPORT = 230;     // log note: its answer was no report; asked again
constexpr int IDS_CYCLE_POWER_WAIT = 231;     // after string 125: how long the wizard waits for the power cycle
constexpr int IDS_NO_POWER_CYCLE = 232;       // log note: no power cycle within the wait
constexpr int IDS_BOOT_INSTALL_STUCK = 233;   // log note: no "Please Reset" within the boot loader's limit
constexpr int IDS_HIPOT_FLASH_FAILED = 234;   // log note: the Hipot flash reported an error

// The console front end's own texts (help, prompts, notes, outcomes).
constexpr int IDS_CONSOLE_HELP = 300;
constexpr int IDS_CONSOLE_NO_DISPLAY = 301;
constexpr int IDS_CONSOLE_USAGE_ERROR = 302;
constexpr int IDS_CONSOLE_UNKNOWN_OPTION = 303;
constexpr int IDS_CONSOLE_MISSING_VALUE = 304;
constexpr int IDS_CONSOLE_UNEXPECTED_VALUE = 305;
constexpr int IDS_CONSOLE_UNKNOWN_PROFILE = 306;
constexpr int IDS_CONSOLE_NEEDS_SIMULATE = 307;
constexpr int IDS_CONSOLE_SIM_FAILED = 308;
constexpr int IDS_CONSOLE_SIM_PORT_NAME = 309;
constexpr int IDS_CONSOLE_SIM_DESCRIPTION = 310;
constexpr int IDS_CONSOLE_PORTS_HEADING = 311;
constexpr int IDS_CONSOLE_NO_PORTS = 312;
constexpr int IDS_CONSOLE_PORT_PROMPT = 313;
constexpr int IDS_CONSOLE_PORT_PROMPT_DEFAULT = 314;
constexpr int IDS_CONSOLE_PORT_CHOSEN = 315;
constexpr int IDS_CONSOLE_NO_PORT_CHOSEN = 316;
constexpr int IDS_CONSOLE_CONTINUE = 317;
constexpr int IDS_CONSOLE_YES_NO = 318;
constexpr int IDS_CONSOLE_YES = 319;
constexpr int IDS_CONSOLE_NO = 320;
constexpr int IDS_CONSOLE_ANSWERED_BY_OPTION = 321;
constexpr int IDS_CONSOLE_ANSWERED_NO_TERMINAL = 322;
constexpr int IDS_CONSOLE_FORCE_TICKED = 323;
constexpr int IDS_CONSOLE_CANCELLING = 324;
constexpr int IDS_CONSOLE_CANCEL_LATER = 325;
constexpr int IDS_CONSOLE_PROGRESS = 326;
constexpr int IDS_CONSOLE_PROGRESS_LEFT = 327;
constexpr int IDS_CONSOLE_LIST_HEADING = 328;
constexpr int IDS_CONSOLE_HINT_INSTALL_ANYWAY = 329;
constexpr int IDS_CONSOLE_EXIT_STATUS = 330;
constexpr int IDS_CONSOLE_OUTCOME_COMPLETE = 331;
constexpr int IDS_CONSOLE_OUTCOME_FAILED = 332;
constexpr int IDS_CONSOLE_OUTCOME_STOPPED = 333;
constexpr int IDS_CONSOLE_OUTCOME_CANCELLED = 334;
constexpr int IDS_CONSOLE_OUTCOME_ABORTED = 335;
constexpr int IDS_CONSOLE_OUTCOME_NO_TESTER = 336;
constexpr int IDS_CONSOLE_OUTCOME_NOT_ADVISED = 337;
constexpr int IDS_CONSOLE_OUTCOME_NO_PORT = 338;
constexpr int IDS_CONSOLE_OUTCOME_NOT_OPENED = 339;
constexpr int IDS_CONSOLE_PORT_NOT_LISTED = 340;
constexpr int IDS_CONSOLE_SIM_STARTED = 341;
constexpr int IDS_CONSOLE_HELP_WINDOWS = 342;  // the help on Windows (300 on Linux)
constexpr int IDS_CONSOLE_NO_WINDOWS = 343;    // the system makes no windows for the wizard
constexpr int IDS_CONSOLE_OUTCOME_UNCONFIRMED = 350;

// The "Simulated tester" window of --simulate in the GUI.
constexpr int IDS_SIMWND_TITLE = 380;
constexpr int IDS_SIMWND_POWER = 381;
constexpr int IDS_SIMWND_UNPLUG = 382;
constexpr int IDS_SIMWND_PLUG = 383;
constexpr int IDS_SIMWND_BELL = 384;
// Why a port did not open and what the user can do, shown under string 103;
// and the note on a port opened without a lock file.
constexpr int IDS_PORT_IN_USE_BY = 360;
constexpr int IDS_PORT_HOLDER = 361;
constexpr int IDS_PORT_HOLDER_PID_ONLY = 362;
constexpr int IDS_PORT_JOIN_GROUP = 363;
constexpr int IDS_PORT_ACCESS_DENIED = 364;
constexpr int IDS_PORT_MODEM_MANAGER = 365;
constexpr int IDS_PORT_NO_LOCK_FILE = 366;

// What assistive technology calls the pages and the controls that no label
// names (dialog templates, res/dialogs.cpp).
constexpr int IDS_A11Y_PORT_PAGE = 420;
constexpr int IDS_A11Y_ANALYZER_PAGE = 421;
constexpr int IDS_A11Y_UPGRADE_PAGE = 422;
constexpr int IDS_A11Y_DETAILS = 423;
constexpr int IDS_A11Y_REPORT = 424;
constexpr int IDS_A11Y_PROGRESS = 425;

// Texts of the --package-info option.
constexpr int IDS_INFO_VERSION = 400;
constexpr int IDS_INFO_MASK = 401;
constexpr int IDS_INFO_NO_MASKS = 402;
constexpr int IDS_INFO_BOOT_BUILD = 403;
constexpr int IDS_INFO_RESOURCE = 404;
constexpr int IDS_INFO_MISSING = 405;
constexpr int IDS_INFO_SETTINGS = 406;
constexpr int IDS_INFO_NO_SETTINGS = 407;

// The upgrade history: its notes, the identification report's line, the
// listing, --history-clear, and the history window.
constexpr int IDS_HISTORY_NOT_KEPT = 500;
constexpr int IDS_HISTORY_DAMAGED = 501;
constexpr int IDS_HISTORY_LAST_UPGRADE = 502;
constexpr int IDS_HISTORY_DID_NOT_FINISH = 503;
constexpr int IDS_HISTORY_TABLE_HEADING = 504;
constexpr int IDS_HISTORY_EMPTY = 505;
constexpr int IDS_HISTORY_CLEAR_QUESTION = 506;
constexpr int IDS_HISTORY_CLEARED = 507;
constexpr int IDS_HISTORY_CLEAR_NEEDS_YES = 508;
constexpr int IDS_HISTORY_CANNOT_READ = 509;
constexpr int IDS_HISTORY_NO_FOLDER = 510;
constexpr int IDS_HISTORY_BAD_DATE = 511;
constexpr int IDS_HISTORY_BAD_OUTCOME = 512;
constexpr int IDS_HISTORY_NEEDS_HISTORY = 513;
constexpr int IDS_HISTORY_BAD_FORMAT = 514;
constexpr int IDS_HISTWND_TITLE = 520;
constexpr int IDS_HISTWND_FILTER = 521;
constexpr int IDS_HISTWND_EXPORT = 522;
constexpr int IDS_HISTWND_EXPORT_TITLE = 523;
constexpr int IDS_HISTWND_CSV_FILES = 524;
constexpr int IDS_HISTWND_EXPORT_FAILED = 525;
constexpr int IDS_HISTWND_CLOSE = 526;
constexpr int IDS_HISTWND_LOG = 527;

// The upgrade station (station/): its options, rows, states, summary and
// window; and the outcome of a run told to leave a tester alone.
constexpr int IDS_CONSOLE_OUTCOME_SKIPPED = 600;
constexpr int IDS_STATION_NEEDS_STATION = 601;
constexpr int IDS_STATION_BAD_TESTER_COUNT = 602;
constexpr int IDS_STATION_NO_PORTS = 603;
constexpr int IDS_STATION_TITLE = 604;
constexpr int IDS_STATION_WATCHING = 605;
constexpr int IDS_STATION_CANCELLING_ALL = 606;
constexpr int IDS_STATION_SIM_FAILED = 607;
// Columns.
constexpr int IDS_STATION_COLUMN_PORT = 610;
constexpr int IDS_STATION_COLUMN_TESTER = 611;
constexpr int IDS_STATION_COLUMN_FIRMWARE = 612;
constexpr int IDS_STATION_COLUMN_STAGE = 613;
constexpr int IDS_STATION_COLUMN_DONE = 614;
constexpr int IDS_STATION_COLUMN_RATE = 615;
constexpr int IDS_STATION_COLUMN_LEFT = 616;
constexpr int IDS_STATION_COLUMN_STATE = 617;
constexpr int IDS_STATION_COLUMN_PROGRESS = 618;
constexpr int IDS_STATION_VERSIONS = 619;  // "%s -> %s"
// A row's states while it runs, and how it ended.
constexpr int IDS_STATION_IDLE = 620;
constexpr int IDS_STATION_ABSENT = 621;
constexpr int IDS_STATION_WAITING = 622;
constexpr int IDS_STATION_RUNNING = 623;
constexpr int IDS_STATION_CANCELLING = 624;
constexpr int IDS_STATION_COMPLETE = 630;
constexpr int IDS_STATION_FAILED = 631;
constexpr int IDS_STATION_UNCONFIRMED = 632;
constexpr int IDS_STATION_CANCELLED = 633;
constexpr int IDS_STATION_UP_TO_DATE = 634;
constexpr int IDS_STATION_ALREADY_UPGRADED = 635;
constexpr int IDS_STATION_NOT_ADVISED = 636;
constexpr int IDS_STATION_NO_TESTER = 637;
constexpr int IDS_STATION_NO_PORT = 638;
constexpr int IDS_STATION_PROCESS_ENDED = 639;
constexpr int IDS_STATION_NOT_STARTED = 640;
constexpr int IDS_STATION_SILENT = 641;
constexpr int IDS_STATION_LAST_WORDS = 642;
// The summary.
constexpr int IDS_STATION_SUMMARY = 650;
constexpr int IDS_STATION_ALL_COMPLETE = 651;
constexpr int IDS_STATION_NOT_ALL_COMPLETE = 652;
constexpr int IDS_STATION_NOTHING_RAN = 653;
constexpr int IDS_STATION_COUNTS = 654;
// The window.
constexpr int IDS_STATION_START = 660;
constexpr int IDS_STATION_CANCEL = 661;
constexpr int IDS_STATION_START_ALL = 662;
constexpr int IDS_STATION_CANCEL_ALL = 663;
constexpr int IDS_STATION_YES = 664;
constexpr int IDS_STATION_INSTALL_ANYWAY = 665;
constexpr int IDS_STATION_WATCH = 666;
constexpr int IDS_STATION_LOG = 667;
constexpr int IDS_STATION_TABLE = 668;
constexpr int IDS_STATION_CLOSING = 669;
constexpr int IDS_STATION_INCLUDE = 670;

// Firmware package resources, of type "SREC_FILE".
inline constexpr const char* kSrecFile = "SREC_FILE";
constexpr int IDR_MAIN_IMAGE = 130;
constexpr int IDR_BOOT_IMAGE = 131;
constexpr int IDR_BOOT_BUILD = 132;
constexpr int IDR_HIPOT_VARIANT1 = 134;
constexpr int IDR_HIPOT_OTHER = 136;

}  // namespace res
