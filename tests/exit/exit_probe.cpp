// exit_probe: the late workers of an application that quits. Forty threads call one printer-facing
// plug-in (or the transport itself) without pause against the printers named on the command line,
// and the main thread ends the process with exit() once enough calls have begun, as an
// application's main does on its return while workers still wait for printers.
//   exit_probe ROUTE CALLS_BEFORE_EXIT ENDPOINT...
//   ROUTE: transport, print, media, maintenance, device, bonjour (the print-status plug-in asked
//   for a printer by a Bonjour name, which no daemon resolves here), usb (the device-query
//   plug-in asked for a USB printer's device id, which no bus has here) or media-files (the media
//   plug-in writing media name files and putting mini-POP archives in order; the archives' paths
//   stand in for the endpoints)
// Exits 0 once it has called exit(); 2 for bad arguments, 3 when the plug-in cannot be bound, 4
// when the calls had not begun within ten seconds.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bundle.h"
#include "probe_exit.h"
#include "velmora/device_query_binding.h"
#include "velmora/maintenance_binding.h"
#include "velmora/media_binding.h"
#include "velmora/print_status_binding.h"
#include "velmora/qolt_transport_binding.h"

namespace {

constexpr int kWorkers = 40;

std::atomic<long> g_begun{0};

tagPipsConfig configFor(const std::string& endpoint, uint32_t portType = PIPS_PORT_IPV4) {
  tagPipsConfig config{};
  config.portType = portType;
  std::strncpy(config.portName, endpoint.c_str(), sizeof config.portName - 1);
  return config;
}

// What one worker calls on each turn of a route, given the printer's endpoint (or file) and the
// worker's number.

// One status query on a connection opened for it, or (odd workers) two on a connection of several
// commands, which keeps its HTTP connection between them.
void transportCall(const velmora::TransportBinding& transport, const std::string& endpoint, int worker) {
  tagConnectInfo info{};
  info.connType = 1;
  std::strncpy(info.address, endpoint.c_str(), sizeof info.address - 1);
  const bool several = worker % 2 != 0;
  HPICOTT handle =
      transport.Initialize(&info, info.connType, "print", several ? "StartResource" : "GetStatus");
  if (!handle) return;
  static char prefix[] = QOLT_NS_VENDOR_PREFIX;
  static char uri[] = QOLT_NS_VENDOR_URI;
  const tagXmlNameSpace ns{prefix, uri};
  tagCmdSpec request{};
  std::strcpy(request.service, "print");
  std::strcpy(request.operation, "GetStatus");
  for (int command = 0; command < (several ? 2 : 1); ++command) {
    tagCmdSpec* answers = nullptr;
    unsigned count = 0;
    bool bidirectional = false;
    transport.SendCommand(&info, nullptr, nullptr, &request, &ns, 1, &answers, &count, &bidirectional, handle,
                          nullptr, 0);
    transport.freeCommandResponse(answers, count);
  }
  transport.Terminate(handle);
}

void printStatus(const velmora::PrintStatusBinding& print, const tagPipsConfig& config) {
  tagPPStatusInfo* info = nullptr;
  unsigned flags =
      PP_GET_STATUS_STATUS | PP_GET_STATUS_STATUSDETAILLIST | PP_GET_STATUS_CURRENT_CUSTOM_PAPERTYPE;
  if (print.PPGetStatusInfo(&config, &info, &flags) == 0) print.PPReleaseStatusInfo(info);
}

void printCall(const velmora::PrintStatusBinding& print, const std::string& endpoint, int) {
  printStatus(print, configFor(endpoint));
}

void bonjourCall(const velmora::PrintStatusBinding& print, const std::string&, int worker) {
  printStatus(print, configFor("exit-probe-" + std::to_string(worker) + "._velmora-vrmp._tcp.local.",
                               PIPS_PORT_BONJOUR));
}

void calibrationCall(const velmora::MediaBinding& media, const std::string& endpoint, int) {
  const tagPipsConfig config = configFor(endpoint);
  calibrationInfo* info = nullptr;
  uint32_t count = 0;
  if (media.ReceiveCalibrationInfo(&config, &info, &count) == 0) media.ReleaseCalibrationInfo(info, count);
}

// Even workers rewrite the English name of a copy of the medium's name file (read, then written
// whole), odd ones put the medium's mini-POP archive in order into a file of their own.
void mediaFileCall(const velmora::MediaBinding& media, const std::string& archive, int worker) {
  const std::string own = std::string(std::getenv("TMPDIR")) + "/" + std::to_string(worker);
  if (worker % 2 != 0) {
    media.SortFileOrderOnMiniPOP(archive.c_str(), (own + "-sorted.tar").data(), 1);
    return;
  }
  const std::string names = own + "-HMN.xml";
  std::error_code error;
  std::filesystem::copy_file(archive.substr(0, archive.size() - 4) + "/HMN.xml", names,
                             std::filesystem::copy_options::skip_existing, error);
  hmnData* data = nullptr;
  if (media.ReadHmnFile(names.c_str(), &data) != 0) return;
  unsigned flags = 0x2;  // English
  media.WriteHmnFile(names.c_str(), data, &flags);
  media.ReleaseHmnData(data);
}

void capabilityCall(const velmora::MaintenanceBinding& maintenance, const std::string& endpoint, int) {
  const tagPipsConfig config = configFor(endpoint);
  tagPMCapabilityInfo* info = nullptr;
  unsigned flags = PM_GET_CAPABILITY_TESTPRINT;
  if (maintenance.pmGetCapabilityInfo(&config, &info, &flags) == 0) maintenance.pmReleaseCapabilityInfo(info);
}

void firmwareCall(const velmora::DeviceQueryBinding& device, const std::string& endpoint, int) {
  const tagPipsConfig config = configFor(endpoint);
  char version[256];
  unsigned length = sizeof version;
  device.PDGetFirmVersion(&config, version, &length);
}

void usbCall(const velmora::DeviceQueryBinding& device, const std::string&, int worker) {
  tagPipsConfig config = configFor("USB", PIPS_PORT_USB);
  config.locationId = uint32_t(worker + 1);
  char id[1024];
  device.PDGetDeviceId(&config, id, sizeof id, 0);
}

using Call = std::function<void(const std::string& target, int worker)>;

// The call with its plug-in beside the probe bound, kept to the process's end; null when it cannot
// be bound.
template <class Binding>
Call boundCall(const char* bundleName, void (*call)(const Binding&, const std::string&, int)) {
  auto* bundle = new velmora::platform::Bundle;
  auto* binding = new Binding;
  if (!bundle->load(velmora::platform::mainBundle().builtInPlugInsPath + "/" + bundleName) ||
      !bundle->bindAll(*binding)) {
    std::fprintf(stderr, "cannot bind %s: %s\n", bundleName, bundle->error().c_str());
    return nullptr;
  }
  return [binding, call](const std::string& target, int worker) { call(*binding, target, worker); };
}

Call callFor(const std::string& route) {
  if (route == "transport") return boundCall(PICOTT_BUNDLE_NAME, &transportCall);
  if (route == "print") return boundCall("qelbclPrint.plugin", &printCall);
  if (route == "bonjour") return boundCall("qelbclPrint.plugin", &bonjourCall);
  if (route == "media") return boundCall("qelbclMedia.plugin", &calibrationCall);
  if (route == "media-files") return boundCall("qelbclMedia.plugin", &mediaFileCall);
  if (route == "maintenance") return boundCall("qelbclMaintenance.plugin", &capabilityCall);
  if (route == "device") return boundCall("qelbclDevice.plugin", &firmwareCall);
  if (route == "usb") return boundCall("qelbclDevice.plugin", &usbCall);
  std::fprintf(stderr, "unknown route %s\n", route.c_str());
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s ROUTE CALLS_BEFORE_EXIT ENDPOINT...\n", argv[0]);
    return 2;
  }
  const long callsBeforeExit = std::atol(argv[2]);
  const std::vector<std::string> endpoints(argv + 3, argv + argc);
  const auto call = callFor(argv[1]);
  if (!call) return 3;
  for (int worker = 0; worker < kWorkers; ++worker) {
    std::thread([call, endpoints, worker] {
      for (size_t next = size_t(worker);; ++next) {
        g_begun.fetch_add(1, std::memory_order_relaxed);
        call(endpoints[next % endpoints.size()], worker);
      }
    }).detach();
  }
  velmora::test::exitOnceBegun(g_begun, callsBeforeExit);
}
