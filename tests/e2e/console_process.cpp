/*
 * Runs a program as a child process with pipes on its standard output and error, and gathers what
 * it writes into two strings. The constructor forks and execs; after that nothing is read in the
 * background, so the strings grow only while WaitForOutput or Wait pumps the pipes through
 * Collect. Wait reaps the child and sets the status, which stops Signal and the destructor from
 * using a process id that is no longer the child's.
 */
#include "tests/e2e/console_process.h"

#include <cstdlib>

#include "platform/resource.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace zqtest {

std::string BuildBin() {
  const char* bin = std::getenv("ZQ_BUILD_BIN");
  return bin ? bin : "";
}

std::string Fixed(int id) {
  const std::string text = platform::LoadString(id);
  // Without a '%' find gives npos, and substr then returns the whole text; "Port %1 opened" would
  // give "Port ".
  return text.substr(0, text.find('%'));
}
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> MergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable(*entry);
    const std::string name = variable.substr(0, variable.find('='));
    // Leaves out inherited entries that are to be changed, so that no name appears twice; one with
    // nullopt is simply not added back below.
    if (changes.count(name) == 0) merged.push_back(variable);
  }
  for (const auto& [name, value] : changes) {
    if (value) merged.push_back(name + "=" + *value);
  }
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Process::Process(const Setup& setup) {
  std::vector<std::string> argumentStrings{setup.program};
  argumentStrings.insert(argumentStrings.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<std::string> environmentStrings = MergedEnvironment(setup.environment);
  // The pointers refer into the string vectors, which must stay alive and unchanged until execve.
  std::vector<char*> argv = Pointers(argumentStrings);
  std::vector<char*> envp = Pointers(environmentStrings);

  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  m_pid = fork();
  if (m_pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(devNull, STDIN_FILENO);
    // The duplicates do not inherit O_CLOEXEC, so they survive the exec while the original pipe
    // ends close.
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The test program may have blocked signals; the child starts clean.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(devNull);
  // While the parent held a write end, read would never report end of file and Wait would run to
  // its deadline.
  close(out[1]);
  close(err[1]);
  m_outFd = out[0];
  m_errFd = err[0];
  if (m_pid < 0) throw std::runtime_error("fork");
}

Process::~Process() {
  if (m_pid > 0 && !m_status) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_outFd >= 0) close(m_outFd);
  if (m_errFd >= 0) close(m_errFd);
}

bool Process::Collect(std::chrono::milliseconds wait) {
  pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
  const int open = (m_outFd >= 0) + (m_errFd >= 0);
  if (open == 0) return false;
  // A timeout or an interrupted poll also returns true: the pipes are still open, and the caller
  // checks its own deadline. poll skips negative descriptors.
  if (poll(fds, 2, static_cast<int>(wait.count())) <= 0) return true;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char buffer[4096];
    const ssize_t count = read(fds[i].fd, buffer, sizeof buffer);
    if (count > 0) {
      (i == 0 ? m_out : m_err).append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      close(fds[i].fd);
      (i == 0 ? m_outFd : m_errFd) = -1;
    }
  }
  return true;
}

bool Process::WaitForOutput(const std::function<bool(const std::string&)>& ready, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready(m_out)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The last check covers output that arrived just before the pipes ended.
    if (left.count() <= 0 || !Collect(left)) return ready(m_out);
  }
  return true;
}

void Process::Signal(int signal) {
  if (m_pid > 0 && !m_status) kill(m_pid, signal);
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (!Collect(left)) break;  // both pipes ended: the process is ending
  }
  int status = 0;
  pid_t ended = 0;
  // The pipes can close before the child can be reaped, so this polls every 10 ms until the
  // deadline.
  while ((ended = waitpid(m_pid, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    poll(nullptr, 0, 10);
  }
  if (ended != m_pid) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_status = -1;
    return std::nullopt;
  }
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!WIFEXITED(status)) return std::nullopt;
  return m_status;
}

}  // namespace zqtest
