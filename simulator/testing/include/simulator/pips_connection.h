#pragma once
// For tests: the connection record a printer-facing plug-in export takes, filled to reach a
// simulated printer on loopback (its endpoint as the port name, cut to the field).

#include <cstdint>
#include <cstring>

#include "simulator/printer.h"
#include "velmora/pips_config.h"

namespace velmora::simulator {

inline tagPipsConfig pipsConfigFor(const SimulatedPrinter& printer, uint32_t portType = PIPS_PORT_IPV4) {
  tagPipsConfig config{};
  config.portType = portType;
  std::strncpy(config.portName, printer.endpoint().c_str(), sizeof(config.portName) - 1);
  return config;
}

}  // namespace velmora::simulator
