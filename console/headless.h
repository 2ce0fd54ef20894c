// What the toolkit needs before it starts when the wizard runs in the
// terminal: its pages are built and run without being shown, and its own
// warnings stay out of the wizard's output.
//
// Backends: headless_qt.cpp (Qt's offscreen platform and a quiet message
// handler), headless_win32.cpp (nothing: a window that is never shown needs
// no display, and the system's controls print nothing).
//
// Thread safety: start-up only, before the toolkit starts.
#pragma once

namespace console {

void PrepareHeadlessToolkit();

}  // namespace console
