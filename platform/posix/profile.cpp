#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// The most of a profile file that is read. The wizard's own file is one
// short section; anything near this size is not a settings file, and a file
// that goes on for ever (a device) must not be read for ever.
constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;
// A file saved as UTF-8 by an editor may begin with a byte-order mark; it is
// no part of the first line.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Symbolic links followed from the profile's name to the file itself.
constexpr int kMaxLinksFollowed = 40;
// Attempts at a fresh name for the file written beside the profile.
constexpr int kMaxTemporaryNames = 100;

std::string_view Trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// "[name]" -> name; nullopt-like empty result plus flag for other lines.
bool SectionName(std::string_view line, std::string_view& name) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[') return false;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  key = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return !key.empty();
}

struct ProfileText {
  bool exists = false;   // a regular file was there and could be read
  bool complete = true;  // false: the file is larger than kMaxProfileBytes
  bool byteOrderMark = false;
  std::vector<std::string> lines;
};

// Reads the file without ever waiting and without reading more than
// kMaxProfileBytes. It is opened with O_NONBLOCK, because opening a FIFO for
// reading would otherwise wait for a writer; anything that is not a regular
// file (a FIFO, a device such as /dev/zero, a folder) counts as no file.
ProfileText ReadProfile(const std::string& fileName) {
  ProfileText profile;
  const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return profile;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return profile;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
    if (text.size() > kMaxProfileBytes) {
      text.resize(kMaxProfileBytes);
      profile.complete = false;
      break;
    }
  }
  close(fd);
  profile.exists = true;
  if (text.starts_with(kByteOrderMark)) {
    profile.byteOrderMark = true;
    text.erase(0, kByteOrderMark.size());
  }
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    profile.lines.push_back(std::move(line));
  }
  return profile;
}

// The file that a write to `fileName` changes: where its chain of symbolic
// links ends (a link's target may not exist yet). A write replaces that file,
// not the link.
std::optional<std::string> FollowLinks(std::string path) {
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return std::nullopt;
    const std::string next(target, static_cast<std::size_t>(length));
    path = next.front() == '/' ? next : PathAppend(PathRemoveFileSpec(path), next);
    if (path.empty()) path = next;
  }
  return std::nullopt;  // a loop of links
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// A new file beside `target` under a name nobody could have guessed, created
// exclusively: O_EXCL with O_NOFOLLOW fails on anything already there, a
// planted symbolic link included. -1 when the folder takes no new file.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  std::random_device entropy;
  for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", entropy(), entropy());
    name = target + suffix;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Gives the new file beside `existing` the old file's mode, owner and group.
// Only root can give a file away: a user who may write someone else's file
// (by its group) becomes its owner, and the file keeps its group and mode.
bool TakeOver(int fd, const struct stat& existing) {
  if (fchmod(fd, existing.st_mode & 07777) != 0) return false;
  struct stat created {};
  if (fstat(fd, &created) != 0) return false;
  if (created.st_uid == existing.st_uid && created.st_gid == existing.st_gid) return true;
  if (fchown(fd, existing.st_uid, existing.st_gid) == 0) return true;
  return created.st_gid == existing.st_gid || fchown(fd, static_cast<uid_t>(-1), existing.st_gid) == 0;
}

// Makes a rename in `folder` last across a power failure (best effort).
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)fsync(fd);
  close(fd);
}

// Replaces the file that `fileName` names (through its links) with `text`.
// The new content goes into a new file beside it, which takes the old file's
// mode and owner, is written to the disk and then renamed over it, so that a
// failed write (a full disk, an I/O error) or a power failure leaves the old
// settings whole. Only where the folder takes no new file at all (no right
// to create one in it) is an existing regular file rewritten in place: that
// is the one way to save there.
bool ReplaceProfile(const std::string& fileName, const std::string& text) {
  const std::optional<std::string> target = FollowLinks(fileName);
  if (!target) return false;
  struct stat existing {};
  const bool exists = lstat(target->c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) return false;

  std::string temporary;
  const int fd = CreateTemporaryBeside(*target, temporary);
  if (fd >= 0) {
    bool ok = !exists || TakeOver(fd, existing);
    ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), target->c_str()) == 0) {
      SyncFolder(PathRemoveFileSpec(*target));
      return true;
    }
    (void)unlink(temporary.c_str());
    return false;
  }
  const bool folderTakesNoFile = errno == EACCES || errno == EPERM;
  if (!exists || !folderTakesNoFile) return false;
  const int in = open(target->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status {};
  bool ok = fstat(in, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(in, 0) == 0 && WriteAll(in, text) &&
            fsync(in) == 0;
  ok = close(in) == 0 && ok;
  return ok;
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t bufferSize, const std::string& fileName) {
  const auto cut = [bufferSize](std::string_view text) {
    return std::string(text.substr(0, bufferSize == 0 ? 0 : bufferSize - 1));
  };
  bool inSection = false;
  for (const std::string& line : ReadProfile(fileName).lines) {
    std::string_view name, lineKey, value;
    if (SectionName(line, name)) {
      inSection = EqualNoCase(name, section);
    } else if (inSection && KeyOf(line, lineKey, value) && EqualNoCase(lineKey, key)) {
      // The value is a C string: it ends at a NUL byte.
      value = Trim(value.substr(0, value.find('\0')));
      // A value in quotes loses them, as the classic call does.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return cut(value);
    }
  }
  return cut(defaultValue);
}

namespace {
// Sets the key to `value`, or removes it when there is none.
bool RewriteKey(const std::string& section, const std::string& key, const std::optional<std::string>& value,
                const std::string& fileName) {
  ProfileText profile = ReadProfile(fileName);
  // Rewriting a file that was read only in part would cut off the rest.
  if (!profile.complete) return false;
  std::vector<std::string>& lines = profile.lines;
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

  std::string text(profile.byteOrderMark ? kByteOrderMark : std::string_view());
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return ReplaceProfile(fileName, text);
}
}  // namespace

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName) {
  return RewriteKey(section, key, value, fileName);
}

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
  if (joined != "/") joined += '/';
  return joined.append(rest);
}

}  // namespace platform
