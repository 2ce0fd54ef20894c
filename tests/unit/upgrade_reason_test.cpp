// The reason line: a table of runs that the whole-upgrade tests do not reach
// easily, and the tester's words as the line quotes them.
#include <gtest/gtest.h>

#include "engine/stream_chunks.h"
#include "pages/upgrade_reason.h"

using namespace std::chrono_literals;

namespace {

using reason::RunRecord;
using reason::StageResult;

// Checks the sentence that explains how an upgrade run ended, and the tester's words that it can
// quote. Each case fills a fresh run record, leaves the other fields at their defaults, and
// compares the whole sentence letter by letter. `Stage` builds the record of one stage with a
// fixed total of 1000, so `taken` counts tenths of a percent: 450 reads as 45 %. The second test
// feeds the tester's words in pieces, as reads would deliver them, and looks up whole lines.
reason::StageRecord Stage(StageResult result, TransferFault fault = TransferFault::None, std::uint32_t taken = 0,
                          std::string said = {}, platform::Milliseconds waited = {}) {
  return {result, {fault, std::move(said), taken, waited}, 1000};
}

TEST(UpgradeReasonTest, EachRunSaysWhatHappenedAndWhatTheTesterHolds) {
  // Each run comes from a lambda called on the spot, so a case names only the fields its sentence
  // depends on.
  const struct {
    const char* name;
    RunRecord run;
    std::string line;
  } cases[] = {
      {"success: no line",
       [] {
         RunRecord run;
         run.main = Stage(StageResult::Done);
         run.verified = reason::Verified::Yes;
         return run;
       }(),
       ""},
      {"a Cancel during the main stream",
       [] {
         // 120 of 1000 gives the 12 %. A main image cut short leaves no working firmware, hence
         // the advice to run the upgrade again.
         RunRecord run;
         run.main = Stage(StageResult::Cancelled, TransferFault::None, 120);
         return run;
       }(),
       "The main firmware stage was cancelled after 12 % of its image. It holds no working firmware now: "
       "power-cycle it and run the upgrade again."},
      {"a Cancel taken before the first stage",
       [] {
         // No stage has a result here, so the sentence can say that nothing was changed.
         RunRecord run;
         run.stop = reason::RunStop::CancelledBefore;
         return run;
       }(),
       "The upgrade was cancelled before its next stage: nothing was changed."},
      {"a Cancel after the Hipot stage",
       [] {
         // The Hipot stage is done, so "nothing was changed" would be untrue; the sentence vouches
         // only for the main firmware, with the version read before the run.
         RunRecord run;
         run.hipot = Stage(StageResult::Done);
         run.stop = reason::RunStop::CancelledBefore;
         run.strFirmwareBefore = "2.20.300";
         return run;
       }(),
       "The upgrade was cancelled before its next stage. Its firmware is unchanged (2.20.300)."},
      {"nobody cycled the power",
       [] {
         // A failed boot loader stage does not rule out a good main stage: the sentence gives the
         // failure first, then the verified version that is installed.
         RunRecord run;
         run.bootLoader = Stage(StageResult::Failed, TransferFault::NoPowerCycle, 1000);
         run.main = Stage(StageResult::Done);
         run.verified = reason::Verified::Yes;
         run.strFoundVersion = "2.21.369";
         return run;
       }(),
       "The boot loader stage failed: the Tester's power was not cycled within 10 minutes. The main firmware "
       "2.21.369 is installed; its boot loader update may be incomplete: power-cycle it and run the upgrade again."},
      {"a Hipot flash that reported an error",
       [] {
         // The image was taken whole, 1000 of 1000, and the flash failed after that. The earlier
         // Hipot version is known but not claimed, since the flash may have overwritten it.
         RunRecord run;
         run.hipot = Stage(StageResult::Failed, TransferFault::HipotFlashFailed, 1000, "11: flash verify failed");
         run.main = Stage(StageResult::Done);
         run.verified = reason::Verified::Yes;
         run.strFoundVersion = "2.21.369";
         run.strHipotBefore = "1.1.20";
         return run;
       }(),
       "The Hipot stage failed: the Tester reported \"11: flash verify failed\" while it flashed the Hipot CPU. The "
       "main firmware 2.21.369 is installed; the Hipot CPU's firmware may be incomplete."},
      {"another version afterwards",
       [] {
         // The stage itself succeeded; only the version found afterwards contradicts it, so the
         // sentence gives both versions.
         RunRecord run;
         run.main = Stage(StageResult::Done);
         run.verified = reason::Verified::OtherVersion;
         run.strFoundVersion = "2.20.300";
         run.strPackagedVersion = "2.21.369";
         return run;
       }(),
       "The Tester reports firmware version 2.20.300 instead of 2.21.369 after the upgrade. Power-cycle it and run "
       "the upgrade again."},
      {"a lost connection in the Hipot stream",
       [] {
         // Unlike the failed flash above, the transfer broke off at 45 %, so the sentence can say
         // that the Hipot CPU still runs its earlier version.
         RunRecord run;
         run.hipot = Stage(StageResult::Failed, TransferFault::LinkLost, 450);
         run.strFirmwareBefore = "2.20.300";
         run.strHipotBefore = "1.1.20";
         return run;
       }(),
       "The Hipot stage failed: the connection to the Tester was lost after 45 % of the image. Its firmware is "
       "unchanged (2.20.300); the Hipot CPU still runs 1.1.20."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(reason::ReasonLine(c.run), c.line);
  }
}

TEST(UpgradeReasonTest, TheTestersWordsAreQuotedByTheirLine) {
  RecentWords words;
  words.Add("Erasing flash\r\nReady for S-");
  // A space, a BEL and a tab stand between `checksum` and `error`, and two spaces come out:
  // control characters do not reach the quoted line.
  words.Add("records\r\n\r\nRecord 1000: checksum \x07\terror\r\n");
  words.Add("boot>");
  EXPECT_EQ(words.LastLine(), "Record 1000: checksum  error");  // the prompt is no line of its own words
  EXPECT_EQ(words.LineWith("Ready"), "Ready for S-records");    // a line cut between two reads
  EXPECT_EQ(words.LineWith("11:"), "");
  // The input has 100 + 8 = 108 characters and 72 + 8 = 80 remain: a long line loses its beginning
  // and keeps its end.
  EXPECT_EQ(QuotedLine(std::string(100, 'x') + " the end"), std::string(72, 'x') + " the end");
}

}  // namespace
