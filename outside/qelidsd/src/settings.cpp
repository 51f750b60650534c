#include "settings.h"

#include <arpa/inet.h>

#include "admbase/admbase.h"
#include "admbase/setting_lines.h"
#include "logsink/logsink.h"
#include "platform/utf8.h"

namespace velmora::qelidsd {
namespace {

constexpr uint32_t kMaxReceiveBuffer = 256u * 1024 * 1024;

bool isNumericAddress(int family, const std::string& text) {
  unsigned char bytes[sizeof(in6_addr)];
  return inet_pton(family, text.c_str(), bytes) == 1;
}

bool apply(const std::string& key, const std::string& value, SearchSettings& s) {
  if (key == "port") {
    uint32_t port = 0;
    if (!admbase::string10_to_uint32(value.c_str(), &port) || port == 0 || port > 65535) return false;
    s.port = static_cast<uint16_t>(port);
  } else if (key == "broadcast_address") {
    if (!isNumericAddress(AF_INET, value)) return false;
    s.broadcastAddress = value;
  } else if (key == "multicast_address") {
    if (!isNumericAddress(AF_INET6, value)) return false;
    s.multicastAddress = value;
  } else if (key == "receive_buffer") {
    uint32_t bytes = 0;
    if (!admbase::string10_to_uint32(value.c_str(), &bytes) || bytes == 0 || bytes > kMaxReceiveBuffer)
      return false;
    s.receiveBuffer = bytes;
  } else if (key == "community") {
    // Never a quiet fall-back to the default: a search with a community the user did not set
    // would ask the printers with the wrong one.
    if (value.empty() || !isSendableCommunity(value)) {
      s.communityRefused = true;
      return false;
    }
    s.community = value;
    s.communityRefused = false;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool isSendableCommunity(const std::string& community) {
  if (community.size() > 255) return false;
  // No agent could be configured with blanks, control characters or bytes that are no UTF-8 text:
  // a search with such a name would only wait out its time-out.
  for (unsigned char c : community)
    if (c <= 0x20 || c == 0x7f) return false;
  return velmora::platform::isUtf8(community);
}

void applySettingsText(const std::string& text, SearchSettings& settings) {
  for (const admbase::SettingLine& l : admbase::parseSettingLines(text))
    if (!apply(l.key, l.value, settings)) COMLOG_E(0, "qelidsd: ignoring the setting \"%s\"", l.key.c_str());
}

SearchSettings loadSettings() {
  SearchSettings s;
  applySettingsText(admbase::readFileBesideModule("qelidsd.conf"), s);
  // Never the value in the log: it may be the community.
  for (const admbase::SettingLine& l : admbase::environmentSettingLines({
           {"VELMORA_QELIDSD_PORT", "port"},
           {"VELMORA_QELIDSD_BROADCAST_ADDRESS", "broadcast_address"},
           {"VELMORA_QELIDSD_MULTICAST_ADDRESS", "multicast_address"},
           {"VELMORA_QELIDSD_COMMUNITY", "community"},
           {"VELMORA_QELIDSD_RECEIVE_BUFFER", "receive_buffer"},
       }))
    if (!apply(l.key, l.value, s)) COMLOG_E(0, "qelidsd: ignoring %s", l.line.c_str());
  return s;
}

}  // namespace velmora::qelidsd
