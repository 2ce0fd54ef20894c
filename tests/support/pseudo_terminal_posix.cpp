/*
 * Opens the master side of a pseudo-terminal and passes bytes through it, while `m_slavePath`
 * tells other code where to open the far side. The constructor records a test failure and leaves
 * the path unset if a set-up step fails. Closing is shared between the destructor and callers that
 * want the line to drop earlier.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace zqtest {

PseudoTerminal::PseudoTerminal() {
  m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[PATH_MAX] = {};
  if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 ||
      ptsname_r(m_master, name, sizeof name) != 0) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    return;
  }
  m_slavePath = name;
}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

bool PseudoTerminal::WriteMaster(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(m_master, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    // The kernel may take part of the block: after 3 of 10 bytes, the loop writes the other 7.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

std::string PseudoTerminal::ReadMaster(std::size_t expected, std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received.size() < expected) {
    // The cast drops fractions, so 0.9 ms left counts as 0 and ends the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd watched{m_master, POLLIN, 0};
    // A timeout or a signal goes back to the loop head, which works out the time left afresh.
    if (poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t count = read(m_master, buffer, sizeof buffer);
    if (count > 0) {
      // Keeps whatever arrived, so the result can be longer than `expected`.
      received.append(buffer, static_cast<std::size_t>(count));
    } else if (count < 0 && errno != EINTR && errno != EAGAIN) {
      break;  // no slave open (EIO): nothing more will come
    }
  }
  return received;
}

void PseudoTerminal::CloseMaster() {
  if (m_master >= 0) close(m_master);
  // Makes a second call do nothing; the old number may by then belong to another file.
  m_master = -1;
}

}  // namespace zqtest
