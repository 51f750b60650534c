/*
 * Writes log entries to stderr and to a file in the caches folder, behind a level threshold. Both
 * log overloads drop entries above the threshold, then hand the message to write, which adds time
 * and thread and passes the finished entry to append. The single instance takes its starting level
 * from the user defaults, and a level found there outranks later calls to setLogLevel. One mutex
 * covers the file path and the output of an entry.
 */
#include "statlyn4/log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/regular_file.h"
#include "platform/user_defaults.h"
#include "process_object.h"
#include "statlyn4/environment.h"
#include "text.h"

namespace {

// The position is the numeric level: convertSrtingToCGALogLevel casts the index, so the order must
// match the enumeration.
constexpr const char* kLevelNames[] = {"CGALogLevelNone", "CGALogLevelError", "CGALogLevelWarning",
                                       "CGALogLevelInfo", "CGALogLevelVerbose"};

void writeAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    // An interrupted write is tried again, and a partial one continues from where it stopped.
    // After another error the rest of the text is dropped, since logging has nowhere to report it.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// "2026-12-30 23:59:59.123" in the local time zone; the calendar year.
std::string timeText(double now) {
  double whole = std::floor(now);
  int millis = static_cast<int>((now - whole) * 1000);
  // Rounding can bring the fraction to a full 1.0 for a time just below zero; 1000 would then
  // spill into a fourth digit.
  if (millis > 999) millis = 999;
  const time_t seconds = static_cast<time_t>(whole);
  struct tm local {};
  // The reentrant form fills a local struct, so threads do not share localtime's static buffer.
  localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return text;
}

std::string threadDescription() {
  const long tid = syscall(SYS_gettid);
  char text[64];
  // On Linux the main thread's id equals the process id, which is how it is recognised.
  std::snprintf(text, sizeof text, "<Thread: %s%ld>", tid == getpid() ? "main, " : "", tid);
  return text;
}

}  // namespace

namespace velmora::analytics {
ProcessObject<CGALog>& logObject() {
  // Allocated once and never freed, so code that logs during process exit still finds it.
  static auto* object = new ProcessObject<CGALog>;
  return *object;
}
}  // namespace velmora::analytics

CGALog& CGALog::getInstance() {
  // Lives to the end of the process, used from any thread.
  return velmora::analytics::logObject().get([] { return new CGALog; });
}

CGALog::CGALog() {
  logFilePath_ = defaultLogFilePath();
  // Called for its side effect: it creates the folder that append needs, as O_CREAT makes only the
  // file.
  getLogDir();
  velmora::platform::UserDefaults defaults;
  if (std::optional<std::string> name = defaults.string("GALogLevel")) {
    levelFromUserDefaults_ = convertSrtingToCGALogLevel(name);
    level_ = levelFromUserDefaults_;
  }
}

CGALogLevel CGALog::convertSrtingToCGALogLevel(const std::optional<std::string>& text) {
  if (!text) return CGALogLevelNone;
  for (long long i = 0; i < 5; ++i)
    if (*text == kLevelNames[i]) return static_cast<CGALogLevel>(i);
  // An unknown name is treated like a missing one, which leaves setLogLevel in effect.
  return CGALogLevelNone;
}

void CGALog::setLogLevel(CGALogLevel level) {
  // The level from the user defaults wins unless it is CGALogLevelNone.
  if (levelFromUserDefaults_ == CGALogLevelNone) level_ = level;
}

void CGALog::setLogFilePath(const char* path) {
  // Null keeps the current path. The folder of a new path is not created here.
  if (!path) return;
  std::lock_guard lock(mutex_);
  logFilePath_ = path;
}

std::string CGALog::logFilePath() const {
  // Returns a copy made under the lock, since setLogFilePath may replace the text from another
  // thread.
  std::lock_guard lock(mutex_);
  return logFilePath_;
}

std::string CGALog::defaultLogFilePath() const {
  const std::string logs = velmora::platform::appendingPathComponent(
      velmora::platform::appendingPathComponent(velmora::platform::cachesDirectory(),
                                                velmora::platform::mainBundleIdentifierOrExecutableName()),
      "Logs");
  return velmora::platform::appendingPathComponent(logs, "galogfile.txt");
}

std::string CGALog::getLogDir() const {
  const std::string dir = velmora::platform::deletingLastPathComponent(defaultLogFilePath());
  velmora::platform::createDirectories(dir, 0700);
  return dir;
}

// The next entry creates the file again, because append opens it anew each time.
void CGALog::clearLogFile() { ::unlink(logFilePath().c_str()); }

void CGALog::log(CGALogLevel level, const char* prefix, const char*, int lineNumber, const char* funcName,
                 const char* format, ...) {
  // Tested before formatting, so a suppressed entry costs no text building.
  if (level > level_.load()) return;
  va_list args;
  va_start(args, format);
  std::string message = format ? velmora::analytics::vformat(format, args) : std::string();
  va_end(args);
  write(level, prefix, funcName, lineNumber, message);
}

void CGALog::log(CGALogLevel level, const std::string& message) {
  if (level > level_.load()) return;
  write(level, nullptr, nullptr, 0, message);
}

void CGALog::write(CGALogLevel, const char* prefix, const char* funcName, int lineNumber,
                   const std::string& message) {
  // Held across both outputs, so entries from several threads do not mix and keep the same order
  // on stderr and in the file.
  std::lock_guard lock(mutex_);
  std::string entry =
      "[" + timeText(velmora::analytics::environment()->now()) + "] " + threadDescription() + " ";
  if (prefix) entry += prefix;
  if (funcName) entry += std::string(funcName) + "(" + std::to_string(lineNumber) + ")";
  entry += message;
  entry += '\n';
  writeAll(STDERR_FILENO, entry);
  append(entry);
}

void CGALog::append(const std::string& text) {
  // write already holds this mutex when it calls append, so the mutex has to be a recursive one.
  std::lock_guard lock(mutex_);
  // Never a link, and never a FIFO, whose open would wait for a reader.
  const int fd =
      velmora::platform::openRegularFile(logFilePath_, O_WRONLY | O_APPEND | O_CREAT,
                                         velmora::platform::FinalLink::refuse, nullptr, nullptr, 0600);
  if (fd < 0) return;  // the entry still reached stderr
  writeAll(fd, text);
  ::close(fd);
}
