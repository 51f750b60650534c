// Folder listing and path joining for the mini-POP and media-quality exports.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "comlog/comlog.h"
#include "minipop.h"
#include "platform/paths.h"

namespace {

// Lists folders and joins paths using POSIX directory calls and the platform path helpers.
// contentsOfDirectory checks the path with stat before opening it, and DirCloser lets a unique_ptr
// close the handle on each way out, even when building an entry throws. PathAppend changes the
// caller's buffer only after the joined text is known to fit.
struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

std::vector<std::string> CpipsMediaObjcUtil::contentsOfDirectory(const char* path, unsigned int* status) {
  unsigned int ignored = 0;
  // Binding to a local when status is null lets the code below set result without testing the
  // pointer each time.
  unsigned int& result = status ? *status : ignored;
  std::vector<std::string> entries;
  if (!path) {
    COMLOG_E(6, "parameter error");
    result = 6;
    return entries;
  }
  struct stat st {};
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    COMLOG_E(MEDIA_ERR_ARCHIVE_MINIPOP, "fail not directory");
    result = MEDIA_ERR_ARCHIVE_MINIPOP;
    return entries;
  }
  result = 0;
  std::unique_ptr<DIR, DirCloser> dir(opendir(path));
  if (!dir) return entries;  // an unreadable listing is an empty one
  while (const dirent* entry = readdir(dir.get())) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back(
        velmora::platform::standardizePath(velmora::platform::appendingPathComponent(path, entry->d_name)));
  }
  return entries;
}

bool CpipsMediaObjcUtil::PathAppend(char* path, unsigned long size, const char* component) {
  if (!path || !component || size == 0) {
    COMLOG_E(0, "invalid parameter.");
    return false;
  }
  std::string joined =
      velmora::platform::appendingPathComponent(std::string(path, strnlen(path, size)), component);
  while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
  // The extra byte is the terminator: "/a/b" needs 5, so a buffer of 4 is refused and keeps its
  // old text.
  if (joined.size() + 1 > size) {
    COMLOG_E(0, "insufficient buffer. pathMaxLength[%u] need[%u]", static_cast<unsigned>(size),
             static_cast<unsigned>(joined.size() + 1));
    return false;
  }
  std::memcpy(path, joined.c_str(), joined.size() + 1);
  return true;
}
