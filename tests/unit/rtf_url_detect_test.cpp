// Where the rich edit's automatic link detection finds addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/url_detect.h"

namespace {

// Runs the address finder over short texts and compares the pieces it reports, in order, with the
// expected ones. Each range is half-open, so end minus start is the length to cut out.
std::vector<std::string> Urls(std::string_view text) {
  std::vector<std::string> found;
  for (const platform::UrlRange& range : platform::FindUrls(text)) {
    found.emplace_back(text.substr(range.start, range.end - range.start));
  }
  return found;
}

// Closing punctuation is left out of an address, and so is a bracket opened before it; the one in
// A_(b) stays because it opens inside. Prefixes match in either case.
TEST(UrlDetect, FindsWebAndMailAddresses) {
  const struct {
    const char* text;
    std::vector<std::string> urls;
  } cases[] = {
      {"See http://example.com/a?b=1 now", {"http://example.com/a?b=1"}},
      {"HTTPS://Example.com.", {"HTTPS://Example.com"}},
      {"mail mailto:help@example.com, or www.example.com/x!", {"mailto:help@example.com", "www.example.com/x"}},
      {"(see www.example.com)", {"www.example.com"}},
      {"http://en.example.org/wiki/A_(b)", {"http://en.example.org/wiki/A_(b)"}},
      {"<http://a.b>\"http://c.d\"", {"http://a.b", "http://c.d"}},
      {"line\r\nwww.a.b\r\n", {"www.a.b"}},
      // Not addresses: a bare prefix, a prefix inside a word, other schemes.
      {"http:// and www. alone", {}},
      {"awww.example.com xhttp://a.b", {}},
      {"ftp://example.com file:///tmp", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Urls(c.text), c.urls) << c.text;
  }
}

}  // namespace
