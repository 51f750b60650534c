#pragma once
// Settings of the SNMP search stand-in, read at every CreateInstance:
//   1. built-in defaults;
//   2. the file "qelidsd.conf" beside the plug-in, lines "key = value" ('#' starts a comment):
//      port, broadcast_address, multicast_address, community, receive_buffer;
//   3. the environment: VELMORA_QELIDSD_PORT, VELMORA_QELIDSD_BROADCAST_ADDRESS,
//      VELMORA_QELIDSD_MULTICAST_ADDRESS, VELMORA_QELIDSD_COMMUNITY, VELMORA_QELIDSD_RECEIVE_BUFFER.
// The broadcast and multicast targets are settings so that tests point them at loopback or at a
// private network; a value that does not parse is ignored with a log line (never its text for
// the community). An unusable community is not replaced by the default: until SetCommunityName
// gives one, the instance searches nothing.

#include <cstdint>
#include <string>

namespace velmora::qelidsd {

struct SearchSettings {
  uint16_t port = 161;
  // IPv4 target of a search without address; the limited broadcast stands for the broadcast
  // address of every interface that has one, and for itself where a route takes it.
  std::string broadcastAddress = "255.255.255.255";
  std::string multicastAddress = "ff02::1";  // IPv6 target; link-local: every interface
  std::string community = "public";          // used until SetCommunityName
  bool communityRefused = false;             // the community setting did not parse: nothing is searched
  // Bytes of receive buffer a search wants (spread over a group of sockets for the broadcast and
  // multicast targets, answer_sockets.h): room for a large fleet answering a broadcast at once.
  uint32_t receiveBuffer = 4 * 1024 * 1024;
};

void applySettingsText(const std::string& text, SearchSettings& settings);
SearchSettings loadSettings();

// True for a community the stand-in sends: UTF-8 text of at most 255 bytes without blanks or
// control characters.
bool isSendableCommunity(const std::string& community);

}  // namespace velmora::qelidsd
