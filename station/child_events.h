// What the station reads of one upgrade: the lines its process writes with
// --json (docs/json-protocol.md), each made into the few facts a row shows.
//
// A line that is not a JSON object (a crash's last words on standard output,
// a line cut short by a killed process) is kept as text; an event the station
// does not know is passed over, so that a newer program's additions do not
// disturb an older station within the same protocol version.
//
// Thread safety: pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace station {

struct ChildEvent {
  enum class Kind {
    NotJson,     // the line as text
    Start,       // protocol
    PortChosen,  // text: the port's name
    Status,      // text
    Tester,      // the tester fields
    Progress,    // the progress fields
    Log,         // text: the tester's words
    Cancelling,
    Result,  // outcome, exitStatus, text
    Alive,
    Other,  // an event the station has no use for
  };
  Kind kind = Kind::Other;
  std::string text;

  int protocol = 0;  // Start

  // Tester.
  std::string serialNumber;
  std::string firmwareVersion;
  std::string packagedVersion;
  std::string version;  // "older", "same", "newer", "unknown"

  // Progress.
  int stage = 0;
  int position = 0;
  int lower = 0;
  int upper = 0;
  double bytesPerSecond = 0;  // 0 while unknown
  double secondsLeft = -1;    // negative while unknown
  bool estimate = false;

  // Result.
  std::string outcome;
  int exitStatus = -1;
};

ChildEvent ParseChildLine(std::string_view line);

}  // namespace station
