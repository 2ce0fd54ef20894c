#include "serial/tester_link.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/port_open_hint.h"
#include "serial/reply_reader.h"
#include "serial/tester_commands.h"

namespace serial {

bool TesterLink::OpenPort(const std::string& strPortPath, const std::string& strPortName) {
  platform::OpenResult opened = platform::OpenSerialPort(strPortPath);
  if (!opened.port) {
    // Message 103, and under it who holds the port or what the user can do.
    std::string text = platform::Format(platform::LoadString(res::IDS_OPEN_FAILED), {strPortName});
    if (const std::string hint = PortOpenHint(opened.error, opened.access); !hint.empty()) text += "\n\n" + hint;
    platform::AfxMessageBox(text, platform::MB_ICONERROR | platform::MB_OK);
    return false;
  }
  // Without its lock file the port is still the wizard's (flock, and no
  // other process had it open), but terminal programs cannot see that: say
  // so once, where the user started the program.
  if (const std::string note = PortLockNote(strPortPath, opened.access); !note.empty()) {
    static bool noted = false;
    if (!std::exchange(noted, true)) std::fprintf(stderr, "%s\n", note.c_str());
  }
  m_hPort = std::move(opened.port);
  m_writeFailed = false;
  m_readFailed = false;
  SetTimeoutProfile(TimeoutProfile::Interactive);
  return true;
}

platform::SerialTimeouts TesterLink::TimeoutsOf(platform::Duration firstByteWait) {
  platform::SerialTimeouts timeouts;
  timeouts.readFirstByteWait = firstByteWait;
  timeouts.writeConstant = kWriteConstant;
  timeouts.writePerByte = kWritePerByte;
  return timeouts;
}

namespace {
platform::Duration FirstByteWaitOf(TimeoutProfile profile) {
  return profile == TimeoutProfile::Interactive ? platform::Duration(kInteractiveReadWait) : platform::Duration::zero();
}
}  // namespace

void TesterLink::SetTimeoutProfile(TimeoutProfile profile) {
  m_profile = profile;
  if (!m_hPort) return;
  m_hPort->SetTimeouts(TimeoutsOf(FirstByteWaitOf(profile)));
}

bool TesterLink::SendText(const char* pszText) {
  if (!m_hPort) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pszText);
  const platform::WriteResult result = m_hPort->Write({bytes, std::strlen(pszText)});
  if (!result.ok) m_writeFailed = true;
  return result.ok;
}

void TesterLink::WriteBytes(const std::uint8_t* pBytes, std::uint32_t nCount) {
  if (!m_hPort) return;
  if (!m_hPort->Write({pBytes, nCount}).ok) m_writeFailed = true;
}

void TesterLink::DiscardOutput() {
  if (m_hPort) m_hPort->DiscardOutput();
}

bool TesterLink::ReadReply(std::string& strReply) {
  strReply.resize(kMaxReply);
  std::optional<std::size_t> count;
  if (m_hPort) count = m_hPort->Read({reinterpret_cast<std::uint8_t*>(strReply.data()), kMaxReply});
  strReply.resize(count.value_or(0));
  m_readFailed = !count.has_value();
  return count.has_value();
}

bool TesterLink::ReadReplyWithin(std::string& strReply, platform::Duration firstByteWait) {
  if (m_hPort) m_hPort->SetTimeouts(TimeoutsOf(firstByteWait));
  const bool ok = ReadReply(strReply);
  if (m_hPort) m_hPort->SetTimeouts(TimeoutsOf(FirstByteWaitOf(m_profile)));
  return ok;
}

std::uint32_t TesterLink::QueuedOutput() const {
  if (!m_hPort) return 0;
  return static_cast<std::uint32_t>(m_hPort->QueuedOutput().value_or(0));
}

// What the port still holds when the link closes can only be the rest of an
// image whose transfer was cancelled or failed: it must not reach the tester
// after the program has let go of the port (a closing port drains what it
// holds).
void TesterLink::ClosePort() {
  DiscardOutput();
  m_hPort.reset();
}

void TesterLink::SignOffAndClose() {
  if (!m_hPort) return;
  DiscardOutput();  // as ClosePort: nothing of a stopped transfer goes out behind the sign-off
  SendText(tester_commands::kLineFeed);
  platform::Sleep(kSignOffWait);
  std::string reply;
  ReadWholeReply(*this, reply);
  if (ReplyContains(reply, tester_commands::kConsolePrompt)) {
    SendText(tester_commands::kExit);
  } else if (ReplyContains(reply, tester_commands::kMonitorPrompt)) {
    SendText(tester_commands::kBye);
  }
  m_hPort.reset();  // the sign-off's own words still go out
}

}  // namespace serial
