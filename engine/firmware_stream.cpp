#include "engine/firmware_stream.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/zq_upgrade_app.h"
#include "engine/stream_chunks.h"
#include "engine/transfer_job.h"
#include "pages/upgrade_pg.h"
#include "res/resource_ids.h"
#include "serial/tester_console.h"

namespace console = serial::console;

namespace {

// The boot loader rings the bell when a line is bad, then prints a line end
// and its prompt. The log keeps what came before the prompt, without the
// bell and without the line feed in front of the prompt. Returns whether the
// reply held the bell.
bool TakeBootLoaderError(std::string& reply) {
  if (reply.find(console::kBel) == std::string::npos) return false;
  std::erase(reply, console::kBel);
  const std::size_t boot = serial::ReplyText(reply).find(console::kBootWord);
  if (boot != std::string_view::npos && boot > 0) reply.resize(boot - 1);
  return true;
}

// Cuts the reply just before `marker` when it holds it; returns whether it did.
bool CutBefore(std::string& reply, std::string_view marker) {
  const std::size_t at = serial::ReplyText(reply).find(marker);
  if (at == std::string_view::npos) return false;
  reply.resize(at);
  return true;
}

// Sends the image chunk by chunk until it has all been taken or the transfer
// is cancelled; returns the bytes taken.
std::uint32_t StreamImage(STransferJob& job, serial::TesterLink& link, CUpgradePg& page) {
  const std::span<const std::uint8_t> image(job.pData, job.nSize);
  std::array<std::uint8_t, kChunkSize> chunk;
  std::string reply;
  std::uint32_t taken = 0;
  while (taken < job.nSize) {
    if (job.bCancel.load()) break;
    const std::uint32_t rest = job.nSize - taken;
    std::uint32_t limit = kChunkSize;
    if (rest <= kChunkSize) {
      limit = rest;
      page.SendMessage(WM_UPG_INSTALLING);
    }
    const std::size_t length = TakeChunk(image, taken, limit, chunk);
    if (length > 0) link.WriteBytes(chunk.data(), static_cast<std::uint32_t>(length));
    // A write that failed or timed out, or a read that failed at the port,
    // means the tester is unplugged or stuck: the image cannot have arrived,
    // whatever the tester said so far.
    if (WriteLost(link)) FailTransfer(job);
    link.ReadReply(reply);
    if (ReadLost(link)) FailTransfer(job);
    if (reply.empty()) continue;
    if (TakeBootLoaderError(reply)) FailTransfer(job);
    page.PostMessage(WM_UPG_PROGRESS, taken, 0);
    page.AppendLog(reply.c_str());
  }
  return taken;
}

// Polls the tester until it has installed the image: silent (main image),
// asking for a reset (boot loader image), or out of polls.
void WaitForInstall(STransferJob& job, serial::TesterLink& link, CUpgradePg& page, std::uint32_t taken) {
  const std::uint32_t step = taken / kInstallProgressSteps;
  std::uint32_t estimate = 0;
  int pollsLeft = kInstallPollLimit;
  bool done = false;
  bool powerCycle = false;
  bool heard = false;  // the tester has spoken since the stream ended
  std::string reply;
  page.PostMessage(WM_UPG_PROGRESS, 0, 0);
  do {
    if (!powerCycle) --pollsLeft;
    int statusId = 0;
    platform::Sleep(job.bCancel.load() ? kInstallPollPaceAfterCancel : kInstallPollPace);
    link.ReadReply(reply);
    // A port that has gone will never answer again: no point waiting for the
    // user to cycle the tester's power.
    const bool lost = ReadLost(link);
    if (lost) FailTransfer(job);
    // The writes run ahead of the tester by what the port and the adapter
    // buffer, so the bell for one of the last lines comes after the stream.
    // It fails the transfer here as it would have during the stream.
    if (!job.bFailed.load() && TakeBootLoaderError(reply)) {
      page.AppendLog(reply.c_str());
      FailTransfer(job);
    }
    if (!job.bBootLoader) {
      // The last chunks may still be on their way through the port's and
      // the adapter's buffers when the stream ends, and the boot loader says
      // nothing while it takes lines: silence means "installed" only after
      // the tester has been heard installing. A cancelled or failed
      // transfer installs nothing, so there the first silence ends the wait.
      done = reply.empty() && (heard || job.bCancel.load());
      if (!reply.empty()) heard = true;
    } else if (!reply.empty()) {
      ++pollsLeft;  // a poll in which the tester spoke does not count
      if (CutBefore(reply, console::kPleaseReset)) {
        done = true;
      } else if (serial::ReplyContains(reply, console::kPleaseCyclePower)) {
        powerCycle = true;
        statusId = res::IDS_CYCLE_POWER;
      } else {
        powerCycle = false;
        if (serial::ReplyContains(reply, console::kBootUpdatePatch)) statusId = res::IDS_INSTALLING;
      }
    }
    if (!job.bFailed.load()) {
      estimate += step;
      page.PostMessage(WM_UPG_PROGRESS, estimate, statusId);
      page.AppendLog(reply.c_str());
    }
    if (lost) break;
  } while (pollsLeft >= 0 && !done);
}

}  // namespace

std::uint32_t FirmwareStreamWorker(void* argument) {
  STransferJob& job = *static_cast<STransferJob*>(argument);
  serial::TesterLink& link = App().m_link;
  CUpgradePg& page = *job.pPage;
  link.ResetWriteFailure();

  const std::uint32_t taken = StreamImage(job, link, page);
  WaitForInstall(job, link, page, taken);

  page.PostMessage(WM_UPG_PROGRESS, job.nSize, 0);
  if (job.bFailed.load()) {
    // Closes the broken transfer on the tester's side.
    link.SendText(console::kLineFeed);
    link.SendText(console::kExit);
  }
  page.PostMessage(job.bBootLoader ? WM_UPG_NEXT_STAGE : WM_UPG_FINISHED, 0, 0);
  return 0;
}
