// An upgrade's process on Windows: CreateProcess with a command line quoted
// so that the program's C runtime gives back exactly the argument vector,
// standard input, output and error on anonymous pipes whose child ends alone
// are inherited, and a reader thread for each of the two output pipes (an
// anonymous pipe cannot be waited for together with another). The reader
// that sees its pipe end last waits for the process and tells how it ended.
#include "station/child_process.h"
#include "station/child_window.h"

// After the layer's headers: <windows.h> defines some of their names as macros.
#include <windows.h>
// <psapi.h> takes its types from <windows.h>.
#include <psapi.h>
#undef PostMessage

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

namespace station {
namespace {

// One argument as the C runtime's parser reads it back: in quotes when it
// is empty or holds a blank, tab or quote; a quote escaped with a
// backslash, and the backslashes before a quote (or before the closing
// quote) doubled.
std::string Quoted(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

std::string SystemError(DWORD code) {
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message + " (error " + std::to_string(code) + ")";
}

double Seconds(const FILETIME& time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  return static_cast<double>(value.QuadPart) / 1e7;
}

class Win32ChildProcess final : public ChildProcess {
 public:
  Win32ChildProcess(HANDLE process, HANDLE input, HANDLE output, HANDLE error, ChildCallbacks callbacks)
      : m_process(process), m_input(input), m_window(std::move(callbacks)) {
    m_readers[0] = std::thread([this, output] { Read(output, false); });
    m_readers[1] = std::thread([this, error] { Read(error, true); });
  }

  ~Win32ChildProcess() override {
    Kill();
    for (std::thread& reader : m_readers) {
      if (reader.joinable()) reader.join();
    }
    if (m_input) CloseHandle(m_input);
    CloseHandle(m_process);
  }

  bool SendLine(const std::string& line) override {
    if (!m_input) return false;
    const std::string text = line + "\n";
    DWORD written = 0;
    return WriteFile(m_input, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
  }

  void Kill() override {
    if (WaitForSingleObject(m_process, 0) == WAIT_OBJECT_0) return;
    m_killed = true;
    TerminateProcess(m_process, 1);
  }

 private:
  void Read(HANDLE pipe, bool isError) {
    LineSplitter splitter;
    for (;;) {
      char buffer[16 * 1024];
      DWORD count = 0;
      if (!ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) || count == 0) break;
      splitter.Add(buffer, count, [&](std::string line) { m_window.AddLine(std::move(line), isError); });
    }
    splitter.Finish([&](std::string line) { m_window.AddLine(std::move(line), isError); });
    CloseHandle(pipe);
    if (--m_openPipes > 0) return;

    WaitForSingleObject(m_process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(m_process, &code);
    ProcessEnd end;
    // A crash ends a process with the exception's code (0xC0000005 ...).
    end.exited = !m_killed && code < 0xC0000000u;
    end.code = static_cast<int>(code);
    if (m_killed) {
      end.how = "TerminateProcess";
    } else if (end.exited) {
      end.how = "exit status " + std::to_string(code);
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "exit code 0x%08lX", static_cast<unsigned long>(code));
      end.how = text;
    }
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(m_process, &created, &exited, &kernel, &user)) end.cpuSeconds = Seconds(kernel) + Seconds(user);
    PROCESS_MEMORY_COUNTERS memory{};
    if (K32GetProcessMemoryInfo(m_process, &memory, sizeof memory)) {
      end.peakRssKilobytes = static_cast<long>(memory.PeakWorkingSetSize / 1024);
    }
    m_window.AddEnd(end);
  }

  HANDLE m_process;
  HANDLE m_input;
  ChildWindow m_window;
  std::atomic<bool> m_killed{false};
  std::atomic<int> m_openPipes{2};
  std::thread m_readers[2];  // last: they use everything above
};

// A pipe whose one end the child inherits: `childReads` says which.
bool MakePipe(HANDLE& parentEnd, HANDLE& childEnd, bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  parentEnd = childReads ? writeEnd : readEnd;
  childEnd = childReads ? readEnd : writeEnd;
  SetHandleInformation(parentEnd, HANDLE_FLAG_INHERIT, 0);
  return true;
}

}  // namespace

ProcessUsage OwnUsage() {
  ProcessUsage usage;
  FILETIME created, exited, kernel, user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
    usage.cpuSeconds = Seconds(kernel) + Seconds(user);
  }
  PROCESS_MEMORY_COUNTERS memory{};
  if (K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory)) {
    usage.peakRssKilobytes = static_cast<long>(memory.PeakWorkingSetSize / 1024);
  }
  return usage;
}

std::unique_ptr<ChildProcess> StartChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                                                ChildCallbacks callbacks, std::string& error) {
  HANDLE input = nullptr, childInput = nullptr, output = nullptr, childOutput = nullptr, errors = nullptr,
         childErrors = nullptr;
  const auto closeAll = [&] {
    for (HANDLE handle : {input, childInput, output, childOutput, errors, childErrors}) {
      if (handle) CloseHandle(handle);
    }
  };
  if (!MakePipe(input, childInput, true) || !MakePipe(output, childOutput, false) ||
      !MakePipe(errors, childErrors, false)) {
    error = SystemError(GetLastError());
    closeAll();
    return nullptr;
  }
  std::string commandLine = Quoted(program);
  for (const std::string& argument : arguments) commandLine += " " + Quoted(argument);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = childInput;
  startup.hStdOutput = childOutput;
  startup.hStdError = childErrors;
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &started);
  const DWORD failure = GetLastError();
  // The child has its own copies of its ends now (or none at all).
  CloseHandle(childInput);
  CloseHandle(childOutput);
  CloseHandle(childErrors);
  childInput = childOutput = childErrors = nullptr;
  if (!ok) {
    error = SystemError(failure);
    closeAll();
    return nullptr;
  }
  CloseHandle(started.hThread);
  return std::make_unique<Win32ChildProcess>(started.hProcess, input, output, errors, std::move(callbacks));
}

}  // namespace station
