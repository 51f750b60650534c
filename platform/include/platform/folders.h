#pragma once
// The per-user and system folders of the platform, mapped to Linux.
// Nothing here caches: every call reads the environment afresh (tests change it per test).

#include <string>

namespace velmora::platform {

// The user's private temporary folder, with a trailing "/": the first usable folder of a fixed
// sequence, so that every process of the user picks the same one and their locks still meet when
// someone else has taken the usual one:
//   ${TMPDIR:-/tmp}/velmora-<uid>, then velmora-<uid>.1 to velmora-<uid>.3 beside it, then
//   $XDG_CACHE_HOME/Velmora/Temporary below the user's home, where nobody else can put a folder.
// Usable: a real folder (not a link) owned by the user without group or other access; a missing
// one is created 0700. Empty only when none is usable. notice (when given): why the folders before
// the one chosen were passed over; empty when the first served.
std::string temporaryDirectory(std::string* notice = nullptr);

// Whether path lies inside a folder of that sequence, whichever serves; nothing is made or checked.
bool isInTemporaryDirectory(const std::string& path);

// Where lock files go: the same sequence with $XDG_RUNTIME_DIR/velmora (when the variable is set)
// before the folder below the home. Working folders never go there: it is a small memory file
// system.
std::string lockDirectory(std::string* notice = nullptr);

// $XDG_DATA_HOME, default ~/.local/share (the platform's Application Support folder).
std::string applicationSupportDirectory();

// $XDG_CACHE_HOME, default ~/.cache (the platform's Caches folder).
std::string cachesDirectory();

// $XDG_CONFIG_HOME, default ~/.config.
std::string configDirectory();

// $XDG_CONFIG_HOME/Velmora/<bundleIdentifier>.plist: where an application's user defaults live.
std::string userDefaultsPath(const std::string& bundleIdentifier);

// /etc/xdg, or $VELMORA_SYSTEM_SUPPORT when set (the platform's /Library/Application Support).
std::string systemSupportDirectory();

// $XDG_DATA_HOME/Velmora/Group Containers/<groupId>/ (not created).
std::string groupContainerDirectory(const std::string& groupId);

// The folder that holds the running application bundle (the platform's /Applications).
std::string localApplicationsDirectory();

// The user's home folder ($HOME, else the password database).
std::string homeDirectory();

// Creates a folder and its parents with the given mode for the ones it creates; true when the
// folder exists afterwards.
bool createDirectories(const std::string& path, unsigned mode = 0700);

// Why a folder could not be made: the part of its path that stands in the way or could not be
// made, and the error (ENOTDIR for something else where a folder would go).
struct FolderFailure {
  std::string path;
  int error = 0;
};
bool createDirectories(const std::string& path, unsigned mode, FolderFailure* failure);

// True when path is a real folder (not a link) owned by the current user that neither group nor
// others can write.
bool isPrivateUserDirectory(const std::string& path);

}  // namespace velmora::platform
