// Every thread's stack on Linux: gdb attached to this very process, in
// batch mode, printing to our standard error.
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/watchdog.h"

namespace zqtest {

void PrintEveryThreadsStack() {
  // A process may be traced by its own child only when it says so (Yama).
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(getpid());
  const pid_t child = fork();
  if (child == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execlp("gdb", "gdb", "--batch", "-nx", "-p", pid.c_str(), "-ex", "set pagination off", "-ex", "thread apply all bt",
           static_cast<char*>(nullptr));
    const char message[] = "*** watchdog: gdb could not be started; no stacks\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, message, sizeof message - 1);
    _exit(127);
  }
  if (child < 0) return;
  // gdb needs some seconds on a loaded machine; not for ever.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (waitpid(child, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace zqtest
