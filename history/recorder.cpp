/*
 * Watches the wizard through its callbacks and makes one record of each stay on the upgrade page
 * in which a stage starts. Entering the page prepares m_record, the first progress range opens the
 * run, later callbacks fill in the stages and the log, and leaving the page or ending the sheet
 * settles the outcome. The whole record goes to the writer at each stage's start and end and at
 * the run's end. The writer's notices come back through a posted message. The handlers share
 * m_record, m_log and the flags without a lock, so they have to run on one thread.
 */
#include "history/recorder.h"

#include <cstdio>
#include <random>
#include <utility>

#include "engine/transfer_job.h"
#include "history/system.h"
#include "history/time_text.h"
#include "pages/analyzer_pg.h"
#include "pages/identification.h"
#include "pages/intro_pg.h"
#include "pages/upgrade_pg.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"

using namespace platform;

namespace history {
namespace {

constexpr UINT WM_HISTORY_NOTICE = WM_USER + 0x210;
// Indexes into the sheet's pages; they have to match the order in which the wizard adds them.
constexpr int kUpgradePage = 2;
constexpr int kIdentificationPage = 1;
constexpr int kPortPage = 0;

// Two 64-bit numbers, each padded with zeros to 16 digits, give the 32 hex digits of the id; the
// buffer of 40 leaves room for the closing NUL. The seed takes two draws because one fills just 32
// bits.
std::string RunId() {
  std::random_device random;
  std::mt19937_64 generator((static_cast<std::uint64_t>(random()) << 32) ^ random());
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(generator()),
                static_cast<unsigned long long>(generator()));
  return text;
}

// The part of a string-table text before its first format field.
std::string FixedPart(int id) {
  const std::string text = LoadString(id);
  // In a text without a '%' find gives npos, and substr then returns the whole text.
  return text.substr(0, text.find('%'));
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The values are matched by position, so their order has to be that of the members of
// TesterReport.
TesterReport ReportOf(const identification::TesterInfo& info) {
  return {Utf8OfLatin1(info.strFwVersion), Utf8OfLatin1(info.strBuildDate), Utf8OfLatin1(info.strUiVersion),
          Utf8OfLatin1(info.strHipotVersion), Utf8OfLatin1(info.strSerialNumber)};
}

std::string PackageVersion() {
  const CZQUpgradeApp& app = App();
  return std::to_string(app.m_nPkgMajor) + "." + std::to_string(app.m_nPkgMinor) + "." +
         std::to_string(app.m_nPkgBuild);
}

}  // namespace

// Converts the pieces between NUL bytes one by one and puts a visible symbol where each NUL was:
// "A", NUL, "B" becomes "A", the symbol, "B". The result can then be handled as text without an
// embedded NUL.
std::string Utf8OfLatin1(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', start)) {
    out += platform::Latin1ToUtf8(std::string_view(text).substr(start, nul - start));
    out += "\xE2\x90\x80";  // U+2400, the symbol for NUL
    start = nul + 1;
  }
  return out + platform::Latin1ToUtf8(std::string_view(text).substr(start));
}

// With a serial number, that alone decides which records match; without one, the adapter's serial
// number or the port path does, and empty values match nothing. The latest start wins, compared as
// text, which works because the times are ISO 8601 in UTC. Of two equal starts the later entry in
// the list is taken.
std::optional<Record> RecordForNote(const std::vector<Record>& known, const std::string& serial,
                                    const std::string& portPath, const std::string& usbSerial) {
  const Record* latest = nullptr;
  for (const Record& record : known) {
    const bool same = !serial.empty() ? record.testerSerial == serial
                                      : (!usbSerial.empty() && record.usbSerial == usbSerial) ||
                                            (!portPath.empty() && record.portPath == portPath);
    if (same && (!latest || record.startedAt >= latest->startedAt)) latest = &record;
  }
  if (!latest) return std::nullopt;
  // A tester without its image cannot say who it is: only an upgrade on
  // this port that did not finish is likely to be its own.
  if (serial.empty() && IsFinished(latest->outcome)) return std::nullopt;
  return *latest;
}

// Whatever IsFinished does not accept gets the "did not finish" text and the flag true, so an
// unconfirmed or interrupted upgrade does too.
STesterHistoryNote NoteText(const Record& record) {
  const std::string when = LocalText(record.startedAt);
  if (IsFinished(record.outcome)) {
    return {Format(LoadString(res::IDS_HISTORY_LAST_UPGRADE), {when, LoadString(FinishedTextId(record.outcome))}),
            false};
  }
  return {Format(LoadString(res::IDS_HISTORY_DID_NOT_FINISH), {when}), true};
}

