/*
 * Keeps upgrade records in an SQLite database: one row per run, found by its run id, and one row
 * per stage beneath it. Open has to succeed first; it settles the file, the connection settings
 * and the schema, and the calls after it share that one connection. Column lists come from the
 * field tables, so the SQL text, the bindings and the reads all depend on walking those tables in
 * the same order. Changes are made in transactions that take the write lock at their start, and
 * errors come back as text, empty meaning success. Waits for another process's lock end at a
 * deadline that is renewed per operation.
 */
#include "history/store.h"

#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "history/fields.h"
#include "history/outcome.h"
#include "history/system.h"
#include "history/time_text.h"

namespace history {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Migration N makes version N from version N-1; version 1 from nothing.
constexpr const char* kVersion1 = R"sql(
CREATE TABLE upgrade (
  id INTEGER PRIMARY KEY,
  run_id TEXT NOT NULL UNIQUE,
  started_at TEXT NOT NULL,
  ended_at TEXT NOT NULL DEFAULT '',
  computer TEXT NOT NULL DEFAULT '',
  user_name TEXT NOT NULL DEFAULT '',
  program_version TEXT NOT NULL DEFAULT '',
  package_version TEXT NOT NULL DEFAULT '',
  port_path TEXT NOT NULL DEFAULT '',
  tester_serial TEXT NOT NULL DEFAULT '',
  before_firmware TEXT NOT NULL DEFAULT '',
  before_build_date TEXT NOT NULL DEFAULT '',
  before_ui TEXT NOT NULL DEFAULT '',
  before_hipot TEXT NOT NULL DEFAULT '',
  before_boot_build TEXT NOT NULL DEFAULT '',
  after_firmware TEXT NOT NULL DEFAULT '',
  after_build_date TEXT NOT NULL DEFAULT '',
  after_ui TEXT NOT NULL DEFAULT '',
  after_hipot TEXT NOT NULL DEFAULT '',
  after_serial TEXT NOT NULL DEFAULT '',
  outcome TEXT NOT NULL,
  exit_status INTEGER,
  log TEXT NOT NULL DEFAULT '',
  log_bytes INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE stage (
  upgrade_id INTEGER NOT NULL REFERENCES upgrade(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  kind TEXT NOT NULL,
  resource INTEGER NOT NULL,
  image_bytes INTEGER NOT NULL,
  image_sha256 TEXT NOT NULL,
  bytes_sent INTEGER NOT NULL,
  started_at TEXT NOT NULL,
  duration_ms INTEGER NOT NULL,
  result TEXT NOT NULL,
  PRIMARY KEY (upgrade_id, number)
);
)sql";

// Version 2: the port's adapter, the writing process (so that a run whose
// process died can be told from one that still runs), and indexes for the
// listing's filters and the identification's look-up. A version 1 record
// still in progress names no process: its upgrade cannot still run.
constexpr const char* kVersion2 = R"sql(
ALTER TABLE upgrade ADD COLUMN port_description TEXT NOT NULL DEFAULT '';
ALTER TABLE upgrade ADD COLUMN usb_id TEXT NOT NULL DEFAULT '';
ALTER TABLE upgrade ADD COLUMN usb_serial TEXT NOT NULL DEFAULT '';
ALTER TABLE upgrade ADD COLUMN process_id INTEGER NOT NULL DEFAULT 0;
ALTER TABLE upgrade ADD COLUMN process_start TEXT NOT NULL DEFAULT '';
CREATE INDEX upgrade_by_start ON upgrade(started_at);
CREATE INDEX upgrade_by_tester ON upgrade(tester_serial, started_at);
CREATE INDEX upgrade_by_port ON upgrade(port_path, started_at);
UPDATE upgrade SET outcome = 'interrupted' WHERE outcome = 'in_progress';
UPDATE stage SET result = 'interrupted' WHERE result = 'running';
)sql";

// A prepared statement, finalized with its scope.
class Statement {
 public:
  // A failed prepare leaves the statement null and its code in m_rc. Callers may still bind, since
  // SQLite answers a null statement with an error code, but they test Ok() before relying on a
  // step.
  Statement(sqlite3* db, const std::string& sql) {
    m_rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &m_statement, nullptr);
  }
  ~Statement() { sqlite3_finalize(m_statement); }
  // A copy would finalize the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool Ok() const { return m_rc == SQLITE_OK; }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so a temporary string may be passed though it
  // dies before Step(). The explicit length keeps the text from being cut by a search for its end.
  void Bind(int index, const std::string& text) {
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void Bind(int index, std::optional<std::int64_t> value) {
    if (value) {
      sqlite3_bind_int64(m_statement, index, *value);
    } else {
      sqlite3_bind_null(m_statement, index);
    }
  }
  int Step() { return sqlite3_step(m_statement); }
  // SQLite refuses new bindings on a statement that has been stepped and not reset. Clearing the
  // old ones as well keeps a value of the previous row from reaching the next.
  void Reset() {
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
  }
  // The text is fetched before its length: sqlite3_column_bytes then counts the bytes of the UTF-8
  // form just produced. NULL reads as an empty string.
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column))) : "";
  }
  // The type is asked first because sqlite3_column_int64 turns NULL into 0, which would make an
  // unset number look like a real one.
  std::optional<std::int64_t> Number(int column) const {
    if (sqlite3_column_type(m_statement, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(m_statement, column);
  }

 private:
  sqlite3_stmt* m_statement = nullptr;
  int m_rc = SQLITE_OK;
};

std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += separator;
    text += part;
  }
  return text;
}

