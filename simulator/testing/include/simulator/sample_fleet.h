#pragma once
// For tests: the sample fleet of simulator/fleets/sample.json (target simulator_testing).

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "simulator/profile.h"

namespace velmora::simulator {

// Every printer of the sample fleet, each on a free port of its own address.
std::vector<PrinterProfile> sampleFleet();

// The state of one service of a printer of the sample fleet ({} when it lists none); throws
// std::runtime_error for a printer the fleet does not have.
nlohmann::json sampleServiceState(const std::string& printer, const std::string& service);

}  // namespace velmora::simulator
