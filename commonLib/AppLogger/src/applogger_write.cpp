// alWrite: one record appended to a log file under the file's lock shared by all processes.
//
// A record costs about what a bare append under flock costs: it is formatted by hand into a
// buffer sized for it, the lock file and the log are kept open (log_file_lock.h), and under the
// lock one look at the log's path (type, identity and size; not its times) serves as the type,
// rotation and identity check before the record goes out in one write.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "applogger_internal.h"
#include "log_file_lock.h"
#include "log_streams.h"
#include "velmora/export_guard.h"

namespace velmora::applogger {
namespace {

constexpr const char kNullText[] = "(null)";
constexpr size_t kSourcePathBufferSize = 1024;
// Records up to this size are built on the stack; larger ones in one exact allocation.
constexpr size_t kStackRecordSize = 4096;

size_t decimalLength(unsigned value) {
  size_t n = 1;
  while (value >= 10) {
    value /= 10;
    ++n;
  }
  return n;
}

size_t hexFieldLength(unsigned value) {  // "%#010x"
  if (value == 0) return 10;
  size_t digits = 0;
  for (unsigned v = value; v; v >>= 4) ++digits;
  return digits + 2 > 10 ? digits + 2 : 10;
}

const char* orNull(const char* text) { return text ? text : kNullText; }

// Fills a buffer sized for the record, field by field, as the record format prints them.
class RecordBuilder {
 public:
  explicit RecordBuilder(char* out) : out_(out) {}
  size_t size() const { return at_; }

  void text(const char* text, size_t length) {
    std::memcpy(out_ + at_, text, length);
    at_ += length;
  }
  // A CR or LF inside a caller's text would start a forged record; they become spaces. The text
  // ends at `length` with its NUL.
  void callerText(const char* text, size_t length) {
    char* const at = out_ + at_;
    char* const end = at + length;
    std::memcpy(at, text, length);
    for (const char breaking : {'\r', '\n'})
      for (char* found = at; (found = static_cast<char*>(std::memchr(found, breaking, end - found)));)
        *found++ = ' ';
    at_ += length;
  }
  void character(char c) { out_[at_++] = c; }
  // "%u", or "%0<width>u" for a width.
  void decimal(unsigned long value, size_t width = 0) {
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n < width) digits[n++] = '0';
    while (n) out_[at_++] = digits[--n];
  }
  // "%#010x": "0x" and at least eight digits; a zero is ten zeros, as printf writes it.
  void processId(unsigned value) {
    if (value == 0) {
      text("0000000000", 10);
      return;
    }
    static const char kHex[] = "0123456789abcdef";
    char digits[8];
    size_t n = 0;
    for (unsigned v = value; v; v >>= 4) digits[n++] = kHex[v & 0xF];
    text("0x", 2);
    for (size_t pad = n; pad < 8; ++pad) character('0');
    while (n) out_[at_++] = digits[--n];
  }

