// The upgrade history's store and texts: records kept whole and replaced by
// their run id, the listing's filters, a database of the first schema
// version migrated, a damaged file moved aside, another program's database
// refused, runs of dead processes found; the identification's note; the
// CSV and JSON texts and the --since dates.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "history/export.h"
#include "history/outcome.h"
#include "history/recorder.h"
#include "history/store.h"
#include "history/system.h"
#include "history/time_text.h"
#include "tests/support/temp_dir.h"

namespace {

using history::Record;
using history::Store;

// Builds a full record, so that a test changes just the fields it is about. The serial number goes
// into testerSerial and into the state after the upgrade, and one time serves as start and end.
// The process fields stay as Record sets them; a test about running processes must fill them in
// itself.
Record SampleRecord(const std::string& runId, const std::string& startedAt, const std::string& serial,
                    const std::string& outcome) {
  Record record;
  record.runId = runId;
  record.startedAt = startedAt;
  record.endedAt = startedAt;
  record.computer = "bench";
  record.user = "tech";
  record.portPath = "/dev/ttyUSB0";
  record.usbSerial = "A6008isP";
  record.testerSerial = serial;
  record.before = {"2.20.300", "2019-06-12", "1.4.7", "1.1.20", ""};
  record.after = {"2.21.369", "2019-06-12", "1.4.7", "1.1.21", serial};
  record.outcome = outcome;
  // Any outcome other than "complete" gets exit status 1, a run still in progress too.
  record.exitStatus = outcome == "complete" ? 0 : 1;
  // Line breaks, quotes and a comma are in the log on purpose: they must come back from the
  // database unchanged, and the CSV test gets a field that needs quoting.
  record.log = "flash\r\nImage received, \"8951\" records\r\n";
  record.logBytes = 40;
  history::StageRun stage;
  stage.kind = history::kStageMain;
  stage.resource = 130;
  stage.imageBytes = 1503238;
  stage.imageSha256 = "46552c85";
  stage.bytesSent = 1503238;
  stage.startedAt = startedAt;
  stage.durationMs = 4542;
  stage.result = history::kStageComplete;
  // Both stages are copies taken at this point, and the next line turns the first into the boot
  // loader's. The main stage is therefore the last one, which the tests rely on when they drop it
  // with pop_back() or set it running through back().
  record.stages = {stage, stage};
  record.stages[0].kind = history::kStageBootLoader;
  return record;
}

}  // namespace

namespace history {
// Failures show the record as JSON.
void PrintTo(const Record& record, std::ostream* os) { *os << JsonLine(record); }
}  // namespace history

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(HistoryStoreTest, RecordsAreKeptWholeReplacedByRunIdAndFiltered) {
  zqtest::TempDir dir;
  Store store;
  // Store's methods answer with an error text, and an empty one means success, hence the
  // comparisons with "". The folder "sub" is not made by this test, so opening with Mode::Create
  // has to cope with a path below it.
  ASSERT_EQ(store.Open(dir.File("sub/history.db"), Store::Mode::Create), "");
  Record first = SampleRecord("a", "2026-12-01T08:00:00.000Z", "ZQ1", history::kInProgress);
  ASSERT_EQ(store.Save(first), "");
  // The run id stays "a" while the outcome changes and one stage goes. The second Save must
  // replace the first record instead of adding another, and must not leave the dropped stage
  // behind: the comparison with `first` below would show either.
  first.outcome = "failed";
  first.stages.pop_back();
  ASSERT_EQ(store.Save(first), "");
  Record second = SampleRecord("b", "2026-12-02T08:00:00.000Z", "ZQ2", "complete");
  ASSERT_EQ(store.Save(second), "");

  std::vector<Record> records;
  // An empty filter lets every record through, and `true` asks for the logs, without which the
  // comparison of whole records would fail.
  ASSERT_EQ(store.List({}, true, records), "");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], second);  // newest first
  EXPECT_EQ(records[1], first);

  // The fields are serial number, earliest start and outcome; an empty one does not filter. The
  // bound 2026-12-02T00:00 keeps "b", started at 08:00 that day, and drops "a" of the day before.
  // In the last case both conditions must hold at once: ZQ2 has a run, but a complete one, so
  // nothing is listed.
  const struct {
    history::Filter filter;
    std::vector<std::string> runs;
  } cases[] = {
      {{"ZQ1", "", ""}, {"a"}},
      {{"", "2026-12-02T00:00:00.000Z", ""}, {"b"}},
      {{"", "", "failed"}, {"a"}},
      {{"ZQ2", "", "failed"}, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(store.List(c.filter, false, records), "");
    std::vector<std::string> runs;
    for (const Record& record : records) {
      runs.push_back(record.runId);
      EXPECT_EQ(record.log, "");  // left out
    }
    EXPECT_EQ(runs, c.runs) << c.filter.serial << " " << c.filter.since << " " << c.filter.outcome;
  }
  int deleted = 0;
  ASSERT_EQ(store.Clear(deleted), "");
  // Clear counts upgrades, not their stages: the two records have three stages between them.
  EXPECT_EQ(deleted, 2);
  ASSERT_EQ(store.List({}, false, records), "");
  EXPECT_TRUE(records.empty());
}

