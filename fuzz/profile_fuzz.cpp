// ZQ.ini as the user (or anything else) may have left it: reading never
// fails, and a value read, written back and read again is the same value;
// a plain value written into any file reads back as written.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

namespace {

constexpr std::size_t kBuffer = 260;  // as the program reads its one value

const std::string& FilePath() {
  static const std::string path = [] {
    static char folder[] = "/tmp/zq-fuzz-profile-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    // The folder goes when the run ends (libFuzzer ends with exit()).
    std::atexit([] { std::filesystem::remove_all(folder); });
    return std::string(folder) + "/ZQ.ini";
  }();
  return path;
}

void WriteFile(const std::string& content) {
  std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
  out << content;
}

// What the format can hold: no line ends, no NUL, no blanks or quotes at the
// ends (those are trimmed or taken off when read).
bool Plain(const std::string& value) {
  if (value.size() >= kBuffer) return false;
  for (const char character : value) {
    if (character == '\r' || character == '\n' || character == '\0') return false;
  }
  if (!value.empty()) {
    for (const char end : {value.front(), value.back()}) {
      if (end == ' ' || end == '\t' || end == '"' || end == '\'') return false;
    }
  }
  return true;
}

// A section or key name that the program could use: some characters, none
// that the format gives a meaning, no blanks at the ends.
std::string Name(FuzzedDataProvider& input, const char* programName) {
  std::string name = input.ConsumeRandomLengthString(12);
  if (name.empty() || name.find_first_of("[]=;\r\n\0", 0, 7) != std::string::npos || name.front() == ' ' ||
      name.back() == ' ' || name.front() == '\t' || name.back() == '\t') {
    return programName;
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = Name(input, "Comms");
  const std::string key = Name(input, "AnalyzerCOMPort");
  const std::string value = input.ConsumeRandomLengthString(300);
  WriteFile(input.ConsumeRemainingBytesAsString());

  const std::string read = platform::GetPrivateProfileString(section, key, "", kBuffer, FilePath());
  ZQ_FUZZ_CHECK(read.size() < kBuffer, read);
  if (Plain(read) && platform::WritePrivateProfileString(section, key, read, FilePath())) {
    const std::string again = platform::GetPrivateProfileString(section, key, "", kBuffer, FilePath());
    ZQ_FUZZ_CHECK(again == read, read + "\n  read back as: " + again);
  }
  if (Plain(value) && platform::WritePrivateProfileString(section, key, value, FilePath())) {
    const std::string again = platform::GetPrivateProfileString(section, key, "", kBuffer, FilePath());
    ZQ_FUZZ_CHECK(again == value, value + "\n  read back as: " + again);
  }
  return 0;
}
