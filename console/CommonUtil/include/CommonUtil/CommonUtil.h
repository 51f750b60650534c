#pragma once
// The console foundation's free helpers: plug-in paths, bundle loading and named locks; text,
// numbers, versions, dates; working folders and file deletion; thread waits; the discovery
// plug-in's name services; number conversion and languages through the administration-utility
// plug-in. Compiled into the console and both calibration applications. Nothing here keeps
// state or throws; failures are logged through gPutLog.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "admbase/string_convert.h"
#include "velmora/admutil_api.h"

namespace velmora::platform {
struct MainBundle;
}

// All-or-nothing formatting: the length when the whole text fitted; else -1 with errno ERANGE
// and the destination emptied (EINVAL for a null argument or a formatting failure).
int snprintfMac(char* destination, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

namespace CommonUtil {

// ---- Plug-in paths, bundles and named locks ---------------------------------------------------

// Absolute path of a plug-in bundle by the platform's plug-in rule (platform/plugin_location.h);
// empty when there is none. An unreadable CommonLibPref.plist is logged.
std::string createFilePathFromModulePath(const char* name);
// The same into a caller's buffer of at least 1024 bytes; false when there is no path or it does
// not fit.
bool createFilePathFromModulePath(const char* name, char* buffer, size_t size);
// "BundlePath" of a CommonLibPref.plist file.
std::optional<std::string> getRelativeBundlePath(const char* plistPath);
// <temporary folder>/<folder>/<decimal hash of text>; empty when either is missing or unusable.
std::string GetHashFilePath(const char* text, const char* folder);

// 0 taken (*handle set), 1 time-out, 2 failure, 3 bad argument. Threads of this process and other
// processes of this application are excluded alike; the file is polled every 30 ms.
int lock(const char* name, void** handle, uint32_t timeoutMs, bool flag);
// Releases a lock taken by lock(); null is ignored. Always true.
bool unlock(void* const& handle);

void* LoadLibrary(const char* path);
void* GetProcAddress(void* handle, const char* name);
void FreeLibrary(void* handle);
int GetLastError();

// ---- Text, numbers, versions, dates ------------------------------------------------------------

using admbase::findStringIgnoreCase;
using admbase::split;
using admbase::trim;

bool calcVersion(const char* version, uint64_t* packed, uint64_t* fourth);
bool cmpVersion(const char* a, const char* b, bool compareFourth, int32_t* order);

// "YYYYMMDDhhmmss" as the user's locale shows it (medium date, short time); empty on a bad text.
std::string ConvertDateTimeIntoDisplayFormat(const std::string& dateTime);
// A calendar record holding the calendar year and the month 1 to 12.
std::string tmToString(const std::tm& time);

bool validateMacAddress(const char* text);

// ---- Working folders and files -----------------------------------------------------------------

bool getWorkingPath(bool prefix, uint32_t printerId, size_t size, char* buffer);
std::string PrepareWorkingPath(uint32_t printerId);
bool deleteWorkingFolder(bool onlyWhenEmpty, const char* path);
bool isEmptyFolder(const char* path);
bool deleteItem(const char* path);
bool deleteFile(const char* path);
bool deleteFolder(const char* path);
bool createFolder(const char* path);

// ---- Threads -----------------------------------------------------------------------------------

// 0 when the thread ended and was joined; 2 when it was still running after the limit (whole
// seconds on a monotonic clock, polled every 100 ms), in which case it is detached.
int pthread_wait(pthread_t thread, uint32_t limitMs);

// ---- Discovery plug-in name services -----------------------------------------------------------

// 0 with the printer's web-interface address, -1 when none is known, 1 on failure.
int createRemoteUIAddress(std::string& address, const char* portName, int32_t interfaceIndex);
// 0 with the first address ("ipv4" or "ipv6"), -1 when the name is not found, 1 on failure.
int resolveName(const char* name, std::string& address, std::string& family, uint32_t& scopeId);

// ---- Number conversion and languages through the administration-utility plug-in ---------------

bool string10_to_uint16(const char* text, uint16_t* out);
bool string10_to_int16(const char* text, int16_t* out);
bool string10_to_uint32(const char* text, uint32_t* out);
bool string10_to_int32(const char* text, int32_t* out);
bool string10_to_uint64(const char* text, uint64_t* out);
bool string10_to_int64(const char* text, int64_t* out);
bool string16_to_uint32(const char* text, uint32_t* out);
bool string16_to_int32(const char* text, int32_t* out);
bool string10_to_bool(const char* text, bool* out);

// A malloc'ed array (free() it) of the application's localizations and its count.
bool GetBundleSupportedLanguages(tag_LANGINFO** records, unsigned long* count);
bool convertLocaleIdentifierToWindowsLocaleCode(const char* locale, unsigned short* languageId);
bool getSupportLanguageIdAndShortSymbols(std::vector<std::pair<uint16_t, std::string>>* languages);

}  // namespace CommonUtil

namespace velmora::commonutil {

// createFilePathFromModulePath for a given main bundle.
std::string pluginPathFor(const velmora::platform::MainBundle& bundle, const std::string& name);

// The lock of a plug-in binding: "CommonUtil_mutex_<shortName>", up to 3 attempts of 3000 ms,
// retried on time-out only, with the retry and failure log lines. The result of the last attempt.
int lockPluginBinding(const char* shortName, void** handle);

// Joins folder and name with one "/" (a folder of only "/" stays the root; an empty folder gives
// the name). Empty when the result would be longer than 1024 characters.
std::string joinPath(const std::string& folder, const std::string& name);

// The discovery plug-in "qelbclPDiscovery.plugin" from the application's plug-ins, loaded for one
// question or one search and released with the object.
class DiscoveryPlugin {
 public:
  enum Outcome { Loaded, NoPath, NotLoaded };
  DiscoveryPlugin() = default;
  ~DiscoveryPlugin();
  DiscoveryPlugin(const DiscoveryPlugin&) = delete;
  DiscoveryPlugin& operator=(const DiscoveryPlugin&) = delete;

  // The path tried goes into path (when given) once it could be formed.
  Outcome Load(std::string* path = nullptr);
  void* Symbol(const char* name) const;
  template <class Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

// The longest start of a UTF-8 text that counts at most maxUnits UTF-16 code units (a character
// beyond the basic plane counts two) and ends at a character boundary; a byte that is not part of
// a UTF-8 character counts as one.
std::string cutToUtf16Units(const std::string& text, size_t maxUnits);
// The text with every byte sequence an XML 1.0 file cannot hold (not UTF-8, or not an XML
// character) replaced by U+FFFD.
std::string xmlSafeText(const std::string& text);

}  // namespace velmora::commonutil

// Lock hooks for an outside communication plug-in, exported from each console-side executable.
void* communenv_lock(const char* name, unsigned int timeoutMs);
bool communenv_unlock(void* handle);
