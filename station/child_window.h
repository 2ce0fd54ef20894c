// Backend-internal to the child processes (posix/child_process.cpp,
// win32/child_process.cpp): what a process's reader threads hand to the
// user-interface thread, and the window that hands it on to the callbacks
// there, in the order it was read.
//
// Thread safety: Add* from the reader threads; the rest on the
// user-interface thread.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/window.h"
#include "station/child_process.h"

namespace station {

class ChildWindow final : public platform::CWnd {
 public:
  explicit ChildWindow(ChildCallbacks callbacks) : m_callbacks(std::move(callbacks)) {}

  // A line read from standard output (`error` false) or standard error.
  void AddLine(std::string line, bool error) { Add(Item{std::move(line), error, std::nullopt}); }
  // Last: how the process ended.
  void AddEnd(const ProcessEnd& end) { Add(Item{{}, false, end}); }

  platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
    if (message != kDataMessage) return CWnd::WindowProc(message, wParam, lParam);
    for (;;) {
      Item item;
      {
        const std::lock_guard guard(m_lock);
        if (m_items.empty()) break;
        item = std::move(m_items.front());
        m_items.pop_front();
      }
      if (item.end) {
        if (m_callbacks.ended) m_callbacks.ended(*item.end);
        return 0;
      }
      const auto& deliver = item.error ? m_callbacks.error : m_callbacks.output;
      if (deliver) deliver(item.line);
    }
    return 0;
  }

 private:
  struct Item {
    std::string line;
    bool error = false;
    std::optional<ProcessEnd> end;
  };
  static constexpr platform::UINT kDataMessage = platform::WM_USER + 0x300;

  void Add(Item item) {
    bool first;
    {
      const std::lock_guard guard(m_lock);
      first = m_items.empty();
      m_items.push_back(std::move(item));
    }
    // One message for whatever has queued up since the last was handled.
    if (first) PostMessage(kDataMessage);
  }

  ChildCallbacks m_callbacks;
  std::mutex m_lock;
  std::deque<Item> m_items;
};

// Splits what a pipe gave into lines (without "\r\n" or "\n"), keeping a
// line's start until its end comes; a line longer than kLongestLine is
// handed on in pieces of that size.
class LineSplitter {
 public:
  static constexpr std::size_t kLongestLine = 1024 * 1024;

  template <class Deliver>
  void Add(const char* data, std::size_t size, Deliver deliver) {
    m_pending.append(data, size);
    std::size_t start = 0;
    for (std::size_t end; (end = m_pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::size_t length = end - start;
      if (length > 0 && m_pending[end - 1] == '\r') --length;
      deliver(m_pending.substr(start, length));
    }
    m_pending.erase(0, start);
    while (m_pending.size() > kLongestLine) {
      deliver(m_pending.substr(0, kLongestLine));
      m_pending.erase(0, kLongestLine);
    }
  }
  // The end of the pipe: a last line without its line end.
  template <class Deliver>
  void Finish(Deliver deliver) {
    if (!m_pending.empty()) deliver(std::exchange(m_pending, {}));
  }

 private:
  std::string m_pending;
};

}  // namespace station
