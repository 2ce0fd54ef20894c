// A program run as a separate process for the end-to-end tests: arguments,
// environment, standard output and error collected, a deadline, signals.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zqtest {

// Where the programs under test were built (ZQ_BUILD_BIN).
std::string BuildBin();
// The start of a string-table text, up to its first format field: what a
// program's output holds of it whatever fills the fields.
std::string Fixed(int id);

class Process {
 public:
  struct Setup {
    std::string program;
    std::vector<std::string> arguments;
    // Variables set (or, with nullopt, removed) on top of this process's.
    std::map<std::string, std::optional<std::string>> environment;
  };

  explicit Process(const Setup& setup);  // standard input is /dev/null
  ~Process();                            // kills the process if it still runs
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Collects output until `ready(stdout)` holds or the deadline passes;
  // returns whether it holds.
  bool WaitForOutput(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds timeout);
  void Signal(int signal);
  pid_t Pid() const { return m_pid; }
  // Collects output until the process ends; its exit status, or nullopt when
  // it had to be killed at the deadline (or died of a signal).
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  const std::string& Out() const { return m_out; }
  const std::string& Err() const { return m_err; }

 private:
  // Reads what is there, waiting at most `wait`; false once both pipes ended.
  bool Collect(std::chrono::milliseconds wait);

  pid_t m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  std::string m_out;
  std::string m_err;
  std::optional<int> m_status;
};

}  // namespace zqtest