// The receiving end of the writer's posted message: Tell touches the page's controls and therefore
// runs here, on the window's thread, and not on the writer's.
LRESULT Recorder::NoticeWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HISTORY_NOTICE) {
    m_recorder.Tell();
    return 0;
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

Recorder::Recorder(Setup setup) : m_setup(std::move(setup)) {
  // The writer calls from its own thread: a posted message is safe there.
  m_writer = std::make_unique<Writer>(m_setup.path, [this] { m_window.PostMessage(WM_HISTORY_NOTICE); });
}

// Finish still needs the writer, so it comes first. The writer then goes before the other members
// are destroyed, because its callback posts to m_window.
Recorder::~Recorder() {
  Finish();
  m_writer.reset();
}

STesterHistoryNote Recorder::NoteFor(const std::string& strSerial) {
  const std::string portPath = App().m_strPortPath;
  const std::optional<Record> record = RecordForNote(m_writer->Known(kNoteWait), Utf8OfLatin1(strSerial),
                                                     Utf8OfLatin1(portPath), UsbAdapterOf(portPath).serial);
  return record ? NoteText(*record) : STesterHistoryNote{};
}

// The page count is checked before GetPage is asked for the page. Only direct children of the page
// match, not controls nested deeper.
bool Recorder::OnUpgradePage(const CWnd& control) const {
  return m_sheet && m_sheet->GetPageCount() > kUpgradePage && control.GetParent() == m_sheet->GetPage(kUpgradePage);
}

void Recorder::OnSheetCreated(CPropertySheet& sheet) { m_sheet = &sheet; }

void Recorder::OnPageActivated(CPropertySheet& sheet, int index) {
  m_sheet = &sheet;
  // Has to come before the reset below, as EndRun completes and saves the previous run out of
  // m_record.
  if (m_onUpgradePage) EndRun();
  m_onUpgradePage = index == kUpgradePage;
  if (!m_onUpgradePage) return;

  // A new run: what it will be recorded with, taken before its first stage
  // starts (the port's adapter is looked up now, not while a stage starts).
  CZQUpgradeApp& app = App();
  // Nothing is saved yet: the run opens with its first stage, so a visit to the page without a
  // stage leaves no record.
  m_open = false;
  m_log.clear();
  m_cancelBeforeEnd = false;
  m_stageRunning = false;
  m_record = Record{};
  m_record.computer = ComputerName();
  m_record.user = UserName();
  m_record.programVersion = ZQ_PROGRAM_VERSION;
  m_record.packageVersion = PackageVersion();
  m_record.portPath = Utf8OfLatin1(app.m_strPortPath);
  if (const auto* intro = dynamic_cast<const CIntroPg*>(sheet.GetPage(kPortPage))) {
    for (const SSerInfo& port : intro->m_ports) {
      if (port.strOpenPath != app.m_strPortPath) continue;
      m_record.portDescription = Utf8OfLatin1(port.strDeviceText.empty() ? port.strDisplayName : port.strDeviceText);
    }
  }
  const UsbAdapter adapter = UsbAdapterOf(app.m_strPortPath);
  m_record.usbId = adapter.id;
  m_record.usbSerial = adapter.serial;
  if (const auto* analyzer = dynamic_cast<const CAnalyzerPg*>(sheet.GetPage(kIdentificationPage))) {
    m_record.before = ReportOf(analyzer->m_testerInfo);
  }
  // Moves the serial number out of the report, so that it is kept in one place and before.serial
  // stays empty.
  m_record.testerSerial = std::exchange(m_record.before.serial, {});
  const ProcessIdentity process = ThisProcess();
  m_record.processId = process.pid;
  m_record.processStart = process.start;
}

void Recorder::OnPageActivationDone(CPropertySheet&, int index) {
  if (index != kUpgradePage || m_setup.tell) return;
  // The list is emptied before the loop because TellInLog may put a text back into m_held, which
  // must not change the list being walked.
  for (const std::string& text : std::exchange(m_held, {})) TellInLog(text);
}

// A new range on the page's progress bar is the sign that a stage starts; its upper end is taken
// as the size of the image.
void Recorder::OnProgressRange(CWnd& control, int, int upper) {
  if (!OnUpgradePage(control)) return;
  StartStage(upper);
}

void Recorder::StartStage(int upper) {
  // The previous stage never sent its end message, so it is closed here before a new one is added;
  // EndStage works on the last stage in the list.
  if (m_stageRunning) EndStage(false);
  const auto* page = dynamic_cast<const CUpgradePg*>(m_sheet->GetPage(kUpgradePage));
  const std::string status = page ? page->m_ctlStatus.GetWindowText() : std::string();
  // Which stage: the status line its starter has just set.
  StageRun stage;
  if (status == LoadString(res::IDS_HIPOT_UPGRADING) || status == LoadString(res::IDS_BAD_HIPOT)) {
    stage.kind = kStageHipot;
    stage.resource = App().m_nHipotVariant == 1 ? res::IDR_HIPOT_VARIANT1 : res::IDR_HIPOT_OTHER;
  } else if (StartsWith(status, FixedPart(res::IDS_BOOT_UPGRADE)) || status == LoadString(res::IDS_BAD_BOOTLOADER)) {
    stage.kind = kStageBootLoader;
    stage.resource = res::IDR_BOOT_IMAGE;
    // "... from build N to build M": the tester's boot loader build.
    const std::string rest = status.substr(FixedPart(res::IDS_BOOT_UPGRADE).size());
    // Cuts the build number off the rest of the line: for "12 to build 15" the first other
    // character is at 2, which leaves "12". If nothing follows the number, npos keeps the whole
    // rest.
    const std::size_t digits = rest.find_first_not_of("-0123456789");
    if (StartsWith(status, FixedPart(res::IDS_BOOT_UPGRADE))) m_record.beforeBootBuild = rest.substr(0, digits);
  } else {
    stage.kind = kStageMain;
    stage.resource = res::IDR_MAIN_IMAGE;
  }
  stage.imageBytes = upper;
  stage.startedAt = UtcText(WallClock::now());
  stage.result = kStageRunning;
  m_record.stages.push_back(stage);
  m_stageRunning = true;
  m_stageStart = Now();
  m_lastPosition = 0;
  m_counting = true;
  // The first stage opens the run and lends it its start time; later stages join the same record
  // under the same runId.
  if (!m_open) {
    m_open = true;
    m_record.runId = RunId();
    m_record.startedAt = stage.startedAt;
    m_record.outcome = kInProgress;
  }
  Save();
}

void Recorder::OnProgress(CWnd& control, int position, int, int) {
  if (!m_stageRunning || !m_counting || !OnUpgradePage(control)) return;
  // The install wait starts the bar again at 0: from then on it is an
  // estimate. (The bytes that left the computer may also seem to go back a
  // little when the port's queue grows.)
  if (position == 0 && m_lastPosition > 0) {
    m_counting = false;
    return;
  }
  m_lastPosition = position;
  StageRun& stage = m_record.stages.back();
  // Takes the highest position seen: 500 followed by 480 leaves 500.
  stage.bytesSent = std::max<std::int64_t>(stage.bytesSent, position);
}

// Keeps what is appended to the log control while a run is open. m_telling leaves out the
// recorder's own notices, which go into the same control but did not come from the tester.
void Recorder::OnTextAppended(CWnd& control, const std::string& text) {
  if (m_telling || !m_open || !OnUpgradePage(control) || control.GetDlgCtrlID() != res::IDC_LOG) return;
  m_log += text;
  // Counts before the trimming, so the total goes on growing while m_log is cut. The cut comes
  // above 512 KiB and leaves the last 256 KiB.
  m_record.logBytes += static_cast<std::int64_t>(text.size());
  // Trimmed now and then, not at every append.
  if (m_log.size() > 2 * kLogLimit) m_log.erase(0, m_log.size() - kLogLimit);
}

void Recorder::OnMappedMessage(CWnd& window, UINT message) {
  if (!m_sheet || &window != m_sheet->GetPage(kUpgradePage)) return;
  // A worker's last act: its flags say how the stage went.
  if ((message == WM_UPG_FINISHED || message == WM_UPG_NEXT_STAGE) && m_stageRunning) EndStage(true);
}

// The failure flag is read before the cancel flag, so a stage with both set counts as failed.
// fromEndMessage matters when neither is set: it tells a completed stage from one that just
// stopped reporting.
void Recorder::EndStage(bool fromEndMessage) {
  m_stageRunning = false;
  StageRun& stage = m_record.stages.back();
  stage.durationMs = std::chrono::duration_cast<Milliseconds>(Now() - m_stageStart).count();
  if (TransferJob.bFailed.load()) {
    stage.result = kStageFailed;
  } else if (TransferJob.bCancel.load()) {
    stage.result = kStageCancelled;
  } else {
    // A stage that ended without its end message did not finish.
    stage.result = fromEndMessage ? kStageComplete : kStageFailed;
  }
  // The tester took the whole image.
  if (stage.result == kStageComplete) stage.bytesSent = stage.imageBytes;
  Save();
}

void Recorder::OnCancelPressed(CPropertySheet& sheet) {
  const auto* page = dynamic_cast<const CUpgradePg*>(sheet.GetPage(kUpgradePage));
  if (!m_onUpgradePage || !page) return;
  // A Cancel after the page has shown an end does not count; the outcome then stays what the page
  // says.
  if (page->GetEndState() == CUpgradePg::EndState::Running) m_cancelBeforeEnd = true;
}

// The upgrade page's end state, which the GUI's exit status also reads.
Ending Recorder::JudgeFromPage() const {
  // Goes before the page's state: a Cancel pressed while the upgrade ran decides the outcome,
  // whatever the page shows later.
  if (m_cancelBeforeEnd) return EndingOf(PageEnd::CancelledInStage);
  const auto* page = dynamic_cast<const CUpgradePg*>(m_sheet->GetPage(kUpgradePage));
  switch (page ? page->GetEndState() : CUpgradePg::EndState::Running) {
    case CUpgradePg::EndState::Succeeded:
      return EndingOf(PageEnd::Complete);
    case CUpgradePg::EndState::Unconfirmed:
      return EndingOf(PageEnd::Unconfirmed);
    case CUpgradePg::EndState::Failed:
      return EndingOf(PageEnd::Failed);
    case CUpgradePg::EndState::Aborted:
      return EndingOf(PageEnd::Aborted);
    case CUpgradePg::EndState::Stopped:
      return EndingOf(PageEnd::Stopped);
    case CUpgradePg::EndState::Running:
      break;
  }
  // Reached when the page shows no end, and also when there is no upgrade page to ask, which is
  // treated as Running.
  return EndingOf(PageEnd::EndedInStage);
}

// Closes the stage first, so that its result is in the record before the outcome is set, and saves
// once everything is filled in. Without an open run there is nothing to save, and the flag for the
// page is all that changes.
void Recorder::EndRun() {
  m_onUpgradePage = false;
  if (!m_open) return;
  if (m_stageRunning) EndStage(false);
  // An ending supplied by the setup has priority; the page is judged when there is no such
  // function or it returns nothing.
  std::optional<Ending> ending = m_setup.ending ? m_setup.ending() : std::nullopt;
  if (!ending) ending = JudgeFromPage();
  if (const auto* page = dynamic_cast<const CUpgradePg*>(m_sheet->GetPage(kUpgradePage))) {
    if (!page->GetVerificationReport().empty()) {
      m_record.after = ReportOf(identification::ReadTesterInfo(page->GetVerificationReport()));
    }
  }
  // A tester that gave no serial number before the upgrade may give one in the verification
  // afterwards; the record then takes that one.
  if (m_record.testerSerial.empty()) m_record.testerSerial = m_record.after.serial;
  m_record.outcome = ending->outcome;
  m_record.exitStatus = ending->exitStatus;
  m_record.endedAt = UtcText(WallClock::now());
  Save();
  m_open = false;
}

// Cuts the log to its limit while it is still Latin-1, where each byte is one character, so no
// character is split. The UTF-8 text can be longer than the limit, as bytes from 0x80 up take two.
// The record holds the log just for the handover; between saves m_log is the source.
void Recorder::Save() {
  const std::size_t keep = std::min(m_log.size(), kLogLimit);
  m_record.log = Utf8OfLatin1(m_log.substr(m_log.size() - keep));
  m_writer->Submit(m_record);
  m_record.log.clear();
}

void Recorder::OnSheetEnded(CPropertySheet&, int) { Finish(); }

// Called at the sheet's end and again by the destructor; the flag makes the second call do
// nothing. The order matters: EndRun submits the last state, the writer then gets until the
// deadline to finish, and Tell collects the notices that came up meanwhile.
void Recorder::Finish() {
  if (m_finished) return;
  m_finished = true;
  if (m_onUpgradePage) EndRun();
  m_writer->Finish(std::chrono::steady_clock::now() + kFinishWait);
  Tell();
  // The GUI never showed its log: what was held is said on standard error.
  for (const std::string& text : std::exchange(m_held, {})) std::fprintf(stderr, "%s\n", text.c_str());
}

// Empties the writer's notices into the setup's own function if there is one, otherwise into the
// log on the upgrade page.
void Recorder::Tell() {
  for (const std::string& text : m_writer->TakeNotices()) {
    if (m_setup.tell) {
      m_setup.tell(text);
    } else {
      TellInLog(text);
    }
  }
}

void Recorder::TellInLog(const std::string& text) {
  auto* page = m_sheet ? dynamic_cast<CUpgradePg*>(m_sheet->GetPage(kUpgradePage)) : nullptr;
  // Without a created page, or once Finish has begun, the text is held: the first case is made up
  // for when the page has been activated, the second at the end of Finish.
  if (!page || !page->IsCreated() || m_finished) {
    m_held.push_back(text);
    return;
  }
  m_telling = true;
  // Sets an empty selection at the end, so that ReplaceSel appends the notice and overwrites
  // nothing the user has selected.
  const long end = page->m_ctlLog.GetTextLength();
  page->m_ctlLog.SetSel(end, end);
  page->m_ctlLog.ReplaceSel("\n" + text + "\n", false);
  m_telling = false;
}

}  // namespace history
