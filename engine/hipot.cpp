#include "engine/hipot.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "app/zq_upgrade_app.h"
#include "engine/sequencer.h"
#include "engine/stream_chunks.h"
#include "engine/stream_progress.h"
#include "engine/transfer_job.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "res/resource_ids.h"
#include "serial/reply_reader.h"
#include "serial/tester_commands.h"

using namespace platform;
namespace tester = serial::tester_commands;

namespace {

constexpr std::uint32_t kLargeImage = 32768;
constexpr std::uint32_t kLargeImageTransferDots = 240;
constexpr std::uint32_t kSmallImageTransferDots = 120;
constexpr std::uint32_t kNewHipotFlashDots = 160;
constexpr std::uint32_t kOldHipotFlashDots = 80;
constexpr std::uint32_t kNewHipotFirstBuild = 16;

// Counts the progress dots of a status reply and adds the rest of its text to
// `running`, in which the stage looks for the tester's verdict.
std::uint32_t TakeDots(const std::string& reply, std::string& running) {
  const std::string_view text = serial::ReplyText(reply);
  std::uint32_t dots = 0;
  for (const char c : text) {
    if (c == tester::kProgressDot) {
      ++dots;
    } else {
      running += c;
    }
  }
  return dots;
}

// Streams the image; returns false when the stream failed or was cancelled.
bool StreamHipotImage(STransferJob& job, serial::TesterLink& link, CUpgradePg& page) {
  const std::span<const std::uint8_t> image(job.pData, job.nSize);
  std::array<std::uint8_t, kChunkSize> chunk;
  std::string reply;
  ReplySearch heard;
  RecentWords words;
  std::uint32_t taken = 0;
  StreamProgress progress(page, link, StreamProgress::Stage::Hipot);
  while (job.nSize != 0 && !job.bCancel.load()) {
    const std::size_t length = TakeChunk(image, taken, std::min(kChunkSize, job.nSize - taken), chunk);
    if (length > 0) link.WriteBytes(chunk.data(), static_cast<std::uint32_t>(length));
    // The tester cannot have the whole file when a write was lost or the
    // port has gone.
    if (WriteLost(link)) FailTransfer(job, TransferFault::LinkLost, taken);
    link.ReadReply(reply);
    progress.AfterChunk(taken, reply);
    if (ReadLost(link)) FailTransfer(job, TransferFault::LinkLost, taken);
    if (!reply.empty()) {
      words.Add(reply);
      if (heard.Contains(reply, tester::kHipotLoadFailed)) {
        FailTransfer(job, TransferFault::HipotLoadFailed, taken, words.LineWith(tester::kHipotLoadFailed));
      }
      heard.Add(reply);
      page.PostMessage(WM_UPG_PROGRESS, taken, 0);
      page.AppendLog(reply.c_str());
    }
    if (taken >= job.nSize) break;
  }
  return !job.bFailed.load() && !job.bCancel.load();
}

// One read of the hand-over: shown in the log, and false when it holds the
// tester's load failure ("11:"), which may come only once the bell has ended
// the load (an odd number of digits, a file it could not store).
bool HandOverReplyIsClean(serial::TesterLink& link, CUpgradePg& page, RecentWords& words) {
  std::string reply;
  Sleep(kHipotHandOverWait);
  link.ReadReply(reply);
  if (!reply.empty()) page.AppendLog(reply.c_str());
  words.Add(reply);
  return !serial::ReplyContains(reply, tester::kHipotLoadFailed);
}

// Ends the load with the bell and hands the file over for the copy. False
// (and the transfer failed) when the tester reports that the load failed.
bool HandOverLoadedFile(STransferJob& job, serial::TesterLink& link, CUpgradePg& page) {
  RecentWords words;
  const auto failed = [&] {
    FailTransfer(job, TransferFault::HipotLoadFailed, job.nSize, words.LineWith(tester::kHipotLoadFailed));
    return false;
  };
  link.SendText(tester::kBell);
  link.SendText(tester::kLineFeed);
  bool clean = HandOverReplyIsClean(link, page, words);
  link.SendText(tester::kLineFeed);
  clean = HandOverReplyIsClean(link, page, words) && clean;
  if (!clean) return failed();

  page.PostMessage(WM_UPG_PROGRESS, 0, 0);
  page.PostMessage(WM_UPG_INSTALLING, 0, 0);
  page.PostMessage(WM_UPG_PROGRESS, 0, res::IDS_HIPOT_COPYING);
  const std::string note = LoadString(res::IDS_HIPOT_XFER_NOTE);
  page.AppendLog(note.c_str());
  if (!HandOverReplyIsClean(link, page, words)) return failed();
  return true;
}

// Has the tester copy the loaded file to the Hipot CPU, polling its progress
// dots until it falls silent. Returns the status text without its dots;
// nothing when the copy outlasted its limit.
std::optional<std::string> TransferToHipot(STransferJob& job, serial::TesterLink& link, CUpgradePg& page) {
  std::string reply;
  const std::uint32_t factor = HipotTransferFactor(job.nSize);
  link.SendText(tester::kHipotTransfer);

  const TimePoint deadline = Now() + HipotPhaseLimit(job.nSize);
  std::string running;
  std::uint32_t dots = 0;
  int emptyPolls = 0;  // never reset: before any progress, the fourth empty poll
                       // ends the phase
  bool progressSeen = false;
  bool phaseDone = false;
  while (!phaseDone) {
    if (Now() >= deadline) return std::nullopt;
    Sleep(kHipotTransferPollPace);
    link.ReadReply(reply);
    if (reply.empty()) {
      if (progressSeen || emptyPolls >= kHipotEmptyPollLimit) {
        phaseDone = true;
      } else {
        ++emptyPolls;
      }
      continue;
    }
    dots += TakeDots(reply, running);
    page.PostMessage(WM_UPG_PROGRESS, factor * dots, 0);
    page.AppendLog(reply.c_str());
    // One dot is not yet progress; from two on, the first quiet poll ends the
    // copy.
    if (dots > 1) progressSeen = true;
  }
  return running;
}

// Has the tester flash the Hipot CPU, polling its dots until its console
// prompt is back after them (the command has finished) or it has been quiet
// for kHipotFlashQuiet. What it prints is shown and judged: its load failure
// marker or a fall to the monitor fails the stage. False when the flash
// outlasted its limit.
bool FlashHipot(STransferJob& job, serial::TesterLink& link, CUpgradePg& page) {
  std::string reply;
  std::string said;  // everything the tester printed, dots included
  std::uint32_t dots = 0;
  const std::uint32_t factor = HipotFlashFactor(job.nSize, App().m_hipot.nBuild);
  page.PostMessage(WM_UPG_PROGRESS, job.nSize, res::IDS_HIPOT_INSTALLING);
  const std::string note = LoadString(res::IDS_HIPOT_FLASH_NOTE);
  page.AppendLog(note.c_str());
  link.SendText(tester::kLineFeed);
  link.SendText(tester::kHipotFlash);
  const TimePoint deadline = Now() + HipotPhaseLimit(job.nSize);
  TimePoint lastHeard = Now();
  for (;;) {
    if (Now() >= deadline) return false;
    Sleep(kHipotFlashPollPace);
    link.ReadReply(reply);
    const std::string_view text = serial::ReplyText(reply);
    dots += static_cast<std::uint32_t>(std::count(text.begin(), text.end(), tester::kProgressDot));
    page.PostMessage(WM_UPG_PROGRESS, factor * dots, 0);
    page.AppendLog(reply.c_str());
    if (!reply.empty()) {
      lastHeard = Now();
      said += text;
    }
    // The prompt that answers the line feed before the command comes first;
    // the one that ends the flash comes after its dots.
    const bool promptAfterDots = dots > 0 && serial::IsWholeReply(said, serial::ReplyEnd::Prompt);
    if (promptAfterDots || Now() - lastHeard >= kHipotFlashQuiet) break;
  }
  if (said.find(tester::kHipotLoadFailed) != std::string::npos ||
      said.find(tester::kMonitorPrompt) != std::string::npos) {
    RecentWords words;
    words.Add(said);
    std::string line = words.LineWith(tester::kHipotLoadFailed);
    if (line.empty()) line = words.LastLine();
    FailTransfer(job, TransferFault::HipotFlashFailed, job.nSize, line);
    const std::string note = LoadString(res::IDS_HIPOT_FLASH_FAILED);
    page.AppendLog(note.c_str());
  }
  return true;
}

// A phase that outlasted its limit: the stage fails as a failed stream does,
// and the page is told why in the log.
void FailStuckPhase(STransferJob& job, CUpgradePg& page, TransferFault fault) {
  FailTransfer(job, fault, job.nSize, {}, HipotPhaseLimit(job.nSize));
  const std::string note =
      Format(LoadString(res::IDS_HIPOT_STUCK), {static_cast<int>(HipotPhaseLimit(job.nSize).count() / 1000)});
  page.AppendLog(note.c_str());
  page.PostMessage(WM_UPG_PROGRESS, 0, res::IDS_UPGRADE_FAILED);
}

}  // namespace

