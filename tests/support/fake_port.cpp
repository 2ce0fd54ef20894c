/*
 * Plays a serial line on a virtual clock: ports forward each operation to one shared FakeLine,
 * which records writes and hands out input. Fed blocks wait in m_pending until due, then move to
 * m_arrived, where reads take them; scripted replies bypass both. Time moves here only when a read
 * waits for its first byte or a write is charged at line rate. Callbacks are copied under the lock
 * and called after it is released, while the peer is called with the lock held.
 */
#include "tests/support/fake_port.h"

#include <algorithm>
#include <cerrno>

namespace zqtest {
namespace {

// Refers to the line without owning it, so the line must outlive the port. Destroying the port
// closes the line, which is what lets the next Open() succeed.
class FakePort : public platform::SerialPort {
 public:
  explicit FakePort(FakeLine& line) : m_line(line) {}
  ~FakePort() override { m_line.Close(); }
  void SetTimeouts(const platform::SerialTimeouts& timeouts) override { m_line.SetTimeouts(timeouts); }
  platform::WriteResult Write(std::span<const std::uint8_t> bytes) override { return m_line.Write(bytes); }
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override { return m_line.Read(buffer); }
  void DiscardOutput() override { m_line.DiscardOutput(); }

 private:
  FakeLine& m_line;
};

}  // namespace

void FakeLine::Feed(std::string bytes, platform::Duration delay) {
  std::lock_guard lock(m_mutex);
  m_pending.push_back({m_clock.Now() + delay, std::move(bytes)});
  // Reads look only at the front, so the queue must stay in time order. The stable sort keeps
  // blocks due at the same moment in the order fed. Feeding B with 20 ms and then A with 10 ms at
  // the same clock time delivers A first.
  std::stable_sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
}

void FakeLine::QueueRead(std::optional<std::string> reply) {
  std::lock_guard lock(m_mutex);
  m_scripted.push_back(std::move(reply));
}

void FakeLine::OnWrite(std::function<void(FakeLine&, const std::string&)> responder) {
  std::lock_guard lock(m_mutex);
  m_responder = std::move(responder);
}

void FakeLine::SetPeer(LinePeer* peer) {
  std::lock_guard lock(m_mutex);
  m_peer = peer;
}

void FakeLine::OnRead(std::function<void(const std::optional<std::string>&)> observer) {
  std::lock_guard lock(m_mutex);
  m_readObserver = std::move(observer);
}

void FakeLine::SetLineRate(bool lineRate) {
  std::lock_guard lock(m_mutex);
  m_lineRate = lineRate;
}

void FakeLine::FailWrites(bool fail) {
  std::lock_guard lock(m_mutex);
  m_failWrites = fail;
}

void FakeLine::Disconnect() {
  std::lock_guard lock(m_mutex);
  m_disconnected = true;
}

void FakeLine::FailOpen(bool fail) {
  std::lock_guard lock(m_mutex);
  m_failOpen = fail;
}

std::vector<WrittenBlock> FakeLine::Writes() const {
  std::lock_guard lock(m_mutex);
  return m_writes;
}

std::string FakeLine::AllWritten() const {
  std::lock_guard lock(m_mutex);
  std::string all;
  for (const WrittenBlock& block : m_writes) all += block.bytes;
  return all;
}

void FakeLine::ClearWrites() {
  std::lock_guard lock(m_mutex);
  m_writes.clear();
  // Discards are positions in m_writes, so they lose their meaning once the blocks are gone.
  m_discards.clear();
}

void FakeLine::DiscardOutput() {
  std::function<void()> observer;
  {
    std::lock_guard lock(m_mutex);
    // After two blocks this records 2: the discard came after the second block and before the
    // third.
    m_discards.push_back(m_writes.size());
    observer = m_discardObserver;
  }
  if (observer) observer();
}

void FakeLine::OnDiscard(std::function<void()> observer) {
  std::lock_guard lock(m_mutex);
  m_discardObserver = std::move(observer);
}

std::vector<std::size_t> FakeLine::Discards() const {
  std::lock_guard lock(m_mutex);
  return m_discards;
}

bool FakeLine::IsOpen() const {
  std::lock_guard lock(m_mutex);
  return m_open;
}

int FakeLine::OpenCount() const {
  std::lock_guard lock(m_mutex);
  return m_openCount;
}

platform::SerialTimeouts FakeLine::Timeouts() const {
  std::lock_guard lock(m_mutex);
  return m_timeouts;
}

bool FakeLine::Open() {
  std::lock_guard lock(m_mutex);
  // One port at a time: a second open is refused until the first port is destroyed. Refused
  // attempts do not raise m_openCount.
  if (m_failOpen || m_open) return false;
  m_open = true;
  ++m_openCount;
  // A new port starts with default time-outs, not those of the previous one. Unread input and
  // scripted replies do carry over.
  m_timeouts = platform::SerialTimeouts{};
  return true;
}

void FakeLine::Close() {
  std::lock_guard lock(m_mutex);
  m_open = false;
}

void FakeLine::SetTimeouts(const platform::SerialTimeouts& timeouts) {
  std::lock_guard lock(m_mutex);
  m_timeouts = timeouts;
}

platform::WriteResult FakeLine::Write(std::span<const std::uint8_t> bytes) {
  std::function<void(FakeLine&, const std::string&)> responder;
  std::string block(bytes.begin(), bytes.end());
  {
    std::lock_guard lock(m_mutex);
    // A failed write leaves no trace: it is not recorded, and neither the peer nor the responder
    // sees it.
    if (m_disconnected || m_failWrites) return {false, 0};
    // Taken before the clock moves, so both the record and the peer see the start of the write. At
    // line rate a 64-byte block then advances the clock by 64 * 260416 ns, about 16.7 ms.
    const platform::TimePoint now = m_clock.Now();
    m_writes.push_back({now, block});
    if (m_peer) m_peer->OnReceive(block, now);
    responder = m_responder;
    // The write returns once its bytes are on the line.
    if (m_lineRate) m_clock.Advance(kLineByteTime * static_cast<platform::Duration::rep>(block.size()));
  }
  // Runs after the clock has moved, so a delay passed to Feed() from here counts from the end of
  // the write.
  if (responder) responder(*this, block);
  return {true, bytes.size()};
}

// Moves everything due by `now` into m_arrived. Within one call fed input goes ahead of the peer's
// output, whatever their exact times.
void FakeLine::CollectLocked(platform::TimePoint now) {
  while (!m_pending.empty() && m_pending.front().at <= now) {
    m_arrived += m_pending.front().bytes;
    m_pending.pop_front();
  }
  if (m_peer) m_arrived += m_peer->TakeOutput(now);
}

std::optional<platform::TimePoint> FakeLine::NextArrivalLocked() {
  std::optional<platform::TimePoint> next;
  if (!m_pending.empty()) next = m_pending.front().at;
  if (m_peer) {
    // The peer's time wins only when it is strictly earlier than the first fed block, or when
    // nothing is fed.
    if (const auto peerNext = m_peer->NextOutputTime(); peerNext && (!next || *peerNext < *next)) next = peerNext;
  }
  return next;
}

std::optional<std::size_t> FakeLine::Read(std::span<std::uint8_t> buffer) {
  std::function<void(const std::optional<std::string>&)> observer;
  std::optional<std::size_t> count;
  {
    std::lock_guard lock(m_mutex);
    count = ReadLocked(buffer);
    observer = m_readObserver;
  }
  if (observer) {
    observer(count ? std::optional<std::string>(std::string(buffer.begin(), buffer.begin() + *count)) : std::nullopt);
  }
  return count;
}

// Needs m_mutex held. The order of the checks matters: a disconnected line fails even with replies
// scripted, and a scripted reply is returned without touching the clock or the arrived input.
std::optional<std::size_t> FakeLine::ReadLocked(std::span<std::uint8_t> buffer) {
  if (m_disconnected) return std::nullopt;
  if (!m_scripted.empty()) {
    std::optional<std::string> reply = std::move(m_scripted.front());
    m_scripted.pop_front();
    if (!reply) return std::nullopt;
    // One entry answers one read; whatever exceeds the buffer is not kept for the next read.
    const std::size_t count = std::min(reply->size(), buffer.size());
    std::copy_n(reply->begin(), count, buffer.begin());
    return count;
  }
  const platform::TimePoint start = m_clock.Now();
  CollectLocked(start);
  if (m_arrived.empty() && m_timeouts.readFirstByteWait > platform::Duration::zero()) {
    const platform::TimePoint deadline = start + m_timeouts.readFirstByteWait;
    const auto next = NextArrivalLocked();
    // With a 100 ms wait, input due in 30 ms moves the clock by 30 ms and is returned. Input due
    // in 150 ms moves it by the full 100 ms, and the read returns 0 bytes.
    if (next && *next <= deadline) {
      // A peer may report a time that has already passed; the clamp keeps the clock from being
      // asked to go back.
      m_clock.Advance(std::max(*next - start, platform::Duration::zero()));
    } else {
      m_clock.Advance(m_timeouts.readFirstByteWait);
    }
    CollectLocked(m_clock.Now());
  }
  const std::size_t count = std::min(m_arrived.size(), buffer.size());
  std::copy_n(m_arrived.begin(), count, buffer.begin());
  m_arrived.erase(0, count);
  // Zero means that nothing came in time; a failure is nullopt. Bytes beyond the buffer stay in
  // m_arrived.
  return count;
}

ScopedFakePortOpener::ScopedFakePortOpener(FakeLine& line)
    : m_clock(line.Clock()), m_opener([&line](const std::string& path) {
        platform::OpenResult result;
        if (line.Open()) {
          result.port = std::make_unique<FakePort>(line);
        } else {
          // The same code covers both refusals, a line already open and one told to fail.
          result.error = EBUSY;
          result.message = "fake line refused the open of " + path;
        }
        return result;
      }) {}

}  // namespace zqtest
