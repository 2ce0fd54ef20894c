#include "engine/firmware_stream.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "app/zq_upgrade_app.h"
#include "engine/stream_chunks.h"
#include "engine/stream_progress.h"
#include "engine/transfer_job.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/tester_commands.h"

namespace tester = serial::tester_commands;

namespace {

// The boot loader rings the bell when a line is bad, then prints a line end
// and its prompt. The log keeps what came before the prompt, without the
// bell and without the line feed in front of the prompt. Returns whether the
// reply held the bell.
bool TakeBootLoaderError(std::string& reply) {
  if (reply.find(tester::kBel) == std::string::npos) return false;
  std::erase(reply, tester::kBel);
  const std::size_t boot = serial::ReplyText(reply).find(tester::kBootWord);
  if (boot != std::string_view::npos && boot > 0) reply.resize(boot - 1);
  return true;
}

// Cuts the reply just before `marker` when the tester's words hold it (all of
// the reply when the marker began in an earlier one); returns whether it did.
bool CutBefore(std::string& reply, const ReplySearch& heard, std::string_view marker) {
  const std::optional<std::ptrdiff_t> at = heard.Find(reply, marker);
  if (!at) return false;
  reply.resize(static_cast<std::size_t>(std::max<std::ptrdiff_t>(*at, 0)));
  return true;
}

// A tester that restarted under the stream (a power blip) comes back in its
// boot loader: it greets with its version, finds no image (the flash was
// erased when the stream began) and answers every further line with its
// prompt. The image cannot arrive then, whatever follows.
bool ShowsRestart(const std::string& reply, const ReplySearch& heard) {
  return heard.Contains(reply, tester::kVersionMarker) || heard.Contains(reply, tester::kNoImage);
}

// What one run of the stream worker has seen of the tester.
struct StreamRun {
  std::uint32_t taken = 0;          // bytes of the image taken
  platform::TimePoint streamEnded;  // when the last write returned
};

// Sends the image chunk by chunk until it has all been taken or the transfer
// is cancelled.
void StreamImage(STransferJob& job, serial::TesterLink& link, CUpgradePg& page, StreamRun& run) {
  const std::span<const std::uint8_t> image(job.pData, job.nSize);
  std::array<std::uint8_t, kChunkSize> chunk;
  std::string reply;
  ReplySearch heard;
  RecentWords words;
  std::uint32_t& taken = run.taken;
  StreamProgress progress(page, link,
                          job.bBootLoader ? StreamProgress::Stage::BootLoader : StreamProgress::Stage::MainImage);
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
    if (WriteLost(link)) FailTransfer(job, TransferFault::LinkLost, taken);
    link.ReadReply(reply);
    progress.AfterChunk(taken, reply);
    if (ReadLost(link)) FailTransfer(job, TransferFault::LinkLost, taken);
    if (reply.empty()) continue;
    if (ShowsRestart(reply, heard)) FailTransfer(job, TransferFault::TesterRestarted, taken);
    heard.Add(reply);
    // The bell's line, cut before the prompt, is what the tester said of
    // the image.
    const bool bell = TakeBootLoaderError(reply);
    words.Add(reply);
    if (bell) FailTransfer(job, TransferFault::TesterError, taken, words.LastLine());
    page.PostMessage(WM_UPG_PROGRESS, taken, 0);
    page.AppendLog(reply.c_str());
  }
  run.streamEnded = platform::Now();
}

// One poll's reply: everything that has arrived by now, read until the port
// has nothing more, so that a talkative tester is never left behind. False
// when a read failed at the port.
bool ReadAllArrived(serial::TesterLink& link, std::string& text) {
  text.clear();
  std::string reply;
  for (int read = 0; read < kMaxReadsPerPoll; ++read) {
    link.ReadReply(reply);
    if (ReadLost(link)) return false;
    if (reply.empty()) break;
    text += reply;
  }
  return true;
}