Milliseconds HipotPhaseLimit(std::uint32_t nSize) {
  return kHipotPhaseAllowance + Milliseconds(std::uint64_t{kHipotPhaseLineTimes} * nSize * 1000 / kLineBytesPerSecond);
}

std::uint32_t HipotTransferFactor(std::uint32_t nSize) {
  return nSize / (nSize >= kLargeImage ? kLargeImageTransferDots : kSmallImageTransferDots);
}

std::uint32_t HipotFlashFactor(std::uint32_t nSize, std::int32_t nBuild) {
  return nSize / (static_cast<std::uint32_t>(nBuild) >= kNewHipotFirstBuild ? kNewHipotFlashDots : kOldHipotFlashDots);
}

void StartHipotUpgrade(CUpgradePg* page) {
  if (StopForPendingCancel(page)) return;
  CZQUpgradeApp& app = App();
  serial::TesterLink& link = app.m_link;
  std::string reply;

  page->m_ctlStatus.SetWindowText(LoadString(res::IDS_HIPOT_UPGRADING));
  link.SendText(tester::kWakeUp);
  Sleep(kHipotCommandWait);
  serial::ReadWholeReply(link, reply);
  if (!serial::ReplyContains(reply, tester::kMonitorPrompt)) {
    link.SendText(tester::kInterrupt);
    Sleep(kHipotCommandWait);
    serial::ReadWholeReply(link, reply);
  }
  link.SendText(tester::kConsole);
  Sleep(kHipotCommandWait);
  link.SendText(tester::kByeTwice);
  for (int retry = 0; retry < kHipotPromptRetries && !serial::ReplyContains(reply, tester::kConsolePrompt); ++retry) {
    Sleep(kHipotCommandWait);
    serial::ReadWholeReply(link, reply);
  }

  const int imageId = app.m_nHipotVariant == kHipotVariantOne ? res::IDR_HIPOT_VARIANT1 : res::IDR_HIPOT_OTHER;
  const auto image = FindResource(imageId, res::kSrecFile);
  if (!image) page->m_ctlStatus.SetWindowText(LoadString(res::IDS_BAD_HIPOT));
  TransferJob.nSize = image ? static_cast<std::uint32_t>(image->size()) : 0;
  page->m_ctlProgress.SetRange32(0, static_cast<int>(TransferJob.nSize));
  page->m_ctlProgress.SetPos(0);
  TransferJob.pData = image ? image->data() : nullptr;
  TransferJob.pPage = page;
  BeginTransfer(TransferJob, false);

  if (StopForPendingCancel(page)) return;
  link.SendText(tester::kHipotLoad);
  Sleep(kHipotAfterLoadWait);
  link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  hWorkerThread = StartWorkerThread(HipotTransferThread, &TransferJob);
}

