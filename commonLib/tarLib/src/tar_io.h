#pragma once
// File plumbing of the tar library: an owned descriptor, a large write buffer, a windowed
// archive reader and a temporary file that replaces its target by a rename.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tar_internal.h"

namespace velmora::tarlib {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset(int fd = -1);
  // close() with its result, for descriptors that were written.
  bool close();

 private:
  int fd_ = -1;
};

// Reads or writes exactly size bytes, retrying partial transfers and EINTR.
bool readFully(int fd, void* data, size_t size, size_t* done);
bool writeFully(int fd, const void* data, size_t size);

// Opens an archive for reading: a regular file only, without blocking; -1 with a log line
// otherwise.
int openArchiveForReading(const std::string& path);
// The same, with the archive's length; -1 with the callers' log line when either fails.
int openArchiveWithLength(const std::string& path, uint64_t& length);

class ArchiveReader;
class TempFileBeside;

// Collects output in one large buffer and writes it out in big pieces.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd);
  bool ok() const { return buffer_ != nullptr; }

  bool append(const void* data, size_t size);
  bool appendZeros(size_t size);
  // NUL bytes after content of contentSize bytes, up to the next block boundary.
  bool appendPadding(uint64_t contentSize);
  // Copies exactly size bytes read from src; *shortRead tells a source that ended early from a
  // failed write.
  bool appendFrom(int src, uint64_t size, bool* shortRead);
  // Copies size bytes at offset of an archive; *shortRead as above.
  bool appendFrom(ArchiveReader& archive, uint64_t offset, uint64_t size, bool* shortRead);
  bool flush();

 private:
  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};

// Reads an archive through one window of kTarReadWindowSize bytes, so that headers and small
// contents lying close together cost one read.
class ArchiveReader {
 public:
  // window: the bytes one read brings in (kTarBlockSize: a header at a time).
  explicit ArchiveReader(int fd, size_t window = kTarReadWindowSize);
  bool ok() const { return buffer_ != nullptr; }

  // Up to size bytes at offset; the number read (less at the end of the file), -1 on failure.
  ssize_t readAt(uint64_t offset, void* data, size_t size);
  // Copies size bytes at offset into out; false on a short read or a failed write.
  bool copyTo(uint64_t offset, uint64_t size, int out);
  // How much the next reads bring in, up to the window's size: less where little of it is needed.
  void setReadSize(size_t size) { readSize_ = size < capacity_ ? size : capacity_; }

 private:
  bool fill(uint64_t offset);

  int fd_;
  size_t capacity_;
  size_t readSize_;
  std::unique_ptr<char[]> buffer_;
  uint64_t windowStart_ = 0;
  size_t windowSize_ = 0;
};

// Reads and checks every header of an archive of archiveLength bytes through reader, in order, up
// to the two zero blocks that end it. visit sees each entry (headerInfo, archiveInfo.isDirectory and
// sourceOffset filled) and stops the scan by returning a code other than kTarSuccess. headersOnly:
// nothing but the headers is wanted, so past a large entry only a little is read.
int scanEntries(ArchiveReader& reader, uint64_t archiveLength, bool headersOnly,
                const std::function<int(const TARGETFILEINFO&)>& visit);

// Ends an archive written through out into file: the two zero blocks, then the rename.
bool finishArchive(BufferedWriter& out, TempFileBeside& file);

// A new file beside target, created 0666 less the umask like any new file. commit() renames it
// over target; otherwise the destructor removes it.
class TempFileBeside {
 public:
  TempFileBeside() = default;
  ~TempFileBeside();
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;

  // Opens the temporary file in dirFd (AT_FDCWD for a target path relative to the working
  // folder or absolute); the target name is kept for commit().
  bool create(int dirFd, const std::string& target);
  int fd() const { return fd_.get(); }
  const std::string& path() const { return tempPath_; }
  // Closes the file and renames it over the target.
  bool commit();

 private:
  int dirFd_ = -1;
  std::string target_;
  std::string tempPath_;
  UniqueFd fd_;
  bool pending_ = false;
};

}  // namespace velmora::tarlib
