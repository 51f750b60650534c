// The three checks of printers being added.
#include "MngPrinterListModel/MngAddedPrinterList.h"

#include <functional>
#include <memory>

#include "list_log.h"

// Taken by each MAC address worker around its device call. It is a global, so two passes running
// at once also wait for each other.
std::mutex gGetMacAddr_mtx;

namespace {

// These macros read a variable named task, so they work only in functions and lambdas that have
// one in scope.
#define TASK_LOG(level, code, ...) VELMORA_LOG_WITH(task.Params().loggingInfo, (level), (code), __VA_ARGS__)
#define TASK_LOG_E(code, ...) TASK_LOG(::velmora::logger::kError, (code), __VA_ARGS__)
#define TASK_LOG_I(code, ...) TASK_LOG(::velmora::logger::kInfo, (code), __VA_ARGS__)

// The five address arguments of a device operation for the task's printer.
#define PRINTER_ADDRESS(p) \
  (p).PortName().c_str(), (p).PortType().c_str(), (p).PortOption().c_str(), (p).LocationId(), (p).NicIndex()

// A printer an earlier check could not reach (exactly that mark), or blocked by its driver.
bool skipped(const QoltCheckTask& task) {
  // This is an equality and not a bit test: a printer that carries DUPLICATE_NOT_REACHED together
  // with another mark is still queried.
  const CBasePrinterInfo& printer = task.Printer();
  if (!printer.IsV4DriverBlocked() && printer.DuplicationInfo() != DUPLICATE_NOT_REACHED) return false;
  TASK_LOG_I(0, "V4DriverUsed (%s) ", printer.PortName().c_str());
  return true;
}

// The mark goes to the stored record and not to the worker's own copy, so skipped() sees it from
// the next pass on, when the copies are taken anew.
void markNotReached(QoltCheckTask& task) {
  task.Commit([](CBasePrinterInfo& record) { record.AddDuplicationInfo(DUPLICATE_NOT_REACHED); });
}

// Runs query for the task's printer (unless an earlier check marked it) on a check's access.
void runCheck(QoltCheckTask& task,
              const std::function<void(CPrinterDeviceAccessEnv&, const CBasePrinterInfo&)>& query) {
  if (skipped(task)) return;
  std::unique_ptr<CPrinterDeviceAccessEnv> access = makeAddedPrinterCheckAccess(task);
  query(*access, task.Printer());
}

void getMacAddressThread(QoltCheckTask& task) {
  runCheck(task, [&](CPrinterDeviceAccessEnv& access, const CBasePrinterInfo& printer) {
    TextPairList pairs;
    int result = 0;
    {
      // The wait for this lock counts against the deadline of the pass. With three printers of 4
      // seconds each the last worker ends after about 12 seconds, so the time-out has to cover the
      // sum and not the slowest printer.
      std::lock_guard<std::mutex> one(gGetMacAddr_mtx);
      result = access.GetMacAddress(PRINTER_ADDRESS(printer), &pairs);
    }
    // Success without any pair counts as a failure too; pairs.front() below relies on the list not
    // being empty.
    if (result != 0 || pairs.empty()) {
      TASK_LOG_E(static_cast<unsigned>(result), "fail GetMacAddress - %s", printer.PortName().c_str());
      markNotReached(task);
      return;
    }
    for (const auto& [name, address] : pairs)
      TASK_LOG_I(0, "GetMacAddress = %s : %s ", name.c_str(), address.c_str());
    // Every pair is logged, but only the first address becomes the printer's MAC address.
    const std::string mac = pairs.front().second;
    task.Commit([&](CBasePrinterInfo& record) { record.SetMacAddress(mac); });
  });
}

void getCalibrationAvailable(QoltCheckTask& task) {
  runCheck(task, [&](CPrinterDeviceAccessEnv& access, const CBasePrinterInfo& printer) {
    bool supported = false;
    const int result =
        access.IsSupportedCalibrationLink(PRINTER_ADDRESS(printer), &supported, task.Params().flag);
    if (result != 0) {
      TASK_LOG_E(static_cast<unsigned>(result), "fail IsSupportedCalibrationLink - %s",
                 printer.PortName().c_str());
      // Both changes go in one Commit, so the record gets the cleared calibration flag and the
      // mark together, or neither when the pass has closed.
      task.Commit([](CBasePrinterInfo& record) {
        record.SetCalibrationAvailable(false);
        record.AddDuplicationInfo(DUPLICATE_NOT_REACHED);
      });
      return;
    }
    TASK_LOG_I(0, "IsSupportedCalibrationLink(%d) - %s", supported ? 1 : 0, printer.PortName().c_str());
    task.Commit([&](CBasePrinterInfo& record) { record.SetCalibrationAvailable(supported); });
  });
}

void getSupportQoltThread(QoltCheckTask& task) {
  runCheck(task, [&](CPrinterDeviceAccessEnv& access, const CBasePrinterInfo& printer) {
    std::string services;
    const int result = access.GetSupportQoltServiceList(PRINTER_ADDRESS(printer), &services);
    if (result != 0) {
      TASK_LOG_E(static_cast<unsigned>(result), "fail GetSupportQoltServiceList - %s",
                 printer.PortName().c_str());
      markNotReached(task);
      return;
    }
    // An empty service list with result 0 is a valid answer: it is stored and the printer gets no
    // mark.
    TASK_LOG_I(0, "GetSupportQoltServiceList(%s) - %s", services.c_str(), printer.PortName().c_str());
    task.Commit([&](CBasePrinterInfo& record) { record.SetSupportQoltService(services); });
  });
}

}  // namespace

