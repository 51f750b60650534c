// velmora-printer-sim: plays the printers of a fleet file until interrupted.
//   velmora-printer-sim FLEET.json [--snmp-port PORT]
// Prints one line per printer: name, endpoint (for the connection record) and web page address.
// The printers also answer SNMP on their addresses and on the loopback broadcast address, on
// PORT (default: a free port), which goes to stderr as "snmp ADDRESS:PORT".

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "simulator/printer.h"
#include "simulator/snmp_agent.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
  const bool snmpPortGiven = argc == 4 && std::string(argv[2]) == "--snmp-port";
  if (argc != 2 && !snmpPortGiven) {
    std::fprintf(stderr, "usage: %s FLEET.json [--snmp-port PORT]\n", argv[0]);
    return 2;
  }
  try {
    velmora::simulator::Fleet fleet;
    fleet.start(velmora::simulator::loadFleetFile(argv[1]));
    velmora::simulator::SnmpAgentOptions snmp;
    if (snmpPortGiven) snmp.port = static_cast<uint16_t>(std::stoul(argv[3]));
    velmora::simulator::FleetSnmpAgents agents;
    agents.start(fleet, snmp);
    std::fprintf(stderr, "snmp %s:%u\n", snmp.broadcastAddress.c_str(), unsigned(agents.port()));
    for (velmora::simulator::SimulatedPrinter* p : fleet.printers())
      std::printf("%s %s http://%s/\n", p->name().c_str(), p->endpoint().c_str(), p->endpoint().c_str());
    std::fflush(stdout);
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    agents.stop();
    fleet.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-printer-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
