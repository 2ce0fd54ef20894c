// A bare pseudo-terminal for end-to-end tests of the serial line: the test
// holds the master side and plays the tester by hand; the program opens the
// slave path as its port.
//
// Thread safety: one thread at a time, except that WriteMaster() may be
// called from a helper thread while the test thread reads through the port.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace zqtest {

class PseudoTerminal {
 public:
  PseudoTerminal();  // fails the running test (ADD_FAILURE) if no pty can be made
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& SlavePath() const { return m_slavePath; }
  bool WriteMaster(std::string_view bytes);
  // What the program has written so far, collected until `expected` bytes
  // have come or `timeout` has passed.
  std::string ReadMaster(std::size_t expected, std::chrono::milliseconds timeout);
  // Unplugs the tester: the program's side hangs up.
  void CloseMaster();

 private:
  int m_master = -1;
  std::string m_slavePath;
};

}  // namespace zqtest
