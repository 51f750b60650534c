// File plumbing of the tar library.
#include "tar_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "comlog/comlog.h"
#include "platform/regular_file.h"
#include "platform/temp_files.h"
#include "tar_internal.h"

namespace velmora::tarlib {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::close() {
  if (fd_ < 0) return true;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

bool readFully(int fd, void* data, size_t size, size_t* done) {
  size_t total = 0;
  while (total < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(data) + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  if (done) *done = total;
  return total == size;
}

bool writeFully(int fd, const void* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + total, size - total);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    total += static_cast<size_t>(n);
  }
  return true;
}

int openArchiveForReading(const std::string& path) {
  platform::FileOpenResult result = platform::FileOpenResult::failed;
  const int fd = platform::openRegularFile(path, O_RDONLY, platform::FinalLink::follow, &result);
  if (fd < 0) COMLOG_E(kTarFailure, "archive [%s] %s.", path.c_str(), platform::describe(result));
  return fd;
}

int openArchiveWithLength(const std::string& path, uint64_t& length) {
  const int fd = openArchiveForReading(path);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    COMLOG_E(kTarFailure, "_wfopen_s() failed. tarFilePath[%s]", path.c_str());
    return -1;
  }
  length = static_cast<uint64_t>(st.st_size);
  return fd;
}

BufferedWriter::BufferedWriter(int fd) : fd_(fd), buffer_(new (std::nothrow) char[kTarCopyBufferSize]) {}

bool BufferedWriter::append(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    if (used_ == kTarCopyBufferSize && !flush()) return false;
    const size_t chunk = std::min(size, kTarCopyBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes, chunk);
    used_ += chunk;
    bytes += chunk;
    size -= chunk;
  }
  return true;
}

bool BufferedWriter::appendZeros(size_t size) {
  while (size > 0) {
    if (used_ == kTarCopyBufferSize && !flush()) return false;
    const size_t chunk = std::min(size, kTarCopyBufferSize - used_);
    std::memset(buffer_.get() + used_, 0, chunk);
    used_ += chunk;
    size -= chunk;
  }
  return true;
}

bool BufferedWriter::appendPadding(uint64_t contentSize) {
  return appendZeros(static_cast<size_t>((kTarBlockSize - contentSize % kTarBlockSize) % kTarBlockSize));
}

bool finishArchive(BufferedWriter& out, TempFileBeside& file) {
  return out.appendZeros(2 * kTarBlockSize) && out.flush() && file.commit();
}

bool BufferedWriter::appendFrom(int src, uint64_t size, bool* shortRead) {
  *shortRead = false;
  while (size > 0) {
    if (used_ == kTarCopyBufferSize && !flush()) return false;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, kTarCopyBufferSize - used_));
    size_t got = 0;
    if (!readFully(src, buffer_.get() + used_, chunk, &got)) {
      *shortRead = true;
      return false;
    }
    used_ += chunk;
    size -= chunk;
  }
  return true;
}

bool BufferedWriter::appendFrom(ArchiveReader& archive, uint64_t offset, uint64_t size, bool* shortRead) {
  *shortRead = false;
  while (size > 0) {
    if (used_ == kTarCopyBufferSize && !flush()) return false;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, kTarCopyBufferSize - used_));
    if (archive.readAt(offset, buffer_.get() + used_, chunk) != static_cast<ssize_t>(chunk)) {
      *shortRead = true;
      return false;
    }
    used_ += chunk;
    offset += chunk;
    size -= chunk;
  }
  return true;
}

bool BufferedWriter::flush() {
  if (used_ == 0) return true;
  const bool written = writeFully(fd_, buffer_.get(), used_);
  used_ = 0;
  return written;
}

ArchiveReader::ArchiveReader(int fd, size_t window)
    : fd_(fd), capacity_(window), readSize_(window), buffer_(new (std::nothrow) char[window]) {}

bool ArchiveReader::fill(uint64_t offset) {
  windowStart_ = offset;
  windowSize_ = 0;
  while (windowSize_ < readSize_) {
    const ssize_t n = ::pread(fd_, buffer_.get() + windowSize_, readSize_ - windowSize_,
                              static_cast<off_t>(offset + windowSize_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    windowSize_ += static_cast<size_t>(n);
  }
  return true;
}

ssize_t ArchiveReader::readAt(uint64_t offset, void* data, size_t size) {
  size_t total = 0;
  while (total < size) {
    const uint64_t at = offset + total;
    if (at < windowStart_ || at >= windowStart_ + windowSize_) {
      if (!fill(at)) return -1;
      if (windowSize_ == 0) break;
    }
    const size_t inWindow = static_cast<size_t>(windowStart_ + windowSize_ - at);
    const size_t chunk = std::min(size - total, inWindow);
    std::memcpy(static_cast<char*>(data) + total, buffer_.get() + (at - windowStart_), chunk);
    total += chunk;
  }
  return static_cast<ssize_t>(total);
}

bool ArchiveReader::copyTo(uint64_t offset, uint64_t size, int out) {
  uint64_t done = 0;
  while (done < size) {
    const uint64_t at = offset + done;
    if (at < windowStart_ || at >= windowStart_ + windowSize_) {
      if (!fill(at) || windowSize_ == 0) return false;
    }
    const uint64_t inWindow = windowStart_ + windowSize_ - at;
    const size_t chunk = static_cast<size_t>(std::min(size - done, inWindow));
    if (!writeFully(out, buffer_.get() + (at - windowStart_), chunk)) return false;
    done += chunk;
  }
  return true;
}

TempFileBeside::~TempFileBeside() {
  if (pending_) {
    fd_.reset();
    unlinkat(dirFd_, tempPath_.c_str(), 0);
  }
}

bool TempFileBeside::create(int dirFd, const std::string& target) {
  dirFd_ = dirFd;
  target_ = target;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string leaf = target.substr(slash == std::string::npos ? 0 : slash + 1);
  // The folder of a relative or absolute target, for the sweep and the new file alike.
  UniqueFd folderFd;
  int at = dirFd;
  if (!folder.empty()) {
    folderFd.reset(openat(dirFd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd.valid()) return false;
    at = folderFd.get();
  }
  // What a killed writer of this target left behind goes first.
  platform::removeStaleTempFilesAt(at, leaf);
  std::string tempLeaf;
  const int fd = platform::createTempFileAt(at, leaf, 0666, &tempLeaf);
  if (fd < 0) return false;
  tempPath_ = folder + tempLeaf;
  fd_.reset(fd);
  pending_ = true;
  return true;
}

bool TempFileBeside::commit() {
  if (!pending_) return false;
  if (!fd_.close()) return false;
  if (renameat(dirFd_, tempPath_.c_str(), dirFd_, target_.c_str()) != 0) return false;
  pending_ = false;
  return true;
}

}  // namespace velmora::tarlib
