/*
 * Runs the upgrade page and its worker against a fake line and virtual time, and records what both
 * do. The rig's constructor hooks the line and resets the transfer record; a test then sets its
 * images and `respond`, shows the page or starts a worker, and pumps messages until the work has
 * ended. TransferJob, hWorkerThread and the installed resources are global, so one rig at a time
 * can be in use.
 */
#include "tests/support/upgrade_rig.h"

#include <algorithm>
#include <cstdio>

#include "engine/transfer_job.h"
#include "tests/support/pump.h"

using namespace platform;
using namespace std::chrono_literals;

namespace zqtest {

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
      out += code;
    } else {
      // A backslash passes unchanged, so the result is for reading and comparing, not for turning
      // back into bytes.
      out += c;
    }
  }
  return out;
}

void LineTranscript::Add(std::string entry) {
  std::lock_guard lock(m_mutex);
  m_entries.push_back(std::move(entry));
}

std::vector<std::string> LineTranscript::Entries() const {
  std::lock_guard lock(m_mutex);
  // Returns a copy made under the lock, so the caller can walk it while a worker adds entries.
  return m_entries;
}

void LineTranscript::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

void RecordingClock::Sleep(Duration duration) {
  // Cut to whole milliseconds: 1500 microseconds reads "sleep 1".
  m_transcript.Add("sleep " + std::to_string(std::chrono::duration_cast<Milliseconds>(duration).count()));
  m_clock.Advance(duration);
}

LRESULT RecordingUpgradePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_UPG_PROGRESS:
      m_events.push_back("progress " + std::to_string(wParam) + " " + std::to_string(lParam));
      break;
    case WM_UPG_INSTALLING:
      m_events.push_back("installing");
      break;
    case WM_UPG_FINISHED:
      m_events.push_back("finished");
      // Marked before the base class handles the message, so that whatever the page does in
      // response comes after the mark.
      if (transcript) transcript->Add(kStageEnd);
      break;
    case WM_UPG_NEXT_STAGE:
      m_events.push_back("next stage");
      if (!followStages) return 0;
      break;
    default:
      break;
  }
  return CUpgradePg::WindowProc(message, wParam, lParam);
}

CUpgradePg::Verification RecordingUpgradePage::VerifyTester(std::string& strFound) {
  if (!followStages) return Verification::NotRun;
  return CUpgradePg::VerifyTester(strFound);
}

void RecordingUpgradePage::OnCancel() {
  if (transcript) transcript->Add(kCancelTaken);
  CUpgradePg::OnCancel();
}

void AnswerAsUpgradedTester(FakeLine& line, const std::string& bytes) {
  // Compares whole blocks, so a command split over two writes gets no answer.
  if (bytes == "\n\x03\n") line.Feed("\r\nMon>");
  if (bytes == "info\n") {
    line.Feed(
        "info\r\nFW_VERSION=2.21.369\r\nBUILD_DATE=2019-06-12\r\nSERIAL_NUMBER=ZQ0012345\r\nUI_VERSION=1.4.7\r\n"
        "HIPOT_VERSION=\r\nMon>");
  }
}

void ResetTransferRecord() {
  TransferJob.pData = nullptr;
  TransferJob.nSize = 0;
  TransferJob.pPage = nullptr;
  BeginTransfer(TransferJob, false);
  hWorkerThread.reset();
}

bool WaitForWorker(std::chrono::milliseconds timeout) {
  const bool ended = PumpUntil([] { return !IsThreadAlive(hWorkerThread); }, timeout);
  // The worker may post its last messages just before it ends, and the wait above can return with
  // them still queued.
  PumpPendingMessages();
  return ended;
}

bool WaitForIdle(std::chrono::milliseconds timeout) {
  // One deadline covers all stages; each further worker gets just the time that is left.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // With no time left, a zero timeout still checks the thread once, so a worker that has just
    // ended counts as ended.
    if (!WaitForWorker(std::max(left, std::chrono::milliseconds(0)))) return false;
    // Handling the end message may have started the next worker, so the handle is looked at again.
    if (!IsThreadAlive(hWorkerThread)) return true;
  }
}

UpgradeRig::UpgradeRig() : m_wasHeadless(IsHeadless()) {
  SetHeadless(true);
  ResetTransferRecord();
  line.OnWrite([this](FakeLine& fake, const std::string& bytes) {
    transcript.Add("send " + Escaped(bytes));
    // Runs after the entry is added, so that a reply fed here is read after its "send" line.
    if (respond) respond(fake, bytes);
  });
  line.OnRead([this](const std::optional<std::string>& reply) {
    transcript.Add(reply ? "read " + Escaped(*reply) : std::string("read failed"));
  });
  line.OnDiscard([this] { transcript.Add("discard"); });
  // The version of the test package's header record (test_package.h), as
  // the port page would have read it: what the tester must report after a
  // main image of that package.
  app.m_nPkgMajor = 2;
  app.m_nPkgMinor = 21;
  app.m_nPkgBuild = 369;
  page.transcript = &transcript;
  // The order matters: Next on the first page must lead to the upgrade page.
  sheet.AddPage(&firstPage);
  sheet.AddPage(&page);
  sheet.SetWizardMode();
}

