/*
 * Gives a test its own console log and reads back what was written to it. While a ScopedTestLogger
 * lives, it is the application's logger, writing to console.log in the current test's folder.
 * Reading goes the other way in steps: recordsOf cuts the file into records, fieldsOf cuts a
 * record at each semicolon, and messageOf puts the message together again from those pieces.
 */
#include "Logger/test_logger.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Logger/Logger.h"
#include "test_env.h"

namespace velmora::logger::test {

ScopedTestLogger::ScopedTestLogger(const char* levels) {
  path_ = (velmora::test::currentTestRoot() / "console.log").string();
  logger_ = std::make_unique<CLogger>(path_.c_str());
  EXPECT_TRUE(logger_->Load("9.8.7.6", levels, "0", "0"))
      << "the logger plug-in beside the test did not load";
  // The application gets a plain pointer; logger_ keeps the ownership until the destructor passes
  // it on.
  setApplicationLogger(logger_.get());
}

// A worker that outlived its pass (past a deadline) may still write a line after its test ended.
ScopedTestLogger::~ScopedTestLogger() {
  setApplicationLogger(nullptr);
  retireApplicationLogger(std::move(logger_));
}

std::vector<std::string> ScopedTestLogger::records() const { return recordsOf(path_); }

std::vector<std::string> recordsOf(const std::string& logPath) {
  std::vector<std::string> out;
  const std::string text = velmora::test::readFile(logPath);
  size_t start = 0;
  // A record counts once its "\r\n" is there, so text after the last one is left out.
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

bool ScopedTestLogger::logged(const std::string& message) const {
  for (const std::string& record : records()) {
    if (messageOf(record) == message) return true;
  }
  return false;
}

std::string messageOf(const std::string& record) {
  // time;level;pid;module;app id;component;detail;code;message;file;line: the message may hold ";".
  const std::vector<std::string> fields = fieldsOf(record);
  if (fields.size() < 11) return {};
  std::string message = fields[8];
  // The last two fields are file and line, wherever they land. With message "a;b" there are 12
  // fields: fields[8] is "a", i = 9 adds ";b", and i = 10 stops the loop.
  for (size_t i = 9; i + 2 < fields.size(); ++i) message += ";" + fields[i];
  return message;
}

std::vector<std::string> fieldsOf(const std::string& record) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t end = record.find(';'); end != std::string::npos; end = record.find(';', start)) {
    fields.push_back(record.substr(start, end - start));
    start = end + 1;
  }
  fields.push_back(record.substr(start));
  return fields;
}

}  // namespace velmora::logger::test