// Polls the tester until it has installed the image: silent after it has
// been heard installing (main image), asking for a reset (boot loader image),
// or out of polls; a boot loader's wait also ends at its time limits.
void WaitForInstall(STransferJob& job, serial::TesterLink& link, CUpgradePg& page, const StreamRun& run) {
  const std::uint32_t step = run.taken / kInstallProgressSteps;
  std::uint32_t estimate = 0;
  int pollsLeft = kInstallPollLimit;
  bool done = false;
  bool powerCycle = false;
  bool heard = false;  // the tester has spoken since the stream ended
  // A user's Cancel, not a failure: the tester's later words judge nothing.
  const auto cancelledByUser = [&job] { return job.bCancel.load() && !job.bFailed.load(); };
  platform::TimePoint lastRead = run.streamEnded;
  const platform::TimePoint waitStarted = platform::Now();
  platform::TimePoint powerCycleAsked;  // when the present power-cycle request came
  int overLimitText = 0;                // the log note of a boot loader wait that ran out
  ReplySearch words;                    // the tester's words since the stream ended
  std::string reply;
  page.PostMessage(WM_UPG_PROGRESS, 0, 0);
  do {
    if (!powerCycle) --pollsLeft;
    int statusId = 0;
    platform::Sleep(job.bCancel.load() ? kInstallPollPaceAfterCancel : kInstallPollPace);
    // Bytes read now may have arrived any time since the last read; a bell
    // among them is the tester's verdict on the last lines only if the last
    // read was still inside the window in which they can be in flight.
    const bool mayHoldLateBell = lastRead - run.streamEnded <= kLateBellWindow;
    lastRead = platform::Now();
    // A port that has gone will never answer again: no point waiting for the
    // user to cycle the tester's power.
    const bool lost = !ReadAllArrived(link, reply);
    if (lost) FailTransfer(job, TransferFault::LinkLost, run.taken);
    if (!job.bFailed.load() && mayHoldLateBell && !powerCycle && !cancelledByUser() && TakeBootLoaderError(reply)) {
      page.AppendLog(reply.c_str());
      RecentWords said;
      said.Add(reply);
      FailTransfer(job, TransferFault::TesterError, run.taken, said.LastLine());
      link.DiscardOutput();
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
      heard = true;
      ++pollsLeft;  // a poll in which the tester spoke does not count
      const std::string whole = reply;
      if (CutBefore(reply, words, tester::kPleaseReset)) {
        done = true;
      } else if (words.Contains(reply, tester::kPleaseCyclePower)) {
        if (!std::exchange(powerCycle, true)) powerCycleAsked = platform::Now();
        statusId = res::IDS_CYCLE_POWER;
      } else {
        powerCycle = false;
        if (words.Contains(reply, tester::kBootUpdatePatch)) statusId = res::IDS_INSTALLING;
      }
      words.Add(whole);
    }
    if (!job.bFailed.load()) {
      estimate += step;
      page.PostMessage(WM_UPG_PROGRESS, estimate, statusId);
      page.AppendLog(reply.c_str());
    }
    if (lost) break;
    // Neither a tester that stays silent after asking for a power cycle nor
    // one that keeps talking without "Please Reset" holds the wizard for ever
    // (Cancel is disabled in this stage).
    if (job.bBootLoader && !done) {
      if (powerCycle && platform::Now() - powerCycleAsked >= kPowerCycleWaitLimit) {
        overLimitText = res::IDS_NO_POWER_CYCLE;
      } else if (platform::Now() - waitStarted >= kBootLoaderInstallLimit) {
        overLimitText = res::IDS_BOOT_INSTALL_STUCK;
      }
      if (overLimitText != 0) break;
    }
  } while (pollsLeft >= 0 && !done);

  if (overLimitText != 0 && !job.bFailed.load()) {
    const platform::Milliseconds limit =
        overLimitText == res::IDS_NO_POWER_CYCLE ? kPowerCycleWaitLimit : kBootLoaderInstallLimit;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(limit).count();
    page.AppendLog(platform::Format(platform::LoadString(overLimitText), {static_cast<int>(minutes)}).c_str());
  }

  // The wait ran out without the tester's word that the image is in: a main
  // image whose install was never heard (a dead line with the port still up,
  // a frozen tester), or a boot loader that never asked for its reset. The
  // image cannot be taken as installed.
  const bool unconfirmed = job.bBootLoader ? !done : !heard;
  if (unconfirmed && !job.bCancel.load()) {
    const TransferFault fault = !job.bBootLoader                           ? TransferFault::NoInstallAnswer
                                : overLimitText == res::IDS_NO_POWER_CYCLE ? TransferFault::NoPowerCycle
                                : overLimitText != 0                       ? TransferFault::InstallStuck
                                                                           : TransferFault::NoReset;
    const auto waited = std::chrono::duration_cast<platform::Milliseconds>(platform::Now() - run.streamEnded);
    FailTransfer(job, fault, run.taken, {}, waited);
  }
}

}  // namespace

std::uint32_t FirmwareStreamWorker(void* argument) {
  STransferJob& job = *static_cast<STransferJob*>(argument);
  serial::TesterLink& link = App().m_link;
  CUpgradePg& page = *job.pPage;
  link.ResetWriteFailure();

  StreamRun run;
  StreamImage(job, link, page, run);
  // A Cancel or a failure ends the stream: what the port still holds of the
  // image (up to a few KB, seconds of line time) must not reach the tester.
  if (job.bCancel.load()) link.DiscardOutput();
  WaitForInstall(job, link, page, run);

  page.PostMessage(WM_UPG_PROGRESS, job.nSize, 0);
  if (job.bFailed.load()) {
    // Closes the broken transfer on the tester's side. What is still queued
    // for the port is image the tester must not get, and would hold the
    // closing texts back behind it.
    link.DiscardOutput();
    link.SendText(tester::kLineFeed);
    link.SendText(tester::kExit);
  }
  page.PostMessage(job.bBootLoader ? WM_UPG_NEXT_STAGE : WM_UPG_FINISHED, 0, 0);
  return 0;
}
