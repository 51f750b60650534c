#pragma once
// Settings of the transport, taken at every Initialize, so a changed setting takes effect on the
// next connection (the file is read again only when it changed):
//   1. built-in defaults;
//   2. the file "qelbclpicott.conf" beside the plug-in, lines "key = value" ('#' starts a comment):
//      default_port, connect_timeout_ms, answer_timeout_ms, overall_limit_ms, max_answer_bytes;
//   3. the environment: VELMORA_PICOTT_DEFAULT_PORT, VELMORA_PICOTT_CONNECT_TIMEOUT_MS,
//      VELMORA_PICOTT_ANSWER_TIMEOUT_MS, VELMORA_PICOTT_OVERALL_LIMIT_MS,
//      VELMORA_PICOTT_MAX_ANSWER_BYTES.
// A value that is not a number in range is ignored with a log line.

#include <cstdint>
#include <string>

namespace velmora::picott {

struct TransportSettings {
  uint16_t defaultPort = 80;
  unsigned connectTimeoutMs = 5000;
  // An exchange without interim answers: longest wait for the whole answer once the request is
  // sent. One with them: longest silence, under overallLimitMs for the whole exchange.
  unsigned answerTimeoutMs = 60000;
  unsigned overallLimitMs = 3600000;
  uint64_t maxAnswerBytes = 256ull << 20;  // whole answer body, documents and data
};

// Applies one "key = value" file's text to the settings.
void applySettingsText(const std::string& text, TransportSettings& settings);
// Defaults, then the file beside the plug-in, then the environment.
TransportSettings loadSettings();

}  // namespace velmora::picott
