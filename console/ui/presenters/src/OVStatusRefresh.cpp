#include "console/presenters/OVStatusRefresh.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "OVCallbackContext.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/CommunicationCancel.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/StatusText.h"
#include "platform/main_thread.h"
#include "platform/notifications.h"
#include "platform/ui_services.h"

namespace velmora::console {

namespace platform = velmora::platform;

#define REFRESH_LOG(level, code, ...) VELMORA_LOG_WITH(loggingInfo_, (level), (code), __VA_ARGS__)

namespace {
constexpr const char* kUpdateControl = "OV_UPDATE_CONTROL";
}  // namespace

OVStatusRefresh::OVStatusRefresh(OVMainPresenter& presenter, CMngPrinterListModel& listModel,
                                 CPrinterStatusTabInfoMngModel& statusModel, const LoggingInfo* loggingInfo)
    : presenter_(presenter),
      listModel_(listModel),
      statusModel_(statusModel),
      loggingInfo_(loggingInfo),
      context_(Context::make()) {
  context_->set(alive_, this);
}

OVStatusRefresh::~OVStatusRefresh() {
  answeredSlice_.reset();
  context_->set({}, nullptr);
  alive_.reset();
}

void* OVStatusRefresh::context() const { return context_; }

int64_t OVStatusRefresh::answeredCount() const { return context_->answered; }

void OVStatusRefresh::restartAnsweredCount() { context_->answered = 0; }

void OVStatusRefresh::forgetDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  context_->forgetDelegate(delegate);
}

// ---- Rows ------------------------------------------------------------------------------------

void OVStatusRefresh::updatePrinterStatusListViewItemWithDelegate(
    OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!delegate) return;
  delegate->removeAllItemsWithPresenter(presenter_);
  const std::vector<uint32_t> ids = listModel_.GetCurrentPrinterIds();
  if (ids.empty()) REFRESH_LOG(velmora::logger::kInfo, 0, "mng printer nothing.");
  for (uint32_t id : ids) addPrinterWithDelegate(delegate, id);
}

bool OVStatusRefresh::managedPrinter(uint32_t printerId, CBasePrinterInfo& printer) const {
  CPrinterList* list = listModel_.GetCurrentPrinterList();
  if (list && list->GetPrinterInfo(printerId, printer)) return true;
  REFRESH_LOG(velmora::logger::kError, 0, "printer is not found. (id = %lu)",
              static_cast<unsigned long>(printerId));
  return false;
}

void OVStatusRefresh::addPrinterWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate,
                                             uint32_t printerId) {
  CBasePrinterInfo printer;
  if (!managedPrinter(printerId, printer)) return;
  PrinterStatusRow row;
  row.printerID = printerId;
  row.iconID = ovc_status::NoIcon;
  row.printerName = printer.DisplayName();
  row.port = printer.PortName();
  row.productName = printer.ModelName();
  row.serialNumber = printer.SerialNo();
  delegate->mainPresenterAddPrinter(presenter_, row);
}

void OVStatusRefresh::updatePrinterStatusWithPrinterInfo(uint32_t printerId,
                                                         OVMainPresenterPrinterStatusDelegate* delegate) {
  if (!delegate) return;
  CBasePrinterInfo printer;
  if (!managedPrinter(printerId, printer)) return;
  PrinterStatusUpdate update;
  update.printerID = printerId;
  if (printer.IsMismatch()) {
    const std::optional<std::string> text = findLocalized("IDS_MSG_OV108");
    if (!text) REFRESH_LOG(velmora::logger::kError, 0, "NSLocalizedString(IDS_MSG_OV108) failed.");
    update.status = text.value_or("");
    update.iconID = ovc_status::NoIcon;
    update.occurredNum = 0;
  } else {
    CPrinterStatusTabInfoMngModel& model = statusModel_;
    model.GetPrinterStatusMessage(printerId, 1, update.status);
    if (model.StatusWasRead(printerId)) {
      std::vector<uint32_t> entries;
      model.GetErrWarnPriorityList(printerId, entries);
      update.occurredNum = static_cast<uint32_t>(entries.size());
    }
    ovc_status::E_Status_Icon_Id icon = ovc_status::NoIcon;
    model.GetStatusIconId(printerId, 1, icon);
    update.iconID = static_cast<int>(icon);
    OVPrinterInformation::readLocationAndFirmware(model, printerId, loggingInfo_, update.deviceLocation,
                                                  update.firmVersion);
  }
  delegate->updatePrinterStatusWithPresenter(presenter_, update);
}

// ---- Refresh ---------------------------------------------------------------------------------

void OVStatusRefresh::updatePrinterStatusWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate) {
  presenter_.startProgressWithType(kProgressStatusRefresh);
  const bool updating = isPrinterStatusUpdating();
  REFRESH_LOG(velmora::logger::kDebug, 0, "OnClickGetPrinterStatus (is updating = %d)", updating ? 1 : 0);
  if (updating || !delegate) return;
  presenter_.communicationEnded();
  PrinterStatusUpdate reading;
  ovc_status::E_Status_Icon_Id icon = ovc_status::ReadingIcon;
  statusModel_.GetReadingStatus(reading.status, icon);
  reading.iconID = static_cast<int>(icon);
  delegate->clearPrinterStatusItemsWithPresenter(presenter_, reading);
  delegate->clearSummaryMessageWithPresenter(presenter_);
  context_->setDelegate(delegate);
  statusModel_.UpdatePrinterStatus(&OVStatusRefresh::MainPresenterNotifyFunc,
                                   &OVStatusRefresh::MainPresenterNotifyCompleteGetPrinterStatus, context_,
                                   &CCommunicationCancel::cbCommunicationCancel,
                                   CCommunicationCancel::GetCancelCallbackParameter());
}

