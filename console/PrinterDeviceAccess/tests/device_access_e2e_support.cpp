#include "device_access_e2e_support.h"

#include <vector>

namespace devaccess::test {

void SampleFleet::SetUp() {
  std::vector<simulator::PrinterProfile> profiles = simulator::loadFleetFile(SAMPLE_FLEET_FILE);
  for (simulator::PrinterProfile& profile : profiles) profile.port = 0;
  fleet.start(std::move(profiles));
}

void SampleFleet::setService(const char* name, const char* service,
                             const std::function<void(nlohmann::json&)>& change) {
  printer(name).update([&](simulator::PrinterProfile& profile) { change(profile.services[service]); });
}

long SampleFleet::codeLogged(const std::string& message) const {
  for (const std::string& record : log.records())
    if (velmora::logger::test::messageOf(record) == message)
      return std::stol(velmora::logger::test::fieldsOf(record)[7]);
  return -1;
}

}  // namespace devaccess::test
