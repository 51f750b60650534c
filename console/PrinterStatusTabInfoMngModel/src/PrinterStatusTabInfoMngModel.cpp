// The printer-status tab's model.
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"

#include <utility>

#include "MngPrinterListModel/MngPrinterListModel.h"

// Reads whatever m_pLoggingInfo is in scope where it is used: the member in ordinary methods, a
// local of that name in a static one.
#define TAB_LOG_E(code, ...) VELMORA_LOG_WITH(m_pLoggingInfo, ::velmora::logger::kError, (code), __VA_ARGS__)

namespace {

const std::set<uint32_t> kErrorWarningStatuses = {ServiceCall, OperatorCall, Warning};
// Contains all of kErrorWarningStatuses, so a priority listed as an error or warning is also
// countable. Idle and the statuses of an unread printer are left out.
const std::set<uint32_t> kCountableStatuses = {
    SeverityOutOfRange, ServiceCall, OperatorCall, Warning, Busy, Guide, CheckPrinter};

}  // namespace

// Ends by setting the model's own address tracker, so a refresh has one even if
// SetIpTrackerAdaptor is never called from outside. listModel is only borrowed: it may be null,
// and it is not deleted here.
CPrinterStatusTabInfoMngModel::CPrinterStatusTabInfoMngModel(CMngPrinterListModel* listModel,
                                                             CConnectionController* controller,
                                                             const LoggingInfo* loggingInfo)
    : m_pListModel(listModel),
      m_statusMng(loggingInfo, controller),
      m_pLoggingInfo(loggingInfo),
      m_callbacks(std::make_shared<CallbackState>()) {
  m_callbacks->loggingInfo = loggingInfo;
  // The callbacks get this block as a raw pointer, so the manager needs a share in it to keep it
  // alive for threads that outlast the model.
  m_statusMng.KeepWhileWorking(m_callbacks);
  SetIpTrackerAdaptor(nullptr);
}

CPrinterStatusTabInfoMngModel::~CPrinterStatusTabInfoMngModel() = default;

bool CPrinterStatusTabInfoMngModel::Initialize(const char* resourcePath, uint32_t retryCount,
                                               uint32_t retryInterval, uint32_t threadTimeoutSeconds,
                                               const char* communEnvPath) {
  // The texts come first: if they cannot be loaded, the manager's retry, timeout and path settings
  // stay as they were.
  if (!m_messages.LoadResource(resourcePath)) return false;
  m_statusMng.SetRetryInfo(retryCount, retryInterval);
  m_statusMng.SetThreadTimeout(threadTimeoutSeconds);
  m_statusMng.SetCommunEnvPath(communEnvPath);
  return true;
}

void CPrinterStatusTabInfoMngModel::SetIpTrackerAdaptor(const IpTrackerAdaptor* adaptor) {
  const IpTrackerAdaptor own = velmora::printerdeviceaccess::keepAddressTracker();
  m_statusMng.SetIpTrackerAdaptor(adaptor ? adaptor : &own);  // the manager keeps a copy
}

void CPrinterStatusTabInfoMngModel::UpdatePrinterStatus(NotifyPrinterStatus printerDone,
                                                        NotifyStatusComplete refreshDone, void* user,
                                                        CancelChecker cancel, void* cancelArg) {
  m_statusMng.Clear();
  const CPrinterList* list = m_pListModel ? m_pListModel->GetCurrentPrinterList() : nullptr;
  // The flag and callbacks must be in place before the manager starts, because its threads may
  // report at once. Setting the flag after the start could overwrite the false of a refresh that
  // had already ended, and Updating() would then stay true.
  m_callbacks->updating = true;
  m_callbacks->notifyPrinter = printerDone;
  m_callbacks->notifyComplete = refreshDone;
  m_callbacks->user = user;
  if (list) {
    for (uint32_t id : list->GetPrinterIds()) {
      CBasePrinterInfo printer;
      // A printer without readable info is not added as a target. It is then one the refresh did
      // not ask, and later reads as not read.
      if (!list->GetPrinterInfo(id, printer)) continue;
      m_statusMng.AddTargetPrinter(
          printer.PortName().c_str(), printer.PortType().c_str(), printer.PortOption().c_str(), id,
          static_cast<int32_t>(printer.LocationId()), printer.NicIndex(), printer.MacAddress().c_str());
    }
  }
  // Both callbacks get the shared state and not this, since the model may be gone when a late
  // thread reports. If the start fails, the completion runs on the calling thread, before this
  // method returns.
  if (!m_statusMng.UpdatePrinterStatus(GET_STATUS_ADDITIONAL_INFO, notifyPrinterStatus, m_callbacks.get(),
                                       notifyComplete, m_callbacks.get(), cancel, cancelArg)) {
    // No completion is to come: the flag must not stay set.
    notifyComplete(m_callbacks.get(), STATUS_REFRESH_WAIT_FAILED);
  }
}

