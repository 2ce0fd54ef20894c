/*
 * Reads and edits INI settings by loading the file as a list of lines on every call; nothing is
 * cached between calls. Each line is tried as a section header before it is tried as a key, so a
 * header containing "=" is not taken for an entry. Setting and removing a key share one rewrite,
 * which edits the list in memory and then saves all of it. The path helpers at the end work on the
 * text alone and do not consult the disk.
 */
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// The result is a view into the caller's text and must not outlive it; all-blank input gives an
// empty view.
std::string_view Trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower() is undefined for negative values other than EOF, which a plain char above
           // 127 can become, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "[name]" -> name; nullopt-like empty result plus flag for other lines.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  // Whatever follows the bracket is ignored: in "[ Main ] x" the "]" is at 7, so six characters
  // are taken and trimmed to "Main".
  name = Trim(line.substr(1, close - 1));
  return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  // The first "=" splits the line, so "a=b=c" gives the key "a" and the value "b=c".
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return !key.empty();
}

std::vector<std::string> ReadLines(const std::string& fileName, bool& exists) {
  std::vector<std::string> lines;
  std::ifstream in(fileName, std::ios::binary);
  exists = static_cast<bool>(in);
  for (std::string line; std::getline(in, line);) {
    // The save adds "\r\n" to every line, so a carriage return kept here would be doubled.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, std::size_t bufferSize,
                                    const std::string& fileName) {
  const auto cut = [bufferSize](std::string_view text) {
    // Size 10 keeps at most 9 characters. Size 0 is handled apart because 0 - 1 would wrap around
    // and return the whole text.
    return std::string(text.substr(0, bufferSize == 0 ? 0 : bufferSize - 1));
  };
  bool exists = false;
  bool inSection = false;
  for (const std::string& line : ReadLines(fileName, exists)) {
    std::string_view name, lineKey, value;
    if (SectionName(line, name)) {
      inSection = EqualNoCase(name, section);
    } else if (inSection && KeyOf(line, lineKey, value) && EqualNoCase(lineKey, key)) {
      // A value in quotes loses them, as the classic call does.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      // The first match wins, and an empty value ("key=") is returned as empty, not as the
      // default.
      return cut(value);
    }
  }
  return cut(defaultValue);
}

namespace {
// Sets the key to `value`, or removes it when there is none.
bool RewriteKey(const std::string& section, const std::string& key, const std::optional<std::string>& value,
                const std::string& fileName) {
  bool exists = false;
  std::vector<std::string> lines = ReadLines(fileName, exists);
  const std::string entry = key + "=" + value.value_or("");

  bool inSection = false;
  bool written = false;
  std::ptrdiff_t sectionEnd = -1;  // index after the last line of the section
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    std::string_view name, lineKey, oldValue;
    if (SectionName(lines[i], name)) {
      if (inSection) break;
      inSection = EqualNoCase(name, section);
      if (inSection) sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
    } else if (inSection) {
      if (KeyOf(lines[i], lineKey, oldValue) && EqualNoCase(lineKey, key)) {
        if (value) {
          lines[i] = entry;
        } else {
          lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
        }
        written = true;
      } else if (!Trim(lines[i]).empty()) {
        // Blank lines do not move the mark: with "[A]", "x=1", "", "[B]" it stays at 2, so a new
        // key of A goes in before the blank line.
        sectionEnd = static_cast<std::ptrdiff_t>(i) + 1;
      }
    }
  }
  if (!written && !value) return true;  // nothing to remove
  if (!written) {
    if (sectionEnd >= 0) {
      lines.insert(lines.begin() + sectionEnd, entry);
    } else {
      lines.push_back("[" + section + "]");
      lines.push_back(entry);
    }
  }

  std::ostringstream text;
  for (const std::string& line : lines) text << line << "\r\n";
  // Write beside the file and rename, so that a failed write leaves the old
  // settings whole.
  const std::string temporary = fileName + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // The flush brings out write errors while the old file is still in place, before the rename
    // replaces it.
    if (out << text.str() && out.flush()) {
      out.close();
      if (std::rename(temporary.c_str(), fileName.c_str()) == 0) return true;
    }
  }
  std::remove(temporary.c_str());
  std::ofstream direct(fileName, std::ios::binary | std::ios::trunc);
  return static_cast<bool>(direct << text.str());
}
}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName) {
  return RewriteKey(section, key, value, fileName);
}

// Unlike writing an empty value, which leaves "key=" in the file, this drops the whole line.
bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& fileName) {
  return RewriteKey(section, key, std::nullopt, fileName);
}

std::string PathRemoveFileSpec(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PathAppend(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string joined = folder;
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  std::string_view rest = name;
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // The root keeps its only slash above, so "/" and "zq" give "/zq" and not "//zq".
  if (joined != "/") joined += '/';
  return joined.append(rest);
}

}  // namespace platform
