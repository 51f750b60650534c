#pragma once
// The print-status plug-in as its callers see it: the staged bundle loaded by path and its exports
// bound by name, against a fleet of simulated printers on loopback.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bundle.h"
#include "simulator/printer.h"
#include "velmora/print_status_binding.h"

namespace print_test {

struct PrintPlugin : velmora::PrintStatusBinding {
  platform::Bundle bundle;

  void load() {
    const std::string path = std::string(VELMORA_PLUGINS_DIR) + "/qelbclPrint.plugin";
    if (!bundle.load(path) || !bundle.bindAll(static_cast<velmora::PrintStatusBinding&>(*this)))
      throw std::runtime_error(bundle.error());
  }

  void* symbol(const char* name) const { return bundle.symbol(name); }
};

// The sample fleet, every printer on a free port of its own address.
inline std::vector<simulator::PrinterProfile> sampleFleet() {
  std::vector<simulator::PrinterProfile> profiles = simulator::loadFleetFile(SAMPLE_FLEET_FILE);
  for (simulator::PrinterProfile& profile : profiles) profile.port = 0;
  return profiles;
}

// The "print" state of one printer of the sample fleet.
inline nlohmann::json samplePrintState(const std::string& name) {
  for (const simulator::PrinterProfile& profile : simulator::loadFleetFile(SAMPLE_FLEET_FILE)) {
    if (profile.name == name) return profile.services.value("print", nlohmann::json::object());
  }
  throw std::runtime_error("no printer " + name + " in the sample fleet");
}

inline tagPipsConfig configFor(simulator::SimulatedPrinter& printer) {
  tagPipsConfig config{};
  config.portType = PIPS_PORT_IPV4;
  std::strncpy(config.portName, printer.endpoint().c_str(), sizeof(config.portName) - 1);
  return config;
}

}  // namespace print_test
