// Backend-internal: the one step of a message box that differs between the
// backends, showing it. MessageBox (ui.cpp) asks the observer first and
// answers for nobody where the wizard runs unseen; AfxMessageBox gives it
// the application's title. Included only by the platform's own files.
//
// Thread safety: user-interface thread only.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

// Shows the box (the buttons and icon of `type`) modal to the running sheet,
// or to the program without one, and waits for the user while the program's
// queue is served: IDYES or IDNO for MB_YESNO, else IDOK. 0 where no box can
// be shown (no toolkit to show it).
int ShowMessageBox(const std::string& text, const std::string& caption, UINT type);

}  // namespace platform
