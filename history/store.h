// The upgrade history's database: one SQLite file (WAL mode, so that a
// listing never waits for a writer and writers wait for each other only
// briefly), its schema with a version (PRAGMA user_version) and the
// migrations from the first version on, and the few statements the history
// needs. Every statement binds its values as parameters; the file's path is
// used only as a path.
//
// A file that is not a database, or a damaged one, is moved aside
// ("history.db.damaged-20261218T101112Z") and a new one is started. A
// database of another program (an SQLite file with tables that are not
// ours) is left alone and refused.
//
// Writers wait for each other (SQLITE_BUSY) until a deadline, never for
// ever: kBusyWait for each transaction, or earlier when GiveUpAt() says so.
//
// Thread safety: one thread at a time per Store; GiveUpAt from any thread.
// Several processes may use the same file at once.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "history/record.h"

struct sqlite3;

namespace history {

inline constexpr int kSchemaVersion = 2;
// 'ZQUH': the file is an upgrade history.
inline constexpr int kApplicationId = 0x5A515548;
// How long one transaction waits for another writer: long enough for eight
// processes writing at once, and spent on the history's own thread.
inline constexpr std::chrono::milliseconds kBusyWait{5000};

struct Filter {
  std::string serial;   // empty: any
  std::string since;    // UTC text; empty: any
  std::string outcome;  // empty: any
};

class Store {
 public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  enum class Mode { Create, ExistingOnly };
  // Opens the file, making it and its folder when `mode` allows, and brings
  // its schema to kSchemaVersion. Returns an error text (empty: open). A
  // damaged file moved aside is named in `movedTo`, with why in `damage`.
  std::string Open(const std::string& path, Mode mode, std::string* movedTo = nullptr, std::string* damage = nullptr);
  bool IsOpen() const { return m_db != nullptr; }
  // Open(ExistingOnly) found no file.
  bool Missing() const { return m_missing; }
  const std::string& Path() const { return m_path; }
  void Close();

  // Inserts the record, or replaces the one with its run id (stages too),
  // in one transaction; sets record.id. Returns an error text.
  std::string Save(Record& record);
  // Records newest first; `withLog` false leaves the logs out.
  std::string List(const Filter& filter, bool withLog, std::vector<Record>& records);
  // Records of this computer whose process has gone without ending them
  // become "interrupted" (and their running stage too).
  std::string MarkInterrupted(const std::string& computer, int* marked = nullptr);
  std::string Count(int& count);
  // Deletes every record and gives the space back.
  std::string Clear(int& deleted);

  // Waits for other writers end by this moment at the latest (from any
  // thread: the recorder's shutdown shortens the last write).
  void GiveUpAt(std::chrono::steady_clock::time_point moment);

 private:
  static int OnBusy(void* store, int count);
  std::string Error(const char* what) const;
  std::string Migrate();
  std::string Exec(const char* sql);

  sqlite3* m_db = nullptr;
  std::string m_path;
  bool m_missing = false;
  std::atomic<std::chrono::steady_clock::rep> m_giveUpAt{0};
  std::chrono::steady_clock::time_point m_waitLimit{};
};

// The schema of each version, as the migrations make it (docs/history.md).
const std::vector<const char*>& Migrations();

}  // namespace history
