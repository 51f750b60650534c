#pragma once
// The per-user and system folders of the platform, mapped to Linux.
// Nothing here caches: every call reads the environment afresh (tests change it per test).

#include <string>

namespace velmora::platform {

// ${TMPDIR:-/tmp}/velmora-<uid>/ with a trailing "/". Created 0700 when missing; refused (empty
// result, errorOut set) unless it is a real folder (not a link) owned by the user with no group
// or other access.
std::string temporaryDirectory(std::string* errorOut = nullptr);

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

// True when path is a real folder (not a link) owned by the current user that neither group nor
// others can write.
bool isPrivateUserDirectory(const std::string& path);

}  // namespace velmora::platform
