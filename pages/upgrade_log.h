// The upgrade log as a file the technician keeps or sends on: a header that
// says which tester, which package and what came of it, then the log as the
// page shows it, all in UTF-8.
//
// Thread safety: pure functions of their inputs (the texts come from the
// string table); any thread.
#pragma once

#include <ctime>
#include <string>

namespace upgrade_log {

// What the header names; texts in the program's single-byte code page. An
// empty value is written as "unknown".
struct Header {
  std::string strTitle;    // the wizard's title
  std::string strDate;     // "2024-05-14 09:12:44"
  std::string strProgram;  // the program's name
  std::string strProgramVersion;
  std::string strPackageVersion;
  std::string strPortName;
  std::string strPortPath;
  std::string strSerialNumber;
  std::string strFirmwareBefore;
  std::string strBuildDateBefore;
  std::string strUiBefore;
  std::string strHipotBefore;
  std::string strOutcome;  // the status line
  std::string strReason;   // the reason line, if the run had one
};

// The file's content: the header, a blank line, the log. Line feeds end the
// lines; control characters other than tab are left out.
std::string FileText(const Header& header, const std::string& logText);

// "2024-05-14 09:12:44" of a local time.
std::string DateText(const std::tm& local);

// The name offered for the file: the tester's serial number (letters,
// digits, '-' and '_' only; "unknown" without one) and the time, e.g.
// "zq-upgrade-ZQ0012345-20240514-091244.log".
std::string SuggestedFileName(const std::string& strSerialNumber, const std::tm& local);

// The program's single-byte text (Latin-1) as UTF-8.
std::string Utf8(const std::string& text);

}  // namespace upgrade_log
