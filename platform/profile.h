// INI profile strings and the path helpers used to find the settings file.
//
// Semantics of the classic profile calls, on our own file code: a read gives
// the default when the file, the section or the key is missing, and at most
// size-1 characters; a write creates the file and the section when missing,
// replaces an existing value, and keeps all other content. Section and key
// names match without regard to letter case.
//
// As files: a UTF-8 byte-order mark at the start is skipped (and kept on
// write); a value ends at a NUL byte; at most 1 MiB is read, and a file that
// is larger is not rewritten; anything but a regular file (a FIFO, a device)
// counts as no file and is never waited on. A write goes through symbolic
// links to the file they name, into a new file created exclusively beside
// it that takes the old file's mode and owner and replaces it.
//
// Thread safety: none needed; the program calls these on one thread.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                    std::size_t bufferSize, const std::string& fileName);

// False when the file cannot be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& fileName);

// Removes the key (the classic call with no value); true when it is gone.
bool DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& fileName);

// Removes the last path component ("/opt/zq/zq-upgrade" -> "/opt/zq").
std::string PathRemoveFileSpec(const std::string& path);
// Joins with exactly one separator between the two parts.
std::string PathAppend(const std::string& folder, const std::string& name);

}  // namespace platform
