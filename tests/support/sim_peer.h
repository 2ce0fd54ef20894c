// The simulated tester as the far end of a FakeLine: engine and page tests
// run the real tester model in-process on the virtual clock.
//
//   platform::VirtualClock clock;
//   zqtest::FakeLine line{clock};
//   zqtest::ScopedFakePortOpener opener{line};
//   zqtest::SimPeer tester{line, *sim::FindProfile("hipot")};
//
// Every byte the program writes reaches the tester at the virtual time of
// the write; every read collects what the tester has sent by then, and an
// interactive read waits (on the virtual clock) for the tester's next byte.
// When the simulated cable comes off, the line disconnects.
//
// Thread safety: the line calls in under its own lock; the accessors here
// lock too, so a test may look at the tester while a worker uses the line.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "sim/tester.h"
#include "tests/support/fake_port.h"

namespace zqtest {

class SimPeer : public LinePeer {
 public:
  explicit SimPeer(FakeLine& line, sim::Options options = {});
  ~SimPeer() override;  // detaches from the line
  SimPeer(const SimPeer&) = delete;
  SimPeer& operator=(const SimPeer&) = delete;

  void OnReceive(std::string_view bytes, platform::TimePoint at) override;
  std::string TakeOutput(platform::TimePoint upTo) override;
  std::optional<platform::TimePoint> NextOutputTime() override;

  void PowerCycle();  // at the line's current virtual time
  // The cable comes off or goes back on (the port stays), at the line's
  // current virtual time.
  void SetCableConnected(bool connected);
  sim::TesterState State() const;
  std::string ReceivedBytes() const;
  std::string LastFlashBytes() const;
  // Runs `visit` with the tester under the peer's lock.
  void Inspect(const std::function<void(const sim::Tester&)>& visit) const;

 private:
  FakeLine& m_line;
  mutable std::mutex m_mutex;
  sim::Tester m_tester;
};

}  // namespace zqtest