bool CPrinterStatusTabInfoMngModel::StopAndWait(const std::function<void()>& pumpEvents,
                                                std::chrono::milliseconds limit) {
  // When the limit passes first, the updating flag is left alone, since threads may still be at
  // work in model code.
  const bool drained = m_statusMng.StopAndWait(pumpEvents, limit);
  if (drained) m_callbacks->updating = false;  // the completion that would have cleared it is skipped
  return drained;
}

void CPrinterStatusTabInfoMngModel::notifyPrinterStatus(uint32_t printerId, void* instance) {
  auto* state = static_cast<CallbackState*>(instance);
  if (!state) {
    VELMORA_BARELOG(::velmora::logger::kError, 0, "fail pInstance is NULL");
    return;
  }
  // The pointer is loaded once into a local, so the null check and the call use the same value
  // even if a new refresh stores another in between.
  if (NotifyPrinterStatus notify = state->notifyPrinter) notify(printerId, state->user);
}

void CPrinterStatusTabInfoMngModel::notifyComplete(void* instance, uint32_t code) {
  auto* state = static_cast<CallbackState*>(instance);
  if (!state) return;
  // Cleared before the caller is told, and even when there is no callback. Code run by the
  // callback thus already sees Updating() as false, and if it starts a new refresh, the flag of
  // that one is not cleared afterwards.
  state->updating = false;
  NotifyStatusComplete complete = state->notifyComplete;
  if (!complete) return;
  if (code == STATUS_REFRESH_WAIT_FAILED) {
    // A static method has no members to read, so this local carries the name that TAB_LOG_E
    // expects.
    const LoggingInfo* m_pLoggingInfo = state->loggingInfo;
    TAB_LOG_E(0, "FatalError. CPrinterStatusTabInfoMngModel::notifyComplete");
  }
  // Only these two codes reach the caller unchanged; any other code arrives as
  // STATUS_REFRESH_ALL_ENDED.
  const bool passedOn = code == STATUS_REFRESH_NO_PRINTER || code == STATUS_REFRESH_WAIT_FAILED;
  complete(state->user, passedOn ? code : STATUS_REFRESH_ALL_ENDED);
}

bool CPrinterStatusTabInfoMngModel::UpdatingPrinter(uint32_t printerId) const {
  return m_statusMng.IsPrinterUpdating(printerId);
}

// For callers that need the status alone: severity, summary and ink names are fetched and dropped.
// status is set to NoStatus before the lookup because StatusWasRead uses it without checking the
// result.
bool CPrinterStatusTabInfoMngModel::StatusOf(uint32_t printerId, uint32_t priority,
                                             PrinterStatusEnum& status) const {
  uint32_t severity = 0;
  std::string summary;
  std::vector<std::string> ink;
  status = NoStatus;
  return m_statusMng.GetPrinterStatus(printerId, priority, status, severity, summary, ink, nullptr);
}

PrinterStatusEnum CPrinterStatusTabInfoMngModel::Shown(PrinterStatusEnum status) const {
  // A printer still Communicating is shown so while the refresh runs. Once the flag is cleared,
  // the same stored value is shown as NoStatus, without any change to the manager's data.
  return status == Communicating && !Updating() ? NoStatus : status;
}

