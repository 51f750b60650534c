// velmora-fleet-status: walks the main road of the console against a running fleet, from the
// staged plug-ins: the status of every printer through the print-status plug-in, then one
// calibration test print through the maintenance plug-in, followed to its end.
//   velmora-fleet-status NAME=ADDRESS[:PORT] ...
// An application bundle: the plug-ins are loaded from its own PlugIns folder.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/bundle.h"
#include "platform/plugin_location.h"
#include "velmora/maintenance_binding.h"
#include "velmora/print_status_binding.h"

namespace {

// Reads printers from the command line, prints what each reports about itself, and starts a
// calibration job on the first whose status text is exactly "idle". main parses every argument and
// binds both plug-ins before it contacts a printer. reportStatus and runCalibration each build
// their own connection settings from the same Printer, and what the plug-ins allocate is handed
// back to the plug-in that made it. With no idle printer the run ends after the status reports.
struct Printer {
  std::string name;
  std::string endpoint;
};

tagPipsConfig connectionTo(const Printer& printer) {
  tagPipsConfig config{};
  // A leading bracket marks an IPv6 endpoint. front() needs a non-empty endpoint, which main
  // ensures by rejecting an argument with nothing after the equals sign.
  config.portType = printer.endpoint.front() == '[' ? PIPS_PORT_IPV6 : PIPS_PORT_IPV4;
  std::snprintf(config.portName, sizeof(config.portName), "%s", printer.endpoint.c_str());
  config.retryCount = 1;
  config.retryInterval = 1;
  return config;
}

// Turns a null plug-in string into an empty one, since neither printf's %s nor std::string accepts
// null.
const char* text(const char* s) { return s ? s : ""; }

// flags are those handed back by the status call, so a status that was not answered is told apart
// from an empty one.
void showStatus(const tagPPStatusInfo& info, unsigned flags) {
  std::printf("  status      %s\n", (flags & PP_GET_STATUS_STATUS) ? text(info.pStatus) : "(not answered)");
  for (uint32_t i = 0; i < info.statusDetailListNum; ++i) {
    const tagPPStatusDetailListItem& d = info.pStatusDetailListItem[i];
    std::printf("  detail      severity %X  code %08X  %s\n", d.severity, d.errorCode, text(d.pSummary));
  }
  if (info.markerInfoNum) {
    std::printf("  ink        ");
    for (uint32_t i = 0; i < info.markerInfoNum; ++i)
      std::printf(" %s %d%%", text(info.pMarkerInfoItem[i].pColor), info.pMarkerInfoItem[i].level);
    std::printf("\n");
  }
  for (uint32_t i = 0; i < info.currentPaperTypeNum; ++i)
    std::printf("  paper       %s: %s\n", text(info.pCurrentPaperType[i].pAttribute),
                text(info.pCurrentPaperType[i].pElement));
}

// Returns the printer's status text, empty when it could not be read.
std::string reportStatus(const velmora::PrintStatusBinding& print, const Printer& printer) {
  std::printf("%s (%s)\n", printer.name.c_str(), printer.endpoint.c_str());
  tagPipsConfig config = connectionTo(printer);
  tagPPStatusInfo* info = nullptr;
  // Goes in as the set of items wanted and is read afterwards as the set answered.
  unsigned flags = PP_GET_STATUS_STATUS | PP_GET_STATUS_STATUSDETAILLIST | PP_GET_STATUS_MARKERINFO |
                   PP_GET_STATUS_CURRENTPAPERTYPE | PP_GET_STATUS_INPUTBINSTATUS;
  const unsigned result = print.PPGetStatusInfo(&config, &info, &flags);
  if (result != 0 || !info) {
    std::printf("  no status: result %u\n", result);
    return {};
  }
  showStatus(*info, flags);
  // Copies the text into a string before the release below, because pStatus points into info.
  std::string status = (flags & PP_GET_STATUS_STATUS) ? text(info->pStatus) : "";
  print.PPReleaseStatusInfo(info);
  return status;
}

void runCalibration(const velmora::MaintenanceBinding& maintenance, const Printer& printer) {
  tagPipsConfig config = connectionTo(printer);
  tag_JOB_TESTPRINT_PRAM_t request{};
  request.typeNo = PM_TESTPRINT_CALIBRATION;
  request.tempBuffer = PM_TEMP_BUFFER_OFF;
  char* jobId = nullptr;
  unsigned printerResult = 0;
  std::printf("\ncalibration test print on %s\n", printer.name.c_str());
  const unsigned result = maintenance.pmExecJobTestPrint(&config, &request, &jobId, &printerResult);
  if (result != 0 || !jobId) {
    std::printf("  not started: result %u, printer result %u\n", result, printerResult);
    maintenance.pmReleaseJobID(jobId);
    return;
  }
  std::printf("  job %s started\n", jobId);
  // Polling twice a second for 30 seconds gives at most about 60 queries; the steady clock keeps
  // that limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Starts as processing, so a job that never reports an end is printed as not successful.
  unsigned jobStatus = PM_JOB_PROCESSING;
  while (std::chrono::steady_clock::now() < deadline) {
    if (maintenance.pmGetJobExecStatus(&config, jobId, &jobStatus, &printerResult) != 0) break;
    std::printf("  job status %u\n", jobStatus);
    // Any value below PM_JOB_PROCESSING counts as ended; success is picked out after the loop.
    if (jobStatus < PM_JOB_PROCESSING) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::printf("  ended: %s\n", jobStatus == PM_JOB_SUCCESS ? "success" : "not successful");
  maintenance.pmReleaseJobID(jobId);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Printer> printers;
  for (int i = 1; i < argc; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    // Refuses a missing equals sign, an empty name and an empty address.
    if (!eq || eq == argv[i] || !eq[1]) {
      std::fprintf(stderr, "usage: %s NAME=ADDRESS[:PORT] ...\n", argv[0]);
      return 2;
    }
    // Splits at the first equals sign: "lab=host:80" gives name "lab" and endpoint "host:80".
    printers.push_back({std::string(argv[i], static_cast<size_t>(eq - argv[i])), eq + 1});
  }
  velmora::platform::Bundle printBundle(velmora::platform::plugInPath("qelbclPrint.plugin"));
  velmora::platform::Bundle maintenanceBundle(velmora::platform::plugInPath(PM_BUNDLE_NAME));
  velmora::PrintStatusBinding print;
  velmora::MaintenanceBinding maintenance;
  if (!printBundle.bindAll(print) || !maintenanceBundle.bindAll(maintenance)) {
    std::fprintf(stderr, "cannot load the plug-ins: %s %s\n", printBundle.error().c_str(),
                 maintenanceBundle.error().c_str());
    return 1;
  }
  // Points into printers, which must not grow from here on or the pointer would dangle.
  const Printer* idle = nullptr;
  for (const Printer& p : printers) {
    // The report is the left operand so that it runs for every printer; with the operands swapped,
    // printers after the first idle one would go unreported.
    if (reportStatus(print, p) == "idle" && !idle) idle = &p;
  }
  if (idle) runCalibration(maintenance, *idle);
  return 0;
}
