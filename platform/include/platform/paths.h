#pragma once
// Path text operations with the platform's rules (no file system access).

#include <string>

namespace velmora::platform {

// Standardised path: "~" expanded, "." and ".." resolved textually, duplicate and trailing "/"
// removed ("/" stays "/"). A relative path stays relative.
std::string standardizePath(const std::string& path);

// "a/b/c" -> "a/b", "/a" -> "/", "a" -> "", "/" -> "/"; trailing slashes are ignored first.
std::string deletingLastPathComponent(const std::string& path);

// "a/b/c" -> "c", "/" -> "/", "" -> "".
std::string lastPathComponent(const std::string& path);

// Joins with exactly one "/" between base and component; an empty base gives component.
std::string appendingPathComponent(const std::string& base, const std::string& component);

// True when name is a single path component that cannot leave its folder: not empty, not "."
// or "..", and no "/" or NUL in it.
bool isSafeFileName(const std::string& name);

}  // namespace velmora::platform
