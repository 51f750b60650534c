/*
 * Starts the simulated printers before each test, then lets the test alter a printer's service
 * state and look up logged codes. The printers are reachable only after SetUp has run.
 */
#include "device_access_e2e_support.h"

#include "simulator/sample_fleet.h"

namespace velmora::printerdeviceaccess::test {

void SampleFleet::SetUp() { fleet.start(velmora::simulator::sampleFleet()); }

void SampleFleet::setService(const char* name, const char* service,
                             const std::function<void(nlohmann::json&)>& change) {
  // The change edits the service's state in place, inside the printer's own update call.
  printer(name).update(
      [&](velmora::simulator::PrinterProfile& profile) { change(profile.services[service]); });
}

long SampleFleet::codeLogged(const std::string& message) const {
  for (const std::string& record : log.records())
    if (velmora::logger::test::messageOf(record) == message)
      return std::stol(velmora::logger::test::fieldsOf(record)[7]);
  return -1;
}

}  // namespace velmora::printerdeviceaccess::test
