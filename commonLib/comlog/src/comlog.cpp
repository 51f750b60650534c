// Logging bridge: decides from "admbase.plist" and the environment whether and where a message
// goes, fills the logger's settings record and hands the record to the logger plug-in's alWrite,
// bound once per process. Every failure drops the message; nothing reaches the caller.
//
// Every message costs little even when the logger drops it: what cannot change within a process
// (the plug-in's own folder) is found once, the settings file is parsed again only when a watch on
// its folder or stat shows a change (a change is seen within 20 ms), a log folder is created once (and again
// only when a write into it fails because it went), and a missing logger is noticed with a stat, without the
// "comlog" lock.
#include "comlog/comlog.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "admbase/admbase.h"
#include "log_settings.h"
#include "platform/bundle.h"
#include "platform/file_stamp.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "velmora/applogger.h"

namespace {

using velmora::platform::FileStamp;

constexpr const char kEnvironmentSwitch[] = "VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING";
constexpr const char kSettingsFile[] = "admbase.plist";
constexpr const char kDefaultLogName[] = "velmora_kq_admtools_comlib.log";
constexpr const char kLogFolderName[] = "Velmora";
constexpr const char kComponent[] = "comlib";
constexpr const char kDefaultLevels[] = "e";
constexpr uint64_t kDefaultMaxSize = 26214400;  // 0x1900000
constexpr int32_t kDefaultRotationMode = 2;
constexpr unsigned kBindLockTimeoutMs = 3000;
constexpr size_t kPathBufferSize = 1024;

// The logger binding, kept for the life of the process (never released, like all state here).
std::atomic<velmora::platform::Bundle*> g_loggerBundle{nullptr};
std::atomic<PFN_alWrite> g_alWrite{nullptr};

bool copyText(const std::string& text, char* out, size_t size) {
  if (!out || size == 0 || text.size() >= size || text.find('\0') != std::string::npos) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool getEnvironmentValueList(const char* name, char separator, std::vector<std::string>& elements) {
  elements.clear();
  const char* value = std::getenv(name);
  if (!value) return false;
  admbase::split(value, separator, elements);
  return true;
}

// Log folders this process has made sure of: each is created (or found) once, not per message.
// Like all state of this bridge it is made on first use and never destroyed, so that a message
// logged while the process exits (from an exit handler or a static destructor) is still safe.
struct KnownFolders {
  std::mutex mutex;
  std::vector<std::string> folders;
};
constexpr size_t kMaxKnownFolders = 16;

KnownFolders& knownFolders() {
  static KnownFolders* const known = new KnownFolders;
  return *known;
}

bool isKnownFolder(const std::string& folder) {
  KnownFolders& known = knownFolders();
  std::lock_guard lock(known.mutex);
  for (const std::string& each : known.folders)
    if (each == folder) return true;
  return false;
}

void rememberFolder(const std::string& folder, bool isKnown) {
  KnownFolders& known = knownFolders();
  std::lock_guard lock(known.mutex);
  for (auto it = known.folders.begin(); it != known.folders.end(); ++it) {
    if (*it != folder) continue;
    if (!isKnown) known.folders.erase(it);
    return;
  }
  if (isKnown && known.folders.size() < kMaxKnownFolders) known.folders.push_back(folder);
}

bool createDirectory(const char* path) {
  if (!path) return false;
  if (isKnownFolder(path)) return true;
  if (!velmora::platform::createDirectories(path)) return false;
  rememberFolder(path, true);
  return true;
}

// The default log folder: the user's Application Support folder joined with "Velmora".
bool getDefaultOutputPath(char* out, size_t size) {
  if (!out || size < kPathBufferSize) return false;
  const std::string support =
      velmora::platform::standardizePath(velmora::platform::applicationSupportDirectory());
  if (support.empty()) return false;
  return copyText(velmora::platform::appendingPathComponent(support, kLogFolderName), out, size);
}

// A name with a "/" stands as it is; a plain name goes into the default folder, created when
// missing. folderOut: the folder this made sure of (empty for a name with a "/").
bool get_fullpath(char* out, size_t size, const char* name, std::string* folderOut) {
  folderOut->clear();
  if (!out || !name || !*name) return false;
  if (std::strchr(name, '/')) return copyText(name, out, size);
  char folder[kPathBufferSize];
  if (!getDefaultOutputPath(folder, sizeof folder)) return false;
  if (snprintfMac(out, size, "%s/%s", folder, name) == -1) return false;
  if (!createDirectory(folder)) return false;
  *folderOut = folder;
  return true;
}

// The main bundle's file name (a bare executable: its own file name), optionally without its
// extension.
bool getModuleFileName(void*, char* out, size_t size, bool withoutExtension) {
  if (!out || size == 0) return false;
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  std::string name =
      velmora::platform::lastPathComponent(bundle.isBundle ? bundle.bundlePath : bundle.executablePath);
  if (withoutExtension) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return !name.empty() && copyText(name, out, size);
}

// A file in the main bundle's resources folder (its bundle folder when it has none).
bool createFilePathFromModulePath(const char* name, char* out, size_t size) {
  if (!name || !out || size < kPathBufferSize) return false;
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  const std::string folder = bundle.resourcesPath.empty() ? bundle.bundlePath : bundle.resourcesPath;
  if (folder.empty()) return false;
  return copyText(velmora::platform::appendingPathComponent(folder, name), out, size);
}

// The settings file; the main bundle does not move, so this is formed once. Null when it cannot be.
const char* settingsFilePath() {
  static const std::string* const path = [] {
    char buffer[kPathBufferSize];
    return new std::string(createFilePathFromModulePath(kSettingsFile, buffer, sizeof buffer) ? buffer : "");
  }();
  return path->empty() ? nullptr : path->c_str();
}

// Whether a message of this level can be written, told before it is formatted: the logger's own
// level rule (the environment's level letters, else the settings file's default levels, else "e").
// It costs no formatting, no stat and no call into the logger. Only a certain no drops the message
// here; everything else goes the whole way and the logger decides as before.
bool levelMayBeWritten(char level) {
  if (level == '\0') return false;  // never enabled, not even by '*'
  char levels[sizeof(tagAPPLOGGER_INFO_t::defaultLevels)];
  if (get_runtime_loglevel(levels, sizeof levels) == 0) {
    const char* settings = settingsFilePath();
    if (!settings) return false;  // dropped at the settings step anyway
    tagAPPLOGGER_INFO_t probe{};
    std::memcpy(probe.defaultLevels, kDefaultLevels, sizeof kDefaultLevels);
    if (!velmora::comlog::readLogLevelsWithFile(settings, &probe)) return false;  // unusable: dropped
    std::memcpy(levels, probe.defaultLevels, sizeof levels);
    levels[sizeof levels - 1] = '\0';
  }
  return std::strchr(levels, level) || std::strchr(levels, '*');
}

// The logger beside the calling plug-in; the plug-in does not move, so this is found once.
const std::string& loggerPath() {
  static const std::string* const path = [] {
    char buffer[kPathBufferSize];
    return new std::string(admbase::getLibPath(APPLOGGER_BUNDLE_NAME, buffer, sizeof buffer) ? buffer : "");
  }();
  return *path;
}

// A logger file that could not be loaded: tried again once it changed, else at most once a second
// (what it needs, a library beside it, may have been mended meanwhile).
constexpr auto kLoggerRetryInterval = std::chrono::seconds(1);
std::mutex g_failedLoggerMutex;
bool g_loggerFailed = false;
FileStamp g_failedLogger;
std::chrono::steady_clock::time_point g_failedAt;

bool failedBefore(const FileStamp& stamp) {
  std::lock_guard lock(g_failedLoggerMutex);
  return g_loggerFailed && g_failedLogger == stamp &&
         std::chrono::steady_clock::now() - g_failedAt < kLoggerRetryInterval;
}

void rememberFailure(const FileStamp& stamp, bool settled) {
  std::lock_guard lock(g_failedLoggerMutex);
  g_loggerFailed = settled;  // a file still being written is tried again at once
  g_failedLogger = stamp;
  g_failedAt = std::chrono::steady_clock::now();
}

PFN_alWrite boundAlWrite() {
  if (PFN_alWrite write = g_alWrite.load(std::memory_order_acquire)) return write;
  if (g_loggerBundle.load(std::memory_order_acquire)) return nullptr;  // bound, but no alWrite
  const std::string& path = loggerPath();
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return nullptr;
  const FileStamp stamp = FileStamp::of(st);
  if (failedBefore(stamp)) return nullptr;
  char lockPath[kPathBufferSize];
  void* lock = nullptr;
  if (admbase::create_standard_mutex_name("comlog", lockPath, sizeof lockPath) &&
      admbase::multi_thread_lock(lockPath, &lock, kBindLockTimeoutMs) == 0) {
    if (!g_loggerBundle.load(std::memory_order_acquire)) {  // another thread may have won
      const timespec triedAt = FileStamp::now();
      velmora::platform::Bundle bundle(path);
      if (bundle) {
        g_alWrite.store(bundle.bind<PFN_alWrite>("alWrite"), std::memory_order_release);
        g_loggerBundle.store(new (std::nothrow) velmora::platform::Bundle(std::move(bundle)),
                             std::memory_order_release);
      } else {
        rememberFailure(stamp, stamp.settledBefore(triedAt));
      }
    }
    admbase::multi_thread_unlock(lock);
  }
  return g_alWrite.load(std::memory_order_acquire);
}

// folder: the log folder the record's path lies in when this process made sure of it (empty
// otherwise). A write that fails because that folder has gone since makes it again and retries.
void logging_by_AppLogger(const char* file, unsigned line, tagAPPLOGGER_INFO_t* info, char level,
                          unsigned code, const char* text, const std::string& folder) {
  PFN_alWrite write = boundAlWrite();
  if (!write) return;
  const int result =
      write(file, static_cast<int>(line), info, kComponent, "", code, static_cast<int>(level), text);
  if (result != APPLOGGER_WRITE_FAILED || folder.empty()) return;
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 || errno != ENOENT) return;
  rememberFolder(folder, false);
  if (createDirectory(folder.c_str()))
    write(file, static_cast<int>(line), info, kComponent, "", code, static_cast<int>(level), text);
}

void output_logging(const char* file, unsigned line, char level, unsigned code, const char* text) {
  tagAPPLOGGER_INFO_t info{};
  std::string folder;
  if (!get_fullpath(info.logPath, sizeof info.logPath, kDefaultLogName, &folder)) info.logPath[0] = '\0';
  info.getLevels = &get_runtime_loglevel;
  std::memcpy(info.defaultLevels, kDefaultLevels, sizeof kDefaultLevels);
  info.maxSize = kDefaultMaxSize;
  info.rotationMode = kDefaultRotationMode;

  const char* settingsPath = settingsFilePath();
  if (!settingsPath) return;
  const std::string defaultPath = info.logPath;
  if (!velmora::comlog::readLogInfoWithFile(settingsPath, &info)) return;
  if (defaultPath != info.logPath) folder.clear();  // a path of the settings file's own

  std::vector<std::string> elements;
  getEnvironmentValueList(kEnvironmentSwitch, ',', elements);
  if (elements.size() >= 2) {
    if (!get_fullpath(info.logPath, sizeof info.logPath, elements[1].c_str(), &folder)) return;
    if (elements.size() >= 3 && elements[2] != "*" && !elements[2].empty()) {
      char application[kPathBufferSize];
      if (!getModuleFileName(nullptr, application, sizeof application, true)) return;
      bool allowed = false;
      for (size_t i = 2; i < elements.size() && !allowed; ++i)
        allowed = strcasecmp(application, elements[i].c_str()) == 0;
      if (!allowed) return;
    }
  }
  logging_by_AppLogger(file, line, &info, level, code, text, folder);
}

}  // namespace