// Text fields first, then number fields. Save binds and List reads by position in this order, so a
// change here has to be made in both.
std::vector<std::string> RecordColumns() {
  std::vector<std::string> columns;
  for (const TextField& field : TextFields()) columns.push_back(field.name);
  for (const NumberField& field : NumberFields()) columns.push_back(field.name);
  return columns;
}

std::vector<std::string> StageColumns() {
  std::vector<std::string> columns;
  for (const StageTextField& field : StageTextFields()) columns.push_back(field.name);
  for (const StageNumberField& field : StageNumberFields()) columns.push_back(field.name);
  return columns;
}

// "20261218T101112Z", for the name of a file moved aside.
std::string CompactNow() {
  // The first 19 characters end with the seconds: "2026-12-18T10:11:12" loses its dashes and
  // colons and becomes "20261218T101112", then gets its "Z". Colons are not allowed in file names
  // on every system.
  std::string text = UtcText(WallClock::now()).substr(0, 19);
  std::erase(text, '-');
  std::erase(text, ':');
  return text + "Z";
}

// Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and
// 267 & 0xFF is 11, SQLITE_CORRUPT. Without the mask such variants would not count as damage.
bool IsDamage(int rc) { return (rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT; }

}  // namespace

// Entry N-1 makes version N, so a new migration goes at the end and kSchemaVersion rises with it.
// Changing an entry does nothing for databases that have already passed it.
const std::vector<const char*>& Migrations() {
  static const std::vector<const char*> migrations = {kVersion1, kVersion2};
  return migrations;
}

Store::Store() = default;
Store::~Store() { Close(); }

// May be called repeatedly: the pointer is cleared, and Open calls this before each new connection
// and after each failure.
void Store::Close() {
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
}

// Sets a limit that outlasts single operations, while m_waitLimit is renewed by each. OnBusy loads
// it on every call, so it also shortens a wait already under way.
void Store::GiveUpAt(SteadyClock::time_point moment) { m_giveUpAt.store(moment.time_since_epoch().count()); }

// SQLite calls this while another connection holds the lock: 1 means try again, 0 makes the
// waiting call fail as busy. The earlier of the two limits counts, and a stored 0 means that no
// give-up moment is set.
int Store::OnBusy(void* context, int) {
  auto& store = *static_cast<Store*>(context);
  const SteadyClock::time_point now = SteadyClock::now();
  SteadyClock::time_point limit = store.m_waitLimit;
  if (const auto giveUp = store.m_giveUpAt.load(); giveUp != 0) {
    limit = std::min(limit, SteadyClock::time_point(SteadyClock::duration(giveUp)));
  }
  if (now >= limit) return 0;
  // The pause never passes the limit: with 2 ms left it sleeps 2 ms instead of 5, SQLite tries
  // once more, and the next call here returns 0.
  std::this_thread::sleep_for(std::min<SteadyClock::duration>(std::chrono::milliseconds(5), limit - now));
  return 1;
}

