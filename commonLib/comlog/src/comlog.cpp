// Logging bridge: decides from "admbase.plist" and the environment whether and where a message
// goes, fills the logger's settings record and hands the record to the logger plug-in's alWrite,
// bound once per process. Every failure drops the message; nothing reaches the caller.
#include "comlog/comlog.h"

#include <plist/plist.h>
#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/property_list.h"
#include "velmora/applogger.h"

namespace {

constexpr const char kEnvironmentSwitch[] = "VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING";
constexpr const char kSettingsFile[] = "admbase.plist";
constexpr const char kDefaultLogName[] = "velmora_kq_admtools_comlib.log";
constexpr const char kLogFolderName[] = "Velmora";
constexpr const char kComponent[] = "comlib";
constexpr uint64_t kDefaultMaxSize = 26214400;  // 0x1900000
constexpr int32_t kDefaultRotationMode = 2;
constexpr unsigned kBindLockTimeoutMs = 3000;
constexpr size_t kPathBufferSize = 1024;

// The logger binding, kept for the life of the process.
std::atomic<void*> g_loggerBundle{nullptr};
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

bool createDirectory(const char* path) {
  return path && platform::createDirectories(path);
}

// The default log folder: the user's Application Support folder joined with "Velmora".
bool getDefaultOutputPath(char* out, size_t size) {
  if (!out || size < kPathBufferSize) return false;
  const std::string support = platform::standardizePath(platform::applicationSupportDirectory());
  if (support.empty()) return false;
  return copyText(platform::appendingPathComponent(support, kLogFolderName), out, size);
}

// A name with a "/" stands as it is; a plain name goes into the default folder, created when
// missing.
bool get_fullpath(char* out, size_t size, const char* name) {
  if (!out || !name || !*name) return false;
  if (std::strchr(name, '/')) return copyText(name, out, size);
  char folder[kPathBufferSize];
  if (!getDefaultOutputPath(folder, sizeof folder)) return false;
  if (snprintfMac(out, size, "%s/%s", folder, name) == -1) return false;
  return createDirectory(folder);
}

// The main bundle's file name (a bare executable: its own file name), optionally without its
// extension.
bool getModuleFileName(void*, char* out, size_t size, bool withoutExtension) {
  if (!out || size == 0) return false;
  const platform::MainBundle& bundle = platform::mainBundle();
  std::string name = platform::lastPathComponent(bundle.isBundle ? bundle.bundlePath
                                                                 : bundle.executablePath);
  if (withoutExtension) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return !name.empty() && copyText(name, out, size);
}

// A file in the main bundle's resources folder (its bundle folder when it has none).
bool createFilePathFromModulePath(const char* name, char* out, size_t size) {
  if (!name || !out || size < kPathBufferSize) return false;
  const platform::MainBundle& bundle = platform::mainBundle();
  const std::string folder = bundle.resourcesPath.empty() ? bundle.bundlePath : bundle.resourcesPath;
  if (folder.empty()) return false;
  return copyText(platform::appendingPathComponent(folder, name), out, size);
}

std::string expandTilde(const std::string& path) {
  if (path == "~" || path.rfind("~/", 0) == 0) return platform::homeDirectory() + path.substr(1);
  return path;
}

// Reads one optional text value: absent gives true with present false; any other kind of value
// than text makes the file unusable.
bool readText(plist_t dict, const char* key, std::string& value, bool& present) {
  present = false;
  plist_t node = plist_dict_get_item(dict, key);
  if (!node) return true;
  if (plist_get_node_type(node) != PLIST_STRING) return false;
  char* text = nullptr;
  plist_get_string_val(node, &text);
  if (!text) return false;
  value = text;
  std::free(text);
  present = true;
  return true;
}

// Replaces a fixed-width field by a text that must be shorter than the field.
template <size_t N>
bool setField(char (&field)[N], const std::string& value) {
  return copyText(value, field, N);
}

bool readLogInfoWithFile(const char* path, tagAPPLOGGER_INFO_t* info) {
  if (!path || !info) return false;
  struct stat st {};
  if (stat(path, &st) != 0) return errno == ENOENT || errno == ENOTDIR;  // no file: defaults
  platform::PlistPtr root = platform::readPropertyList(path);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return false;
  plist_t logging = plist_dict_get_item(root.get(), "logging");
  if (!logging || plist_get_node_type(logging) != PLIST_DICT) return false;

  std::string value;
  bool present = false;
  if (!readText(logging, "level", value, present)) return false;
  if (present && !setField(info->defaultLevels, value)) return false;
  if (!readText(logging, "AppId", value, present)) return false;
  if (present && !setField(info->appId, value)) return false;

  if (!readText(logging, "path", value, present)) return false;
  if (!present) return true;  // size, rotation and separators go with a path of one's own
  const std::string logPath = expandTilde(value);
  if (logPath == info->logPath) return true;
  if (logPath.empty() || logPath[0] != '/' || !setField(info->logPath, logPath)) return false;

  if (!readText(logging, "maxsize", value, present)) return false;
  // Packed fields are unaligned: convert into locals, then assign.
  if (present) {
    uint64_t maxSize = 0;
    if (!admbase::string10_to_uint64(value.c_str(), &maxSize)) return false;
    info->maxSize = maxSize;
  }
  if (!readText(logging, "rotation", value, present)) return false;
  if (present) {
    int32_t rotationMode = 0;
    if (!admbase::string10_to_int32(value.c_str(), &rotationMode)) return false;
    info->rotationMode = rotationMode;
  }
  if (!readText(logging, "FieldSep", value, present)) return false;
  if (present && !setField(info->fieldSep, value)) return false;
  if (!readText(logging, "RecordSep", value, present)) return false;
  if (present && !setField(info->recordSep, value)) return false;
  return true;
}

// Binds alWrite of the logger beside the calling plug-in once per process.
PFN_alWrite boundAlWrite() {
  char loggerPath[kPathBufferSize];
  if (!admbase::getLibPath(APPLOGGER_BUNDLE_NAME, loggerPath, sizeof loggerPath)) return nullptr;
  if (!g_loggerBundle.load(std::memory_order_acquire)) {
    char lockPath[kPathBufferSize];
    void* lock = nullptr;
    if (admbase::create_standard_mutex_name("comlog", lockPath, sizeof lockPath) &&
        admbase::multi_thread_lock(lockPath, &lock, kBindLockTimeoutMs) == 0) {
      if (!g_loggerBundle.load(std::memory_order_acquire)) {  // another thread may have won
        if (void* bundle = platform::loadBundle(loggerPath)) {
          g_alWrite.store(reinterpret_cast<PFN_alWrite>(platform::bundleSymbol(bundle, "alWrite")),
                          std::memory_order_release);
          g_loggerBundle.store(bundle, std::memory_order_release);
        }
      }
      admbase::multi_thread_unlock(lock);
    }
  }
  return g_alWrite.load(std::memory_order_acquire);
}

void logging_by_AppLogger(const char* file, unsigned line, tagAPPLOGGER_INFO_t* info, char level,
                          unsigned code, const char* text) {
  if (PFN_alWrite write = boundAlWrite())
    write(file, static_cast<int>(line), info, kComponent, "", code, static_cast<int>(level), text);
}

void output_logging(const char* file, unsigned line, char level, unsigned code, const char* text) {
  tagAPPLOGGER_INFO_t info{};
  if (!get_fullpath(info.logPath, sizeof info.logPath, kDefaultLogName)) info.logPath[0] = '\0';
  info.getLevels = &get_runtime_loglevel;
  std::memcpy(info.defaultLevels, "e", 2);
  info.maxSize = kDefaultMaxSize;
  info.rotationMode = kDefaultRotationMode;

  char settingsPath[kPathBufferSize];
  if (!createFilePathFromModulePath(kSettingsFile, settingsPath, sizeof settingsPath)) return;
  if (!readLogInfoWithFile(settingsPath, &info)) return;

  std::vector<std::string> elements;
  getEnvironmentValueList(kEnvironmentSwitch, ',', elements);
  if (elements.size() >= 2) {
    if (!get_fullpath(info.logPath, sizeof info.logPath, elements[1].c_str())) return;
    if (elements.size() >= 3 && elements[2] != "*" && !elements[2].empty()) {
      char application[kPathBufferSize];
      if (!getModuleFileName(nullptr, application, sizeof application, true)) return;
      bool allowed = false;
      for (size_t i = 2; i < elements.size() && !allowed; ++i)
        allowed = strcasecmp(application, elements[i].c_str()) == 0;
      if (!allowed) return;
    }
  }
  logging_by_AppLogger(file, line, &info, level, code, text);
}

}  // namespace

int get_runtime_loglevel(char* buf, size_t size) {
  if (!buf || size == 0) return 0;
  buf[0] = '\0';
  try {
    std::vector<std::string> elements;
    if (!getEnvironmentValueList(kEnvironmentSwitch, ',', elements) || elements.empty()) return 0;
    return copyText(elements[0], buf, size) ? 1 : 0;
  } catch (...) {
    buf[0] = '\0';
    return 0;
  }
}

void logging(const char* file, unsigned line, char level, unsigned code, const char* format, ...) {
  if (!format) return;
  char* text = nullptr;
  va_list args;
  va_start(args, format);
  const int n = vasprintf(&text, format, args);
  va_end(args);
  if (n < 0 || !text) return;
  try {
    output_logging(file, line, level, code, text);
  } catch (...) {
    // Logging never fails its caller.
  }
  std::free(text);
}