bool CPrinterStatusTabInfoMngModel::GetPrinterStatusMessage(uint32_t printerId, uint32_t priority,
                                                            std::string& text) const {
  PrinterStatusEnum status = NoStatus;
  uint32_t severity = 0;
  std::string summary;
  std::vector<std::string> ink;
  if (!m_statusMng.GetPrinterStatus(printerId, priority, status, severity, summary, ink, nullptr)) {
    TAB_LOG_E(0, "fail GetPrinterStatus. printerId = %d", static_cast<int>(printerId));
    // A failed lookup does not end the method: it is logged, and the row gets the text of
    // NoStatus. The result therefore tells whether a text was composed, not whether the printer
    // was found.
    status = NoStatus;
    severity = 0;
  }
  // The row form: no paper-empty composition.
  return m_messages.GetPrinterStatusMessage(Shown(status), severity, summary, ink, text, {}, 0, false);
}

bool CPrinterStatusTabInfoMngModel::StatusWasRead(uint32_t printerId) const {
  PrinterStatusEnum status = NoStatus;
  // Priority 1 speaks for the whole printer. The result can be ignored because a failed lookup
  // leaves NoStatus, which counts as unread. Shown() is not needed either, as it only swaps one
  // unread status for another.
  StatusOf(printerId, 1, status);
  return !CPrinterStatusMessageMng::IsUnreadStatus(status);
}

void CPrinterStatusTabInfoMngModel::GetReadingStatus(std::string& text,
                                                     ovc_status::E_Status_Icon_Id& icon) const {
  // Cleared first, as the result of the lookup is not checked: if the text is missing, the caller
  // must not keep an older one.
  text.clear();
  m_messages.GetMessageForCommunicationg(text);
  icon = ovc_status::ReadingIcon;
}

// Hands out the status as the manager holds it, without Shown(), so Communicating can still come
// back after the refresh has ended. Callers that display it have to allow for that.
bool CPrinterStatusTabInfoMngModel::GetPrinterStatusDetail(uint32_t printerId, uint32_t priority,
                                                           PrinterStatusEnum& status,
                                                           std::string& summary) const {
  uint32_t severity = 0;
  std::vector<std::string> ink;
  if (!m_statusMng.GetPrinterStatus(printerId, priority, status, severity, summary, ink, nullptr)) {
    TAB_LOG_E(0, "fail GetPrinterStatus. printerId = %d", static_cast<int>(printerId));
    status = NoStatus;
    return false;
  }
  return true;
}

bool CPrinterStatusTabInfoMngModel::GetPrinterErrorDetailNum(uint32_t printerId, uint32_t& count) const {
  return m_statusMng.GetPrinterErrorDetailNum(printerId, count);
}

// Appends to list the priorities whose status is in the set or, with exclude, those whose status
// is not. It returns false, with list untouched, only when the number of statuses cannot be had.
bool CPrinterStatusTabInfoMngModel::FilterPriorityList(uint32_t printerId, const std::set<uint32_t>& statuses,
                                                       bool exclude, std::vector<uint32_t>& list) const {
  uint32_t count = 0;
  if (!m_statusMng.GetPrinterStatusNum(printerId, count)) return false;
  // Priorities count from 1, so the last one equals count.
  for (uint32_t priority = 1; priority <= count; ++priority) {
    PrinterStatusEnum status = NoStatus;
    if (!StatusOf(printerId, priority, status)) {
      TAB_LOG_E(0, "failed to GetPrinterStatus. printerId = %d, priority = %u", static_cast<int>(printerId),
                priority);
      // A priority that cannot be read is left out whether exclude is set or not; the others are
      // still listed and the result stays true.
      continue;
    }
    // With statuses OperatorCall, Idle, Warning and the error and warning set, exclude false
    // appends 1 and 3, while exclude true appends 2.
    if ((statuses.count(status) != 0) != exclude) list.push_back(priority);
  }
  return true;
}

bool CPrinterStatusTabInfoMngModel::GetErrWarnPriorityList(uint32_t printerId,
                                                           std::vector<uint32_t>& list) const {
  return FilterPriorityList(printerId, kErrorWarningStatuses, false, list);
}

bool CPrinterStatusTabInfoMngModel::GetCountablePriorityList(uint32_t printerId,
                                                             std::vector<uint32_t>& list) const {
  return FilterPriorityList(printerId, kCountableStatuses, false, list);
}

