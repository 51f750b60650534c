// Opening regular files without blocking and, for our own files, without following a link.
#include "platform/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace velmora::platform {

namespace {

FileOpenResult fromErrno(int error, FinalLink links) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return FileOpenResult::missing;
    case EACCES:
    case EPERM: return FileOpenResult::denied;
    // ELOOP is what O_NOFOLLOW gives for a final link, so it is reported as a link only when the
    // caller refused links; otherwise the path runs through too many links to resolve.
    case ELOOP: return links == FinalLink::refuse ? FileOpenResult::link : FileOpenResult::failed;
    case ENXIO:  // a FIFO without a reader, opened for writing
    case ENODEV:
    case EISDIR: return FileOpenResult::notRegular;
    default: return FileOpenResult::failed;
  }
}

}  // namespace

const char* describe(FileOpenResult result) {
  switch (result) {
    case FileOpenResult::ok: return "opened";
    case FileOpenResult::missing: return "not found";
    case FileOpenResult::denied: return "permission denied";
    case FileOpenResult::link: return "is a symbolic link";
    case FileOpenResult::notRegular: return "is not a regular file";
    case FileOpenResult::tooLarge: return "is too large";
    case FileOpenResult::failed: break;
  }
  return "cannot be opened";
}

// The caller owns the returned descriptor. On -1 errno is set to match the failure, result tells
// its kind and st is left untouched.
int openRegularFile(const std::string& path, int flags, FinalLink links, FileOpenResult* result,
                    struct stat* st, mode_t mode) {
  FileOpenResult ignored;
  if (!result) result = &ignored;
  if (path.empty()) {
    *result = FileOpenResult::missing;
    errno = ENOENT;
    return -1;
  }
  // Without O_NONBLOCK, opening a FIFO could wait for its other end. O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  flags |= O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (links == FinalLink::refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) {
    *result = fromErrno(errno, links);
    return -1;
  }
  // The type is checked on the open descriptor, not on the path, so a change at the path after the
  // open cannot affect the result.
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // close may change errno, so the cause is kept aside and put back.
    const int error = errno;
    ::close(fd);
    *result = FileOpenResult::failed;
    errno = error;
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    *result = FileOpenResult::notRegular;
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK was needed only for the open. It is cleared even if the caller's own flags asked
  // for it.
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    *result = FileOpenResult::failed;
    errno = error;
    return -1;
  }
  if (st) *st = info;
  *result = FileOpenResult::ok;
  return fd;
}

// content is written only when the result is ok, and may be null.
FileOpenResult readRegularFile(const std::string& path, FinalLink links, size_t maxBytes,
                               std::string* content) {
  FileOpenResult result = FileOpenResult::failed;
  struct stat st {};
  const int fd = openRegularFile(path, O_RDONLY, links, &result, &st);
  if (fd < 0) return result;
  if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    ::close(fd);
    return FileOpenResult::tooLarge;
  }
  std::string data;
  try {
    data.resize(static_cast<size_t>(st.st_size) + 1);  // one more byte shows a file that grew
  } catch (...) {
    ::close(fd);
    return FileOpenResult::failed;
  }
  size_t got = 0;
  for (;;) {
    // A 10-byte file gets an 11-byte buffer: unchanged, it leaves one byte free and the next read
    // returns 0. A full buffer means the file grew; it is then followed one byte at a time until
    // the buffer exceeds maxBytes.
    if (got == data.size()) {
      if (data.size() > maxBytes) {
        ::close(fd);
        return FileOpenResult::tooLarge;
      }
      data.resize(data.size() + 1);
    }
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return FileOpenResult::failed;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  if (got > maxBytes) return FileOpenResult::tooLarge;
  data.resize(got);
  if (content) *content = std::move(data);
  return FileOpenResult::ok;
}

// An empty result means a regular file or a path that could not be examined. When links are
// followed, stat reports the target, so a symbolic link is never named.
std::string unusableFileKind(const std::string& path, FinalLink links) {
  struct stat st {};
  const int found = links == FinalLink::refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
  if (found != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "a device";
}

}  // namespace velmora::platform
