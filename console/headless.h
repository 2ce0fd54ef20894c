// What the toolkit needs before it starts when the wizard runs in the
// terminal: its pages are built and run without being shown, and its own
// warnings stay out of the wizard's output.
//
// Backends: qt/headless.cpp (Qt's offscreen platform and a quiet message
// handler), win32/headless.cpp (nothing: a window that is never shown needs
// no display, and the system's controls print nothing).
//
// Thread safety: start-up only, before the toolkit starts.
#pragma once

namespace console {

void PrepareHeadlessToolkit();

// True where the GUI can always be shown: on Windows a program runs on the
// user's desktop, so no DISPLAY or WAYLAND_DISPLAY says whether there is
// one, and the wizard runs in the console only when asked to (--console,
// --json). False on Linux, where the environment decides (NoDisplay).
bool DisplayAlwaysAvailable();

// True in the Windows program (win32/headless.cpp), false in the Linux one:
// which system's texts the front end shows where they differ (--help).
bool RunsOnWindows();

}  // namespace console
