/*
 * Turns address text into the http URL of the printer's command path. commandUrl splits host from
 * port according to the address form, has validHost and parsePort check the pieces, and then
 * writes an IPv6 zone and brackets the way a URL needs them. The url argument is assigned only on
 * success.
 */
#include "address.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "qoltwire/wire_protocol.h"

namespace velmora::picott {
namespace {

// Characters that would end or split the host part, such as '/', '@' or '?', are refused; ':', '%'
// and '_' pass only for IPv6.
bool validHost(const std::string& host, bool v6) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [v6](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || (v6 && (c == ':' || c == '%' || c == '_'));
  });
}

bool parsePort(const std::string& text, uint16_t& port) {
  unsigned v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be a number from 1 to 65535: "80a" stops early, and "0" and "65536" are
  // out of range.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v == 0 || v > 65535)
    return false;
  port = uint16_t(v);
  return true;
}

}  // namespace

bool commandUrl(const std::string& address, uint16_t defaultPort, uint32_t nicIndex, std::string& url) {
  std::string host;
  uint16_t port = defaultPort;
  bool v6 = false;
  if (!address.empty() && address.front() == '[') {
    size_t close = address.find(']');
    if (close == std::string::npos) return false;
    host = address.substr(1, close - 1);
    std::string rest = address.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !parsePort(rest.substr(1), port))) return false;
    v6 = true;
  } else if (std::count(address.begin(), address.end(), ':') >= 2) {
    // Two or more colons without brackets leave no way to tell a port apart, so all of "::1" is
    // host.
    host = address;
    v6 = true;
  } else {
    size_t colon = address.find(':');
    host = address.substr(0, colon);
    if (colon != std::string::npos && !parsePort(address.substr(colon + 1), port)) return false;
  }
  if (!validHost(host, v6)) return false;
  if (v6) {
    size_t percent = host.find('%');
    if (percent != std::string::npos) {
      if (percent == 0 || percent + 1 == host.size() || host.find('%', percent + 1) != std::string::npos)
        return false;
      host = host.substr(0, percent) + "%25" + host.substr(percent + 1);  // URL form of the zone
    } else if (nicIndex != 0 && host.rfind("fe80", 0) == 0) {
      // With nicIndex 4, "fe80::1" becomes "fe80::1%254": an escaped '%' followed by 4.
      host += "%25" + std::to_string(nicIndex);
    }
    host = "[" + host + "]";
  }
  url = "http://" + host + ":" + std::to_string(port) + velmora::qoltwire::kCommandPath;
  return true;
}

}  // namespace velmora::picott
