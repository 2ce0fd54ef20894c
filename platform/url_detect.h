// Automatic link detection of the rich edit: where a text holds web and mail
// addresses.
//
// The port page asks its rich edit to turn addresses into links that the
// user can click. What counts as an address follows what users expect of a
// rich edit: a word that begins with "http://", "https://", "mailto:" or
// "www." (any letter case) followed by at least one more character, running
// up to the next blank, control character, '<', '>' or '"'; closing
// punctuation at its end (. , ; : ! ? ' and an unbalanced ')') is left out.
//
// Thread safety: pure function; any thread.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

struct UrlRange {
  std::size_t start = 0;  // first character of the address
  std::size_t end = 0;    // one past its last character
  friend bool operator==(const UrlRange&, const UrlRange&) = default;
};

std::vector<UrlRange> FindUrls(std::string_view text);

}  // namespace platform
