#pragma once
// The device-query plug-in as its callers see it: the bundle beside the test loaded by path,
// bound through its binding table, against simulated printers on loopback.

#include <cstring>
#include <stdexcept>
#include <string>

#include "bound_plugin.h"
#include "simulator/pips_connection.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "velmora/device_query_binding.h"

namespace velmora::device::test {

inline constexpr char kDeviceBundle[] = PD_BUNDLE_NAME;
using DevicePlugin = velmora::test::PluginBesideTest<velmora::DeviceQueryBinding, kDeviceBundle>;

inline tagPipsConfig configFor(const velmora::simulator::SimulatedPrinter& printer) {
  return velmora::simulator::pipsConfigFor(printer);
}

}  // namespace velmora::device::test
