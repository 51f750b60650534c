// The runner's three printer queries, each one call of the calibration information logged
// around it.
#include "calibCtrl/calibration_manager.h"
#include "calibCtrl/logger.h"
#include "calibCtrl/services.h"

using velmora::calibctrl::CLogger;

namespace {

// The texts of one query. The result code is appended straight to `failure`, so that text has to
// end where a number can follow.
struct QueryLog {
  const char* start;
  const char* end;
  const char* failure;
};

// The poll and its argument, handed on untouched to makeCalibInfoMng.
struct QueryCancel {
  CCalibration::CancelPoll check;
  void* argument;
};

// Logs the call around `query`, which returns the service result.
template <class Query>
unsigned loggedQuery(const CConnectInfo& connectInfo, const QueryLog& texts, const QueryCancel& cancel,
                     Query query) {
  const CLogger::Options options{{"connect info", connectInfo.getDescription()}};
  CALIB_API(texts.start, &options, "");
  // A service lives for one query, since the cancel poll is bound to it when it is made. A null
  // one counts as kCalibInfoFailed, which the callers treat like any failure other than
  // communication.
  std::unique_ptr<velmora::calibinfomng::ICalibInfoMng> service =
      velmora::calibctrl::makeCalibInfoMng(cancel.check, cancel.argument);
  const unsigned result =
      service ? query(*service, connectInfo.toPrinterPort()) : velmora::calibinfomng::kCalibInfoFailed;
  // The end text is logged before the result is judged, so a failed query leaves start, end and
  // error in that order.
  CALIB_INFO(nullptr, texts.end);
  if (result != velmora::calibinfomng::kCalibInfoOk) {
    CALIB_ERROR(CError(CError::kCategoryDefault, texts.failure + std::to_string(result)));
  }
  return result;
}

}  // namespace

// Answers 1 when read, 2 when communication failed and 3 for any other failure. `macAddresses` is
// emptied before the query and stays empty on failure, whereas `model` keeps its old value then.
int CCalibrationManager::GetMACAddressAndModel(const CConnectInfo& connectInfo, std::string& model,
                                               std::vector<std::string>& macAddresses,
                                               const std::string& printerId,
                                               CCalibration::CancelPoll cancelCheck, void* cancelArg) {
  macAddresses.clear();
  // The query fills locals, so a failure part way leaves no half answer with the caller.
  velmora::calibinfomng::TextPairs pairs;
  std::string readModel;
  const unsigned result = loggedQuery(
      connectInfo,
      {"GetMACAddressAndModel start", "GetMACAddressAndModel end", "GetMACAddressAndModel did fail. code:"},
      {cancelCheck, cancelArg},
      [&](velmora::calibinfomng::ICalibInfoMng& service, const velmora::calibinfomng::PrinterPort& port) {
        return service.GetMACAddressAndModel(port, &pairs, &readModel, printerId);
      });
  if (result == velmora::calibinfomng::kCalibInfoCommunication) return 2;
  if (result != velmora::calibinfomng::kCalibInfoOk) return 3;
  // The first text of a pair is dropped: (wired, A) and (wireless, B) give A, B in that order.
  for (const auto& pair : pairs) macAddresses.push_back(pair.second);
  model = readModel;
  return 1;
}

// Answers 1 for supported, 2 for not supported, 3 when communication failed and 4 for any other
// failure. The codes differ from those of GetMACAddressAndModel, where 2 is already a failure.
int CCalibrationManager::printerIsSupportedCalibrationExec(const CConnectInfo& connectInfo,
                                                           const std::string& printerId,
                                                           CCalibration::CancelPoll cancelCheck,
                                                           void* cancelArg) {
  bool supported = false;
  const unsigned result = loggedQuery(
      connectInfo,
      {"IsSupportedCalibrationExec start", "IsSupportedCalibrationExec end",
       "IsSupportedCalibrationExec did fail. code:"},
      {cancelCheck, cancelArg},
      [&](velmora::calibinfomng::ICalibInfoMng& service, const velmora::calibinfomng::PrinterPort& port) {
        return service.IsSupportedCalibrationExec(port, &supported, printerId);
      });
  if (result == velmora::calibinfomng::kCalibInfoCommunication) return 3;
  if (result != velmora::calibinfomng::kCalibInfoOk) return 4;
  return supported ? 1 : 2;
}

// Uses the same codes as printerIsSupportedCalibrationExec: a value of 0 gives 2, and any other
// value, say 5, gives 1.
int CCalibrationManager::getAdjustCalibration(const CConnectInfo& connectInfo, const std::string& printerId,
                                              CCalibration::CancelPoll cancelCheck, void* cancelArg) {
  uint32_t value = 0;
  const unsigned result = loggedQuery(
      connectInfo,
      {"GetAdjustCalibration start", "GetAdjustCalibration end", "GetAdjustCalibration did fail. code:"},
      {cancelCheck, cancelArg},
      [&](velmora::calibinfomng::ICalibInfoMng& service, const velmora::calibinfomng::PrinterPort& port) {
        return service.GetAdjustCalibration(port, &value, printerId);
      });
  if (result == velmora::calibinfomng::kCalibInfoCommunication) return 3;
  if (result != velmora::calibinfomng::kCalibInfoOk) return 4;
  return value != 0 ? 1 : 2;
}
