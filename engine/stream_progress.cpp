#include "engine/stream_progress.h"

#include <algorithm>

#include "pages/progress_meter.h"
#include "pages/upgrade_pg.h"
#include "serial/tester_link.h"

namespace {

platform::Duration ExpectedWaitAfterBytes(StreamProgress::Stage stage) {
  switch (stage) {
    case StreamProgress::Stage::BootLoader:
      return kBootLoaderExpectedInstall;
    case StreamProgress::Stage::MainImage:
      return kMainImageExpectedInstall;
    case StreamProgress::Stage::Hipot:
      return kHipotExpectedInstall;
  }
  return platform::Duration::zero();
}

}  // namespace

StreamProgress::StreamProgress(CUpgradePg& page, const serial::TesterLink& link, Stage stage)
    : m_page(page), m_link(link), m_lastPost(platform::Now()) {
  progress::SetExpectedWaitAfterBytes(ExpectedWaitAfterBytes(stage));
}

void StreamProgress::AfterChunk(std::uint32_t taken, const std::string& reply) {
  const platform::TimePoint now = platform::Now();
  // The port is asked for its queue only when the answer is used: after
  // every chunk that would be a system call more per S-record line.
  const auto sent = [&] { return taken - std::min(m_link.QueuedOutput(), taken); };
  if (!reply.empty()) {
    // The worker posts the bytes taken for this reply itself; from there
    // the bar goes on at the pace at which the bytes leave.
    m_lead = taken - sent();
    m_posted = std::max(m_posted, taken);
    m_lastPost = now;
    return;
  }
  if (now - m_lastPost < kStreamProgressInterval) return;
  const std::uint32_t position = std::min(taken, sent() + m_lead);
  if (position <= m_posted) return;
  m_page.PostMessage(WM_UPG_PROGRESS, position, 0);
  m_posted = position;
  m_lastPost = now;
}
