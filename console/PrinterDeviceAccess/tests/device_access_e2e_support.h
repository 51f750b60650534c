#pragma once
// The simulated sample fleet for the device-access tests, each printer on a free port of its own
// loopback address, with the test's logger installed.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "Logger/test_logger.h"
#include "simulator/printer.h"

// The five address arguments of every operation for a network printer's port name.
#define AT(port) (port).c_str(), "ipv4", "", 0u, 0

namespace velmora::printerdeviceaccess::test {

class SampleFleet : public ::testing::Test {
 protected:
  void SetUp() override;

  velmora::simulator::SimulatedPrinter& printer(const char* name) { return fleet.printer(name); }
  // The port name that reaches the printer.
  std::string port(const char* name) { return printer(name).endpoint(); }
  // Changes one service's state object of a printer.
  void setService(const char* name, const char* service, const std::function<void(nlohmann::json&)>& change);
  size_t received(const char* name, const char* service, const char* operation) {
    return printer(name).receivedCount(service, operation);
  }
  // The code of the first log record whose message is exactly message, or -1.
  long codeLogged(const std::string& message) const;

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
};

}  // namespace velmora::printerdeviceaccess::test
