#pragma once
// Settings of the transport. Read at every Initialize, so a changed setting takes effect on the
// next connection:
//   1. built-in defaults;
//   2. the file "qelbclpicott.conf" beside the plug-in, lines "key = value" ('#' starts a comment):
//      default_port, connect_timeout_ms, answer_timeout_ms, max_answer_bytes;
//   3. the environment: VELMORA_PICOTT_DEFAULT_PORT, VELMORA_PICOTT_CONNECT_TIMEOUT_MS,
//      VELMORA_PICOTT_ANSWER_TIMEOUT_MS, VELMORA_PICOTT_MAX_ANSWER_BYTES.
// A value that is not a number in range is ignored with a log line.

#include <cstdint>
#include <string>

namespace velmora::picott {

struct TransportSettings {
  uint16_t defaultPort = 80;
  unsigned connectTimeoutMs = 5000;
  unsigned answerTimeoutMs = 60000;        // longest silence while an answer is pending
  uint64_t maxAnswerBytes = 256ull << 20;  // whole answer body, documents and data
};

// Applies one "key = value" file's text to the settings.
void applySettingsText(const std::string& text, TransportSettings& settings);
// Defaults, then the file beside the plug-in, then the environment.
TransportSettings loadSettings();

}  // namespace velmora::picott
