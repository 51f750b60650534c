#pragma once
// The print-status plug-in as its callers see it: the staged bundle loaded by path and its exports
// bound by name, against a fleet of simulated printers on loopback.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bound_plugin.h"
#include "simulator/pips_connection.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "velmora/print_status_binding.h"

namespace velmora::print::test {

inline constexpr char kPrintBundle[] = "qelbclPrint.plugin";
using PrintPlugin = velmora::test::PluginBesideTest<velmora::PrintStatusBinding, kPrintBundle>;

inline tagPipsConfig configFor(const velmora::simulator::SimulatedPrinter& printer) {
  return velmora::simulator::pipsConfigFor(printer);
}

using Strings = std::vector<std::string>;

// The sample fleet started and the plug-in loaded, for each test.
class PrintFleet : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    plugin.load();
  }

  tagPipsConfig config(const char* name) { return configFor(fleet.printer(name)); }
  velmora::simulator::SimulatedPrinter& printer(const char* name) { return fleet.printer(name); }

  velmora::simulator::Fleet fleet;
  PrintPlugin plugin;
};

// The exports other than the status, one suite over several files.
class PrintExports : public PrintFleet {};

}  // namespace velmora::print::test
