// The status refresh: targets, the start of a refresh, its completion, and the readers.
#include "GetPrinterStatusMng/GetPrinterStatusMng.h"

#include <cstring>
#include <new>
#include <utility>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/WorkerPool.h"
#include "status_log.h"
#include "status_worker.h"

using velmora::commonutil::PooledPass;
using velmora::getprinterstatusmng::StatusWorkerJob;

CGetPrinterStatusMng::CGetPrinterStatusMng(CConnectionController* controller)
    : CGetPrinterStatusMng(nullptr, controller) {}

CGetPrinterStatusMng::CGetPrinterStatusMng(const LoggingInfo* loggingInfo,
                                           CConnectionController* controller) {
  // The manager keeps its own copy of the descriptor. The raw pointer set next points into that
  // copy, so it has to be taken after this line, and it stays valid wherever a share of the copy
  // travels with it, as in a DeviceSetup copied into a worker.
  m_setup.logging = velmora::logger::sharedCopyOf(loggingInfo);
  m_setup.loggingInfo = m_setup.logging.get();
  m_setup.controller = shareController(controller);
}

CGetPrinterStatusMng::~CGetPrinterStatusMng() { Clear(); }

// The setters change only m_setup, which each worker gets as a copy when it is started. A change
// therefore counts from the next refresh on and does not reach workers that already run.
void CGetPrinterStatusMng::SetRetryInfo(uint32_t count, uint32_t interval) {
  m_setup.retryCount = count;
  m_setup.retryInterval = interval;
}

void CGetPrinterStatusMng::SetThreadTimeout(uint32_t seconds) { m_threadTimeout = seconds; }

// Copies the adaptor struct, so the caller's own may go after the call. Null switches the adaptor
// off and resets the stored copy, so no earlier pointers stay behind.
void CGetPrinterStatusMng::SetIpTrackerAdaptor(const IpTrackerAdaptor* adaptor) {
  m_setup.hasAdaptor = adaptor != nullptr;
  m_setup.adaptor = adaptor ? *adaptor : IpTrackerAdaptor{nullptr, nullptr};
}

void CGetPrinterStatusMng::SetCommunEnvPath(const char* path) { m_setup.communEnvPath = path ? path : ""; }

// Null texts are stored as empty strings. Adding an id twice makes two records: both are
// refreshed, but the readers find only the first. m_targets has no lock of its own, so adding and
// clearing must not overlap with a reader or with the start of a refresh.
void CGetPrinterStatusMng::AddTargetPrinter(const char* portName, const char* portType,
                                            const char* portOption, uint32_t printerId, int32_t locationId,
                                            int32_t nicIndex, const char* uniqueId) {
  std::shared_ptr<CPrinterStatusEveryPrinter> record;
  try {
    record = std::make_shared<CPrinterStatusEveryPrinter>(
        printerId, portName ? portName : "", portType ? portType : "", portOption ? portOption : "",
        m_setup.loggingInfo, locationId, nicIndex);
    if (uniqueId) record->SetUniqueId(uniqueId);
    m_targets.push_back(std::move(record));
    // A set, so a printer targeted again after Clear still yields one working folder.
    m_everTargeted.insert(printerId);
  } catch (const std::bad_alloc&) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "failed to generate the instance of CPrinterStatusEveryPrinter.");
  }
}

void CGetPrinterStatusMng::Clear() { m_targets.clear(); }

std::vector<std::string> CGetPrinterStatusMng::GetPrinterWorkingFolderPathList() const {
  std::vector<std::string> paths;
  // Paths come in ascending id order; an id for which no path can be built is left out.
  for (uint32_t id : m_everTargeted) {
    char path[1025] = {};
    if (CommonUtil::getWorkingPath(true, id, sizeof path, path)) paths.emplace_back(path);
  }
  return paths;
}

