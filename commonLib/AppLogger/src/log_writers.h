#pragma once
// Writers over the output streams and the line reader over the input stream.

#include "log_streams.h"

namespace velmora::applogger {

class Writer {
 public:
  Writer() = default;
  virtual ~Writer() = default;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  virtual int write(const char* text);              // 0 written, 1 failed
  int writeBytes(const char* data, size_t length);  // write() of exactly length bytes
  virtual int newline();
  virtual void setStream(OutputStream* stream) { stream_ = stream; }

 protected:
  OutputStream* stream_ = nullptr;  // not owned
};

// Opens, writes and closes its own log file stream for each write.
class CLogWriter : public Writer {
 public:
  ~CLogWriter() override;
  bool Init(const char* path);
  int write(const char* text) override;

 protected:
  COutStreamLog* log_ = nullptr;  // owned
};

// Keeps the stream open between start() and end() for a run of writes.
class CBulkWriter : public CLogWriter {
 public:
  bool start();
  // start() of a file that must not exist yet, made with exactly these permission bits.
  bool startNew(mode_t mode);
  bool end();
  int write(const char* text) override;
};

class CLogReader {
 public:
  CLogReader() = default;
  virtual ~CLogReader();
  CLogReader(const CLogReader&) = delete;
  CLogReader& operator=(const CLogReader&) = delete;

  enum { LINE_READ = 1, END_OF_FILE = 0, READ_ERROR = -1 };

  // The next line with its line end in *out (free() it); state LINE_READ; its length in bytes
  // in *length when asked (it may hold NUL bytes). False at the end of the file (END_OF_FILE) or
  // on a failure (READ_ERROR).
  virtual bool readLine(char** out, int* state, size_t* length = nullptr);
  virtual bool start(const char* path);
  virtual void end();

 private:
  CInStreamLog* in_ = nullptr;  // owned
};

}  // namespace velmora::applogger