// To be called right after the failing call, before another one on this connection replaces
// SQLite's message.
std::string Store::Error(const char* what) const {
  std::string text = what;
  if (m_db) text += std::string(": ") + sqlite3_errmsg(m_db);
  return text;
}

// Runs one or more statements, stopping at the first that fails, and returns the error or an empty
// string. Each call starts a fresh kBusyWait, so a BEGIN here also sets the deadline for the
// prepared statements that follow it.
std::string Store::Exec(const char* sql) {
  m_waitLimit = SteadyClock::now() + kBusyWait;
  char* message = nullptr;
  const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
  std::string error;
  if (rc != SQLITE_OK) error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return error;
}

// An absent file in ExistingOnly mode is no error: m_missing is set, and List, Count and Clear
// then succeed with nothing to show or delete, while Save answers "not open". The two output texts
// are written only when a damaged file has been moved aside.
std::string Store::Open(const std::string& path, Mode mode, std::string* movedTo, std::string* damage) {
  Close();
  m_path = path;
  m_missing = false;
  std::error_code ignored;
  if (mode == Mode::ExistingOnly && !std::filesystem::exists(path, ignored)) {
    m_missing = true;
    return {};
  }
  if (mode == Mode::Create) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A failure here needs no report of its own: the open below then fails and gives the reason. A
    // bare file name has no parent folder to make.
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
  }
  // The second round is for the new file after a damaged one was renamed; damage met again is
  // returned as an error, so this cannot go on renaming.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int flags = SQLITE_OPEN_READWRITE | (mode == Mode::Create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a connection even when opening fails. It holds the message and
      // must still be closed; it is null only when there was no memory for it.
      const std::string error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
      Close();
      return error;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_handler(m_db, &Store::OnBusy, this);
    m_waitLimit = SteadyClock::now() + kBusyWait;
    // Opening alone does not read the file. This first query does, so a file that is no database
    // shows itself here, while it can still be moved aside.
    const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) break;
    const std::string error = sqlite3_errmsg(m_db);
    Close();
    // Only Create mode replaces a damaged file; otherwise it stays where it is. A lock or an
    // access error is not damage and never leads to a rename.
    if (!IsDamage(rc) || attempt > 0 || mode != Mode::Create) return error;
    // Not a database, or a damaged one: kept for whoever wants to look at
    // it, out of the way of a new one.
    const std::string aside = path + ".damaged-" + CompactNow();
    std::error_code renamed;
    std::filesystem::rename(path, aside, renamed);
    if (renamed) return error + " (and it cannot be moved aside: " + renamed.message() + ")";
    // SQLite finds these two by the database's name, so left behind they would be taken as
    // belonging to the new file. Often they do not exist, hence the ignored error.
    for (const char* companion : {"-wal", "-shm"}) {
      std::error_code gone;
      std::filesystem::rename(path + companion, aside + companion, gone);
    }
    if (movedTo) *movedTo = aside;
    if (damage) *damage = error;
  }
  // WAL lets a listing read while an upgrade writes, and a commit costs no
  // wait for the disk (synchronous NORMAL: a power loss may lose the last
  // commit, never the file).
  bool wal = false;
  {
    // WAL mode is stored in the file, so asking first spares an existing history the switch and
    // the lock it needs. The inner scope finalizes the query before the mode is changed.
    Statement journal(m_db, "PRAGMA journal_mode");
    wal = journal.Ok() && journal.Step() == SQLITE_ROW && journal.Text(0) == "wal";
  }
  if (!wal && mode == Mode::Create) {
    if (const std::string error = Exec("PRAGMA journal_mode=WAL"); !error.empty()) {
      Close();
      return error;
    }
  }
  // Both settings belong to the connection, not the file, and are made at each opening. SQLite
  // ignores a change of foreign_keys inside a transaction, so it comes before Migrate.
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA foreign_keys=ON");
  if (std::string error = Migrate(); !error.empty()) {
    Close();
    return error;
  }
  return {};
}

