// A scripted serial line for engine and page tests, on the virtual clock.
//
// FakeLine is the far end: it records every byte the program writes with
// the virtual time of the write, and answers reads from timed input that a
// test feeds (or that a peer, such as the in-process simulator, produces).
// The program reaches it through the normal open call: install a
// ScopedFakePortOpener, and every OpenSerialPort() returns a FakePort on the
// line (or fails, if the test says so).
//
// Reads follow the port's time-outs on the virtual clock: with a first-byte
// wait (interactive profile) a read with nothing to hand moves the clock to
// the moment the first byte arrives, or by the whole wait when none comes
// in time; without one (streaming profile) it returns at once.
//
// Thread safety: a FakeLine may be used from the test thread and a worker at
// once; every member locks.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zqtest {

// Something on the far end that answers what it receives, over time.
class LinePeer {
 public:
  virtual ~LinePeer() = default;
  virtual void OnReceive(std::string_view bytes, platform::TimePoint at) = 0;
  // Output that the peer has produced by `upTo`, removed from it.
  virtual std::string TakeOutput(platform::TimePoint upTo) = 0;
  // When the peer's next output byte is due, if it has any pending.
  virtual std::optional<platform::TimePoint> NextOutputTime() = 0;
};

struct WrittenBlock {
  platform::TimePoint at;  // virtual time of the write
  std::string bytes;
};

class FakeLine {
 public:
  explicit FakeLine(platform::VirtualClock& clock) : m_clock(clock) {}

  // Input that arrives `delay` from now on the virtual clock.
  void Feed(std::string bytes, platform::Duration delay = platform::Duration::zero());
  // The next reads return these, in order, whatever the clock says; a
  // nullopt entry is a read that fails at the port.
  void QueueRead(std::optional<std::string> reply);
  // Called for every block written (after it is recorded), e.g. to answer.
  void OnWrite(std::function<void(FakeLine&, const std::string&)> responder);
  void SetPeer(LinePeer* peer);
  // Called after every read with what it returned (nullopt: it failed).
  void OnRead(std::function<void(const std::optional<std::string>&)> observer);

  // Writes take the time of a 38400-baud line (about 260 us a byte) on the
  // virtual clock, so that the far end answers while a stream is still
  // going out; by default a write takes no time.
  void SetLineRate(bool lineRate);
  static constexpr platform::Duration kLineByteTime = std::chrono::nanoseconds(1000000000 / 3840);

  // Faults: writes fail from now on / the device disappears (reads and
  // writes fail) / the open fails.
  void FailWrites(bool fail);
  void Disconnect();
  void FailOpen(bool fail);
  // The port's queued output was dropped; the line holds nothing queued (a
  // write reaches the far end at once), so this only records when it
  // happened: the number of blocks written before each discard, and a call
  // to the observer.
  void DiscardOutput();
  void OnDiscard(std::function<void()> observer);
  std::vector<std::size_t> Discards() const;

  std::vector<WrittenBlock> Writes() const;
  std::string AllWritten() const;
  void ClearWrites();
  bool IsOpen() const;
  int OpenCount() const;
  platform::SerialTimeouts Timeouts() const;
  platform::VirtualClock& Clock() { return m_clock; }

  // SerialPort operations of the port object on this line.
  bool Open();
  void Close();
  void SetTimeouts(const platform::SerialTimeouts& timeouts);
  platform::WriteResult Write(std::span<const std::uint8_t> bytes);
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer);

 private:
  struct Pending {
    platform::TimePoint at;
    std::string bytes;
  };
  void CollectLocked(platform::TimePoint now);
  std::optional<platform::TimePoint> NextArrivalLocked();
  std::optional<std::size_t> ReadLocked(std::span<std::uint8_t> buffer);

  platform::VirtualClock& m_clock;
  mutable std::recursive_mutex m_mutex;
  std::deque<Pending> m_pending;
  std::string m_arrived;  // arrived and not yet read
  std::deque<std::optional<std::string>> m_scripted;
  std::function<void(FakeLine&, const std::string&)> m_responder;
  std::function<void(const std::optional<std::string>&)> m_readObserver;
  std::function<void()> m_discardObserver;
  LinePeer* m_peer = nullptr;
  std::vector<WrittenBlock> m_writes;
  platform::SerialTimeouts m_timeouts;
  std::vector<std::size_t> m_discards;
  bool m_lineRate = false;
  bool m_failWrites = false;
  bool m_disconnected = false;
  bool m_failOpen = false;
  bool m_open = false;
  int m_openCount = 0;
};

// Installs the virtual clock and makes every port open on `line`.
class ScopedFakePortOpener {
 public:
  explicit ScopedFakePortOpener(FakeLine& line);

 private:
  platform::ScopedClock m_clock;
  platform::ScopedSerialPortOpener m_opener;
};

}  // namespace zqtest