// A database as the first schema version left it (a copy of that schema
// and a record of it, written here independently of the program's own).
TEST(HistoryStoreTest, DatabaseOfTheFirstVersionIsMigrated) {
  zqtest::TempDir dir;
  const std::string path = dir.File("history.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The ids are left to SQLite, which gives 1 to 'old' and 2 to 'cut'; the stage row names upgrade
  // 2 and so belongs to the run that was cut off. That run has no exit status, port or log, so the
  // migration also meets NULL and the column defaults. user_version is the number SQLite keeps in
  // the file for a program's schema version.
  const char* version1 = R"sql(
    PRAGMA journal_mode=WAL;
    CREATE TABLE upgrade (id INTEGER PRIMARY KEY, run_id TEXT NOT NULL UNIQUE, started_at TEXT NOT NULL,
      ended_at TEXT NOT NULL DEFAULT '', computer TEXT NOT NULL DEFAULT '', user_name TEXT NOT NULL DEFAULT '',
      program_version TEXT NOT NULL DEFAULT '', package_version TEXT NOT NULL DEFAULT '',
      port_path TEXT NOT NULL DEFAULT '', tester_serial TEXT NOT NULL DEFAULT '',
      before_firmware TEXT NOT NULL DEFAULT '', before_build_date TEXT NOT NULL DEFAULT '',
      before_ui TEXT NOT NULL DEFAULT '', before_hipot TEXT NOT NULL DEFAULT '',
      before_boot_build TEXT NOT NULL DEFAULT '', after_firmware TEXT NOT NULL DEFAULT '',
      after_build_date TEXT NOT NULL DEFAULT '', after_ui TEXT NOT NULL DEFAULT '',
      after_hipot TEXT NOT NULL DEFAULT '', after_serial TEXT NOT NULL DEFAULT '', outcome TEXT NOT NULL,
      exit_status INTEGER, log TEXT NOT NULL DEFAULT '', log_bytes INTEGER NOT NULL DEFAULT 0);
    CREATE TABLE stage (upgrade_id INTEGER NOT NULL REFERENCES upgrade(id) ON DELETE CASCADE,
      number INTEGER NOT NULL, kind TEXT NOT NULL, resource INTEGER NOT NULL, image_bytes INTEGER NOT NULL,
      image_sha256 TEXT NOT NULL, bytes_sent INTEGER NOT NULL, started_at TEXT NOT NULL,
      duration_ms INTEGER NOT NULL, result TEXT NOT NULL, PRIMARY KEY (upgrade_id, number));
    INSERT INTO upgrade (run_id, started_at, port_path, tester_serial, before_firmware, outcome, exit_status, log)
      VALUES ('old', '2026-01-05T09:00:00.000Z', '/dev/ttyUSB0', 'ZQ7', '2.19.1', 'complete', 0, 'Verify OK');
    INSERT INTO upgrade (run_id, started_at, tester_serial, outcome) VALUES ('cut', '2026-01-06T09:00:00.000Z', 'ZQ8',
      'in_progress');
    INSERT INTO stage VALUES (2, 1, 'main', 130, 100, 'ab', 50, '2026-01-06T09:00:00.000Z', 0, 'running');
    PRAGMA user_version=1;
    PRAGMA application_id=1515279688;
  )sql";
  ASSERT_EQ(sqlite3_exec(db, version1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  // The plain connection is closed before the store opens the file, so that it holds no lock and
  // its write-ahead log has been brought into the database.
  sqlite3_close(db);

  Store store;
  ASSERT_EQ(store.Open(path, Store::Mode::Create), "");
  std::vector<Record> records;
  // The list comes newest first: 'cut' of 6 January is records[0], 'old' of 5 January is
  // records[1].
  ASSERT_EQ(store.List({}, true, records), "");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].runId, "old");
  EXPECT_EQ(records[1].portPath, "/dev/ttyUSB0");
  EXPECT_EQ(records[1].before.firmware, "2.19.1");
  EXPECT_EQ(records[1].log, "Verify OK");
  EXPECT_EQ(records[1].usbSerial, "");  // a column of version 2
  // Its writer named no process: the run in progress cannot still run.
  EXPECT_EQ(records[0].outcome, history::kInterrupted);
  // The test does not call MarkInterrupted: opening and listing alone must show the run and its
  // running stage as interrupted.
  ASSERT_EQ(records[0].stages.size(), 1u);
  EXPECT_EQ(records[0].stages[0].result, history::kStageInterrupted);
  // A record of today's form, with a USB serial number, must fit into the migrated tables as well;
  // reading old rows alone would not show that.
  Record added = SampleRecord("new", "2026-12-01T08:00:00.000Z", "ZQ1", "complete");
  EXPECT_EQ(store.Save(added), "");
  store.Close();

  // The version is read past the store, through a plain connection, to see what the file itself
  // says after the migration. It must have gone from 1 to the current number, or the next opening
  // would take the file for an old one again.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), history::kSchemaVersion);
  // The statement must go before the connection: sqlite3_close refuses to close while a prepared
  // statement is left, and the file would stay open.
  sqlite3_finalize(statement);
  sqlite3_close(db);
}

