/*
 * Joins a tester model to a FakeLine: written bytes go into the model with their time, and the
 * line fetches the output due by a given time. One mutex guards the model. The line holds a
 * pointer to this object from constructor to destructor, so the line must outlive it.
 */
#include "tests/support/sim_peer.h"

namespace zqtest {

SimPeer::SimPeer(FakeLine& line, sim::Options options)
    : m_line(line), m_tester(std::move(options), line.Clock().Now()) {
  m_line.SetPeer(this);
}

SimPeer::~SimPeer() { m_line.SetPeer(nullptr); }

void SimPeer::OnReceive(std::string_view bytes, platform::TimePoint at) {
  bool unplugged = false;
  {
    std::lock_guard lock(m_mutex);
    m_tester.Receive(bytes, at);
    unplugged = m_tester.Unplugged();
  }
  // Called with `m_mutex` released: the line locks itself before calling in here, and taking the
  // locks in the reverse order could deadlock.
  if (unplugged) m_line.Disconnect();
}

std::string SimPeer::TakeOutput(platform::TimePoint upTo) {
  std::lock_guard lock(m_mutex);
  return m_tester.TakeOutput(upTo);
}

std::optional<platform::TimePoint> SimPeer::NextOutputTime() {
  std::lock_guard lock(m_mutex);
  return m_tester.NextOutputTime();
}

void SimPeer::PowerCycle() {
  std::lock_guard lock(m_mutex);
  m_tester.PowerCycle(m_line.Clock().Now());
}

void SimPeer::SetCableConnected(bool connected) {
  std::lock_guard lock(m_mutex);
  m_tester.SetCableConnected(connected, m_line.Clock().Now());
}

sim::TesterState SimPeer::State() const {
  std::lock_guard lock(m_mutex);
  return m_tester.State();
}

std::string SimPeer::ReceivedBytes() const {
  std::lock_guard lock(m_mutex);
  return m_tester.ReceivedBytes();
}

std::string SimPeer::LastFlashBytes() const {
  std::lock_guard lock(m_mutex);
  return m_tester.LastFlashBytes();
}

void SimPeer::Inspect(const std::function<void(const sim::Tester&)>& visit) const {
  std::lock_guard lock(m_mutex);
  // The mutex is not recursive, so `visit` must not call State() or another locking member of this
  // peer.
  visit(m_tester);
}

}  // namespace zqtest
