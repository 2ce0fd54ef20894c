/*
 * Scans the text once from left to right and collects half-open ranges of addresses, in ascending
 * order and without overlap. Wherever a word can begin, FindUrls looks for a known prefix, runs on
 * to the next character that ends an address, then trims the end. The helpers judge single bytes
 * and keep no state.
 */
#include "platform/url_detect.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace platform {
namespace {

constexpr std::array<std::string_view, 4> kPrefixes = {"http://", "https://", "mailto:", "www."};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

bool EndsAddress(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' || byte == 0x7F || c == '<' || c == '>' || c == '"';
}

std::size_t PrefixLength(std::string_view text) {
  for (std::string_view prefix : kPrefixes) {
    if (StartsWithNoCase(text, prefix)) return prefix.size();
  }
  return 0;
}

}  // namespace

std::vector<UrlRange> FindUrls(std::string_view text) {
  std::vector<UrlRange> urls;
  std::size_t position = 0;
  while (position < text.size()) {
    const bool wordStart = position == 0 || !IsWordCharacter(text[position - 1]);
    const std::size_t prefix = wordStart ? PrefixLength(text.substr(position)) : 0;
    if (prefix == 0) {
      ++position;
      continue;
    }
    std::size_t end = position + prefix;
    while (end < text.size() && !EndsAddress(text[end])) ++end;
    // Trailing punctuation belongs to the sentence, not to the address; a
    // closing parenthesis only when the address opened none.
    while (end > position + prefix) {
      const char last = text[end - 1];
      const std::string_view address = text.substr(position, end - position);
      const bool unbalanced = last == ')' && std::count(address.begin(), address.end(), '(') <
                                                 std::count(address.begin(), address.end(), ')');
      if (std::string_view(".,;:!?'").find(last) == std::string_view::npos && !unbalanced) break;
      --end;
    }
    if (end > position + prefix) {
      urls.push_back({position, end});
      position = end;
    } else {
      position += prefix;
    }
  }
  return urls;
}

}  // namespace platform
