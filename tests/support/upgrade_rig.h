// A rig for the upgrade page and the upgrade engine on the scripted line and
// the virtual clock.
//
// It records what the program does on the line, in order and from whichever
// thread does it: every sleep, every write, every read and every discard of
// the port's queued output (`transcript`). It records what the upgrade page handles, in the order it
// handles it: page messages and log appends (`pageEvents`). The worker runs
// on a real thread and sleeps on the virtual clock; the test thread pumps
// messages until the worker has ended.
//
// Thread safety: the transcript locks; everything else belongs to the test
// thread (the user-interface thread).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/zq_upgrade_app.h"
#include "pages/upgrade_pg.h"
#include "platform/clock.h"
#include "platform/resource.h"
#include "platform/thread.h"
#include "platform/wizard.h"
#include "res/resource_ids.h"
#include "tests/support/fake_port.h"
#include "tests/support/pump.h"
#include "tests/support/test_package.h"
#include "tests/support/ui_recorder.h"

namespace zqtest {

// Control bytes written out, so that a transcript reads as text: "\n", "\r",
// "\x03".
std::string Escaped(std::string_view bytes);

class LineTranscript {
 public:
  void Add(std::string entry);
  std::vector<std::string> Entries() const;
  void Clear();

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

// Marks in the line transcript where the page took the worker's end message,
// and where it took the user's Cancel.
inline constexpr const char* kStageEnd = "-- stage end";
inline constexpr const char* kCancelTaken = "-- cancel";

// The virtual clock, with every sleep written to the transcript.
class RecordingClock final : public platform::Clock {
 public:
  RecordingClock(platform::VirtualClock& clock, LineTranscript& transcript)
      : m_clock(clock), m_transcript(transcript) {}
  platform::TimePoint Now() const override { return m_clock.Now(); }
  void Sleep(platform::Duration duration) override;
  bool IsVirtual() const override { return true; }

 private:
  platform::VirtualClock& m_clock;
  LineTranscript& m_transcript;
};

// The upgrade page, recording each page message as it handles it:
// "progress 450 0", "installing", "finished", "next stage".
class RecordingUpgradePage : public CUpgradePg {
 public:
  explicit RecordingUpgradePage(std::vector<std::string>& events) : m_events(events) {}
  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
  Verification VerifyTester(std::string& strFound) override;
  void OnCancel() override;

  // False: the page handles one worker's end and nothing after it:
  // WM_UPG_NEXT_STAGE is recorded but not handled, and the tester is not
  // identified again after the main stage, so that a test of one worker
  // sees nothing of what would follow.
  bool followStages = true;
  // Where the end of a stage is marked (kStageEnd), so that a test of the
  // worker can leave out what the page does afterwards (identifying the
  // tester again).
  LineTranscript* transcript = nullptr;

 private:
  std::vector<std::string>& m_events;
};

// Message boxes, beeps and buttons as UiRecorder has them, and each log
// append as "log <text>" among the page events.
class RigUiRecorder : public UiRecorder {
 public:
  explicit RigUiRecorder(std::vector<std::string>& events) : m_events(events) {}
  void OnTextAppended(platform::CWnd&, const std::string& text) override { m_events.push_back("log " + Escaped(text)); }

 private:
  std::vector<std::string>& m_events;
};

// Answers the upgrade page's identification after the main stage as a tester
// that now runs the test package's firmware (2.21.369): for a `respond` of a
// scripted line that has nothing of its own to say then.
void AnswerAsUpgradedTester(FakeLine& line, const std::string& bytes);

// Clears the transfer record and the worker handle, as at program start.
void ResetTransferRecord();
// Pumps messages until the last worker has ended and its messages have been
// handled. False when that took longer than `timeout` of real time.
bool WaitForWorker(std::chrono::milliseconds timeout);
// Pumps until no worker runs, following stages that start others (the page
// has shown an end state, or a stage stopped without a worker).
bool WaitForIdle(std::chrono::milliseconds timeout);

class UpgradeRig {
 public:
  UpgradeRig();
  // Lets a worker that is still running end, then restores the resources.
  ~UpgradeRig();
  UpgradeRig(const UpgradeRig&) = delete;
  UpgradeRig& operator=(const UpgradeRig&) = delete;

  // Installs the program's resources with these SREC_FILE images instead of
  // the package's (an id left out is missing).
  void SetImages(std::map<int, std::string> images);

  bool OpenLink();
  // Builds the sheet on a first page and moves to the upgrade page, which
  // starts the upgrade at once.
  void ShowUpgradePage();
  // The upgrade page with no stage running: shown while the link is closed,
  // so that the sequencer finds no tester. The link is open afterwards and
  // the records and the log are empty.
  void ShowIdlePage();
  // Back to the first page, then Next again.
  void BackAndNext();

  // Starts `proc` on the page's transfer record with `image`, as a stage
  // starter would.
  void StartWorker(platform::ThreadProc proc, const std::string& image, bool bootLoader = false);
  // Pumps messages until the last worker has ended and its messages have
  // been handled. False when that took more than a few seconds.
  bool WaitForWorker();
  // Pumps until no worker runs and the page has shown an end state, or a
  // stage has stopped without a worker. Follows stages that start others.
  bool WaitForIdle();

  // The line transcript up to the page's handling of the main stage's end
  // message (all of it when there was none).
  std::vector<std::string> StageTranscript() const;

  // What the page shows.
  std::string Status() const;
  std::string Info() const;
  std::string Log() const;
  // Sizes of the blocks written to the line since the records were cleared.
  std::vector<std::size_t> WriteSizes() const;
  void ClearRecords();

  // Called for every block written, after it is recorded (worker thread
  // too); set it before the stage starts.
  std::function<void(FakeLine&, const std::string&)> respond;

  platform::VirtualClock clock;
  FakeLine line{clock};
  ScopedFakePortOpener opener{line};
  LineTranscript transcript;
  RecordingClock recordingClock{clock, transcript};
  platform::ScopedClock useRecordingClock{recordingClock};
  std::vector<std::string> pageEvents;
  RigUiRecorder ui{pageEvents};
  CZQUpgradeApp app;
  platform::CPropertyPage firstPage{res::IDD_ANALYZER};
  RecordingUpgradePage page{pageEvents};
  platform::CPropertySheet sheet;

 private:
  bool m_wasHeadless;
  std::unique_ptr<ScopedImages> m_images;
  std::string m_workerImage;
};

}  // namespace zqtest