 private:
  char* out_;
  size_t at_ = 0;
};

// Step 3 with a getter: the enabled level letters; the getter may override the record's defaults.
void enabledLevels(const tagAPPLOGGER_INFO_t* info, char (&levels)[kLevelsSize]) {
  std::memset(levels, 0, sizeof levels);
  const bool haveGetter = info->getLevels != nullptr;
  if (haveGetter && info->getLevels(levels, sizeof levels) != 0) {
    levels[sizeof levels - 1] = '\0';
    return;
  }
  std::memset(levels, 0, sizeof levels);
  const size_t n = strnlen(info->defaultLevels, sizeof info->defaultLevels);
  const size_t kept = n < sizeof levels - 1 ? n : sizeof levels - 1;
  std::memcpy(levels, info->defaultLevels, kept);
  if (kept < n)
    APPLOGGER_DOGFOOD("log_should_be_written", 'e',
                      haveGetter ? "failed to get runtime loglevel and to copy default loglevel."
                                 : "failed to copy default loglevel.");
}

// A '\0' letter is never enabled, not even by '*': it would end the record text early.
bool levelEnabled(const char* levels, size_t n, char level) {
  return level != '\0' && (std::memchr(levels, level, n) || std::memchr(levels, '*', n));
}

// Step 3: whether the record's level is enabled. Without a getter the defaults are read in place.
bool levelEnabled(const tagAPPLOGGER_INFO_t* info, char level) {
  if (info->getLevels) {
    char levels[kLevelsSize];
    enabledLevels(info, levels);
    return levelEnabled(levels, std::strlen(levels), level);
  }
  const size_t n = strnlen(info->defaultLevels, sizeof info->defaultLevels);
  if (n < kLevelsSize) return levelEnabled(info->defaultLevels, n, level);
  char levels[kLevelsSize];  // unterminated defaults: cut, as the copy reports
  enabledLevels(info, levels);
  return levelEnabled(levels, std::strlen(levels), level);
}

// The process id, read once per process (again in the child of a fork).
std::atomic<unsigned> g_processId{0};

void forgetProcessId() { g_processId.store(0, std::memory_order_relaxed); }

unsigned processId() {
  unsigned pid = g_processId.load(std::memory_order_relaxed);
  if (pid != 0) return pid;
  static const bool followsForks = pthread_atfork(nullptr, nullptr, &forgetProcessId) == 0;
  pid = static_cast<unsigned>(getpid());
  if (followsForks) g_processId.store(pid, std::memory_order_relaxed);
  return pid;
}

// The log opened for appending, a regular file (a FIFO or device at the path fails at once).
int openLog(const char* path, struct stat* st) {
  int fd = -1;
  return openRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0666, W_OK, &fd, st) == STREAM_OK ? fd : -1;
}

// The records from byte `done` on, in as many writev calls as the system needs.
bool writeRemaining(int fd, const iovec* records, int count, size_t done) {
  std::vector<iovec> rest(records, records + count);
  size_t first = 0;
  while (first < rest.size()) {
    for (; first < rest.size() && done >= rest[first].iov_len; ++first) done -= rest[first].iov_len;
    if (first == rest.size()) break;
    rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + done;
    rest[first].iov_len -= done;
    const int n = static_cast<int>(std::min<size_t>(rest.size() - first, IOV_MAX));
    const ssize_t written = writev(fd, rest.data() + first, n);
    if (written < 0 && errno == EINTR) {
      done = 0;
      continue;
    }
    if (written <= 0) return false;
    done = static_cast<size_t>(written);
  }
  return true;
}

// Every byte of the records, in one writev when the system takes them all at once (a regular file
// does unless the disk is full or a signal comes).
bool writeRecords(int fd, const iovec* records, int count) {
  if (count > IOV_MAX) return writeRemaining(fd, records, count, 0);
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += records[i].iov_len;
  const ssize_t written = writev(fd, records, count);
  if (written >= 0 && static_cast<size_t>(written) == total) return true;
  if (written == 0 || (written < 0 && errno != EINTR)) return false;
  return writeRemaining(fd, records, count, written < 0 ? 0 : static_cast<size_t>(written));
}

// What one look at the log's path tells under the lock.
struct LogLook {
  bool found = false;
  bool regular = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
};

// The type, identity and size of what is at path, without following a link. The times are not
// asked for: once a file's change time has been read, its next write must take a fine-grained
// time stamp, which on file systems with such stamps costs an inode update with every record.
LogLook lookAtLog(const char* path) {
  LogLook look;
  constexpr unsigned kNeeded = STATX_TYPE | STATX_INO | STATX_SIZE;
  struct statx sx {};
  if (statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, kNeeded, &sx) == 0 && (sx.stx_mask & kNeeded) == kNeeded) {
    look.found = true;
    look.regular = S_ISREG(sx.stx_mode);
    look.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    look.inode = static_cast<ino_t>(sx.stx_ino);
    look.size = static_cast<int64_t>(sx.stx_size);
    return look;
  }
  if (errno == ENOENT) return look;
  // A system or file system without statx, or one that leaves a field out.
  struct stat st {};
  if (lstat(path, &st) != 0) return look;
  look.found = true;
  look.regular = S_ISREG(st.st_mode);
  look.device = st.st_dev;
  look.inode = st.st_ino;
  look.size = static_cast<int64_t>(st.st_size);
  return look;
}