// Returns true on every path; a failed lookup shows only in the icon. For priorities other than 1
// it leaves NoIcon.
bool CPrinterStatusTabInfoMngModel::GetStatusIconId(uint32_t printerId, uint32_t priority,
                                                    ovc_status::E_Status_Icon_Id& icon) const {
  PrinterStatusEnum status = NoStatus;
  icon = ovc_status::NoIcon;
  if (!StatusOf(printerId, priority, status)) {
    TAB_LOG_E(0, "fail GetPrinterStatus. printerId = %d", static_cast<int>(printerId));
    if (priority == 1) icon = ovc_status::NotReadIcon;  // a printer the last refresh did not ask
    return true;
  }
  // Unread statuses are settled before the switch, whose default would give them no icon.
  // ReadingIcon needs both Communicating and a running refresh; otherwise the printer gets
  // NotReadIcon.
  if (CPrinterStatusMessageMng::IsUnreadStatus(status)) {
    icon = Shown(status) == Communicating ? ovc_status::ReadingIcon : ovc_status::NotReadIcon;
    return true;
  }
  switch (status) {
    case ServiceCall: icon = ovc_status::ServiceCallIcon; break;
    case OperatorCall: icon = ovc_status::OperatorCallIcon; break;
    case Warning: icon = ovc_status::WarningIcon; break;
    case Busy: icon = ovc_status::BusyIcon; break;
    case Guide: icon = ovc_status::GuideIcon; break;
    // Idle keeps NoIcon, and so do SeverityOutOfRange and CheckPrinter, although these two are
    // countable.
    default: break;
  }
  return true;
}

bool CPrinterStatusTabInfoMngModel::GetSummaryMessage(std::vector<std::string>& lines) const {
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> printers;
  const CPrinterList* list = m_pListModel ? m_pListModel->GetCurrentPrinterList() : nullptr;
  // Without a list the loop runs over an empty vector, and the summary is the one for no printers.
  for (uint32_t id : list ? list->GetPrinterIds() : std::vector<uint32_t>()) {
    CBasePrinterInfo printer;
    if (list->GetPrinterInfo(id, printer)) {
      if (printer.IsMismatch()) {
        // A mismatched printer is entered as Idle whatever the manager holds for it, so it adds to
        // neither the fault counts nor the unread count.
        printers.emplace_back(id, std::vector<uint32_t>{Idle});
        continue;
      }
    } else {
      // Only logged: the printer stays in the summary, and its statuses are still asked for by id
      // below.
      TAB_LOG_E(0, "Failed to GetPrinterInfo. printerId = %d", static_cast<int>(id));
    }
    uint32_t count = 0;
    std::vector<uint32_t> statuses;
    if (!m_statusMng.GetPrinterStatusNum(id, count)) {
      TAB_LOG_E(0, "Failed to GetPrinterStatusNum. printerId = %d", static_cast<int>(id));
      statuses.push_back(NoStatus);  // not asked: not read, never fine
    }
    for (uint32_t priority = 1; priority <= count; ++priority) {
      PrinterStatusEnum status = NoStatus;
      if (!StatusOf(id, priority, status)) {
        TAB_LOG_E(0, "Failed to  GetPrinterStatus. printerId = %d", static_cast<int>(id));
        // Unlike FilterPriorityList, which skips such a priority, this enters it as NoStatus, so
        // the failure is not lost from the summary.
        status = NoStatus;
      }
      // Stored without Shown(): Communicating and NoStatus both count as unread, so the lines come
      // out the same.
      statuses.push_back(status);
    }
    printers.emplace_back(id, std::move(statuses));
  }
  // Failed status lookups were turned into NoStatus above and do not make this false; a text
  // missing from the table does.
  return m_messages.GetSummaryMessage(printers, lines);
}

bool CPrinterStatusTabInfoMngModel::GetDeviceLocation(uint32_t printerId, std::string* text) const {
  return m_statusMng.GetDeviceLocation(printerId, text);
}

bool CPrinterStatusTabInfoMngModel::GetFirmVersion(uint32_t printerId, std::string* text) const {
  return m_statusMng.GetFirmVersion(printerId, text);
}