// Claims a hold on the drain, prepares the shared bookkeeping, starts one job per target, then
// hands the waiting to a detached thread. It is const because it changes only the records, not the
// list. Once past the bookkeeping it returns true even if no worker or completion thread starts;
// such failures show in the records and the completion code.
bool CGetPrinterStatusMng::UpdatePrinterStatus(uint32_t flags, NotifyPrinterStatus notifyPrinter, void* user,
                                               NotifyStatusComplete notifyComplete, void* completeUser,
                                               CancelChecker cancel, void* cancelArg) const {
  const LoggingInfo* info = m_setup.loggingInfo;
  // Taken before anything else and copied into every job and the completion thread, so StopAndWait
  // can tell when the last of them is gone.
  const velmora::commonutil::CallbackDrain::Hold hold = m_drain.Enter();
  if (!hold) {
    STATUS_LOG_E(info, 0, "refresh refused: the status manager is stopped.");
    return false;
  }
  std::shared_ptr<PooledPass> pass;
  std::shared_ptr<velmora::commonutil::CallbackDrain::CancelChain> chain;
  // Done before a record is touched: running out of memory here returns false with the previous
  // results still readable.
  try {
    pass = std::make_shared<PooledPass>();
    chain = m_drain.Chain(cancel, cancelArg);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (const std::shared_ptr<CPrinterStatusEveryPrinter>& record : m_targets) {
    // The reset must come before the job starts, or it could wipe out what a fast worker has
    // already stored. Only statuses and error details are cleared; media, MAC addresses and texts
    // keep their earlier values until they are written again.
    record->ClearPrinterStatus();
    record->SetPrinterStatus(1, Communicating);
    record->ClearPrinterErrorDetail();
    int error = 0;
    try {
      // The chain goes in twice: as the raw argument its Check function receives, and as a share
      // that keeps it alive as long as the job.
      StatusWorkerJob job{record,        m_setup, flags,
                          notifyPrinter, user,    &velmora::commonutil::CallbackDrain::CancelChain::Check,
                          chain.get(),   hold,    chain};
      // Its media names' fetch and the queries of its flags take wide steps of their own.
      error =
          pass->StartNarrow([job = std::move(job)] { velmora::getprinterstatusmng::runStatusWorker(job); });
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
    // A job that could not be built or started ends here. Replacing Communicating keeps the
    // printer from looking as if it were updating for ever. The loop goes on with the other
    // printers, and the per-printer callback is not called here.
    if (error != 0) {
      record->SetPrinterStatus(1, CommunicationError);
      STATUS_LOG_E(info, static_cast<unsigned>(error), "fail begin getStatusThread. (%lu)%s",
                   static_cast<unsigned long>(record->GetPrinterId()), record->GetPortName().c_str());
    }
  }
  const uint32_t timeout = m_threadTimeout;
  // Starts as a failure, so an allocation error swallowed by the empty handler below still reaches
  // the branch that reports it.
  int started = ENOMEM;
  try {
    // The closure captures no this: the deadline, the logging share and the callback are copies,
    // so the thread can outlive the manager.
    started = velmora::commonutil::StartDetachedThread(
        [pass, hold, timeout, notifyComplete, completeUser, logging = m_setup.logging] {
          const LoggingInfo* const late = logging.get();
          uint32_t code = STATUS_REFRESH_NO_PRINTER;
          // With no job started there is nothing to wait for, and the code stays
          // STATUS_REFRESH_NO_PRINTER.
          if (pass->Started() != 0) {
            const PooledPass::Outcome outcome = pass->Wait(timeout);
            if (!outcome.allEnded)
              STATUS_LOG_E(late, static_cast<unsigned>(outcome.waitResult), "Failed to pthread_wait");
            code = outcome.allEnded ? STATUS_REFRESH_ALL_ENDED : STATUS_REFRESH_WAIT_FAILED;
          }
          // Asked only after the wait, so a stop that came during it also suppresses the callback.
          // The captured hold lasts beyond the callback's return.
          if (hold.Stopped())
            STATUS_LOG_I(late, 0, "refresh stopped: completion callback skipped.");
          else if (notifyComplete)
            notifyComplete(completeUser, code);
        });
  } catch (const std::bad_alloc&) {
  }
  // Without a completion thread the callback runs here, on the caller's thread and before this
  // method returns. Workers already started go on and may still call the per-printer callback
  // after it.
  if (started != 0) {
    STATUS_LOG_E(info, static_cast<unsigned>(started), "fail pthread_create.");
    STATUS_LOG_E(info, 0, "fail begin completeThread.");
    if (notifyComplete) notifyComplete(completeUser, STATUS_REFRESH_WAIT_FAILED);
  }
  return true;
}

bool CGetPrinterStatusMng::StopAndWait(const std::function<void()>& pumpEvents,
                                       std::chrono::milliseconds limit) {
  const bool drained = m_drain.StopAndWait(pumpEvents, limit);
  if (!drained)
    STATUS_LOG_E(m_setup.loggingInfo, static_cast<unsigned>(m_drain.Active()),
                 "status threads still running after the stop's time limit.");
  return drained;
}

// Returns a share, so the record stays alive while a reader uses it. Null when no target has the
// id.
std::shared_ptr<CPrinterStatusEveryPrinter> CGetPrinterStatusMng::FindTarget(uint32_t printerId) const {
  for (const auto& record : m_targets)
    if (record->GetPrinterId() == printerId) return record;
  return nullptr;
}

// The local share ends on return, so the raw pointer is good only while the manager or a worker
// still holds the record; do not keep it across Clear.
CPrinterStatusEveryPrinter* CGetPrinterStatusMng::SerchPrinterInfoBy(uint32_t printerId) const {
  const auto record = FindTarget(printerId);
  if (!record)
    STATUS_LOG_E(m_setup.loggingInfo, 0, "printer is not found.(%lu)", static_cast<unsigned long>(printerId));
  return record.get();
}

// The out-parameters are also inputs: they seed the detail, and a priority without an error detail
// hands them back unchanged. For an idle printer without details, priority 1 gives status 2, and a
// severity passed in as 99 stays 99. False means only that the printer is unknown.
bool CGetPrinterStatusMng::GetPrinterStatus(uint32_t printerId, uint32_t priority, PrinterStatusEnum& status,
                                            uint32_t& severity, std::string& summary,
                                            std::vector<std::string>& ink, uint32_t* errorCode) const {
  const auto record = FindTarget(printerId);
  if (!record) return false;
  CPrinterErrorDetail detail;
  detail.SetSeverity(severity);
  detail.SetSummary(summary);
  detail.SetInkInfo(ink);
  if (errorCode) detail.SetErrorCode(*errorCode);
  record->GetPrinterStatus(priority, status, detail);
  severity = detail.Severity();
  summary = detail.Summary();
  ink = detail.InkInfo();
  if (errorCode) *errorCode = detail.Error_Code();
  return true;
}

// With three error details the count is 3; with none it is 1, because priority 1 still holds the
// main status. An unknown printer leaves count as it was.
bool CGetPrinterStatusMng::GetPrinterStatusNum(uint32_t printerId, uint32_t& count) const {
  const auto record = FindTarget(printerId);
  return record && record->GetPrinterStatusNum(count);
}

bool CGetPrinterStatusMng::GetPrinterErrorDetailNum(uint32_t printerId, uint32_t& count) const {
  const auto record = FindTarget(printerId);
  return record && record->GetPrinterErrorDetailNum(count);
}

// Calling through the member pointer still dispatches virtually, so a derived record's override is
// used.
bool CGetPrinterStatusMng::ReadRecordText(uint32_t printerId, std::string* text,
                                          std::string (CPrinterStatusEveryPrinter::*read)() const) const {
  if (!text) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "invalid parameter.");
    return false;
  }
  // Emptied before the lookup, so an unknown printer cannot leave an old text in place.
  text->clear();
  const auto record = FindTarget(printerId);
  if (!record) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "printer is not found. printerId[%u]", printerId);
    return false;
  }
  *text = ((*record).*read)();
  return true;
}