TEST(HistoryStoreTest, DamagedFileIsMovedAsideAndAnotherProgramsDatabaseIsLeftAlone) {
  zqtest::TempDir dir;
  const std::string path = dir.File("history.db");
  // 3000 bytes of value 7 lack the header text each SQLite database starts with, so SQLite cannot
  // take the file for one.
  zqtest::WriteFile(path, std::string(3000, '\x07'));
  Store store;
  std::string movedTo;
  std::string damage;
  // Opening succeeds although the file is unusable: the old file gets a new name, handed back with
  // the reason, and an empty database takes its place. The checks below find the old bytes under
  // the new name and save a record at the old path.
  ASSERT_EQ(store.Open(path, Store::Mode::Create, &movedTo, &damage), "");
  // rfind with position 0 looks at the start alone, so this tests for a prefix; what follows
  // "damaged-" is left open.
  EXPECT_EQ(movedTo.rfind(path + ".damaged-", 0), 0u) << movedTo;
  EXPECT_NE(damage, "");
  EXPECT_EQ(zqtest::ReadFile(movedTo), std::string(3000, '\x07'));
  Record record = SampleRecord("a", "2026-12-01T08:00:00.000Z", "ZQ1", "complete");
  EXPECT_EQ(store.Save(record), "");
  store.Close();

  // Listing never moves anything.
  zqtest::WriteFile(path, std::string(3000, '\x07'));
  // The same damage with Mode::ExistingOnly must give an error and leave the bytes where they are,
  // since a mere listing may not change the user's files.
  EXPECT_NE(store.Open(path, Store::Mode::ExistingOnly), "");
  EXPECT_EQ(zqtest::ReadFile(path), std::string(3000, '\x07'));

  // This one is a sound SQLite database with a table the store does not know. Even Mode::Create
  // must answer with an error here instead of adding its own tables to it.
  const std::string other = dir.File("other.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE invoices(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_NE(store.Open(other, Store::Mode::Create), "");
  EXPECT_FALSE(Exists(other + ".damaged-"));
}

TEST(HistoryStoreTest, RunsOfProcessesThatAreGoneAreMarkedInterrupted) {
  zqtest::TempDir dir;
  Store store;
  ASSERT_EQ(store.Open(dir.File("history.db"), Store::Mode::Create), "");
  const history::ProcessIdentity self = history::ThisProcess();
  const std::string computer = history::ComputerName();
  // A process is known by its number and its start together, because the system gives numbers out
  // again. "gone" has this process's number but another start, so its writer no longer runs.
  // "elsewhere" is on another computer, where a process number says nothing here, and must stay in
  // progress.
  const struct {
    const char* run;
    std::string computer;
    history::ProcessIdentity process;
    const char* expected;
  } cases[] = {
      {"mine", computer, self, history::kInProgress},
      {"gone", computer, {self.pid, self.start + "0"}, history::kInterrupted},  // the same number, a later process
      {"elsewhere", "other-bench", {1, "x"}, history::kInProgress},             // cannot be asked
  };
  for (const auto& c : cases) {
    Record record = SampleRecord(c.run, "2026-12-01T08:00:00.000Z", "ZQ1", history::kInProgress);
    record.computer = c.computer;
    record.processId = c.process.pid;
    record.processStart = c.process.start;
    record.stages.back().result = history::kStageRunning;
    ASSERT_EQ(store.Save(record), "");
  }
  int marked = 0;
  // Called while this test's process runs, so "mine" has a living writer. One of the three runs is
  // marked, and the count must say so.
  ASSERT_EQ(store.MarkInterrupted(computer, &marked), "");
  EXPECT_EQ(marked, 1);
  std::vector<Record> records;
  ASSERT_EQ(store.List({}, false, records), "");
  for (const auto& c : cases) {
    // The three runs start at the same time, so newest first does not settle their order; they are
    // looked up by run id instead.
    const auto found = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.runId == c.run; });
    ASSERT_NE(found, records.end());
    EXPECT_EQ(found->outcome, c.expected) << c.run;
  }
}

