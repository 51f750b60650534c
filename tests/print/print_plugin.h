#pragma once
// The print-status plug-in as its callers see it: the staged bundle loaded by path and its exports
// bound by name, against a fleet of simulated printers on loopback.

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "simulator/printer.h"
#include "velmora/print_status.h"

namespace print_test {

struct PrintPlugin {
  velmora::test::PluginHandle bundle;
  PFN_PPGetStatusInfo getStatusInfo = nullptr;
  PFN_PPReleaseStatusInfo releaseStatusInfo = nullptr;
  PFN_PPGetCapabilityInfo getCapabilityInfo = nullptr;
  PFN_PPReleaseCapabilityInfo releaseCapabilityInfo = nullptr;
  PFN_PPGetStatuses getStatuses = nullptr;
  PFN_PPGetCapabilities getCapabilities = nullptr;
  PFN_PPReleaseIString releaseIString = nullptr;
  PFN_PPGetQueuedJobId getQueuedJobId = nullptr;
  PFN_PPGetJobDetail getJobDetail = nullptr;
  PFN_PPGetCurrentPapersizeInfo getCurrentPapersizeInfo = nullptr;
  PFN_PPGetPapersizeCap getPapersizeCap = nullptr;
  PFN_PPGetCustomPapersizeRange getCustomPapersizeRange = nullptr;
  PFN_PPGetStatusRaw getStatusRaw = nullptr;
  PFN_PPGetCapabilityRaw getCapabilityRaw = nullptr;
  PFN_PPUpdateFirmware updateFirmware = nullptr;

  void load() {
    const std::string path = std::string(VELMORA_PLUGINS_DIR) + "/qelbclPrint.plugin";
    if (!bundle.load(path)) throw std::runtime_error("cannot load " + path + ": " + bundle.error());
    bind(getStatusInfo, "PPGetStatusInfo");
    bind(releaseStatusInfo, "PPReleaseStatusInfo");
    bind(getCapabilityInfo, "PPGetCapabilityInfo");
    bind(releaseCapabilityInfo, "PPReleaseCapabilityInfo");
    bind(getStatuses, "PPGetStatuses");
    bind(getCapabilities, "PPGetCapabilities");
    bind(releaseIString, "PPReleaseIString");
    bind(getQueuedJobId, "PPGetQueuedJobId");
    bind(getJobDetail, "PPGetJobDetail");
    bind(getCurrentPapersizeInfo, "PPGetCurrentPapersizeInfo");
    bind(getPapersizeCap, "PPGetPapersizeCap");
    bind(getCustomPapersizeRange, "PPGetCustomPapersizeRange");
    bind(getStatusRaw, "PPGetStatusRaw");
    bind(getCapabilityRaw, "PPGetCapabilityRaw");
    bind(updateFirmware, "PPUpdateFirmware");
  }

  void* symbol(const char* name) const { return bundle.symbol(name); }

  template <class Fn>
  void bind(Fn& fn, const char* name) {
    if (!bundle.bind(fn, name)) throw std::runtime_error(std::string("missing export ") + name);
  }
};

// The sample fleet, every printer on a free port of its own address.
inline std::vector<simulator::PrinterProfile> sampleFleet() {
  std::vector<simulator::PrinterProfile> profiles = simulator::loadFleetFile(SAMPLE_FLEET_FILE);
  for (simulator::PrinterProfile& profile : profiles) profile.port = 0;
  return profiles;
}

// The "print" state of one printer of the sample fleet.
inline nlohmann::json samplePrintState(const std::string& name) {
  for (const simulator::PrinterProfile& profile : simulator::loadFleetFile(SAMPLE_FLEET_FILE)) {
    if (profile.name == name) return profile.services.value("print", nlohmann::json::object());
  }
  throw std::runtime_error("no printer " + name + " in the sample fleet");
}

inline tagPipsConfig configFor(simulator::SimulatedPrinter& printer) {
  tagPipsConfig config{};
  config.portType = PIPS_PORT_IPV4;
  std::strncpy(config.portName, printer.endpoint().c_str(), sizeof(config.portName) - 1);
  return config;
}

}  // namespace print_test