// Tables and version numbers change in one transaction: a failure or a crash leaves the old
// version whole, never a half-migrated one.
std::string Store::Migrate() {
  // Gives the first column of the first row, or -1 when the query fails, which matches no valid
  // version or id.
  const auto read = [this](const char* pragma) {
    Statement statement(m_db, pragma);
    return statement.Ok() && statement.Step() == SQLITE_ROW ? statement.Number(0).value_or(0) : -1;
  };
  // The usual case, a current database, ends here without asking for the write lock.
  if (read("PRAGMA user_version") == kSchemaVersion && read("PRAGMA application_id") == kApplicationId) return {};
  if (std::string error = Exec("BEGIN IMMEDIATE"); !error.empty()) return error;
  // Read again under the write lock: another process may have migrated it.
  const std::int64_t version = read("PRAGMA user_version");
  const std::int64_t application = read("PRAGMA application_id");
  const std::int64_t tables = read("SELECT count(*) FROM sqlite_master");
  std::string error;
  // A new file has id 0, version 0 and no tables, and passes. Id 0 and version 0 with three tables
  // is refused, as is any other nonzero id; id 0 with version 1 passes and is migrated onwards.
  if (application != kApplicationId && (application != 0 || (version == 0 && tables > 0))) {
    error = "it is an SQLite database of another program";
  } else if (version > kSchemaVersion) {
    error = "its schema version " + std::to_string(version) + " is newer than this program's (" +
            std::to_string(kSchemaVersion) + ")";
  } else {
    // Starts after the version found: from 0 it runs entries 0 and up, from 1 it begins at entry
    // 1, and at the current version it runs none and only the numbers are written.
    for (std::int64_t next = version + 1; next <= kSchemaVersion && error.empty(); ++next) {
      error = Exec(Migrations()[static_cast<std::size_t>(next - 1)]);
    }
    if (error.empty()) {
      error = Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    }
    if (error.empty()) error = Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
  }
  if (!error.empty()) {
    Exec("ROLLBACK");
    return error;
  }
  return Exec("COMMIT");
}

// Can be called again and again for one run: the run id finds the row, which is updated, and
// record.id is set from it. Readers see the row and its stages either as before or as after, never
// mixed.
std::string Store::Save(Record& record) {
  if (!m_db) return "not open";
  if (std::string error = Exec("BEGIN IMMEDIATE"); !error.empty()) return error;
  const std::vector<std::string> columns = RecordColumns();
  std::vector<std::string> values;
  std::vector<std::string> updates;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    values.push_back("?" + std::to_string(i + 1));
    // Builds "started_at=excluded.started_at", where excluded is the row the insert tried to add.
    // The run id is the key of the conflict and stays. Updating in place also keeps the row's id,
    // which a replacing insert would change.
    if (columns[i] != "run_id") updates.push_back(columns[i] + "=excluded." + columns[i]);
  }
  std::string error;
  {
    Statement upsert(m_db, "INSERT INTO upgrade (" + Joined(columns, ", ") + ") VALUES (" + Joined(values, ", ") +
                               ") ON CONFLICT(run_id) DO UPDATE SET " + Joined(updates, ", "));
    int index = 1;
    for (const TextField& field : TextFields()) upsert.Bind(index++, field.of(record));
    for (const NumberField& field : NumberFields()) upsert.Bind(index++, field.of(record));
    if (!upsert.Ok() || upsert.Step() != SQLITE_DONE) error = Error("the record cannot be written");
  }
  if (error.empty()) {
    // SQLite's last insert id is not set when the upsert ends in an update, so the id is looked
    // up.
    Statement id(m_db, "SELECT id FROM upgrade WHERE run_id = ?1");
    id.Bind(1, record.runId);
    if (id.Ok() && id.Step() == SQLITE_ROW) {
      record.id = id.Number(0).value_or(0);
    } else {
      error = Error("the record cannot be read back");
    }
  }
  if (error.empty()) {
    // The stages are written anew each time. Without this, their numbers would collide with the
    // primary key on the second save, and a shorter list would leave old rows behind.
    Statement clear(m_db, "DELETE FROM stage WHERE upgrade_id = ?1");
    clear.Bind(1, record.id);
    if (!clear.Ok() || clear.Step() != SQLITE_DONE) error = Error("the stages cannot be written");
  }
  if (error.empty()) {
    const std::vector<std::string> stageColumns = StageColumns();
    std::vector<std::string> stageValues = {"?1", "?2"};
    // Two placeholders are taken by the upgrade's id and the stage number, so the first field gets
    // "?3"; the index below starts at 3 to match.
    for (std::size_t i = 0; i < stageColumns.size(); ++i) stageValues.push_back("?" + std::to_string(i + 3));
    Statement insert(m_db, "INSERT INTO stage (upgrade_id, number, " + Joined(stageColumns, ", ") + ") VALUES (" +
                               Joined(stageValues, ", ") + ")");
    for (std::size_t number = 0; number < record.stages.size() && error.empty(); ++number) {
      const StageRun& stage = record.stages[number];
      insert.Reset();
      insert.Bind(1, record.id);
      insert.Bind(2, static_cast<std::int64_t>(number + 1));
      int index = 3;
      for (const StageTextField& field : StageTextFields()) insert.Bind(index++, stage.*field.member);
      for (const StageNumberField& field : StageNumberFields()) insert.Bind(index++, stage.*field.member);
      if (!insert.Ok() || insert.Step() != SQLITE_DONE) error = Error("the stages cannot be written");
    }
  }
  if (!error.empty()) {
    Exec("ROLLBACK");
    return error;
  }
  return Exec("COMMIT");
}

