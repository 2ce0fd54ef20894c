// Runs one of the build's programs (zq-package-tool, zq-upgrade) as a child
// process and collects its exit status and output, for the package tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace zqtest {

struct ProgramResult {
  int exitCode = -1;  // -1 when the program did not end normally
  std::string out;
  std::string err;
};

// A program of the build, in ZQ_BUILD_BIN (the test main sets it).
inline std::string BuildProgram(const std::string& name) {
  const char* folder = std::getenv("ZQ_BUILD_BIN");
  return (std::filesystem::path(folder ? folder : ".") / name).string();
}

// This process's environment without the variables named in `removed`.
inline std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& removed) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string variable = *entry;
    bool keep = true;
    for (const std::string& name : removed) keep = keep && !variable.starts_with(name + "=");
    if (keep) environment.push_back(variable);
  }
  return environment;
}

inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                                const std::vector<std::string>& environment = EnvironmentWithout({})) {
  TempDir output;
  const std::string outPath = output.File("stdout");
  const std::string errPath = output.File("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> argumentTexts = {program};
  argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> environmentTexts = environment;
  std::vector<char*> envp;
  for (std::string& text : environmentTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  ProgramResult result;
  pid_t child = 0;
  const int spawnError = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) return result;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

}  // namespace zqtest