void OVStatusRefresh::MainPresenterNotifyFunc(uint32_t printerId, void* context) {
  auto* param = static_cast<Context*>(context);
  if (!param) return;
  ++param->answered;
  const Context::Snapshot target = param->snapshot();
  if (!target.target) return;
  // Answers that come close together share one call on the main thread, which draws their rows in
  // answer order; the owner check runs on the main thread, where the refresh is destroyed, so a
  // refresh that has gone is never reached.
  if (param->pushAnswered(printerId))
    platform::runOnMainThread(target.owner, [refresh = target.target] { refresh->showAnsweredPrinters(); });
  platform::NotificationCenter::defaultCenter().post(kUpdateControl);
}

bool OVStatusRefresh::drawAnsweredSlice(size_t* drawnRows) {
  // At most 64 rows, and no more once a frame's time has gone (a row's reads may wait for the log).
  constexpr size_t kRowsPerSlice = 64;
  constexpr auto kSliceTime = std::chrono::milliseconds(16);
  const auto sliceEnd = std::chrono::steady_clock::now() + kSliceTime;
  bool more = true;
  size_t drawn = 0;
  for (size_t taken = 0; more && taken < kRowsPerSlice && std::chrono::steady_clock::now() < sliceEnd;
       ++taken)
    for (const uint32_t printerId : context_->takeAnswered(1, more)) {
      updatePrinterStatusWithPrinterInfo(printerId, context_->delegate());
      ++drawn;
    }
  if (drawnRows) *drawnRows = drawn;
  return more;
}

void OVStatusRefresh::showAnsweredPrinters() {
  // A slice at a time, so that the event loop turns between slices of a large fleet. Once the
  // refresh is ending, its end draws what is left.
  if (refreshEnding_) return;
  size_t drawn = 0;
  const bool more = drawAnsweredSlice(&drawn);
  // Answers after the refresh's deadline: the summary counted their printers as not read.
  OVMainPresenterPrinterStatusDelegate* delegate = context_->delegate();
  if (drawn != 0 && delegate && !isPrinterStatusUpdating())
    delegate->updateSummaryMessageWithPresenter(presenter_, summaryMessage());
  if (!more) return;
  platform::TimerService* timers = platform::uiServices().timers;
  if (!timers) {
    showAnsweredPrinters();
    return;
  }
  answeredSlice_ = timers->schedule(std::chrono::milliseconds(0), false, [this] {
    answeredSlice_.reset();
    showAnsweredPrinters();
  });
}

void OVStatusRefresh::MainPresenterNotifyCompleteGetPrinterStatus(void* context, uint32_t result) {
  VELMORA_APPLOG(velmora::logger::kTrace, result, "MainPresenterNotifyCompleteGetPrinterStatus");
  auto* param = static_cast<Context*>(context);
  if (!param) return;
  const Context::Snapshot target = param->snapshot();
  if (!target.target) return;
  platform::runOnMainThread(
      target.owner,
      [refresh = target.target, param, result] { refresh->refreshCompleted(result, param->delegate()); },
      true);
  platform::NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVStatusRefresh::refreshCompleted(uint32_t result, OVMainPresenterPrinterStatusDelegate* delegate) {
  // The rows of answers still waiting are drawn before the end of the refresh, a slice at a time
  // as while it ran: a fleet's answers may have come faster than their slices.
  platform::TimerService* timers = platform::uiServices().timers;
  const bool resumed = std::exchange(refreshEnding_, true);
  while (drawAnsweredSlice()) {
    if (!timers) continue;
    answeredSlice_ = timers->schedule(std::chrono::milliseconds(0), false, [this, result, delegate] {
      answeredSlice_.reset();
      refreshCompleted(result, delegate);
    });
    return;
  }
  if (result == STATUS_REFRESH_WAIT_FAILED) markUnansweredPrinters(delegate);
  refreshEnding_ = false;
  answeredSlice_.reset();
  if (delegate) {
    // After a deadline too: the summary counts the printers that did not answer.
    delegate->redrawPrinterStatusTabWithPresenter(presenter_);
    if (result == STATUS_REFRESH_WAIT_FAILED) delegate->showMessageDialogWithPresenter(presenter_);
  }
  presenter_.stopProgressTimer();
  presenter_.communicationEnded();
  // The end's own notice came while rows were left.
  if (resumed) platform::NotificationCenter::defaultCenter().post(kUpdateControl);
}

void OVStatusRefresh::markUnansweredPrinters(OVMainPresenterPrinterStatusDelegate* delegate) {
  // Their rows still say they are being read; the model now answers that they were not read. A
  // late answer draws its row again.
  if (!delegate) return;
  for (const uint32_t printerId : listModel_.GetCurrentPrinterIds())
    if (statusModel_.UpdatingPrinter(printerId)) updatePrinterStatusWithPrinterInfo(printerId, delegate);
}

std::string OVStatusRefresh::summaryMessage() const {
  if (isPrinterStatusUpdating()) return {};
  std::vector<std::string> lines;
  statusModel_.GetSummaryMessage(lines);
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\r\n\r\n";
    text += lines[i];
  }
  return text;
}

bool OVStatusRefresh::isPrinterStatusUpdating() const {
  // Its last rows still being drawn, the refresh has not ended.
  return refreshEnding_ || statusModel_.Updating();
}

}  // namespace velmora::console