bool CGetPrinterStatusMng::GetDeviceLocation(uint32_t printerId, std::string* text) const {
  return ReadRecordText(printerId, text, &CPrinterStatusEveryPrinter::GetDeviceLocation);
}

bool CGetPrinterStatusMng::GetFirmVersion(uint32_t printerId, std::string* text) const {
  return ReadRecordText(printerId, text, &CPrinterStatusEveryPrinter::GetFirmVersion);
}

bool CGetPrinterStatusMng::GetEidInfo(uint32_t printerId, std::string* p1, std::string* p2, std::string* p3,
                                      std::string* p4, std::string* p5) const {
  // All five texts are required here, although the record itself accepts nulls. Unlike
  // ReadRecordText, an unknown printer leaves them unchanged.
  if (!p1 || !p2 || !p3 || !p4 || !p5) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "invalid parameter. %p, %p", static_cast<void*>(p1),
                 static_cast<void*>(p2));
    return false;
  }
  const auto record = FindTarget(printerId);
  if (!record) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "printer is not found. [%u]", printerId);
    return false;
  }
  record->GetEidInfo(p1, p2, p3, p4, p5);
  return true;
}

bool CGetPrinterStatusMng::GetMacAddressList(uint32_t printerId, std::vector<std::string>* list) const {
  if (!list) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "invalid parameter");
    return false;
  }
  const auto record = FindTarget(printerId);
  if (!record) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "printer is not found.(%lu)", static_cast<unsigned long>(printerId));
    return false;
  }
  *list = record->GetMacAddress();
  return true;
}

