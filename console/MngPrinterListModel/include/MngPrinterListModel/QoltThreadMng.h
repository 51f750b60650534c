#pragma once
// One pass of per-printer checks: one worker per printer of a list, all waited for under one
// overall deadline (CommonUtil's PooledPass). A worker works on a private copy of its printer,
// taken when the pass starts, and hands its finding back through Commit: the finding lands only
// while the pass is open and only on the same printer (same MAC address and port name) under the
// same id. When the deadline passes the pass closes: a late finding is dropped with a log line,
// and the pass itself may mark the printers whose check did not end (markLate bits).
//
// qoltThreadSeq results: 0 every worker ended within the deadline, 1 the pass failed to start (no
// printer, no memory, no worker started), 3 the deadline passed first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CommonUtil/CallbackDrain.h"
#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"
#include "PrinterList/PrinterList.h"

class CConnectionController;
class CMngPrinterList;

// The communication-environment text handed to the device access of a check.
struct CMngCommunEnvInfo {
  std::string text;
};

// What every worker of a pass is given.
struct QoltCheckParams {
  CancelChecker cancel = nullptr;
  void* cancelArg = nullptr;
  unsigned retryCount = 0;
  unsigned retryInterval = 0;
  // A share of the caller's, kept by every worker; none for the added-printer checks.
  std::shared_ptr<CConnectionController> controller;
  bool hasAdaptor = false;
  IpTrackerAdaptor adaptor{nullptr, nullptr};
  bool hasCommunEnv = false;
  CMngCommunEnvInfo communEnv;
  bool flag = false;  // the calibration-link query's last argument
  const LoggingInfo* loggingInfo = nullptr;
  // The owner's claim, kept by every worker (also one that outlives its pass), and the cancel
  // check the workers use when cancel is its Check.
  velmora::commonutil::CallbackDrain::Hold hold;
  std::shared_ptr<velmora::commonutil::CallbackDrain::CancelChain> cancelChain;
};

namespace velmora::mngprinterlistmodel {
struct PassState;
}

// One worker's printer and the way back to the list.
class QoltCheckTask {
 public:
  QoltCheckTask(std::shared_ptr<velmora::mngprinterlistmodel::PassState> pass, CPrinterList* list,
                CBasePrinterInfo printer, const QoltCheckParams& params);

  const CBasePrinterInfo& Printer() const { return m_printer; }
  const QoltCheckParams& Params() const { return m_params; }
  // Applies change to the stored printer; false (logged) when the pass has closed or the id now
  // holds another printer.
  bool Commit(const std::function<void(CBasePrinterInfo&)>& change);

 private:
  std::shared_ptr<velmora::mngprinterlistmodel::PassState> m_pass;
  CPrinterList* m_pList;  // used only while the pass is open
  CBasePrinterInfo m_printer;
  QoltCheckParams m_params;
  size_t m_slot = 0;
  friend int qoltThreadSeq(CMngPrinterList&, void (*)(QoltCheckTask&), const QoltCheckParams&, uint32_t,
                           uint32_t);
};

// Runs worker for every printer of the list (ascending id) and waits under the time-out; after a
// passed deadline adds markLate to the printers whose worker had not committed.
int qoltThreadSeq(CMngPrinterList& list, void (*worker)(QoltCheckTask&), const QoltCheckParams& params,
                  uint32_t timeoutSeconds, uint32_t markLate);

// True when the two records are the same printer: the same MAC address and port name.
bool isSamePrinterRecord(const CBasePrinterInfo& a, const CBasePrinterInfo& b);

// Builds a check's device access: logging descriptor, the environment text and, withTracker, the
// parameters' IP tracker.
void prepareCheckAccess(CPrinterDeviceAccessEnv& access, const QoltCheckTask& task, bool withTracker);