// Under the log's lock. One look at the path serves as the type check, the rotation check (step
// 5) and the check that the log kept open is still the file at the path.
int appendRecords(const char* path, const tagAPPLOGGER_INFO_t* info, KeptLog* kept, const iovec* records,
                  int count) {
  const LogLook look = lookAtLog(path);
  // A FIFO or device: nothing is written, nothing waits. A link: never written through.
  if (look.found && !look.regular) {
    if (kept) dropLog(*kept);
    return APPLOGGER_WRITE_FAILED;
  }
  bool keptIsCurrent =
      look.found && kept && kept->fd >= 0 && kept->device == look.device && kept->inode == look.inode;
  const int mode = info->rotationMode;
  const int64_t threshold = rotationThreshold(info);
  struct stat st {};
  if (look.found && (mode == 2 || mode == 4) && look.size >= threshold) {
    // The rotation keeps the log's permissions: the whole stat, once per rotation.
    if (lstat(path, &st) == 0 && S_ISREG(st.st_mode))
      doRotation(path, mode, threshold, st);  // a failed rotation only lets the file grow
    keptIsCurrent = false;                    // the records go into the file at the path after it
  }
  int fd = keptIsCurrent ? kept->fd : -1;
  if (fd < 0) {
    if (kept) dropLog(*kept);
    fd = openLog(path, &st);
    if (fd < 0) return APPLOGGER_WRITE_FAILED;
    if (kept) keepLog(*kept, fd, st);
  }
  const bool written = writeRecords(fd, records, count);
  if (!kept) {
    const bool closed = close(fd) == 0;  // a record that could not be flushed on close is lost
    return written && closed ? APPLOGGER_WRITE_OK : APPLOGGER_WRITE_FAILED;
  }
  if (!written) dropLog(*kept);
  return written ? APPLOGGER_WRITE_OK : APPLOGGER_WRITE_FAILED;
}

}  // namespace

const tagAPPLOGGER_INFO_t DOGFOOD_LOG = [] {
  tagAPPLOGGER_INFO_t info{};
  std::strcpy(info.logPath, "AppLoggerDF.log");
  std::strcpy(info.appId, "ALDF:1");
  info.getLevels = &ALDF_GetLogLevel;
  return info;
}();

int ALDF_GetLogLevel(char* buf, size_t size) {
  const char* value = std::getenv("APPLOGGER_DOGFOOD_LEVEL");
  if (!buf || size == 0 || !value || !*value) return 0;
  const size_t n = strnlen(value, size - 1);
  std::memcpy(buf, value, n);
  buf[n] = '\0';
  return 1;
}

void dogfood(int line, const char* component, char level, const char* message) {
  alWrite(__FILE__, line, const_cast<tagAPPLOGGER_INFO_t*>(&DOGFOOD_LOG), component, nullptr, 0, level,
          message);
}

double getTimezone() {
  const time_t now = time(nullptr);
  struct tm local {};
  if (!localtime_r(&now, &local)) return 0;
  return static_cast<double>(local.tm_gmtoff);
}

namespace {
void formatTime(time_t now, char* buf);
}  // namespace

bool get_time_string(char* buf, size_t size) {
  if (!buf || size < kTimeTextLength + 8) return false;  // room for a five-digit year and the NUL
  formatTime(time(nullptr), buf);
  return true;
}

