#pragma once
// What one status worker does for its printer, and the fetches it shares with the manager. All of
// it works on copies and share-owned records only, so that it may run past its refresh.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CommonUtil/CallbackDrain.h"
#include "GetPrinterStatusMng/GetPrinterStatusMng.h"

namespace velmora::getprinterstatusmng {

struct StatusWorkerJob {
  std::shared_ptr<CPrinterStatusEveryPrinter> record;
  DeviceSetup setup;
  uint32_t flags = 0;
  NotifyPrinterStatus notifyPrinter = nullptr;
  void* user = nullptr;
  CancelChecker cancel = nullptr;
  void* cancelArg = nullptr;
  // The worker's claim on the manager's drain; the printer's callback is skipped once it stopped.
  velmora::commonutil::CallbackDrain::Hold hold;
  std::shared_ptr<velmora::commonutil::CallbackDrain::CancelChain> cancelChain;
};

void runStatusWorker(const StatusWorkerJob& job);

// Hands the setup's logging descriptor and the adaptor (when there is one) to a device access;
// false without an adaptor.
bool prepareAccess(CPrinterDeviceAccessEnv& access, const DeviceSetup& setup, const IpTrackerAdaptor* adaptor,
                   const std::string& uniqueId);

int fetchAdditionalInfo(const DeviceSetup& setup, CancelChecker cancel, void* cancelArg,
                        CPrinterStatusEveryPrinter& record);
int fetchEidTexts(const DeviceSetup& setup, const char* portName, const char* portType,
                  const char* portOption, CancelChecker cancel, void* cancelArg,
                  const IpTrackerAdaptor* adaptor, const char* uniqueId, std::string* texts[5]);
void fetchMacAddresses(const DeviceSetup& setup, const char* portName, const char* portType,
                       const char* portOption, CancelChecker cancel, void* cancelArg,
                       std::vector<std::string>* list, const IpTrackerAdaptor* adaptor, const char* uniqueId);

}  // namespace velmora::getprinterstatusmng
