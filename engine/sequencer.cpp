#include "engine/sequencer.h"

#include <climits>
#include <cstdlib>

#include "app/zq_upgrade_app.h"
#include "engine/firmware_stream.h"
#include "engine/transfer_job.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/ui.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "serial/reply_reader.h"
#include "serial/tester_commands.h"

using namespace platform;
namespace tester = serial::tester_commands;

namespace {

// The boot loader's version is read no further than this many characters.
constexpr std::size_t kBuildFieldLength = 10;
// Where "Version " ends with its blank, from the start of the marker.
constexpr std::size_t kVersionBlankOffset = 7;

// The standard string-to-integer conversion: leading blanks and a sign, then
// digits; none gives 0, and a number out of range gives the nearest end.
int ToInteger(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Fills TransferJob for `image`, sends "flash\r" and starts the stream worker.
void StartStreamStage(CUpgradePg* page, std::optional<std::span<const std::uint8_t>> image) {
  serial::TesterLink& link = App().m_link;
  TransferJob.nSize = image ? static_cast<std::uint32_t>(image->size()) : 0;
  page->m_ctlProgress.SetRange32(0, static_cast<int>(TransferJob.nSize));
  page->m_ctlProgress.SetPos(0);
  TransferJob.pData = image ? image->data() : nullptr;
  TransferJob.pPage = page;
  link.SendText(tester::kFlash);
  Sleep(kAfterFlashWait);
  link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  hWorkerThread = StartWorkerThread(FirmwareStreamWorker, &TransferJob);
}

}  // namespace

bool StopForPendingCancel(CUpgradePg* page) {
  CPropertySheet* sheet = page->GetSheet();
  if (!sheet || !sheet->IsCancelPending()) return false;
  page->m_ctlStatus.SetWindowText(LoadString(res::IDS_ABORTED));
  page->NoteStageStopped(CUpgradePg::StageStop::CancelPending);
  sheet->EnableCancel(true);  // the boot loader stage's start disables it
  return true;
}

std::optional<int> BootLoaderBuild(const std::string& reply) {
  const std::string_view text = serial::ReplyText(reply);
  const std::size_t marker = text.find(tester::kVersionMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  // A dot that is not there counts as found just before the reply's start,
  // so the search after it starts at the beginning of the reply.
  const auto afterDot = [text](std::size_t from) -> std::size_t {
    const std::size_t dot = text.find('.', from);
    return dot == std::string_view::npos ? 0 : dot + 1;
  };
  const std::size_t minor = afterDot(marker + kVersionBlankOffset);
  const std::size_t build = afterDot(minor);
  return ToInteger(std::string(text.substr(build, kBuildFieldLength)));
}

void StartFirmwareUpgrade(CUpgradePg* page) {
  if (StopForPendingCancel(page)) return;
  CZQUpgradeApp& app = App();
  serial::TesterLink& link = app.m_link;
  std::string reply;
  const TimePoint started = Now();

  link.SendText(tester::kWakeUp);
  Sleep(kWakeUpWait);
  serial::ReadWholeReply(link, reply);
  if (serial::ReplyContains(reply, tester::kBootPrompt)) {
    link.SendText(tester::kExit);
    Sleep(kAfterExitWait);
  } else {
    link.SendText(tester::kReset);
    Sleep(kAfterResetWait);
  }
  link.SendText(tester::kInterrupt);
  Sleep(kAfterInterruptWait);
  // The boot loader's greeting, with its version, may come in a read of its
  // own, well before the prompt (a slow boot loader): everything read from
  // the interrupt up to the prompt is the greeting.
  std::string greeting;
  serial::ReadWholeReply(link, reply);
  greeting += reply;
  for (int retry = 0; retry < kPromptRetries && !serial::ReplyContains(reply, tester::kBootPrompt); ++retry) {
    Sleep(kPromptRetryWait);
    serial::ReadWholeReply(link, reply);
    greeting += reply;
  }
  page->AppendLog(greeting.c_str());
  if (!serial::ReplyContains(reply, tester::kBootPrompt)) {
    page->m_ctlStatus.SetWindowText(LoadString(res::IDS_ABORTED));
    page->NoteStageStopped(CUpgradePg::StageStop::NoBootPrompt,
                           std::chrono::duration_cast<Milliseconds>(Now() - started));
    return;
  }

  // A boot loader stage of this run has ended: its boot loader must now greet
  // with the build it was given, or the stage has failed (the run goes on
  // with the main firmware, but cannot end in success).
  if (const std::uint32_t installed = page->InstalledBootLoaderBuild(); installed != 0) {
    const std::optional<int> build = BootLoaderBuild(greeting);
    if (!build || static_cast<std::uint32_t>(*build) != installed) {
      const std::string note = Format(LoadString(res::IDS_BOOT_NOT_UPDATED), {installed});
      page->AppendLog(note.c_str());
      page->FailStage();
    }
  }

  if (app.m_nPkgBootBuild != 0 && TryBootLoaderUpdate(greeting, page)) return;

  if (StopForPendingCancel(page)) return;
  BeginTransfer(TransferJob, false);
  const auto image = FindResource(res::IDR_MAIN_IMAGE, res::kSrecFile);
  page->m_ctlStatus.SetWindowText(LoadString(res::IDS_COPYING_FIRMWARE));
  StartStreamStage(page, image);
}

bool TryBootLoaderUpdate(std::string& reply, CUpgradePg* page) {
  CZQUpgradeApp& app = App();
  const std::optional<int> build = BootLoaderBuild(reply);
  if (!build || app.m_nPkgBootBuild <= static_cast<std::uint32_t>(*build)) return false;

  // A Cancel given during the way into the boot loader is not asked over.
  if (StopForPendingCancel(page)) return true;
  CPropertySheet* sheet = page->GetSheet();
  if (AfxMessageBox(LoadString(res::IDS_CONSENT), MB_YESNO | MB_ICONWARNING) != IDYES) {
    sheet->EndDialog(IDCANCEL);
    sheet->PostMessage(PSM_PRESSBUTTON, PSBTN_CANCEL);
    return true;
  }
  if (StopForPendingCancel(page)) return true;
  // The tester cannot be left halfway through replacing its boot loader.
  sheet->EnableCancel(false);
  page->m_ctlStatus.SetWindowText(Format(LoadString(res::IDS_BOOT_UPGRADE), {*build, app.m_nPkgBootBuild}));
  const auto image = FindResource(res::IDR_BOOT_IMAGE, res::kSrecFile);
  if (!image) page->m_ctlStatus.SetWindowText(LoadString(res::IDS_BAD_BOOTLOADER));
  BeginTransfer(TransferJob, true);
  StartStreamStage(page, image);
  return true;
}