namespace {

// The time text of the current second, formatted once per second and thread: the local time's
// breakdown costs more than the rest of a record. A time zone set anew (tzset) changes what the
// globals it sets say, and the text is formatted again.
size_t currentTimeText(char (&buf)[kTimeTextSize]) {
  struct Zone {
    const char* standard;
    const char* summer;
    long offset;
    int daylight;
    bool operator==(const Zone&) const = default;
  };
  thread_local time_t second = -1;
  thread_local Zone zone{};
  thread_local char text[kTimeTextSize];
  thread_local size_t length = 0;
  const time_t now = time(nullptr);
  const Zone current{tzname[0], tzname[1], timezone, daylight};
  if (now != second || !(current == zone)) {
    formatTime(now, text);
    length = std::strlen(text);
    second = now;
    zone = Zone{tzname[0], tzname[1], timezone, daylight};  // as the breakdown left them
  }
  std::memcpy(buf, text, length + 1);
  return length;
}

void formatTime(time_t now, char* buf) {
  struct tm local {};
  if (!localtime_r(&now, &local)) std::memset(&local, 0, sizeof local);
  // The offset of the same breakdown, so that time and offset always agree across a DST change.
  const long offset = local.tm_gmtoff;
  const long absolute = offset < 0 ? -offset : offset;
  const long year = static_cast<long>(local.tm_year) + 1900;
  RecordBuilder out(buf);
  // "%4d": a year below 1000 is padded with spaces, a negative one keeps its sign.
  const long absoluteYear = year < 0 ? -year : year;
  const size_t yearDigits = decimalLength(static_cast<unsigned>(absoluteYear)) + (year < 0 ? 1 : 0);
  for (size_t pad = yearDigits; pad < 4; ++pad) out.character(' ');
  if (year < 0) out.character('-');
  out.decimal(static_cast<unsigned long>(absoluteYear));
  out.character('-');
  out.decimal(static_cast<unsigned long>(local.tm_mon) + 1, 2);
  out.character('-');
  out.decimal(static_cast<unsigned long>(local.tm_mday), 2);
  out.character('T');
  out.decimal(static_cast<unsigned long>(local.tm_hour), 2);
  out.character(':');
  out.decimal(static_cast<unsigned long>(local.tm_min), 2);
  out.character(':');
  out.decimal(static_cast<unsigned long>(local.tm_sec), 2);
  // Sign written separately: "%+03d" of the hours alone would print -00:30 as +00:30.
  out.character(offset < 0 ? '-' : '+');
  out.decimal(static_cast<unsigned long>(absolute / 3600), 2);
  out.character(':');
  out.decimal(static_cast<unsigned long>((absolute / 60) % 60), 2);
  buf[out.size()] = '\0';
}

}  // namespace

const char* baseNameOf(const char* path) {
  if (!path) return "";
  size_t n = strnlen(path, kSourcePathBufferSize);
  if (n >= kSourcePathBufferSize) return path;
  // After the last '/' that is not the path's last character.
  if (n > 0 && path[n - 1] == '/') --n;
  const void* slash = memrchr(path, '/', n);
  return slash ? static_cast<const char*>(slash) + 1 : path;
}

char* getFileName(char* path) { return const_cast<char*>(baseNameOf(path)); }

void get_process_module_name(char* out, size_t size) {
  if (!out || size == 0) return;
  const std::string& module = processModuleName();
  const size_t limit = size < kModuleNameSize ? size : kModuleNameSize;
  const size_t n = module.size() < limit - 1 ? module.size() : limit - 1;
  std::memcpy(out, module.data(), n);
  out[n] = '\0';
}

const std::string& processModuleName() {
  // The executable of a process never changes; read it once. Never destroyed, so that records
  // written from exit handlers and static destructors still find it.
  static const std::string* const module = [] {
    char exe[1024];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return new std::string("unknown");
    exe[n] = '\0';
    return new std::string(std::string(baseNameOf(exe)).substr(0, kModuleNameSize - 1));
  }();
  return *module;
}

bool copyLogPath(const tagAPPLOGGER_INFO_t* info, char (&out)[sizeof(tagAPPLOGGER_INFO_t::logPath)]) {
  const size_t n = strnlen(info->logPath, sizeof info->logPath);
  if (n == 0 || n == sizeof info->logPath) return false;
  std::memcpy(out, info->logPath, n + 1);
  return true;
}