int get_runtime_loglevel(char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  const char* value = std::getenv(kEnvironmentSwitch);
  if (!value) return 0;
  const size_t length = std::strcspn(value, ",");  // element 0
  if (length >= size) return 0;
  std::memcpy(buf, value, length);
  buf[length] = '\0';
  return 1;
}

namespace velmora::logsink::detail {
VELMORA_LOGSINK_OWN std::atomic<Sink> g_sink{nullptr};
VELMORA_LOGSINK_OWN __thread HeldLevels t_held;
}  // namespace velmora::logsink::detail

namespace {

using velmora::logsink::detail::g_sink;
using velmora::logsink::detail::t_held;

bool levelWritten(char level) {
  using namespace velmora::logsink::detail;
  HeldLevels& held = t_held;
  if (held.holds == 0) return levelMayBeWritten(level);
  unsigned char& decided = held.decided[static_cast<unsigned char>(level)];
  if (decided == kUndecided) decided = levelMayBeWritten(level) ? kHeldOn : kHeldOff;
  return decided == kHeldOn;
}

}  // namespace

velmora::logsink::LevelHold::LevelHold() { ++t_held.holds; }

velmora::logsink::LevelHold::~LevelHold() {
  if (--t_held.holds == 0) std::memset(t_held.decided, 0, sizeof t_held.decided);
}

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...) {
  if (!format) return;
  const velmora::logsink::Sink sink = g_sink.load(std::memory_order_acquire);
  try {
    if (!sink && !levelWritten(level)) return;
  } catch (...) {
    return;  // logging never fails its caller
  }
  char* text = nullptr;
  va_list args;
  va_start(args, format);
  const int n = vasprintf(&text, format, args);
  va_end(args);
  if (n < 0 || !text) return;
  try {
    if (sink)
      sink(file, line, level, code, text);
    else
      output_logging(file, line, level, code, text);
  } catch (...) {
    // Logging never fails its caller.
  }
  std::free(text);
}

velmora::logsink::Sink velmora::logsink::installSink(Sink sink) {
  return g_sink.exchange(sink, std::memory_order_acq_rel);
}