// Newest first, each with its stages in order. The list is emptied at the start, but after an
// error it may hold records already read.
std::string Store::List(const Filter& filter, bool withLog, std::vector<Record>& records) {
  records.clear();
  if (m_missing) return {};
  if (!m_db) return "not open";
  m_waitLimit = SteadyClock::now() + kBusyWait;
  std::vector<std::string> columns = RecordColumns();
  for (std::string& column : columns) {
    // An empty literal takes the column's place, so the positions read below still match the
    // fields while the logs are not loaded.
    if (column == "log" && !withLog) column = "''";
  }
  // An empty filter value lets every row through. Times are compared as text, so `since` has to be
  // written in the form of started_at; the id settles the order of equal times.
  Statement select(m_db, "SELECT id, " + Joined(columns, ", ") +
                             " FROM upgrade WHERE (?1 = '' OR tester_serial = ?1) AND (?2 = '' OR started_at >= ?2)"
                             " ORDER BY started_at DESC, id DESC");
  select.Bind(1, filter.serial);
  select.Bind(2, filter.since);
  if (!select.Ok()) return Error("the records cannot be read");
  int rc = SQLITE_ROW;
  while ((rc = select.Step()) == SQLITE_ROW) {
    Record record;
    record.id = select.Number(0).value_or(0);
    int column = 1;
    for (const TextField& field : TextFields()) field.in(record) = select.Text(column++);
    for (const NumberField& field : NumberFields()) field.set(record, select.Number(column++));
    records.push_back(std::move(record));
  }
  // The loop also ends on an error, and only SQLITE_DONE proves that the list is complete.
  if (rc != SQLITE_DONE) return Error("the records cannot be read");

  const std::vector<std::string> stageColumns = StageColumns();
  Statement stages(m_db, "SELECT " + Joined(stageColumns, ", ") + " FROM stage WHERE upgrade_id = ?1 ORDER BY number");
  if (!stages.Ok()) return Error("the stages cannot be read");
  for (Record& record : records) {
    stages.Reset();
    stages.Bind(1, record.id);
    while ((rc = stages.Step()) == SQLITE_ROW) {
      StageRun stage;
      int column = 0;
      for (const StageTextField& field : StageTextFields()) stage.*field.member = stages.Text(column++);
      for (const StageNumberField& field : StageNumberFields())
        stage.*field.member = stages.Number(column++).value_or(0);
      record.stages.push_back(std::move(stage));
    }
    if (rc != SQLITE_DONE) return Error("the stages cannot be read");
  }
  // A record whose process has gone is shown as interrupted also where it
  // could not be marked so (a history this process may not write).
  const std::string computer = ComputerName();
  // Only this computer's records are judged, since a process id says nothing about another
  // machine. The change is made in the list, not in the database; MarkInterrupted does that.
  for (Record& record : records) {
    if (record.outcome == kInProgress && record.computer == computer &&
        !IsProcessRunning({record.processId, record.processStart})) {
      record.outcome = kInterrupted;
      for (StageRun& stage : record.stages) {
        if (stage.result == kStageRunning) stage.result = kStageInterrupted;
      }
    }
  }
  // Filtered here and not in the SQL, because the loop above may have changed the outcome: a row
  // stored as in progress whose process is gone has to be found under interrupted.
  if (!filter.outcome.empty()) {
    std::erase_if(records, [&](const Record& record) { return record.outcome != filter.outcome; });
  }
  return {};
}

