// The history's own thread: it opens the database, marks the runs whose
// process died as interrupted, and writes each record it is handed, so that
// nothing the database does (a lock held by another process, a slow or full
// disk, a damaged file) ever makes the upgrade wait.
//
// The recorder hands over whole records; a record handed over again before
// its last copy was written replaces that copy. Each write is one
// transaction. What the user must be told (the record could not be kept, a
// damaged file was moved aside) is kept for the user-interface thread, once
// each, and announced through `notify` (called on the writer's thread).
//
// The writer also keeps what the history knew of earlier upgrades when it
// opened (without their logs), and the records handed to it since: the
// identification page's note is made from that, without a query.
//
// Thread safety: every public member may be called from any thread; the
// store is used on the writer's thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/record.h"
#include "history/store.h"

namespace history {

// How long a write that gives up takes to say so.
inline constexpr std::chrono::milliseconds kGiveUpGrace{250};

class Writer {
 public:
  Writer(std::string path, std::function<void()> notify);
  ~Writer();  // finishes at once: what is not written by then is given up
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void Submit(const Record& record);
  // Waits until every record handed over is written (or has failed), at
  // most until `deadline`; writes still waiting for another process then
  // give up.
  void Finish(std::chrono::steady_clock::time_point deadline);
  // Texts for the user, each once; taken by the caller.
  std::vector<std::string> TakeNotices();

  // Earlier records (and those handed over since), newest last; waits for
  // the opening at most `wait`.
  std::vector<Record> Known(std::chrono::milliseconds wait);

 private:
  void Run();
  void Fail(const std::string& error);

  const std::string m_path;
  const std::function<void()> m_notify;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<Record> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  bool m_opened = false;  // the opening was tried (known records loaded, if any)
  bool m_toldFailure = false;
  std::vector<std::string> m_notices;
  std::vector<Record> m_known;
  Store m_store;
  std::thread m_thread;
};

}  // namespace history
