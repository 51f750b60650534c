/*
 * Passes text and bytes to an output stream and hands out lines from an input stream, turning
 * stream results into 0/1 or bool. CLogWriter owns its stream and lends the same pointer to the
 * Writer base, so Init comes before any write. Its write opens and closes around each text, while
 * CBulkWriter leaves both to start() and end().
 */
#include "log_writers.h"

#include <new>

namespace velmora::applogger {

int Writer::write(const char* text) { return stream_ && stream_->write(text) == STREAM_OK ? 0 : 1; }

int Writer::writeBytes(const char* data, size_t length) {
  return stream_ && stream_->writeBytes(data, length) == STREAM_OK ? 0 : 1;
}

int Writer::newline() { return write("\n"); }

CLogWriter::~CLogWriter() { delete log_; }

bool CLogWriter::Init(const char* path) {
  if (!path) return false;
  delete log_;
  log_ = nullptr;
  // The base's borrowed pointer is cleared as well, so after a failed Init writeBytes returns 1
  // instead of using the deleted stream.
  setStream(nullptr);
  auto* stream = new (std::nothrow) COutStreamLog(path);
  if (!stream) return false;
  if (!stream->getName()) {  // the name could not be copied
    delete stream;
    return false;
  }
  log_ = stream;
  setStream(log_);
  return true;
}

int CLogWriter::write(const char* text) {
  if (!log_ || log_->open() != STREAM_OK) return 1;
  const int rc = Writer::write(text);
  // A record that could not be flushed on close is lost: report it as a failed write.
  const bool closed = log_->close() == STREAM_OK;
  return rc == 0 && closed ? 0 : 1;
}

bool CBulkWriter::start() { return log_ && log_->open() == STREAM_OK; }

bool CBulkWriter::startNew(mode_t mode) {
  if (!log_) return false;
  log_->createExclusively(mode);
  return start();
}

bool CBulkWriter::end() { return log_ && log_->close() == STREAM_OK; }

// Skips CLogWriter::write, whose close after the first text would end the run.
int CBulkWriter::write(const char* text) { return Writer::write(text); }

CLogReader::~CLogReader() { end(); }

bool CLogReader::start(const char* path) {
  end();
  in_ = new (std::nothrow) CInStreamLog;
  if (!in_) return false;
  // On failure in_ stays allocated until end(), the next start() or the destructor frees it.
  return in_->setName(path) == STREAM_OK && path && in_->open() == STREAM_OK;
}

void CLogReader::end() {
  if (!in_) return;
  in_->close();
  delete in_;
  in_ = nullptr;
}

bool CLogReader::readLine(char** out, int* state, size_t* length) {
  int dummy;
  int& st = state ? *state : dummy;
  if (length) *length = 0;
  if (!out || !in_) {
    st = READ_ERROR;
    return false;
  }
  *out = nullptr;
  line_t line;
  if (in_->readLine(&line) != STREAM_OK) {
    st = READ_ERROR;
    return false;
  }
  if (line.state == line_t::END_OF_FILE) {
    st = END_OF_FILE;
    return false;
  }
  *out = line.text;  // handed over as the caller's copy
  if (length) *length = line.length;
  st = LINE_READ;
  return true;
}

}  // namespace velmora::applogger
