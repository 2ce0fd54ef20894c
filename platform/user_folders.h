// The user's own folders, for files that cannot live beside the program.
//
// A program installed into a system folder (/usr/bin) cannot keep its
// settings beside itself: that folder belongs to root. Such files go to the
// user's configuration folder as the desktop's base-directory convention
// names it: $XDG_CONFIG_HOME when it is set to an absolute path, otherwise
// ~/.config, with the home folder from $HOME or, when that is unset, from
// the user database.
//
// Thread safety: any thread (reads the environment, which nothing here
// changes while the program runs).
#pragma once

#include <string>

namespace platform {

// The user's configuration folder, or an empty string when neither the
// environment nor the user database names a home folder.
std::string UserConfigFolder();

// The user's data folder: $XDG_DATA_HOME when it is set to an absolute path,
// otherwise ~/.local/share (Windows: %APPDATA%); empty as above.
std::string UserDataFolder();

// True when files can be created in `folder` (it exists, is a folder, and
// this process may write there; a read-only file system counts as not).
bool IsFolderWritable(const std::string& folder);

// True when `folder` is, or is inside, the folder of installed programs:
// Program Files on Windows (both of them). Nothing of the user's is kept
// there even where the folder takes files (an administrator's run, Wine):
// it belongs to the programs' installers, whose uninstall would leave such a
// file behind. Linux has no such folder by name (a run as root keeps its
// settings in /usr/bin).
bool IsInstalledProgramsFolder(const std::string& folder);

// Creates `folder` and the folders above it that are missing; new folders
// are private to the user (mode 0700). True when the folder exists after.
bool CreateUserFolder(const std::string& folder);

}  // namespace platform
