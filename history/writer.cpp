#include "history/writer.h"

#include <map>
#include <utility>

#include "history/system.h"
#include "package/sha256.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"

namespace history {
namespace {

// The SHA-256 of a package image, once per image.
std::string ImageDigest(std::int64_t resource) {
  static std::mutex mutex;
  static std::map<std::int64_t, std::string> digests;
  const std::lock_guard lock(mutex);
  auto found = digests.find(resource);
  if (found != digests.end()) return found->second;
  const auto image = platform::FindResource(static_cast<int>(resource), res::kSrecFile);
  const std::string digest = image ? package::ToHex(package::Sha256(*image)) : "";
  digests.emplace(resource, digest);
  return digest;
}

}  // namespace

Writer::Writer(std::string path, std::function<void()> notify)
    : m_path(std::move(path)), m_notify(std::move(notify)), m_thread([this] { Run(); }) {}

Writer::~Writer() {
  Finish(std::chrono::steady_clock::now());
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void Writer::Submit(const Record& record) {
  {
    std::lock_guard lock(m_mutex);
    bool replaced = false;
    for (Record& queued : m_queue) {
      if (queued.runId == record.runId) {
        queued = record;
        replaced = true;
      }
    }
    if (!replaced) m_queue.push_back(record);
    Record summary = record;
    summary.log.clear();
    std::erase_if(m_known, [&](const Record& known) { return known.runId == record.runId; });
    m_known.push_back(std::move(summary));
  }
  m_changed.notify_all();
}

void Writer::Finish(std::chrono::steady_clock::time_point deadline) {
  m_store.GiveUpAt(deadline);
  std::unique_lock lock(m_mutex);
  // A write that waits for another process gives up at the deadline and
  // fails a moment later: that failure is still to be told.
  m_changed.wait_until(lock, deadline + kGiveUpGrace, [this] { return m_queue.empty() && !m_busy; });
}

std::vector<std::string> Writer::TakeNotices() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_notices, {});
}

std::vector<Record> Writer::Known(std::chrono::milliseconds wait) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, wait, [this] { return m_opened; });
  return m_known;
}

void Writer::Fail(const std::string& error) {
  {
    std::lock_guard lock(m_mutex);
    if (m_toldFailure) return;
    m_toldFailure = true;
    m_notices.push_back(platform::Format(platform::LoadString(res::IDS_HISTORY_NOT_KEPT), {m_path, error}));
  }
  if (m_notify) m_notify();
}

void Writer::Run() {
  KeepFileSizeLimitFromEndingTheProcess();
  std::string openError;
  {
    std::string movedTo;
    std::string damage;
    openError = m_store.Open(m_path, Store::Mode::Create, &movedTo, &damage);
    if (!movedTo.empty()) {
      {
        std::lock_guard lock(m_mutex);
        m_notices.push_back(
            platform::Format(platform::LoadString(res::IDS_HISTORY_DAMAGED), {m_path, damage, movedTo}));
      }
      if (m_notify) m_notify();
    }
    // What is known is read first (it shows runs whose process died as
    // interrupted); marking them so may wait for another writer.
    std::vector<Record> known;
    if (openError.empty()) m_store.List({}, false, known);
    std::lock_guard lock(m_mutex);
    // Oldest first, then what was handed over meanwhile.
    std::vector<Record> merged(known.rbegin(), known.rend());
    for (Record& submitted : m_known) {
      std::erase_if(merged, [&](const Record& old) { return old.runId == submitted.runId; });
      merged.push_back(std::move(submitted));
    }
    m_known = std::move(merged);
    m_opened = true;
  }
  m_changed.notify_all();
  if (openError.empty()) m_store.MarkInterrupted(ComputerName());

  std::unique_lock lock(m_mutex);
  for (;;) {
    m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) return;  // stopping, nothing left
    Record record = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    lock.unlock();
    for (StageRun& stage : record.stages) {
      if (stage.imageSha256.empty() && stage.resource != 0) stage.imageSha256 = ImageDigest(stage.resource);
    }
    // A database that could not be opened is tried again with each record
    // (another process may have let go of it).
    if (!m_store.IsOpen()) openError = m_store.Open(m_path, Store::Mode::Create);
    const std::string error = m_store.IsOpen() ? m_store.Save(record) : openError;
    if (!error.empty()) Fail(error);
    lock.lock();
    m_busy = false;
    m_changed.notify_all();
  }
}

}  // namespace history
