// File queries and in-place path editing. No allocation: the callers' buffers are edited directly.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "admbase/admbase.h"
#include "logsink/logsink.h"

namespace {

constexpr size_t kPathBufferSize = 1024;

// Length of path once trailing slashes are dropped; a path of slashes only keeps one.
size_t lengthWithoutTrailingSlashes(const char* path, size_t length) {
  while (length > 1 && path[length - 1] == '/') --length;
  return length;
}

}  // namespace

bool PathRemoveFileSpec(char* path) {
  if (!path) return false;
  const size_t original = std::strlen(path);
  size_t end = lengthWithoutTrailingSlashes(path, original);
  if (end == 1 && path[0] == '/') {
    path[1] = '\0';
    return original > 1;
  }
  size_t slash = end;
  while (slash > 0 && path[slash - 1] != '/') --slash;
  if (slash == 0) {
    path[0] = '\0';  // a single name: nothing is left
    return original > 0;
  }
  --slash;  // on the slash before the last component
  while (slash > 0 && path[slash - 1] == '/') --slash;
  const size_t kept = slash == 0 ? 1 : slash;  // the root stays "/"
  path[kept] = '\0';
  return kept < original;
}

namespace admbase {

uint32_t getFileSize(const char* path) {
  if (!path) return 0;
  struct stat info {};
  if (stat(path, &info) != 0) return 0;
  if (info.st_size < 0) return 0;
  if (static_cast<uint64_t>(info.st_size) > std::numeric_limits<uint32_t>::max()) {
    COMLOG_E(0, "file too large (%lld bytes, 4 GiB or more). path[%s]", static_cast<long long>(info.st_size),
             path);
    return 0;
  }
  return static_cast<uint32_t>(info.st_size);
}

bool pathExists(const char* path) {
  struct stat info {};
  return path && stat(path, &info) == 0;
}

bool directoryExists(const char* path) {
  struct stat info {};
  return path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool extractDirectory(char* path) {
  if (!path || path[0] == '\0') return false;
  PathRemoveFileSpec(path);
  if (path[0] == '\0') std::memcpy(path, ".", 2);  // the input held at least one byte and a NUL
  return true;
}

bool PathAppend(char* path, const char* component) {
  if (!path || !component) return false;
  const size_t pathLength = strnlen(path, kPathBufferSize);
  if (pathLength == kPathBufferSize) return false;  // not a terminated text of the buffer
  if (pathLength != 0)
    while (*component == '/') ++component;
  const size_t componentLength = std::strlen(component);

  size_t head = pathLength == 0 ? 0 : lengthWithoutTrailingSlashes(path, pathLength);
  const bool needsSlash = head > 0 && componentLength > 0 && !(head == 1 && path[0] == '/');
  const size_t total = head + (needsSlash ? 1 : 0) + componentLength;
  if (total >= kPathBufferSize) return false;
  if (needsSlash) path[head++] = '/';
  std::memmove(path + head, component, componentLength);
  path[head + componentLength] = '\0';
  return true;
}

}  // namespace admbase
