// Message boxes, sounds, the wait cursor, and the observer through which a
// front end (or a test) sees what the wizard shows.
//
// A GUI shows message boxes as dialogs; the console front end prints them
// and asks its questions on the terminal; tests answer from a script. Each
// installs a UiObserver. The observer is also told about everything a page
// shows, so that a presenter can print it without knowing the pages.
//
// Thread safety: user-interface thread only.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/types.h"

namespace platform {

class CWnd;
class CPropertySheet;
class CPropertyPage;

class UiObserver {
 public:
  virtual ~UiObserver() = default;
  // Asked instead of showing a dialog; returns IDOK, IDYES, IDNO, ...
  // Return 0 to let the default dialog show.
  virtual int OnMessageBox(const std::string& /*text*/, const std::string& /*caption*/, UINT /*type*/) { return 0; }
  virtual void OnBeep(UINT /*type*/) {}
  // Asked instead of showing the save dialog (AskSaveFileName): true, with
  // `path` set (or empty for a Cancel), when answered.
  virtual bool OnSaveFileName(const std::string& /*suggested*/, std::string& /*path*/) { return false; }
  virtual void OnSheetCreated(CPropertySheet& /*sheet*/) {}
  virtual void OnPageActivated(CPropertySheet& /*sheet*/, int /*index*/) {}
  virtual void OnPageActivationDone(CPropertySheet& /*sheet*/, int /*index*/) {}
  virtual void OnWizardButtons(CPropertySheet& /*sheet*/, DWORD /*flags*/) {}
  // A control's text changed (static text, rich edit set whole, edit).
  virtual void OnTextChanged(CWnd& /*control*/) {}
  virtual void OnTextAppended(CWnd& /*control*/, const std::string& /*text*/) {}
  // A progress bar got a new range: a new stage starts at `lower` (its
  // SetPos(0) that follows is the stage's start, not the bar going back).
  virtual void OnProgressRange(CWnd& /*control*/, int /*lower*/, int /*upper*/) {}
  virtual void OnProgress(CWnd& /*control*/, int /*position*/, int /*lower*/, int /*upper*/) {}
  virtual void OnVisibilityChanged(CWnd& /*control*/) {}
  // The sheet acts on a Cancel: its button, Escape, the window's close, a
  // remembered Cancel, or the program's own press.
  virtual void OnCancelPressed(CPropertySheet& /*sheet*/) {}
  virtual void OnSheetEnded(CPropertySheet& /*sheet*/, int /*result*/) {}
  // A window is about to handle a message of its message map (a page's
  // WM_UPG_ messages from a transfer worker, for one).
  virtual void OnMappedMessage(CWnd& /*window*/, UINT /*message*/) {}
};

// Tells two observers everything, `first` before `second`; a message box is
// answered by the first that answers it.
class UiObserverPair : public UiObserver {
 public:
  UiObserverPair(UiObserver& first, UiObserver& second) : m_first(first), m_second(second) {}
  int OnMessageBox(const std::string& text, const std::string& caption, UINT type) override;
  void OnBeep(UINT type) override;
  bool OnSaveFileName(const std::string& suggested, std::string& path) override;
  void OnSheetCreated(CPropertySheet& sheet) override;
  void OnPageActivated(CPropertySheet& sheet, int index) override;
  void OnPageActivationDone(CPropertySheet& sheet, int index) override;
  void OnWizardButtons(CPropertySheet& sheet, DWORD flags) override;
  void OnTextChanged(CWnd& control) override;
  void OnTextAppended(CWnd& control, const std::string& text) override;
  void OnProgressRange(CWnd& control, int lower, int upper) override;
  void OnProgress(CWnd& control, int position, int lower, int upper) override;
  void OnVisibilityChanged(CWnd& control) override;
  void OnCancelPressed(CPropertySheet& sheet) override;
  void OnSheetEnded(CPropertySheet& sheet, int result) override;
  void OnMappedMessage(CWnd& window, UINT message) override;

 private:
  UiObserver& m_first;
  UiObserver& m_second;
};

// Installs the observer until the guard goes out of scope.
class ScopedUiObserver {
 public:
  explicit ScopedUiObserver(UiObserver& observer);
  ~ScopedUiObserver();
  ScopedUiObserver(const ScopedUiObserver&) = delete;
  ScopedUiObserver& operator=(const ScopedUiObserver&) = delete;

 private:
  UiObserver* m_previous;
};
UiObserver* CurrentUiObserver();

// Shows a message box; the caption is the application's name.
int AfxMessageBox(const std::string& text, UINT type = MB_OK);
int MessageBox(const std::string& text, const std::string& caption, UINT type);

// Plays the system sound for `type` (MB_ICONERROR, MB_ICONEXCLAMATION, MB_OK).
void MessageBeep(UINT type);

// Shows the wait cursor while it lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
};
bool IsWaitCursorShown();

struct FormatArg {
  FormatArg(const std::string& s) : text(s), isText(true) {}
  FormatArg(const char* s) : text(s), isText(true) {}
  FormatArg(int v) : number(v) {}
  FormatArg(unsigned v) : number(v) {}
  FormatArg(long v) : number(v) {}
  FormatArg(unsigned long v) : number(static_cast<long long>(v)) {}
  FormatArg(long long v) : number(v) {}
  // std::size_t on 64-bit Windows, where long has 32 bits.
  FormatArg(unsigned long long v) : number(static_cast<long long>(v)) {}
  std::string text;
  long long number = 0;
  bool isText = false;
};

// printf-style formatting of the string-table texts: "%s", "%i", "%d", "%u",
// "%x", "%lx", "%%". A missing argument formats as nothing.
std::string Format(const std::string& format, std::initializer_list<FormatArg> args);

}  // namespace platform
