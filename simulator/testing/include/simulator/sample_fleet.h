#pragma once
// For tests: the sample fleet of simulator/fleets/sample.json (target simulator_testing).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "simulator/profile.h"

namespace velmora::simulator {

// Every printer of the sample fleet, each on a free port of its own address.
std::vector<PrinterProfile> sampleFleet();

// A TCP port free on `address` at the time of asking (0 when none could be had).
uint16_t freePortOn(const std::string& address);

// Every printer of the sample fleet on one port (each has an address of its own), free on the first
// printer's address when chosen. `port` is 0 when no port was free.
std::vector<PrinterProfile> sampleFleetOnOnePort(uint16_t& port);

// `count` copies of the sample fleet's first printer for the refresh benchmarks, "bench-<i>" on
// 127.0.<1 + i / 250>.<1 + i % 250> (free ports), each answering its print status after `delayMs`.
std::vector<PrinterProfile> delayedSampleCopies(size_t count, unsigned delayMs);

// The state of one service of a printer of the sample fleet ({} when it lists none); throws
// std::runtime_error for a printer the fleet does not have.
nlohmann::json sampleServiceState(const std::string& printer, const std::string& service);

}  // namespace velmora::simulator
