#include "log_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/regular_file.h"

namespace velmora::applogger {
namespace {

constexpr int kOpenRetries = 10;
constexpr long kOpenRetryPauseNs = 5L * 1000 * 1000;

// Only the leading mode letters reach fdopen (an encoding suffix would make glibc add a wide
// conversion layer); "e" keeps the descriptor out of child processes.
void byteMode(const char* mode, char* out, size_t size) {
  size_t n = 0;
  while (mode[n] && mode[n] != ',' && mode[n] != ' ' && n + 2 < size) {
    out[n] = mode[n];
    ++n;
  }
  out[n++] = 'e';
  out[n] = '\0';
}

// open(2) flags for the leading fopen mode letters.
bool openFlags(const char* mode, int* flags) {
  bool update = false;
  for (const char* p = mode + 1; *p && *p != ',' && *p != ' '; ++p) update = update || *p == '+';
  switch (mode[0]) {
    case 'r': *flags = update ? O_RDWR : O_RDONLY; return true;
    case 'w': *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; return true;
    case 'a': *flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; return true;
    default: return false;
  }
}

void pause5ms() {
  timespec ts{0, kOpenRetryPauseNs};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// fgets without its blind spot: reads at most size - 1 bytes up to and including a line feed,
// terminates them and returns how many were read, NUL bytes included.
size_t readChunk(char* buf, size_t size, FILE* file) {
  size_t n = 0;
  flockfile(file);
  while (n + 1 < size) {
    const int c = getc_unlocked(file);
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  funlockfile(file);
  buf[n] = '\0';
  return n;
}

}  // namespace

void line_free(line_t* line) {
  if (!line) return;
  std::free(line->text);
  line->text = nullptr;
}

int read_until_newline(line_t* line, FILE* file, size_t size) {
  if (!line || !file || size < 2 || size > 0x7fffffff) return STREAM_BAD_ARGUMENT;
  line->text = nullptr;
  line->length = 0;
  char* text = nullptr;  // the line so far
  size_t length = 0, capacity = 0;
  for (;;) {
    char* chunk = static_cast<char*>(std::malloc(size));
    if (!chunk) {
      std::free(text);
      return STREAM_NO_MEMORY;
    }
    const size_t n = readChunk(chunk, size, file);
    if (n == 0) {
      std::free(chunk);
      if (std::ferror(file)) {
        std::free(text);
        line->state = line_t::READ_ERROR;
        return STREAM_FAILED;
      }
      // End of file: a line already begun is whole.
      line->text = text;
      line->length = length;
      line->state = text ? line_t::READ : line_t::END_OF_FILE;
      return STREAM_OK;
    }
    const bool whole = n < size - 1 || (n > 0 && chunk[n - 1] == '\n');
    if (!text) {
      text = chunk;
      length = n;
      capacity = size;
    } else {
      if (length + n + 1 > capacity) {
        size_t grown = capacity * 2;
        if (grown < length + n + 1 || grown < capacity) {
          std::free(chunk);
          std::free(text);
          return STREAM_BAD_ARGUMENT;
        }
        char* bigger = static_cast<char*>(std::realloc(text, grown));
        if (!bigger) {
          std::free(chunk);
          std::free(text);
          return STREAM_NO_MEMORY;
        }
        text = bigger;
        capacity = grown;
      }
      std::memcpy(text + length, chunk, n + 1);
      length += n;
      std::free(chunk);
    }
    if (whole) {
      line->text = text;
      line->length = length;
      line->state = line_t::READ;
      return STREAM_OK;
    }
  }
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
  std::free(name_);
}

int openRegularFile(const char* name, int flags, mode_t mode, int expectedAccess, int* fdOut,
                    struct stat* stOut) {
  *fdOut = -1;
  if (!name) return STREAM_BAD_ARGUMENT;
  // Log files are ours: a link planted at a log path is refused rather than written through.
  using velmora::platform::FileOpenResult;
  for (int attempt = 0; attempt <= kOpenRetries; ++attempt) {
    if (attempt > 0) pause5ms();
    FileOpenResult result = FileOpenResult::failed;
    struct stat st {};
    const int fd = velmora::platform::openRegularFile(name, flags, velmora::platform::FinalLink::refuse,
                                                      &result, &st, mode);
    if (fd >= 0) {
      if (stOut) *stOut = st;
      *fdOut = fd;
      return STREAM_OK;
    }
    // A FIFO, a device, a folder, a link, or a name an exclusive creation finds taken: no retry
    // changes that.
    if (result == FileOpenResult::notRegular || result == FileOpenResult::link ||
        ((flags & O_EXCL) && errno == EEXIST))
      return STREAM_FAILED;
  }
  if (access(name, F_OK) != 0) return STREAM_NO_FILE;
  if (access(name, expectedAccess) != 0) return STREAM_ACCESS_DENIED;
  return STREAM_FAILED;
}

int FileStream::open() {
  if (!name_) return STREAM_BAD_ARGUMENT;
  const char* mode = getOpenMode();
  int flags = 0;
  if (!mode || !openFlags(mode, &flags)) return STREAM_FAILED;
  if (file_) close();
  char fopenMode[8];
  byteMode(mode, fopenMode, sizeof fopenMode);
  if (exclusive_) flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
  int fd = -1;
  const int rc =
      openRegularFile(name_, flags, exclusive_ ? exclusiveMode_ : 0666, getExpectedAccessMode(), &fd);
  if (rc != STREAM_OK) return rc;
  if (exclusive_ && fchmod(fd, exclusiveMode_) != 0) {
    ::close(fd);
    return STREAM_FAILED;
  }
  file_ = fdopen(fd, fopenMode);
  if (file_) return STREAM_OK;
  ::close(fd);
  return STREAM_NO_MEMORY;
}

int FileStream::close() {
  if (!file_) return STREAM_OK;
  // fclose releases the stream even when flushing failed, so the handle is gone either way.
  const int rc = std::fclose(file_);
  file_ = nullptr;
  return rc == 0 ? STREAM_OK : STREAM_FAILED;
}

int FileStream::setName(const char* name) {
  std::free(name_);
  name_ = nullptr;
  if (!name) return STREAM_OK;
  name_ = strdup(name);
  return name_ ? STREAM_OK : STREAM_NO_MEMORY;
}

int InputStream::readLine(line_t* line) {
  if (!line) return STREAM_BAD_ARGUMENT;
  if (!file_) return STREAM_NOT_OPEN;
  return read_until_newline(line, file_, getReadBufferSize());
}

int CInStreamLog::open() {
  const int rc = FileStream::open();
  if (rc != STREAM_OK) return rc;
  unsigned char mark[2];
  const size_t n = std::fread(mark, 1, 2, file_);
  if (!(n == 2 && mark[0] == 0xFE && mark[1] == 0xFF)) {
    std::clearerr(file_);
    std::rewind(file_);
  }
  return STREAM_OK;
}

int OutputStream::write(const char* text) { return writeBytes(text, text ? std::strlen(text) : 0); }

int OutputStream::writeBytes(const char* data, size_t length) {
  if (!data) return STREAM_OK;
  if (!file_) return STREAM_NOT_OPEN;
  errno = 0;
  if (std::fwrite(data, 1, length, file_) == length) return STREAM_OK;
  if (errno == ENOSPC) return STREAM_NO_SPACE;
  if (errno == EILSEQ) return STREAM_ILLEGAL_SEQUENCE;
  return STREAM_FAILED;
}

int OutputStream::writeLine(const char* text) {
  const int rc = write(text);
  return rc == STREAM_OK ? write("\n") : rc;
}

COutStreamLog::COutStreamLog(const char* name) { setName(name); }

ConsoleOutputStream::ConsoleOutputStream(console_type type) {
  file_ = type == STANDARD_ERROR ? stderr : stdout;
}

ConsoleOutputStream::~ConsoleOutputStream() { file_ = nullptr; }  // never close the standard handles

int ConsoleOutputStream::close() {
  if (file_) std::fflush(file_);
  return STREAM_OK;
}

}  // namespace velmora::applogger