// The access is built from the cancel check and retry settings of the pass. The IP tracker is left
// out even when the parameters carry an adaptor.
std::unique_ptr<CPrinterDeviceAccessEnv> makeAddedPrinterCheckAccess(const QoltCheckTask& task) {
  const QoltCheckParams& params = task.Params();
  auto access = std::make_unique<CPrinterDeviceAccessEnv>(params.cancel, params.cancelArg, params.retryCount,
                                                          params.retryInterval, nullptr);
  prepareCheckAccess(*access, task, false);
  return access;
}

// The late mark is the same bit a failed worker sets, so a printer that ran out of time is passed
// over by the next check just like one that did not answer, provided it has no other mark.
int CMngAddedPrinterList::GetMacAddress(const QoltCheckParams& params, uint32_t timeoutSeconds) {
  return qoltThreadSeq(*this, getMacAddressThread, params, timeoutSeconds, DUPLICATE_NOT_REACHED);
}

int CMngAddedPrinterList::GetCalibrationAvailable(const QoltCheckParams& params, uint32_t timeoutSeconds) {
  return qoltThreadSeq(*this, getCalibrationAvailable, params, timeoutSeconds, DUPLICATE_NOT_REACHED);
}

int CMngAddedPrinterList::GetSupportQoltService(const QoltCheckParams& params, uint32_t timeoutSeconds) {
  return qoltThreadSeq(*this, getSupportQoltThread, params, timeoutSeconds, DUPLICATE_NOT_REACHED);
}

// Returns true on failure and false on success. A negative nicIndex wraps in the cast, so -1 is
// passed on as 4294967295.
bool CMngAddedPrinterList::GetTrackingName(const char* portName, int32_t nicIndex,
                                           std::string* trackingName) const {
  if (!trackingName) {
    LIST_LOG_E(0, "fail pTrackingName is NULL");
    return true;
  }
  CPrinterDeviceAccess access(0, 0, nullptr);
  access.SetLoggingInfo(m_pLoggingInfo);
  const int result = access.GetTrackingName(portName, static_cast<unsigned>(nicIndex), trackingName);
  if (result != 0) {
    LIST_LOG_D(static_cast<unsigned>(result), "GetTrackingName() failed.");
    return true;
  }
  return false;
}
