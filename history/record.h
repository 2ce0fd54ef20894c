// One upgrade as the history keeps it: who ran it where, on which tester,
// what the tester reported before and after, each stage with its image and
// result, how it ended, and the tester's log.
//
// Texts are UTF-8 (the tester's Latin-1 bytes and the program's code-page
// texts are converted when the record is made); times are UTC in ISO 8601
// with milliseconds ("2026-12-18T10:11:12.345Z"), so that they sort as text.
//
// Thread safety: a plain value; copies go from the recorder to the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace history {

// The last this many bytes of the tester's log are kept with a record.
inline constexpr std::size_t kLogLimit = 256 * 1024;

// What the tester reported of itself (its information report).
struct TesterReport {
  std::string firmware;   // FW_VERSION
  std::string buildDate;  // BUILD_DATE
  std::string ui;         // UI_VERSION
  std::string hipot;      // HIPOT_VERSION
  std::string serial;     // SERIAL_NUMBER
  bool operator==(const TesterReport&) const = default;
};

// One stage of the upgrade: the Hipot image, the boot loader image or the
// main firmware image sent to the tester.
struct StageRun {
  std::string kind;           // kStageHipot, kStageBootLoader, kStageMain
  std::int64_t resource = 0;  // the image's resource number (130, 131, 134, 136)
  std::int64_t imageBytes = 0;
  std::string imageSha256;     // lower-case hex
  std::int64_t bytesSent = 0;  // bytes of the image that left the computer
  std::string startedAt;
  std::int64_t durationMs = 0;
  std::string result;  // kStage... results below
  bool operator==(const StageRun&) const = default;
};

inline constexpr const char* kStageHipot = "hipot";
inline constexpr const char* kStageBootLoader = "boot_loader";
inline constexpr const char* kStageMain = "main";
inline constexpr const char* kStageRunning = "running";
inline constexpr const char* kStageComplete = "complete";
inline constexpr const char* kStageFailed = "failed";
inline constexpr const char* kStageCancelled = "cancelled";
inline constexpr const char* kStageInterrupted = "interrupted";

struct Record {
  std::int64_t id = 0;  // the database's number, 0 until stored
  std::string runId;    // unique everywhere: 32 hex digits, random
  std::string startedAt;
  std::string endedAt;  // empty while it runs
  std::string computer;
  std::string user;
  std::string programVersion;
  std::string packageVersion;
  std::string portPath;
  std::string portDescription;
  std::string usbId;      // "0403:6001" for a USB adapter
  std::string usbSerial;  // the adapter's serial number
  std::string testerSerial;
  TesterReport before;          // its serial number is testerSerial (before.serial stays empty)
  std::string beforeBootBuild;  // the boot loader build, when the wizard learned it
  TesterReport after;           // the report of the verification after the upgrade
  std::vector<StageRun> stages;
  std::string outcome;  // kInProgress, kInterrupted, or the names of --json's result
  std::optional<int> exitStatus;
  std::string log;            // the last kLogLimit bytes the tester sent (UTF-8)
  std::int64_t logBytes = 0;  // every byte the tester sent
  // The process that writes the record, to tell later whether it still runs.
  std::int64_t processId = 0;
  std::string processStart;
  bool operator==(const Record&) const = default;
};

}  // namespace history