namespace {
const char* separator(const char (&field)[3], char (&buf)[3], const char* fallback) {
  if (field[0] == '\0') return fallback;
  const size_t n = strnlen(field, 2);
  std::memcpy(buf, field, n);
  buf[n] = '\0';
  return buf;
}
}  // namespace

const char* fieldSeparator(const tagAPPLOGGER_INFO_t* info, char (&buf)[3]) {
  return separator(info->fieldSep, buf, ";");
}

const char* recordSeparator(const tagAPPLOGGER_INFO_t* info, char (&buf)[3]) {
  return separator(info->recordSep, buf, "\r\n");
}

}  // namespace velmora::applogger

using namespace velmora::applogger;

extern "C" APPLOGGER_EXPORT int alWrite(const char* file, int line, tagAPPLOGGER_INFO_t* info,
                                        const char* component, const char* detail, unsigned code, int level,
                                        const char* message) {
  return velmora::guardExport(APPLOGGER_WRITE_FAILED, APPLOGGER_WRITE_FAILED, [&]() -> int {
    if (!info) return APPLOGGER_WRITE_NO_INFO;
    char timeText[kTimeTextSize];
    const size_t timeLength = currentTimeText(timeText);

    const char letter = static_cast<char>(level);
    if (!levelEnabled(info, letter)) return APPLOGGER_WRITE_FILTERED;

    char logPath[sizeof info->logPath];
    if (!copyLogPath(info, logPath)) return APPLOGGER_WRITE_FAILED;
    const unsigned pid = processId();
    const std::string& module = processModuleName();
    char fsBuf[3], rsBuf[3];
    const char* fs = fieldSeparator(info, fsBuf);
    const char* rs = recordSeparator(info, rsBuf);
    const size_t appIdLength = strnlen(info->appId, sizeof info->appId - 1);
    const char* source = baseNameOf(file);
    const char* componentText = orNull(component);
    const char* detailText = orNull(detail);
    const char* messageText = orNull(message);

    const size_t fsLength = fs[1] == '\0' ? 1 : 2;  // one or two characters, never none
    const size_t rsLength = rs[1] == '\0' ? 1 : 2;
    const size_t componentLength = std::strlen(componentText);
    const size_t detailLength = std::strlen(detailText);
    const size_t messageLength = std::strlen(messageText);
    const size_t sourceLength = std::strlen(source);
    const unsigned lineNumber = static_cast<unsigned>(line);
    const size_t total = timeLength + 1 + hexFieldLength(pid) + module.size() + appIdLength +
                         componentLength + detailLength + decimalLength(code) + messageLength + sourceLength +
                         decimalLength(lineNumber) + 10 * fsLength + rsLength;
    if (total >= static_cast<size_t>(INT_MAX)) return APPLOGGER_WRITE_FAILED;

    char onStack[kStackRecordSize];
    char* record = total <= sizeof onStack ? onStack : static_cast<char*>(std::malloc(total));
    if (!record) return APPLOGGER_WRITE_FAILED;
    RecordBuilder out(record);
    out.text(timeText, timeLength);
    out.text(fs, fsLength);
    out.character(letter);
    out.text(fs, fsLength);
    out.processId(pid);
    out.text(fs, fsLength);
    out.text(module.data(), module.size());
    out.text(fs, fsLength);
    out.text(info->appId, appIdLength);
    out.text(fs, fsLength);
    out.callerText(componentText, componentLength);
    out.text(fs, fsLength);
    out.callerText(detailText, detailLength);
    out.text(fs, fsLength);
    out.decimal(code);
    out.text(fs, fsLength);
    out.callerText(messageText, messageLength);
    out.text(fs, fsLength);
    out.text(source, sourceLength);
    out.text(fs, fsLength);
    out.decimal(lineNumber);
    out.text(rs, rsLength);

    const int result = appendLocked(logPath, info, record, out.size(), kWriteLockTimeoutMs, &appendRecords);
    if (record != onStack) std::free(record);
    return result;
  });
}
