// The recorder: one more observer of what the wizard shows (as the console's
// presenter is), which keeps a record of every upgrade in the history.
//
// It follows the upgrade page: a record is made when the page's first stage
// starts ("in_progress"), and written again when each stage ends (the
// worker's end message: its bytes sent, duration and result) and when the
// run ends (the page is left, or the wizard closes), with the outcome. The
// tester's report comes from the identification page, the report after the
// upgrade from the upgrade page's verification, the log from the upgrade
// log. The writing itself is the writer's (writer.h), on its own thread: the
// upgrade never waits for the database.
//
// What the user must be told (the record could not be kept, a damaged file
// was moved aside) goes to `tell` (console: standard error, or a "warning"
// event with --json), or, without it (GUI), into the upgrade log, once each.
//
// Thread safety: user-interface thread only (the observer is called there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/zq_upgrade_app.h"
#include "history/outcome.h"
#include "history/record.h"
#include "history/writer.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace history {

// After the wizard has closed, the last record is waited for this long at
// most (another process may hold the database): then it is given up.
inline constexpr std::chrono::milliseconds kFinishWait{2000};
// The identification's note waits this long at most for the history to open.
inline constexpr std::chrono::milliseconds kNoteWait{500};

class Recorder : public platform::UiObserver {
 public:
  struct Setup {
    std::string path;  // the database
    // How the run ended as the front end judged it (the console's result);
    // unset or nullopt: as the upgrade page shows it.
    std::function<std::optional<Ending>()> ending;
    // Shows a text to the user; unset: the upgrade log.
    std::function<void(const std::string&)> tell;
  };
  explicit Recorder(Setup setup);
  ~Recorder() override;

  // The identification page's note on a tester (CZQUpgradeApp::m_testerHistoryNote).
  STesterHistoryNote NoteFor(const std::string& strSerial);
  // Ends the run still open, writes what is left (waiting kFinishWait at
  // most) and tells what is left to tell. Also on OnSheetEnded.
  void Finish();

  void OnSheetCreated(platform::CPropertySheet& sheet) override;
  void OnPageActivated(platform::CPropertySheet& sheet, int index) override;
  void OnPageActivationDone(platform::CPropertySheet& sheet, int index) override;
  void OnTextAppended(platform::CWnd& control, const std::string& text) override;
  void OnProgressRange(platform::CWnd& control, int lower, int upper) override;
  void OnProgress(platform::CWnd& control, int position, int lower, int upper) override;
  void OnCancelPressed(platform::CPropertySheet& sheet) override;
  void OnSheetEnded(platform::CPropertySheet& sheet, int result) override;
  void OnMappedMessage(platform::CWnd& window, platform::UINT message) override;

 private:
  // Receives the writer's "something to tell" on the user-interface thread.
  class NoticeWindow : public platform::CWnd {
   public:
    explicit NoticeWindow(Recorder& recorder) : m_recorder(recorder) {}
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

   private:
    Recorder& m_recorder;
  };

  bool OnUpgradePage(const platform::CWnd& control) const;
  void StartStage(int upper);
  void EndStage(bool fromEndMessage);
  void EndRun();
  Ending JudgeFromPage() const;
  void Save();
  void Tell();
  void TellInLog(const std::string& text);

  Setup m_setup;
  NoticeWindow m_window{*this};
  std::unique_ptr<Writer> m_writer;
  platform::CPropertySheet* m_sheet = nullptr;
  bool m_finished = false;

  // The run on the upgrade page.
  bool m_onUpgradePage = false;
  bool m_open = false;  // a record has been made for this run
  Record m_record;      // its fields; the log is kept below
  std::string m_log;    // the tester's text as it came (Latin-1), its last bytes
  bool m_cancelBeforeEnd = false;
  // The stage that runs.
  bool m_stageRunning = false;
  platform::TimePoint m_stageStart{};
  int m_lastPosition = 0;
  bool m_counting = false;          // the bar still counts bytes (not the install wait's estimate)
  bool m_telling = false;           // our own text goes into the log
  std::vector<std::string> m_held;  // texts for the log before the upgrade page is there
};

// The record the identification's note is about: the latest one of the
// tester with this serial number or, for a tester that reports none (no
// firmware image), the latest one on this port (its path, or its USB
// adapter's serial number) when that did not finish. `known` is oldest first.
std::optional<Record> RecordForNote(const std::vector<Record>& known, const std::string& serial,
                                    const std::string& portPath, const std::string& usbSerial);
// The note's text and whether it warns.
STesterHistoryNote NoteText(const Record& record);

// Texts of the program (Latin-1) and of the tester for a record (UTF-8);
// NUL bytes of line noise become U+2400 so that every reader takes the text.
std::string Utf8OfLatin1(const std::string& text);

}  // namespace history
