// velmora-fleet-search: one SNMP search of a simulated fleet on loopback, the way the console
// searches, through the discovery plug-in in its own PlugIns folder; prints every printer found.
//   velmora-fleet-search SNMP_PORT
// The search goes to the loopback broadcast address 127.255.255.255 and to ::1 on SNMP_PORT
// (the port velmora-printer-sim reports as "snmp ADDRESS:PORT"), never to another address.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/bundle.h"
#include "platform/plugin_location.h"
#include "velmora/discovery_binding.h"

namespace {

constexpr uint32_t kSearchTimeoutMs = 2000;

struct FoundPrinter {
  std::string model;
  std::string serial;
  unsigned supports = 0;
};

struct Search {
  PFN_PDParseDeviceId parse = nullptr;
  std::mutex mutex;
  std::map<std::string, FoundPrinter> byAddress;

  static void notify(const tagPDPrinterInfo* records, unsigned long count, void* user) {
    auto* self = static_cast<Search*>(user);
    std::lock_guard lock(self->mutex);
    for (unsigned long i = 0; i < count; ++i) {
      const tagPDPrinterInfo& r = records[i];
      self->byAddress[r.port] = {r.deviceName, r.serialNo, r.deviceId ? self->parse(r.deviceId) : 0};
    }
  }
};

std::string supportText(unsigned flags) {
  std::string text;
  if (flags & PD_SUPPORTS_QOLT) text += " QOLT";
  if (flags & PD_SUPPORTS_VRMP) text += " VRMP";
  if (flags & PD_SUPPORTS_VRMPU) text += " VRMPu";
  return text.empty() ? " -" : text;
}

// The stand-in's targets are settings: the loopback broadcast address and ::1, on the fleet's port.
bool pointSearchAtLoopback(const char* portText) {
  char* end = nullptr;
  const unsigned long port = std::strtoul(portText, &end, 10);
  if (!*portText || *end || port == 0 || port > 65535) return false;
  setenv("VELMORA_QELIDSD_PORT", std::to_string(port).c_str(), 1);
  setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.255.255.255", 1);
  setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !pointSearchAtLoopback(argv[1])) {
    std::fprintf(stderr, "usage: %s SNMP_PORT\n", argv[0]);
    return 2;
  }
  velmora::platform::Bundle bundle(velmora::platform::plugInPath(PDISCOVERY_BUNDLE_NAME));
  velmora::DiscoveryBinding discovery;
  if (!bundle.bindAll(discovery)) {
    std::fprintf(stderr, "cannot load the discovery plug-in: %s\n", bundle.error().c_str());
    return 1;
  }
  Search search;
  search.parse = discovery.PDParseDeviceId;
  tagPDSearchInfo request{};
  request.searchType = PD_SEARCH_SNMP_MULTICAST;
  request.searchTimeout = kSearchTimeoutMs;
  std::printf("SNMP search of 127.255.255.255 and ::1, port %s:\n", argv[1]);
  const unsigned result = discovery.PDSearchPrinter(&request, &Search::notify, nullptr, &search);
  for (const auto& [address, printer] : search.byAddress)
    std::printf("  %-11s %-10s serial %-12s supports%s\n", address.c_str(), printer.model.c_str(),
                printer.serial.c_str(), supportText(printer.supports).c_str());
  std::printf("  %zu printer(s) found, result %u\n", search.byAddress.size(), result);
  if (result == PD_NOT_MANAGEABLE) std::printf("  devices answered that are no QOLT printers\n");
  if (result == PD_INCOMPLETE) std::printf("  answers were lost: printers may be missing\n");
  return result == PD_FOUND || result == PD_NOT_FOUND || result == PD_NOT_MANAGEABLE ? 0 : 1;
}