UpgradeRig::~UpgradeRig() {
  if (IsThreadAlive(hWorkerThread)) {
    // The worker uses the page, the line and the image held by this object, so it is asked to stop
    // and waited for before they are destroyed.
    TransferJob.bCancel.store(true);
    WaitForWorker();
  }
  hWorkerThread.reset();
  PumpPendingMessages();
  m_images.reset();
  SetHeadless(m_wasHeadless);
}

void UpgradeRig::SetImages(std::map<int, std::string> images) {
  // The old guard must go first. Otherwise the new one would remember the old one's module as the
  // previous, and the assignment would then destroy the old guard, which would install its own
  // predecessor over the new images.
  m_images.reset();
  m_images = std::make_unique<ScopedImages>(std::move(images));
}

bool UpgradeRig::OpenLink() { return app.m_link.OpenPort("/dev/ttyFAKE0", "Fake (ttyFAKE0)"); }

void UpgradeRig::ShowUpgradePage() {
  // The sheet is created once; later calls just press Next.
  if (!firstPage.IsCreated()) sheet.Create();
  sheet.SetWizardButtons(PSWIZB_NEXT);
  sheet.PressButton(PSBTN_NEXT);
}

void UpgradeRig::ShowIdlePage() {
  app.m_link.ClosePort();
  ShowUpgradePage();
  // Must come before OpenLink(): a stage message still queued would otherwise be handled with the
  // link open.
  PumpPendingMessages();
  OpenLink();
  ClearRecords();
  // The stop's reason line goes too.
  page.m_ctlLog.SetWindowText("");
}

void UpgradeRig::BackAndNext() {
  sheet.SetWizardButtons(PSWIZB_BACK);
  sheet.PressButton(PSBTN_BACK);
  sheet.SetWizardButtons(PSWIZB_NEXT);
  sheet.PressButton(PSBTN_NEXT);
}

void UpgradeRig::StartWorker(ThreadProc proc, const std::string& image, bool bootLoader) {
  // The transfer record keeps a bare pointer, so the bytes are copied to a member that outlives
  // this call. Do not call this again while a worker runs.
  m_workerImage = image;
  TransferJob.pData = reinterpret_cast<const std::uint8_t*>(m_workerImage.data());
  TransferJob.nSize = static_cast<std::uint32_t>(m_workerImage.size());
  TransferJob.pPage = &page;
  BeginTransfer(TransferJob, bootLoader);
  page.m_ctlProgress.SetRange32(0, static_cast<int>(TransferJob.nSize));
  app.m_link.SetTimeoutProfile(serial::TimeoutProfile::Streaming);
  // Started last, when the record, the progress range and the timeouts are all set.
  hWorkerThread = StartWorkerThread(proc, &TransferJob);
}

// The qualifier is needed because the member hides the free function of the same name.
bool UpgradeRig::WaitForWorker() { return zqtest::WaitForWorker(10s); }

bool UpgradeRig::WaitForIdle() { return zqtest::WaitForIdle(10s); }

std::vector<std::string> UpgradeRig::StageTranscript() const {
  std::vector<std::string> entries = transcript.Entries();
  // Drops the first mark and all after it: "send A", "-- stage end", "read B" leaves "send A".
  // Without a mark, find() returns the end and nothing is erased.
  entries.erase(std::find(entries.begin(), entries.end(), kStageEnd), entries.end());
  return entries;
}

std::string UpgradeRig::Status() const { return page.m_ctlStatus.GetWindowText(); }

std::string UpgradeRig::Info() const {
  const CWnd* info = page.GetDlgItem(res::IDC_STATIC);
  return info ? info->GetWindowText() : std::string();
}

std::string UpgradeRig::Log() const { return page.m_ctlLog.GetPlainText(); }

std::vector<std::size_t> UpgradeRig::WriteSizes() const {
  std::vector<std::size_t> sizes;
  for (const WrittenBlock& block : line.Writes()) sizes.push_back(block.bytes.size());
  return sizes;
}

// Leaves the scripted `answers`, the save suggestions and the page's log text as they are.
void UpgradeRig::ClearRecords() {
  transcript.Clear();
  pageEvents.clear();
  line.ClearWrites();
  ui.boxes.clear();
  ui.beeps.clear();
  ui.buttons.clear();
}

}  // namespace zqtest
