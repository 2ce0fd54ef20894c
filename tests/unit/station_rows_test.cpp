// How the upgrade station reads an upgrade's process: a row's verdict from
// the lines it wrote and how it ended, and the station's exit status from
// the verdicts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "station/child_events.h"
#include "station/row.h"

namespace {

using station::Verdict;

// The gravest end wins, in the order 1, 5, 2, 3, 4; 0 only when all are complete.
TEST(StationExitStatusTest, GravestEndInItsOrder) {
  struct Case {
    std::vector<Verdict> verdicts;
    int status;
  };
  const Case cases[] = {
      {{Verdict::Complete, Verdict::Complete}, 0},
      {{Verdict::Complete, Verdict::NoPort, Verdict::UpToDate}, 3},
      {{Verdict::NoPort, Verdict::Cancelled, Verdict::UpToDate}, 2},
      {{Verdict::Cancelled, Verdict::Unconfirmed, Verdict::NoTester}, 5},
      {{Verdict::Unconfirmed, Verdict::Failed, Verdict::Complete}, 1},
      {{Verdict::NoPort}, 4},
      {{}, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(station::StationExitStatus(c.verdicts, 3), c.status) << c.verdicts.size();
  }
}

// A row's verdict: the result counts only from a process that ended by itself
// with the result's exit status; anything else fails the row.
TEST(StationRowTest, VerdictFromTheResultAndHowTheProcessEnded) {
  const std::string sameVersion =
      R"({"event":"tester","serial_number":"ZQ1","firmware_version":"2.21.369","packaged_version":"2.21.369","version":"same"})";
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    station::ProcessEnd end;
    Verdict verdict;
  };
  const Case cases[] = {
      {"complete",
       {R"({"event":"result","exit_status":0,"outcome":"complete","text":"done"})"},
       {true, 0, "exit status 0"},
       Verdict::Complete},
      {"killed after its result",
       {R"({"event":"result","exit_status":0,"outcome":"complete","text":"done"})"},
       {false, 0, "SIGKILL"},
       Verdict::Failed},
      {"status differs from the result",
       {R"({"event":"result","exit_status":0,"outcome":"complete","text":"done"})"},
       {true, 1, "exit status 1"},
       Verdict::Failed},
      {"no result",
       {R"({"event":"progress","stage":1,"position":5,"lower":0,"upper":10})"},
       {true, 0, "exit status 0"},
       Verdict::Failed},
      {"a result line cut short", {R"({"event":"result","exit_st)"}, {true, 0, "exit status 0"}, Verdict::Failed},
      {"up to date",
       {sameVersion, R"({"event":"result","exit_status":3,"outcome":"not_advised","text":"advised against"})"},
       {true, 3, "exit status 3"},
       Verdict::UpToDate},
      {"unknown outcome",
       {R"({"event":"result","exit_status":0,"outcome":"brand_new","text":"?"})"},
       {true, 0, "exit status 0"},
       Verdict::Failed},
      {"unconfirmed",
       {R"({"event":"result","exit_status":5,"outcome":"unconfirmed","text":"?"})"},
       {true, 5, "exit status 5"},
       Verdict::Unconfirmed},
  };
  for (const Case& c : cases) {
    station::Row row;
    station::BeginRun(row);
    for (const std::string& line : c.lines) station::ApplyOutput(row, line);
    station::ApplyEnd(row, c.end);
    EXPECT_EQ(row.verdict, c.verdict) << c.name << ": " << row.verdictText;
    EXPECT_EQ(row.phase, station::Phase::Ended) << c.name;
  }
}

// Events and members a reader does not know are passed over; a line that is
// no JSON object is kept as text.
TEST(StationRowTest, UnknownEventsAndTextLines) {
  EXPECT_EQ(station::ParseChildLine(R"({"event":"something_new","x":1})").kind, station::ChildEvent::Kind::Other);
  const station::ChildEvent text = station::ParseChildLine("Segmentation fault");
  EXPECT_EQ(text.kind, station::ChildEvent::Kind::NotJson);
  EXPECT_EQ(text.text, "Segmentation fault");
  const station::ChildEvent progress =
      station::ParseChildLine(R"({"event":"progress","stage":2,"position":7,"lower":1,"upper":9,"new_member":[1]})");
  EXPECT_EQ(progress.kind, station::ChildEvent::Kind::Progress);
  EXPECT_EQ(progress.position, 7);
  EXPECT_EQ(progress.upper, 9);
  EXPECT_LT(progress.secondsLeft, 0);  // not yet known
}

}  // namespace
