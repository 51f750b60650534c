/*
 * Both sources of settings pass through apply, which checks and stores one key, so a later source
 * overrides an earlier one and a refused value leaves the earlier one standing. settingsOfFile
 * keeps the parsed file in a process-wide cache under the file's stamp and hands out copies.
 * loadSettings lays the environment over such a copy, so environment values never enter the cache.
 */
#include "settings.h"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "admbase/admbase.h"
#include "admbase/setting_lines.h"
#include "logsink/logsink.h"
#include "platform/file_stamp.h"

namespace velmora::picott {
namespace {

bool parseNumber(const std::string& text, uint64_t minimum, uint64_t maximum, uint64_t& out) {
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be digits: "80 " leaves p short of the end, "-1" fails to parse, and a
  // number too large for 64 bits sets ec. out is written only on success.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v < minimum || v > maximum)
    return false;
  out = v;
  return true;
}

bool apply(const std::string& key, const std::string& value, TransportSettings& s) {
  uint64_t v = 0;
  if (key == "default_port") {
    if (!parseNumber(value, 1, 65535, v)) return false;
    s.defaultPort = uint16_t(v);
  } else if (key == "connect_timeout_ms") {
    if (!parseNumber(value, 1, 600000, v)) return false;
    s.connectTimeoutMs = unsigned(v);
  } else if (key == "answer_timeout_ms") {
    if (!parseNumber(value, 1, 86400000, v)) return false;
    s.answerTimeoutMs = unsigned(v);
  } else if (key == "overall_limit_ms") {
    // Seven days is 604800000 ms, which still fits a 32-bit unsigned, so the cast below loses
    // nothing.
    if (!parseNumber(value, 1, 7 * 86400000ull, v)) return false;
    s.overallLimitMs = unsigned(v);
  } else if (key == "max_answer_bytes") {
    if (!parseNumber(value, 1024, uint64_t(1) << 40, v)) return false;
    s.maxAnswerBytes = v;
  } else {
    // An unknown key is reported like a bad value, and the caller logs it.
    return false;
  }
  return true;
}

// An empty result means no path could be built; settingsOfFile then treats the file as absent.
std::string settingsFilePath() {
  char path[1024];
  return admbase::createFilePathFromModulePath("qelbclpicott.conf", path, sizeof path) ? std::string(path)
                                                                                       : std::string();
}

}  // namespace

void applySettingsText(const std::string& text, TransportSettings& settings) {
  for (const admbase::SettingLine& l : admbase::parseSettingLines(text))
    if (!apply(l.key, l.value, settings)) COMLOG_E(0, "picott: ignoring setting line \"%s\"", l.line.c_str());
}

namespace {

// The file's settings, read again only when stat shows it changed (a file changed within the last
// second is read afresh each time, as its times may not show a second change).
struct FileSettings {
  // Guards the fields below; it is not held while the file is read, so two threads may both read
  // it and the later store wins.
  std::mutex mutex;
  bool known = false;
  bool present = false;
  velmora::platform::FileStamp stamp;
  TransportSettings settings;
};

TransportSettings settingsOfFile() {
  static const std::string* const path = new std::string(settingsFilePath());
  static FileSettings* const cache = new FileSettings;  // never destroyed: used up to the exit
  struct stat st {};
  // The stamp is taken before the read: if the file changes in between, the next call sees a
  // different stamp and reads again.
  const bool present = !path->empty() && stat(path->c_str(), &st) == 0;
  const velmora::platform::FileStamp stamp =
      present ? velmora::platform::FileStamp::of(st) : velmora::platform::FileStamp{};
  {
    std::lock_guard lock(cache->mutex);
    // Absence is cached too: while the file stays missing, the stored defaults are returned
    // without comparing stamps.
    if (cache->known && cache->present == present && (!present || cache->stamp == stamp))
      return cache->settings;
  }
  TransportSettings s;
  const timespec readAt = velmora::platform::FileStamp::now();
  if (present) {
    std::ifstream file(*path);
    // A file that is there but cannot be opened leaves the defaults in s.
    if (file) {
      std::stringstream text;
      text << file.rdbuf();
      applySettingsText(text.str(), s);
    }
  }
  // A stamp too close to readAt is not stored, so the next call reads the file again.
  if (!present || stamp.settledBefore(readAt)) {
    std::lock_guard lock(cache->mutex);
    cache->known = true;
    cache->present = present;
    cache->stamp = stamp;
    cache->settings = s;
  }
  return s;
}

}  // namespace

TransportSettings loadSettings() {
  TransportSettings s = settingsOfFile();
  for (const admbase::SettingLine& l : admbase::environmentSettingLines({
           {"VELMORA_PICOTT_DEFAULT_PORT", "default_port"},
           {"VELMORA_PICOTT_CONNECT_TIMEOUT_MS", "connect_timeout_ms"},
           {"VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "answer_timeout_ms"},
           {"VELMORA_PICOTT_OVERALL_LIMIT_MS", "overall_limit_ms"},
           {"VELMORA_PICOTT_MAX_ANSWER_BYTES", "max_answer_bytes"},
       }))
    if (!apply(l.key, l.value, s)) COMLOG_E(0, "picott: ignoring %s=\"%s\"", l.line.c_str(), l.value.c_str());
  return s;
}

}  // namespace velmora::picott
