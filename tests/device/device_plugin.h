#pragma once
// The device-query plug-in as its callers see it: the staged bundle loaded by path, bound through
// its binding table, against simulated printers on loopback.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "simulator/printer.h"
#include "velmora/device_query_binding.h"

namespace device_test {

struct DevicePlugin : DeviceQueryExports {
  velmora::test::PluginHandle bundle;

  void load() {
    const std::string path = std::string(VELMORA_PLUGINS_DIR) + "/" PD_BUNDLE_NAME;
    if (!bundle.load(path)) throw std::runtime_error("cannot load " + path + ": " + bundle.error());
    if (const char* missing = bindAll([&](const char* name) { return bundle.symbol(name); }))
      throw std::runtime_error(std::string("missing export ") + missing);
  }
};

// The sample fleet, every printer on a free port of its own address.
inline std::vector<simulator::PrinterProfile> sampleFleet() {
  std::vector<simulator::PrinterProfile> profiles = simulator::loadFleetFile(SAMPLE_FLEET_FILE);
  for (simulator::PrinterProfile& profile : profiles) profile.port = 0;
  return profiles;
}

inline tagPipsConfig configFor(const simulator::SimulatedPrinter& printer) {
  tagPipsConfig config{};
  config.portType = PIPS_PORT_IPV4;
  std::strncpy(config.portName, printer.endpoint().c_str(), sizeof(config.portName) - 1);
  return config;
}

}  // namespace device_test