TEST(HistoryNoteTest, TheTesterItselfOrItsPortWhenItCannotSayWhoItIs) {
  // Oldest first, the reverse of what Store::List gives. The three runs share the port and the USB
  // serial number of SampleRecord, so only the tester's serial number tells them apart.
  const std::vector<Record> known = {
      SampleRecord("old", "2026-12-01T08:00:00.000Z", "ZQ1", "complete"),
      SampleRecord("cut", "2026-12-02T08:00:00.000Z", "ZQ1", "failed"),
      SampleRecord("other", "2026-12-03T08:00:00.000Z", "ZQ2", "complete"),
  };
  // A serial number decides by itself: ZQ2 is found although it is now at another port, and ZQ3
  // gets no note although its port has runs, because those were of other testers. Without a serial
  // number the last run at the port counts; here that is "other", which is complete, so there is
  // nothing to tell.
  const struct {
    std::string serial, port, usbSerial;
    const char* run;  // nullptr: no note
  } cases[] = {
      {"ZQ1", "", "", "cut"},
      {"ZQ2", "/dev/ttyS0", "", "other"},
      {"ZQ3", "/dev/ttyUSB0", "A6008isP", nullptr},
      // No serial number (no firmware image): the port's last run, but only
      // when it did not finish.
      {"", "/dev/ttyUSB0", "", nullptr},
      {"", "/dev/ttyACM0", "A6008isP", nullptr},
  };
  for (const auto& c : cases) {
    const auto record = history::RecordForNote(known, c.serial, c.port, c.usbSerial);
    EXPECT_EQ(record.has_value(), c.run != nullptr) << c.serial << " " << c.port;
    // EXPECT_EQ does not end the test, so a wrong answer gets here too; the condition keeps an
    // empty optional from being read.
    if (record && c.run) {
      EXPECT_EQ(record->runId, c.run);
    }
  }
  // With an interrupted run as the newest one, the same question by port alone that gave no note
  // above now finds "cut2".
  std::vector<Record> cutLast = known;
  cutLast.push_back(SampleRecord("cut2", "2026-12-04T08:00:00.000Z", "ZQ1", history::kInterrupted));
  const auto record = history::RecordForNote(cutLast, "", "/dev/ttyUSB0", "");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->runId, "cut2");
  const STesterHistoryNote warning = history::NoteText(*record);
  EXPECT_TRUE(warning.bWarning);
  EXPECT_NE(warning.strText.find(history::LocalText(record->startedAt)), std::string::npos) << warning.strText;
  // A complete run gives a note as well, but not as a warning.
  EXPECT_FALSE(history::NoteText(known[0]).bWarning);
}

