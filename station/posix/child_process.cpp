// An upgrade's process on Linux: posix_spawn with an argument vector, three
// pipes, and one reader thread that polls standard output and error until
// both have ended and then reaps the process (wait4, which also tells what it
// cost). The process starts with no signal blocked and the default action
// for each, whatever the station has set for itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "station/child_process.h"
#include "station/child_window.h"

extern char** environ;

namespace station {
namespace {

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = sigabbrev_np(signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(signal);
  }
  return "status " + std::to_string(status);
}

double Seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; }

class PosixChildProcess final : public ChildProcess {
 public:
  PosixChildProcess(pid_t pid, int input, int output, int error, ChildCallbacks callbacks)
      : m_pid(pid), m_input(input), m_window(std::move(callbacks)) {
    m_reader = std::thread([this, output, error] { Read(output, error); });
  }

  ~PosixChildProcess() override {
    Kill();
    if (m_reader.joinable()) m_reader.join();
    if (m_input >= 0) close(m_input);
  }

  bool SendLine(const std::string& line) override {
    if (m_input < 0) return false;
    const std::string text = line + "\n";
    // The pipe is not blocking: a process that no longer reads it does not
    // hold the station (a command line is far below the pipe's size).
    const ssize_t written = write(m_input, text.data(), text.size());
    return written == static_cast<ssize_t>(text.size());
  }

  void Kill() override {
    // Not once it has been reaped: its process id may be another's by then.
    const std::lock_guard guard(m_reapLock);
    if (!m_reaped) kill(m_pid, SIGKILL);
  }

 private:
  void Read(int output, int error) {
    LineSplitter splitters[2];
    pollfd pipes[2] = {{output, POLLIN, 0}, {error, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
      if (poll(pipes, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (pipes[i].fd < 0 || pipes[i].revents == 0) continue;
        char buffer[16 * 1024];
        const ssize_t count = read(pipes[i].fd, buffer, sizeof buffer);
        const bool isError = i == 1;
        if (count > 0) {
          splitters[i].Add(buffer, static_cast<std::size_t>(count),
                           [&](std::string line) { m_window.AddLine(std::move(line), isError); });
          continue;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        splitters[i].Finish([&](std::string line) { m_window.AddLine(std::move(line), isError); });
        close(pipes[i].fd);
        pipes[i].fd = -1;
        --open;
      }
    }
    for (const pollfd& pipe : pipes) {
      if (pipe.fd >= 0) close(pipe.fd);
    }

    // Waits for the end without reaping, then reaps under the lock that
    // Kill() takes: a kill never reaches another process that got the id.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    int status = 0;
    rusage usage{};
    pid_t reaped;
    ProcessEnd end;
    {
      const std::lock_guard guard(m_reapLock);
      do {
        reaped = wait4(m_pid, &status, 0, &usage);
      } while (reaped < 0 && errno == EINTR);
      m_reaped = true;
    }
    if (reaped == m_pid) {
      end.exited = WIFEXITED(status);
      end.code = end.exited ? WEXITSTATUS(status) : 0;
      end.how = HowItEnded(status);
      end.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
      end.peakRssKilobytes = usage.ru_maxrss;
    } else {
      end.how = std::strerror(errno);
    }
    m_window.AddEnd(end);
  }

  const pid_t m_pid;
  int m_input;
  ChildWindow m_window;
  std::mutex m_reapLock;
  bool m_reaped = false;
  std::thread m_reader;  // last: it uses everything above
};

}  // namespace

ProcessUsage OwnUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {Seconds(usage.ru_utime) + Seconds(usage.ru_stime), usage.ru_maxrss};
}

std::unique_ptr<ChildProcess> StartChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                                ChildCallbacks callbacks, std::string& error) {
  int input[2], output[2], errors[2];
  if (pipe2(input, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (pipe2(output, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(input[0]);
    close(input[1]);
    return nullptr;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
    return nullptr;
  }
  (void)fcntl(input[1], F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGUSR1}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  if (spawned != 0) {
    error = std::strerror(spawned);
    for (const int fd : {input[1], output[0], errors[0]}) close(fd);
    return nullptr;
  }
  return std::make_unique<PosixChildProcess>(pid, input[1], output[0], errors[0], std::move(callbacks));
}

}  // namespace station
