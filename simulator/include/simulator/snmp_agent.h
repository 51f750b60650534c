#pragma once
// SNMPv2c agents of simulated printers: each printer answers GET requests for its IEEE 1284
// device id, model, serial number and MAC on its own loopback address and, for IPv4 printers,
// on a loopback broadcast address shared by the fleet, so that a broadcast search finds every
// printer from one request. Answers always leave from the printer's own address. Requests with
// another community get no answer, as from a real agent.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulator/printer.h"

namespace velmora::simulator {

struct SnmpAgentOptions {
  uint16_t port = 0;                                 // 0: a free port, shared by a fleet
  std::string broadcastAddress = "127.255.255.255";  // empty: unicast only
  std::string community = "public";
};

// The device id a printer reports: the profile's state.device_id when it is a text, else one
// built from the profile that lists the QOLT command set.
std::string snmpDeviceId(const PrinterProfile& profile);

class SnmpAgent {
 public:
  // printer must outlive the agent; its profile is read at every request.
  SnmpAgent(const SimulatedPrinter& printer, SnmpAgentOptions options);
  ~SnmpAgent();
  SnmpAgent(const SnmpAgent&) = delete;
  SnmpAgent& operator=(const SnmpAgent&) = delete;

  // Binds and serves on its own thread. Throws std::runtime_error when an address cannot be bound.
  void start();
  void stop();
  uint16_t port() const;
  size_t answered() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One agent per printer address of a fleet, all on one port.
class FleetSnmpAgents {
 public:
  FleetSnmpAgents() = default;
  ~FleetSnmpAgents();
  FleetSnmpAgents(const FleetSnmpAgents&) = delete;
  FleetSnmpAgents& operator=(const FleetSnmpAgents&) = delete;

  // Starts agents for the fleet's printers (the first printer of each address); throws
  // std::runtime_error when no common port can be bound.
  void start(Fleet& fleet, SnmpAgentOptions options = {});
  void stop();
  uint16_t port() const { return port_; }
  SnmpAgent* agentOf(const std::string& printerName);

 private:
  std::vector<std::pair<std::string, std::unique_ptr<SnmpAgent>>> agents_;
  uint16_t port_ = 0;
};

}  // namespace velmora::simulator
