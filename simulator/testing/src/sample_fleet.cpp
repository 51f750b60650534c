/*
 * Makes printer profiles for tests from the sample fleet file, which is read afresh on each call,
 * so callers may change what they get. The variants differ mainly in their ports: 0 lets a printer
 * take a free one, while a shared port is probed first and then written to every profile.
 */
#include "simulator/sample_fleet.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace velmora::simulator {

std::vector<PrinterProfile> sampleFleet() {
  std::vector<PrinterProfile> profiles = loadFleetFile(SIMULATOR_SAMPLE_FLEET);
  for (PrinterProfile& profile : profiles) profile.port = 0;
  return profiles;
}

uint16_t freePortOn(const std::string& address) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  socklen_t size = sizeof where;
  uint16_t port = 0;
  // Binding to port 0 makes the kernel pick a free port, which getsockname reads back; a failure
  // of either leaves the result 0.
  if (bind(s, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&where), &size) == 0)
    port = ntohs(where.sin_port);
  close(s);
  return port;
}

std::vector<PrinterProfile> sampleFleetOnOnePort(uint16_t& port) {
  std::vector<PrinterProfile> profiles = sampleFleet();
  // The port is probed on the first printer's address only, and an empty fleet gives 0.
  port = profiles.empty() ? 0 : freePortOn(profiles.front().address);
  for (PrinterProfile& profile : profiles) profile.port = port;
  return profiles;
}

std::vector<PrinterProfile> delayedSampleCopies(size_t count, unsigned delayMs) {
  const PrinterProfile model = sampleFleet().front();
  std::vector<PrinterProfile> profiles;
  for (size_t i = 0; i < count; ++i) {
    PrinterProfile profile = model;
    profile.name = "bench-" + std::to_string(i);
    profile.address = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
    profile.port = 0;
    profile.faults = {{FaultKind::Delay, "print", "GetStatus", delayMs}};
    profiles.push_back(profile);
  }
  return profiles;
}

nlohmann::json sampleServiceState(const std::string& printer, const std::string& service) {
  for (const PrinterProfile& profile : loadFleetFile(SIMULATOR_SAMPLE_FLEET)) {
    // A known printer without the service yields an empty object; only an unknown printer throws.
    if (profile.name == printer) return profile.services.value(service, nlohmann::json::object());
  }
  throw std::runtime_error("no printer " + printer + " in the sample fleet");
}

}  // namespace velmora::simulator
