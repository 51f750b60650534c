// velmora-printer-sim: plays the printers of a fleet file until interrupted.
//   velmora-printer-sim FLEET.json
// Prints one line per printer: name, endpoint (for the connection record) and web page address.

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "simulator/printer.h"

namespace {
std::atomic<bool> g_stop{false};
void onSignal(int) { g_stop = true; }
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FLEET.json\n", argv[0]);
    return 2;
  }
  try {
    velmora::simulator::Fleet fleet;
    fleet.start(velmora::simulator::loadFleetFile(argv[1]));
    for (velmora::simulator::SimulatedPrinter* p : fleet.printers())
      std::printf("%s %s http://%s/\n", p->name().c_str(), p->endpoint().c_str(), p->endpoint().c_str());
    std::fflush(stdout);
    signal(SIGINT, onSignal);
    signal(SIGTERM, onSignal);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fleet.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-printer-sim: %s\n", e.what());
    return 1;
  }
  return 0;
}
