#include "simulator/sample_fleet.h"

#include <stdexcept>

namespace velmora::simulator {

std::vector<PrinterProfile> sampleFleet() {
  std::vector<PrinterProfile> profiles = loadFleetFile(SIMULATOR_SAMPLE_FLEET);
  for (PrinterProfile& profile : profiles) profile.port = 0;
  return profiles;
}

nlohmann::json sampleServiceState(const std::string& printer, const std::string& service) {
  for (const PrinterProfile& profile : loadFleetFile(SIMULATOR_SAMPLE_FLEET)) {
    if (profile.name == printer) return profile.services.value(service, nlohmann::json::object());
  }
  throw std::runtime_error("no printer " + printer + " in the sample fleet");
}

}  // namespace velmora::simulator
