#pragma once
// File streams of the logger: an owned file name and an open stdio handle. Log files are bytes;
// every stream opens in binary mode without any encoding layer.
//
// Only regular files are opened: a FIFO or device planted at a log path would block the open or
// the reads while the log's lock is held, so the open is non-blocking and the type checked first.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdio>

namespace velmora::applogger {

// Stream results.
enum {
  STREAM_OK = 0,
  STREAM_NO_MEMORY = 1,
  STREAM_FAILED = 2,
  STREAM_ACCESS_DENIED = 3,  // the file exists but the expected access is not granted
  STREAM_NO_FILE = 4,
  STREAM_NOT_OPEN = 5,
  STREAM_ILLEGAL_SEQUENCE = 6,
  STREAM_NO_SPACE = 7,
  STREAM_BAD_ARGUMENT = 8,
};

// One line read: text (malloc'ed, with its line end; null when none), its length in bytes (a
// damaged file may carry NUL bytes inside a line) and its state.
struct line_t {
  enum { READ = 0, END_OF_FILE = 1, READ_ERROR = 2 };
  char* text = nullptr;
  size_t length = 0;
  int state = READ;
};

void line_free(line_t* line);

// Reads one whole line of any length in steps of size - 1 bytes (size at least 2).
int read_until_newline(line_t* line, FILE* file, size_t size);

// open(2) of a regular file as the streams open theirs: close-on-exec and non-blocking, retried 10
// times 5 ms apart, but failed at once (STREAM_FAILED) when the name is not a regular file. A
// stream result (expectedAccess classifies the failure as open() does), the descriptor and, when
// asked, its stat.
int openRegularFile(const char* name, int flags, mode_t mode, int expectedAccess, int* fd,
                    struct stat* st = nullptr);

class FileStream {
 public:
  FileStream() = default;
  virtual ~FileStream();
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  // Opens the name with getOpenMode(), retrying 10 times 5 ms apart; a name that is not a regular
  // file fails at once (STREAM_FAILED).
  virtual int open();
  virtual int close();
  virtual int setName(const char* name);
  virtual const char* getName() const { return name_; }
  virtual const char* getOpenMode() const { return nullptr; }
  virtual int getExpectedAccessMode() const { return 0; }

 protected:
  char* name_ = nullptr;
  FILE* file_ = nullptr;
  bool exclusive_ = false;  // create a new file with exclusiveMode_ (output streams)
  mode_t exclusiveMode_ = 0;
};

class InputStream : public FileStream {
 public:
  virtual int readLine(line_t* line);
  virtual size_t getReadBufferSize() const { return 512; }
  const char* getOpenMode() const override { return "r"; }
  int getExpectedAccessMode() const override { return 4; }
};

class CInStreamLog : public InputStream {
 public:
  int open() override;  // skips a leading FE FF byte pair
  const char* getOpenMode() const override { return "rb, ccs=UNICODE"; }
};

class OutputStream : public FileStream {
 public:
  virtual int write(const char* text);
  virtual int writeLine(const char* text);
  int writeBytes(const char* data, size_t length);  // write() of exactly length bytes
  const char* getOpenMode() const override { return "w"; }
  int getExpectedAccessMode() const override { return 2; }
  // The next open() creates the file, failing when the name exists, with exactly these
  // permission bits: never wider, as the umask only narrows them on the way.
  void createExclusively(mode_t mode) {
    exclusive_ = true;
    exclusiveMode_ = mode & 07777;
  }
};

class COutStreamLog : public OutputStream {
 public:
  explicit COutStreamLog(const char* name);  // check getName() for a failed copy
  const char* getOpenMode() const override { return "ab, ccs=UTF-16LE"; }
};

class ConsoleOutputStream : public OutputStream {
 public:
  enum console_type { STANDARD_OUTPUT = 0, STANDARD_ERROR = 1 };
  explicit ConsoleOutputStream(console_type type);
  ~ConsoleOutputStream() override;
  int open() override { return STREAM_OK; }
  int close() override;
};

}  // namespace velmora::applogger
