// alExtract: reads back the records of a log file selected by level and time window.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "applogger_internal.h"
#include "log_file_lock.h"
#include "log_writers.h"
#include "velmora/export_guard.h"

namespace velmora::applogger {
namespace {

// One base-10 number (leading white space and a sign accepted); false when none is there.
bool readNumber(const char*& p, long long* value) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  *value = std::strtoll(p, &end, 10);
  if (end == p) return false;
  const bool inRange = errno != ERANGE;
  // The position moves past the digits even when the value is out of range; the fraction check in
  // from_rfc3339 relies on this.
  p = end;
  return inRange;
}

// Reads one number, subtracts bias and stores it if it fits an int and the expected delimiter
// follows. The delimiter is consumed too; '\0' means that the caller checks what comes next. For
// "2024-05" with bias 1900 and '-', out becomes 124 and p points at "05".
bool readIntField(const char*& p, int* out, int bias, char expected, const char* message) {
  long long value = 0;
  const bool ok = readNumber(p, &value) && value - bias >= INT_MIN && value - bias <= INT_MAX &&
                  (expected == '\0' || *p == expected);
  if (!ok) {
    APPLOGGER_DOGFOOD("from_rfc3339", 'e', message);
    return false;
  }
  *out = static_cast<int>(value - bias);
  if (expected != '\0') ++p;
  return true;
}

}  // namespace

// Converts a leading timestamp to seconds since 1970 in UTC, or returns -1 on failure. Parsing
// stops after the zone, so a whole log record can be passed. For 2024-05-01T09:30:00+09:00 the
// fields read as UTC give 1714555800; subtracting 32400 gives 1714523400, which is 00:30 UTC.
int64_t from_rfc3339(const char* text) {
  const char* component = "from_rfc3339";
  if (!text) {
    APPLOGGER_DOGFOOD(component, 'e', "from_rfc3339() received null pointer.");
    return -1;
  }
  const char* p = text;
  struct tm tm {};
  if (!readIntField(p, &tm.tm_year, 1900, '-', "from_rfc3339() failed to read year.")) return -1;
  // struct tm counts months from 0, hence the bias of 1: "05" is stored as 4.
  if (!readIntField(p, &tm.tm_mon, 1, '-', "from_rfc3339() failed to read month.")) return -1;
  if (!readIntField(p, &tm.tm_mday, 0, '\0', "from_rfc3339() failed to read date.")) return -1;
  if (*p != 'T' && *p != 't' && *p != ' ') {
    APPLOGGER_DOGFOOD(component, 'e', "from_rfc3339() failed to read date.");
    return -1;
  }
  ++p;
  if (!readIntField(p, &tm.tm_hour, 0, ':', "from_rfc3339() failed to read hour.")) return -1;
  if (!readIntField(p, &tm.tm_min, 0, ':', "from_rfc3339() failed to read minute.")) return -1;
  if (!readIntField(p, &tm.tm_sec, 0, '\0', "from_rfc3339() failed to read second.")) return -1;
  if (*p == '.') {
    ++p;
    long long fraction = 0;
    const char* start = p;
    readNumber(p, &fraction);  // value ignored; only its presence matters
    // Tests movement rather than readNumber's result, so a fraction with too many digits for a
    // long long is accepted while an empty one is not.
    if (p == start) {
      APPLOGGER_DOGFOOD(component, 'e', "from_rfc3339() failed to read milli second.");
      return -1;
    }
  }
  int64_t offset = 0;
  if (*p == 'Z' || *p == 'z') {
    offset = 0;
  } else if (*p == '+' || *p == '-') {
    // The sign is kept apart so that it covers the minutes as well: -05:30 becomes -(18000 + 1800)
    // = -19800.
    const int64_t sign = *p == '-' ? -1 : 1;
    ++p;
    long long hours = 0, minutes = 0;
    if (!readNumber(p, &hours) || *p != ':') {
      APPLOGGER_DOGFOOD(component, 'e', "from_rfc3339() failed to read hour offset.");
      return -1;
    }
    ++p;
    if (!readNumber(p, &minutes)) {
      APPLOGGER_DOGFOOD(component, 'e', "from_rfc3339() failed to minute offset.");
      return -1;
    }
    int64_t h = 0, m = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(hours), 3600, &h) ||
        __builtin_mul_overflow(static_cast<int64_t>(minutes), 60, &m) ||
        __builtin_add_overflow(h, m, &offset) || __builtin_mul_overflow(offset, sign, &offset))
      return -1;
  } else {
    APPLOGGER_DOGFOOD(component, 'e', "from_rfc3339() failed to read time offset.");
    return -1;
  }
  // timegm reads the fields as UTC, so the result does not depend on the time zone of the process,
  // as it would with mktime.
  const time_t utc = timegm(&tm);
  if (utc == static_cast<time_t>(-1)) return -1;
  int64_t result = 0;
  if (__builtin_sub_overflow(static_cast<int64_t>(utc), offset, &result)) return -1;
  return result;
}