bool CGetPrinterStatusMng::GetCurrentMediaInfo(uint32_t printerId,
                                               std::vector<INPUTBIN_CURRENT_MEDIA_INFO>* list) const {
  if (!list) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "invalid parameter.");
    return false;
  }
  const auto record = FindTarget(printerId);
  if (!record) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "printer is not found. printerId[%u]", printerId);
    return false;
  }
  // Appends to the list, where GetMacAddressList replaces it; a caller that reuses a list must
  // empty it first.
  return record->GetInputbinCurMeidaInfo(list);
}

// An unknown printer counts as not updating, so a caller polling for the end of a refresh does not
// wait on it for ever.
bool CGetPrinterStatusMng::IsPrinterUpdating(uint32_t printerId) const {
  const auto record = FindTarget(printerId);
  if (!record) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "printer is not found. printerId[%u]", printerId);
    return false;
  }
  PrinterStatusEnum status = NoStatus;
  CPrinterErrorDetail unused;
  record->GetPrinterStatus(1, status, unused);
  return status == Communicating;
}

// Runs on the calling thread and takes no hold on the drain, so StopAndWait does not wait for this
// call. The same goes for the two fetches below.
int CGetPrinterStatusMng::GetAdditionalInfomation(CancelChecker cancel, void* cancelArg,
                                                  CPrinterStatusEveryPrinter* record) {
  if (!record) {
    STATUS_LOG_E(m_setup.loggingInfo, 0, "invalid parameter.");
    return 1;
  }
  return velmora::getprinterstatusmng::fetchAdditionalInfo(m_setup, cancel, cancelArg, *record);
}

// The location id and NIC index are accepted but not used.
int CGetPrinterStatusMng::FetchEidInfo(const char* portName, const char* portType, const char* portOption,
                                       int32_t, int32_t, CancelChecker cancel, void* cancelArg,
                                       std::string* text1, std::string* text2,
                                       const IpTrackerAdaptor* adaptor, const char* uniqueId,
                                       std::string* text3, std::string* text4, std::string* text5) {
  std::string* texts[5] = {text1, text2, text3, text4, text5};
  return velmora::getprinterstatusmng::fetchEidTexts(m_setup, portName, portType, portOption, cancel,
                                                     cancelArg, adaptor, uniqueId, texts);
}

void CGetPrinterStatusMng::getMacAddress(const char* portName, const char* portType, const char* portOption,
                                         CancelChecker cancel, void* cancelArg,
                                         std::vector<std::string>* list, const IpTrackerAdaptor* adaptor,
                                         const char* uniqueId) {
  velmora::getprinterstatusmng::fetchMacAddresses(m_setup, portName, portType, portOption, cancel, cancelArg,
                                                  list, adaptor, uniqueId);
}

// The result is built apart and copied last, so folder or name may point into destination, which
// stays untouched on failure. For example, "a//" and "/b" give "a/b", and "a" with a null name
// gives "a/".
char* PathCombineMac(char* destination, size_t size, const char* folder, const char* name) {
  if (!destination || size == 0) return nullptr;
  std::string joined;
  const bool withFolder = folder && *folder;
  if (withFolder) {
    joined = folder;
    while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
    // A folder of "///" has shrunk to "/" by now and needs no second separator: with "b" it gives
    // "/b".
    if (joined != "/") joined += '/';
  }
  if (name) {
    // Without a folder the name keeps its leading "/", so an absolute path stays absolute.
    if (withFolder)
      while (*name == '/') ++name;
    joined += name;
  }
  // The extra byte is the terminator: "a/b" fits a size of 4, while 3 returns null.
  if (joined.size() + 1 > size) return nullptr;
  std::memcpy(destination, joined.c_str(), joined.size() + 1);
  return destination;
}
