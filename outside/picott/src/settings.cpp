#include "settings.h"

#include <charconv>

#include "admbase/setting_lines.h"
#include "logsink/logsink.h"

namespace velmora::picott {
namespace {

bool parseNumber(const std::string& text, uint64_t minimum, uint64_t maximum, uint64_t& out) {
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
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
  } else if (key == "max_answer_bytes") {
    if (!parseNumber(value, 1024, uint64_t(1) << 40, v)) return false;
    s.maxAnswerBytes = v;
  } else {
    return false;
  }
  return true;
}

}  // namespace

void applySettingsText(const std::string& text, TransportSettings& settings) {
  for (const admbase::SettingLine& l : admbase::parseSettingLines(text))
    if (!apply(l.key, l.value, settings)) COMLOG_E(0, "picott: ignoring setting line \"%s\"", l.line.c_str());
}

TransportSettings loadSettings() {
  TransportSettings s;
  applySettingsText(admbase::readFileBesideModule("qelbclpicott.conf"), s);
  for (const admbase::SettingLine& l : admbase::environmentSettingLines({
           {"VELMORA_PICOTT_DEFAULT_PORT", "default_port"},
           {"VELMORA_PICOTT_CONNECT_TIMEOUT_MS", "connect_timeout_ms"},
           {"VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "answer_timeout_ms"},
           {"VELMORA_PICOTT_MAX_ANSWER_BYTES", "max_answer_bytes"},
       }))
    if (!apply(l.key, l.value, s)) COMLOG_E(0, "picott: ignoring %s=\"%s\"", l.line.c_str(), l.value.c_str());
  return s;
}

}  // namespace velmora::picott
