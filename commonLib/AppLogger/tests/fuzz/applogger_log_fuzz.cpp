// A log file of any bytes (damaged, truncated, written by someone else): extraction by level and
// time window, then rotation that drops the oldest records.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "applogger_internal.h"
#include "fuzz_temp_dir.h"

namespace {

// Aborts so that the fuzzer keeps the input as a crash, also in builds where NDEBUG disables
// assert.
void check(bool condition) {
  if (!condition) std::abort();
}

void writeFile(const std::string& path, const std::string& content) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr);
  check(content.empty() || std::fwrite(content.data(), 1, content.size(), file) == content.size());
  check(std::fclose(file) == 0);
}

std::string readFile(const std::string& path) {
  std::string content;
  FILE* file = std::fopen(path.c_str(), "rb");
  check(file != nullptr);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) content.append(buf, n);
  std::fclose(file);
  return content;
}

// Clearing all three bytes first leaves a terminator after the two copied at most. A NUL byte in
// text shortens the separator.
void copySeparator(char (&field)[3], const std::string& text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text.data(), text.size() < 2 ? text.size() : 2);
}

struct Extracted {
  const char* recordSep;
  int calls;
  uint32_t lastLine;
  int stopAfter;
};

// Callback for alExtract; user carries the address of the Extracted. Line numbers must rise
// strictly from 1 upwards, and a record must arrive without its separator at the end. With
// stopAfter 3 the third call returns 0; with stopAfter 0 every call returns 1, since calls is
// already at least 1 when compared.
int onRecord(const char* record, uint32_t lineNumber, uint64_t user) {
  auto* seen = reinterpret_cast<Extracted*>(user);
  check(record != nullptr);
  check(lineNumber > seen->lastLine);
  const size_t length = std::strlen(record), sepLength = std::strlen(seen->recordSep);
  if (sepLength > 0 && length >= sepLength)
    check(std::memcmp(record + length - sepLength, seen->recordSep, sepLength) != 0);
  seen->lastLine = lineNumber;
  ++seen->calls;
  return seen->calls == seen->stopAfter ? 0 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  tagAPPLOGGER_INFO_t info{};
  const std::string path = fuzzTempDir() + "/fuzz.log";
  std::memcpy(info.logPath, path.c_str(), path.size() + 1);
  copySeparator(info.fieldSep, in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 2)));
  copySeparator(info.recordSep, in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 2)));
  const std::string levels = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 4));
  const int64_t from = in.ConsumeIntegral<int64_t>();
  const int64_t to = in.ConsumeBool() ? in.ConsumeIntegral<int64_t>() : INT64_MAX;
  const int stopAfter = in.ConsumeIntegralInRange<int>(0, 8);
  const uint64_t maxSize = in.ConsumeIntegralInRange<uint64_t>(1, 4096);
  // Taken last because it uses up all the remaining input; the parameters above must be drawn
  // before it.
  const std::string content = in.ConsumeRemainingBytesAsString();
  writeFile(path, content);

  char rsBuf[3];
  Extracted seen{velmora::applogger::recordSeparator(&info, rsBuf), 0, 0, stopAfter};
  int count = -1;
  const int extracted =
      alExtract(&info, levels.c_str(), from, to, &count, onRecord, reinterpret_cast<uint64_t>(&seen));
  check(extracted == APPLOGGER_EXTRACT_OK);
  check(count == seen.calls);

  // Rotation keeps a tail of whole lines no larger than nine tenths of the maximum.
  info.rotationMode = 4;
  info.maxSize = maxSize;
  const int rotated = alRotate(&info);
  const std::string after = readFile(path);
  // A file exactly at the maximum is already rotated: 100 bytes with maxSize 100 take the else
  // branch.
  if (static_cast<int64_t>(content.size()) < static_cast<int64_t>(maxSize)) {
    check(rotated == APPLOGGER_ROTATE_NOTHING);
    check(after == content);
  } else {
    check(rotated == APPLOGGER_ROTATE_DONE);
    // The division rounds down: maxSize 4096 gives 4096 - 409 = 3687, while a maxSize below 10 is
    // its own target.
    const int64_t target = static_cast<int64_t>(maxSize - maxSize / 10);
    check(static_cast<int64_t>(after.size()) <= target);
    // Must hold before the next check, whose unsigned subtraction would wrap if the file had
    // grown.
    check(after.size() <= content.size());
    check(content.compare(content.size() - after.size(), after.size(), after) == 0);
    // The byte before the kept tail must end a line. If "a\nbc\n" keeps "bc\n", index 5 - 3 - 1 =
    // 1 is the first newline.
    check(after.empty() || content.size() == after.size() ||
          content[content.size() - after.size() - 1] == '\n');
  }
  std::remove(path.c_str());
  return 0;
}