std::uint32_t HipotTransferThread(void* argument) {
  STransferJob& job = *static_cast<STransferJob*>(argument);
  serial::TesterLink& link = App().m_link;
  CUpgradePg& page = *job.pPage;
  link.ResetWriteFailure();

  // A load that failed, while it streamed or when the bell ended it: the
  // stage ends with the failure status, and no main firmware follows.
  if (!StreamHipotImage(job, link, page) || !HandOverLoadedFile(job, link, page)) {
    page.PostMessage(WM_UPG_PROGRESS, 0, res::IDS_UPGRADE_FAILED);
    return 0;
  }
  const std::optional<std::string> running = TransferToHipot(job, link, page);
  if (!running) {
    FailStuckPhase(job, page, TransferFault::HipotCopyStuck);
    return 0;
  }
  // What the tester said last, before its prompt, is its verdict on the copy.
  RecentWords words;
  words.Add(*running);
  bool flash = true;
  if (running->find(tester::kMonitorPrompt) != std::string::npos) {
    page.PostMessage(WM_UPG_PROGRESS, job.nSize, res::IDS_HIPOT_CRASHED);
    FailTransfer(job, TransferFault::HipotCrashed, job.nSize, words.LastLine());
  }
  if (running->find(tester::kHipotSuccessful) == std::string::npos) {
    FailTransfer(job, TransferFault::HipotNotCopied, job.nSize, words.LastLine());
    flash = false;
  }
  if (flash && !FlashHipot(job, link, page)) {
    FailStuckPhase(job, page, TransferFault::HipotFlashStuck);
    return 0;
  }

  link.SendText(tester::kLineFeed);
  link.SendText(tester::kExit);
  page.PostMessage(WM_UPG_NEXT_STAGE, 0, 0);
  return 0;
}