TEST(HistoryTextTest, CsvQuotesWhatMustBeQuotedAndJsonEscapesControls) {
  const struct {
    const char* text;
    const char* csv;
  } cases[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\r\nnext", "\"line\r\nnext\""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(history::CsvField(c.text), c.csv) << c.text;
  EXPECT_EQ(history::JsonString(std::string("a\"\\\n\x01\xE2\x90\x80", 8)), "\"a\\\"\\\\\\n\\u0001\xE2\x90\x80\"");
  const std::string csv = history::Csv({SampleRecord("a", "2026-12-01T08:00:00.000Z", "ZQ1", "complete")});
  EXPECT_EQ(csv.rfind("id,run_id,", 0), 0u);
  EXPECT_NE(csv.find(",main_bytes_sent,"), std::string::npos);
  EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
}

TEST(HistoryTextTest, TimesAndTheSinceDates) {
  using namespace std::chrono;
  // The sum counts in milliseconds; the cast in the next line brings it to the duration of
  // WallClock.
  const auto time = sys_days{year{2026} / 12 / 18} + hours{10} + minutes{11} + seconds{12} + milliseconds{345};
  EXPECT_EQ(history::UtcText(time_point_cast<history::WallClock::duration>(time)), "2026-12-18T10:11:12.345Z");
  // The 345 milliseconds are dropped on both sides: whole seconds are compared.
  EXPECT_EQ(history::SecondsOfUtcText("2026-12-18T10:11:12.345Z"),
            duration_cast<seconds>(time.time_since_epoch()).count());
  // The bound has the form of startedAt, with missing parts of the time filled with zeros. The Z
  // makes these results the same in every time zone. Month 13, hour 25, another order of the date
  // and a space in place of the T give no bound at all.
  const struct {
    const char* text;
    std::optional<std::string> bound;
  } cases[] = {
      {"2026-12-18Z", "2026-12-18T00:00:00.000Z"},
      {"2026-12-18T10:11Z", "2026-12-18T10:11:00.000Z"},
      {"2026-12-18T10:11:12Z", "2026-12-18T10:11:12.000Z"},
      {"2026-13-01", std::nullopt},
      {"2026-12-18T25:00", std::nullopt},
      {"18.12.2026", std::nullopt},
      {"2026-12-18 10:11", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(history::SinceBound(c.text), c.bound) << c.text;
  // Without the Z the bound depends on the time zone of the machine, so the test asks only whether
  // there is one.
  EXPECT_TRUE(history::SinceBound("2026-12-18").has_value());  // local midnight
  // The argument is in milliseconds. 422000 is 422 seconds, 7 minutes and 2 seconds; 3723000 is
  // 3723 seconds, 1 hour, 2 minutes and 3 seconds. Minutes get a leading zero only behind hours.
  EXPECT_EQ(history::DurationText(42400), "42 s");
  EXPECT_EQ(history::DurationText(422000), "7:02");
  EXPECT_EQ(history::DurationText(3723000), "1:02:03");
}

}  // namespace