// Cuts every separator at the end, in place, and tells whether there was one. With "\r\n",
// "abc\r\n\r\n" becomes "abc".
bool remove_trailing_record_separator(char* text, const char* separator) {
  if (!text || !separator) return false;
  const size_t sepLength = std::strlen(separator);
  // An empty separator would match at every step without shortening the text, and the loop would
  // not end.
  if (sepLength == 0) return false;
  size_t length = std::strlen(text);
  bool cut = false;
  while (length >= sepLength && std::memcmp(text + length - sepLength, separator, sepLength) == 0) {
    length -= sepLength;
    text[length] = '\0';
    cut = true;
  }
  return cut;
}

// Selects a record whose level letter is in levels, or any letter if levels holds '*', and whose
// time lies within from and to, both included. Null or empty levels select nothing, and a record
// without a readable time is left out.
bool log_should_be_extracted(const char* record, size_t levelIndex, const char* levels, int64_t from,
                             int64_t to) {
  // Looks no further than the level letter. With levelIndex 26, a record needs at least 27
  // characters. This also keeps the terminator out of strchr below, which would find it in any
  // string.
  if (!record || strnlen(record, levelIndex + 1) <= levelIndex) {
    APPLOGGER_DOGFOOD("log_should_be_extracted", 'd', "Record string is null or too short.");
    return false;
  }
  if (!levels || !*levels) return false;
  if (!std::strchr(levels, record[levelIndex]) && !std::strchr(levels, '*')) return false;
  const int64_t time = from_rfc3339(record);
  return time != -1 && from <= time && time <= to;
}

}  // namespace velmora::applogger

using namespace velmora::applogger;

// Reads the log from start to end under its lock, counts the selected records and passes each to
// the callback, if there is one. A callback result of 0 ends the reading early, and that record
// still counts.
extern "C" APPLOGGER_EXPORT int alExtract(tagAPPLOGGER_INFO_t* info, const char* levels, int64_t from,
                                          int64_t to, int* count, PFN_APPLOGGER_EXTRACT_CALLBACK callback,
                                          uint64_t user) {
  return velmora::guardExport(APPLOGGER_EXTRACT_FAILED, APPLOGGER_EXTRACT_FAILED, [&]() -> int {
    if (!info) {
      APPLOGGER_DOGFOOD("alExtract", 'e', "NULL LOGGERINFO received in alExtract.");
      return APPLOGGER_EXTRACT_NO_INFO;
    }
    if (from > to) {
      APPLOGGER_DOGFOOD("alExtract", 'w', "swapping \"from\" and \"to\" parameter in alExtract.");
      const int64_t t = from;
      from = to;
      to = t;
    }
    char path[sizeof info->logPath];
    if (!copyLogPath(info, path)) {
      if (count) *count = 0;
      return APPLOGGER_EXTRACT_FAILED;
    }
    // Held until reading ends, callbacks included, so a slow callback lengthens the time others
    // wait for this log.
    LogFileLock lock;
    const int locked = lock.lock(path, kFileLockTimeoutMs);
    if (locked != 0) return locked == 1 ? APPLOGGER_EXTRACT_LOCK_BUSY : APPLOGGER_EXTRACT_FAILED;

    // The level letter follows the time text and one field separator.
    char fsBuf[3], rsBuf[3];
    // With a one-character field separator this is 25 + 1 = 26.
    const size_t levelIndex = kTimeTextLength + std::strlen(fieldSeparator(info, fsBuf));
    const char* rs = recordSeparator(info, rsBuf);
    int selected = 0;
    int result = APPLOGGER_EXTRACT_OK;
    CLogReader reader;
    if (!reader.start(path)) {
      result = APPLOGGER_EXTRACT_FAILED;
    } else {
      char* line = nullptr;
      int state = CLogReader::END_OF_FILE;
      uint32_t lineNumber = 0;
      while (reader.readLine(&line, &state)) {
        // Counts the records that are not selected too, so the callback gets the position in the
        // file, starting at 1.
        ++lineNumber;
        bool stop = false;
        if (log_should_be_extracted(line, levelIndex, levels, from, to)) {
          // Stops at INT_MAX instead of overflowing; records are still delivered after that.
          if (selected < INT_MAX) ++selected;
          if (callback) {
            // The separator is cut only after selection and only for the callback, which receives
            // the bare record text.
            remove_trailing_record_separator(line, rs);
            stop = callback(line, lineNumber, user) == 0;
          }
        }
        // The line is freed on every pass, selected or not, so a callback that needs the text
        // later must copy it.
        std::free(line);
        line = nullptr;
        if (stop) break;
      }
      reader.end();
      // readLine returns false both at the end of the file and on an error; state tells them
      // apart. The records counted before an error are still reported through count.
      if (state == CLogReader::READ_ERROR) {
        APPLOGGER_DOGFOOD("alExtract", 'e', "error occured while reading log.");
        result = APPLOGGER_EXTRACT_FAILED;
      }
    }
    lock.unlock();
    if (count) *count = selected;
    return result;
  });
}
