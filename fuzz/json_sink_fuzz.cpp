// The console's --json output, whatever the wizard and the tester give it:
// every line parses back as one JSON object whose first member is "event".
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/sink_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zqfuzz::InstallProgramResources();
  FuzzedDataProvider input(data, size);
  const std::string out = zqfuzz::CollectOutput(input, [] { return console::MakeJsonSink(); });
  ZQ_FUZZ_CHECK(out.empty() || out.back() == '\n', out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    nlohmann::ordered_json object;
    try {
      object = nlohmann::ordered_json::parse(line);
    } catch (const nlohmann::json::exception& error) {
      zqfuzz::Fail(error.what(), line);
    }
    ZQ_FUZZ_CHECK(object.is_object() && !object.empty() && object.begin().key() == "event", line);
  }
  return 0;
}
