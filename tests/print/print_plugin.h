#pragma once
// The print-status plug-in as its callers see it: the staged bundle loaded by path and its exports
// bound by name, against a fleet of simulated printers on loopback.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound_plugin.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "velmora/print_status_binding.h"

namespace print_test {

struct PrintPlugin : velmora::test::BoundPlugin<velmora::PrintStatusBinding> {
  void load() {
    if (!BoundPlugin::load(VELMORA_TEST_PLUGINS_DIR "/qelbclPrint.plugin"))
      throw std::runtime_error(bundle.error());
  }
};

inline tagPipsConfig configFor(simulator::SimulatedPrinter& printer) {
  tagPipsConfig config{};
  config.portType = PIPS_PORT_IPV4;
  std::strncpy(config.portName, printer.endpoint().c_str(), sizeof(config.portName) - 1);
  return config;
}

}  // namespace print_test
