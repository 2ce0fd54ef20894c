// The console's text output into a pipe or file, whatever the wizard and the
// tester give it: UTF-8 without escape sequences or control bytes other than
// line feeds and tabs, so that nothing a tester sends can reach a terminal
// that shows the output later (less, cat of a log file) as a command.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/sink_driver.h"

namespace {

void CheckPlainText(const std::string& out) {
  for (std::size_t at = 0; at < out.size();) {
    const auto byte = static_cast<unsigned char>(out[at]);
    ZQ_FUZZ_CHECK(byte >= 0x20 || byte == '\n' || byte == '\t', out.substr(at, 80));
    ZQ_FUZZ_CHECK(byte != 0x7F, out.substr(at, 80));
    std::size_t length = byte < 0x80             ? 1
                         : (byte & 0xE0) == 0xC0 ? 2
                         : (byte & 0xF0) == 0xE0 ? 3
                         : (byte & 0xF8) == 0xF0 ? 4
                                                 : 0;
    ZQ_FUZZ_CHECK(length > 0 && at + length <= out.size(), out.substr(at, 80));
    for (std::size_t i = 1; i < length; ++i) {
      ZQ_FUZZ_CHECK((static_cast<unsigned char>(out[at + i]) & 0xC0) == 0x80, out.substr(at, 80));
    }
    if (length == 2) {
      const unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(out[at + 1]) & 0x3Fu);
      ZQ_FUZZ_CHECK(code >= 0xA0, out.substr(at, 80));  // no C1 controls
    }
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zqfuzz::InstallProgramResources();
  FuzzedDataProvider input(data, size);
  CheckPlainText(zqfuzz::CollectOutput(input, [] { return console::MakeTextSink(); }));
  return 0;
}
