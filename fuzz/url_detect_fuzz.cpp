// The rich edit's link detection: whatever the text, the ranges are in
// order, do not overlap, stay inside the text, begin with one of the four
// address prefixes and hold no blank or control character.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/url_detect.h"

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t previousEnd = 0;
  for (const platform::UrlRange& range : platform::FindUrls(text)) {
    ZQ_FUZZ_CHECK(range.start >= previousEnd, text);
    ZQ_FUZZ_CHECK(range.start < range.end && range.end <= text.size(), text);
    const std::string_view address = text.substr(range.start, range.end - range.start);
    bool known = false;
    for (const std::string_view prefix : {"http://", "https://", "mailto:", "www."}) {
      known = known || (StartsWithNoCase(address, prefix) && address.size() > prefix.size());
    }
    ZQ_FUZZ_CHECK(known, address);
    for (const char character : address) {
      const auto code = static_cast<unsigned char>(character);
      ZQ_FUZZ_CHECK(code > ' ' && code != 0x7F && character != '<' && character != '>' && character != '"', address);
    }
    previousEnd = range.end;
  }
  return 0;
}
