// What every backend's windows share: the message map's dispatch.
#include "platform/window.h"

#include "platform/ui.h"

namespace platform {

CWnd::CWnd() : m_alive(std::make_shared<CWnd*>(this)) {}
CWnd::~CWnd() = default;

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  for (const MessageMapEntry& entry : GetMessageMap()) {
    if (entry.message != message) continue;
    if (message == WM_COMMAND) {
      // The id arrives in 16 bits, so the entry's is masked to match: -1 compares as 65535.
      if (static_cast<int>(LowWord(wParam)) != (entry.controlId & 0xFFFF) || HighWord(wParam) != entry.code) continue;
    } else if (message == WM_NOTIFY) {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // A null header matches no entry, so the message falls through to DefWindowProc.
      if (!header || header->idFrom != entry.controlId || header->code != entry.code) continue;
    }
    if (UiObserver* observer = CurrentUiObserver()) observer->OnMappedMessage(*this, message);
    // The first matching entry ends the search, so a later duplicate never runs; the observer has
    // already been told.
    return entry.handler(*this, wParam, lParam);
  }
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }

}  // namespace platform