// Writes down what List only shows. The lock taken at the start keeps other processes from
// changing a record between the check of its process and the update.
std::string Store::MarkInterrupted(const std::string& computer, int* marked) {
  if (marked) *marked = 0;
  if (!m_db) return "not open";
  if (std::string error = Exec("BEGIN IMMEDIATE"); !error.empty()) return error;
  // Collected first and updated afterwards, so that no update changes rows the query is still
  // walking through.
  std::vector<std::int64_t> gone;
  std::string error;
  {
    Statement select(m_db, "SELECT id, process_id, process_start FROM upgrade WHERE outcome = ?1 AND computer = ?2");
    select.Bind(1, std::string(kInProgress));
    select.Bind(2, computer);
    int rc = SQLITE_ROW;
    while (select.Ok() && (rc = select.Step()) == SQLITE_ROW) {
      // The start text goes along with the id because systems give the ids of ended processes to
      // new ones.
      if (!IsProcessRunning({select.Number(1).value_or(0), select.Text(2)})) gone.push_back(*select.Number(0));
    }
    if (!select.Ok() || rc != SQLITE_DONE) error = Error("the records cannot be read");
  }
  Statement upgrade(m_db, "UPDATE upgrade SET outcome = ?2 WHERE id = ?1");
  Statement stage(m_db, "UPDATE stage SET result = ?2 WHERE upgrade_id = ?1 AND result = ?3");
  for (const std::int64_t id : gone) {
    if (!error.empty()) break;
    upgrade.Reset();
    upgrade.Bind(1, id);
    upgrade.Bind(2, std::string(kInterrupted));
    stage.Reset();
    stage.Bind(1, id);
    stage.Bind(2, std::string(kStageInterrupted));
    // Only a stage still marked as running is changed; those that had ended keep their result.
    stage.Bind(3, std::string(kStageRunning));
    if (!upgrade.Ok() || upgrade.Step() != SQLITE_DONE || !stage.Ok() || stage.Step() != SQLITE_DONE) {
      error = Error("a record cannot be marked interrupted");
    }
  }
  if (!error.empty()) {
    Exec("ROLLBACK");
    return error;
  }
  if (marked) *marked = static_cast<int>(gone.size());
  return Exec("COMMIT");
}

// Opens no transaction of its own, so Clear can call it inside one.
std::string Store::Count(int& count) {
  count = 0;
  if (m_missing) return {};
  if (!m_db) return "not open";
  m_waitLimit = SteadyClock::now() + kBusyWait;
  Statement select(m_db, "SELECT count(*) FROM upgrade");
  if (!select.Ok() || select.Step() != SQLITE_ROW) return Error("the records cannot be counted");
  count = static_cast<int>(select.Number(0).value_or(0));
  return {};
}

std::string Store::Clear(int& deleted) {
  deleted = 0;
  if (m_missing) return {};
  if (!m_db) return "not open";
  if (std::string error = Exec("BEGIN IMMEDIATE"); !error.empty()) return error;
  // Counted under the write lock, so the number is that of the rows deleted even when another
  // process is adding records.
  int count = 0;
  std::string error = Count(count);
  // Stages go first, so the deletion does not depend on the foreign key's cascade.
  if (error.empty()) error = Exec("DELETE FROM stage; DELETE FROM upgrade;");
  if (!error.empty()) {
    Exec("ROLLBACK");
    return error;
  }
  if (error = Exec("COMMIT"); !error.empty()) return error;
  // Set only once the commit has succeeded; on each error path it stays 0.
  deleted = count;
  // The deleted records' pages hold their texts still: a bench handed on
  // keeps none of them.
  Exec("VACUUM");
  Exec("PRAGMA wal_checkpoint(TRUNCATE)");
  return {};
}

}  // namespace history
