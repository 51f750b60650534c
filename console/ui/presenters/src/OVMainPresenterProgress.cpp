// The progress of a communication and the status-bar text.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/CalibTabState.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/presenters/OVStatusRefresh.h"
#include "console/presenters/StatusText.h"
#include "platform/notifications.h"
#include "platform/ui_services.h"

namespace velmora::console {

namespace {
// Computes the percentage shown while printer status or calibration data is being fetched, and the
// status-bar text around it. The figure is the sum of two parts of at most 50 each: one grows with
// time since the start, the other with the devices that are done. Starting a communication resets
// the clock and a repeating timer, whose ticks post OV_UPDATE_CONTROL. When the finish message is
// shown, a one-shot timer holds the 100% text briefly.
constexpr long kHalf = 50;

std::string progressText(long percent) {
  return velmora::console::localizedString("IDS_MSG_OV105") + " " + std::to_string(percent) + "%";
}
}  // namespace

// The kind decides what is reset: the count of answers, and whether calibration counts toward the
// device half. A plain status refresh leaves updateCalibAll_ as it was, and an unknown kind still
// restarts the timer.
void OVMainPresenter::startProgressWithType(int kind) {
  switch (kind) {
    case kProgressCalibrationTabSetUp:
      statusRefresh_->restartAnsweredCount();
      updateCalibAll_ = true;
      break;
    case kProgressStatusRefresh: statusRefresh_->restartAnsweredCount(); break;
    case kProgressCalibrationLinkRefresh: updateCalibAll_ = true; break;
    case kProgressOnePrinterMedia: updateCalibAll_ = false; break;
    case kProgressPrinterListChanged:
      statusRefresh_->restartAnsweredCount();
      updateCalibAll_ = true;
      break;
    default: break;
  }
  startProgressTimer();
}

void OVMainPresenter::startProgressTimer() {
  if (updateTimer_) updateTimer_->invalidate();
  updateTimer_.reset();
  // Dropping the hold keeps the previous run's 100% text from outlasting the new start.
  finishHold_.reset();
  startDate_ = clock_();
  dispFinishMsg_ = false;
  const double seconds = onePercentTime();
  velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
  if (!(seconds > 0) || !timers) return;
  // Each timer carries its own id, so a late tick from a replaced timer cannot stop its successor.
  const uint64_t id = ++updateTimerId_;
  const auto interval = std::chrono::milliseconds(std::max<long long>(1, std::llround(seconds * 1000.0)));
  // The weak pointer is checked before the presenter is touched, so a tick after its end does
  // nothing.
  updateTimer_ = timers->schedule(interval, true, [owner = std::weak_ptr<const int>(alive_), this, id] {
    if (owner.lock()) updateProgressTimer(id);
  });
}

void OVMainPresenter::stopProgressTimer() {
  if (!updateTimer_) return;
  // Either activity still running keeps the timer alive; it stops once both are idle.
  if (isPrinterStatusUpdating() || calibFetching()) return;
  updateTimer_->invalidate();
  updateTimer_.reset();
}

void OVMainPresenter::updateProgressTimer(uint64_t timerId) {
  // At 50 the time half is full and further ticks could not raise it, so the timer ends even if
  // devices are still pending.
  const bool over = (!isPrinterStatusUpdating() && !calibFetching()) || timerProgressValue() >= kHalf;
  if (over && timerId == updateTimerId_ && updateTimer_) {
    updateTimer_->invalidate();
    updateTimer_.reset();
  }
  communicationEnded();
  velmora::platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL");
}

double OVMainPresenter::onePercentTime() const {
  const std::string text = mAppSpec.ProgressBaseTime();
  double seconds = std::strtod(text.c_str(), nullptr);  // a leading number; nothing readable gives 0
  // Unreadable, zero or non-finite text becomes 5 seconds per percent. A negative number passes
  // through, and the callers treat it as no time progress.
  if (!std::isfinite(seconds) || seconds == 0.0) seconds = 5.0;
  return seconds;
}

long OVMainPresenter::timerProgressValue() const {
  const double perPercent = onePercentTime();
  if (!(perPercent > 0)) return 0;
  const double elapsed = std::chrono::duration<double>(clock_() - startDate_).count();
  const double value = std::trunc(std::max(0.0, elapsed) / perPercent);
  // At 5 seconds per percent, 12 seconds give 2, and 250 seconds or more give 50. The limit is
  // tested before the cast, so a huge value never reaches it.
  return value >= kHalf ? kHalf : static_cast<long>(value);
}

int64_t OVMainPresenter::updatedPrinterStatusCount() const { return statusRefresh_->answeredCount(); }

long OVMainPresenter::updatedDeviceProgressValue(bool statusUpdating, bool calibInfoUpdate) const {
  CPrinterList* list = mPrinterListModel.GetCurrentPrinterList();
  const size_t n = list ? list->GetListSize() : 0;
  // Returning here also keeps the divisions below from dividing by zero.
  if (n == 0) {
    VELMORA_LOG_WITH(mLoggingInfo, velmora::logger::kError, 0, "GetListSize() is 0.");
    return 0;
  }
  // Late answers of an earlier refresh may count too: each half stays within its 50.
  const double p = std::min<double>(
      kHalf, double(std::max<int64_t>(0, statusRefresh_->answeredCount())) * 50.0 / double(n));
  long q = 0;
  // With 4 printers and 1 still fetching, q is 3 * 50 / 4, cut to 37. When updateCalibAll_ is
  // false q stays 0, and only time moves the calibration figure.
  if (updateCalibAll_) {
    const double fetching = double(velmora::console::calibUpdatingCount(mCalibTabInfoMngModel));
    q = static_cast<long>(
        std::clamp(std::trunc((double(n) - fetching) * 50.0 / double(n)), 0.0, double(kHalf)));
  }
  const long answered = static_cast<long>(std::trunc(p));
  // With both running, the slower one sets the figure.
  if (statusUpdating && calibInfoUpdate) return std::min(q, answered);
  if (statusUpdating) return answered;
  if (calibInfoUpdate) return q;
  return 0;
}

long OVMainPresenter::progressPercent(bool statusUpdating, bool calibInfoUpdate) const {
  return std::min<long>(100,
                        timerProgressValue() + updatedDeviceProgressValue(statusUpdating, calibInfoUpdate));
}

// Running work wins over the finish hold, and the hold over the validation and mismatch messages;
// with none of these the text is empty.
std::string OVMainPresenter::statusBarText() const {
  const bool a = isPrinterStatusUpdating();
  const bool b = calibFetching();
  if (a || b) return progressText(progressPercent(a, b));
  if (finishHold_) return progressText(100);
  if (mPrinterListModel.IsValidating()) return velmora::console::localizedString("IDS_MSG_OV105");
  if (mPrinterListModel.IsMismatchPrinter()) return velmora::console::localizedString("IDS_MSG_OV107");
  return {};
}

void OVMainPresenter::statusBarMessage(OVMainPresenterMainWindowDelegate* window) {
  if (window) window->showStatusBarMessageWithPresenter(*this, statusBarText(), false);
}

bool OVMainPresenter::isDispFinishProgressMsg() const {
  return !dispFinishMsg_ && !isPrinterStatusUpdating() && !calibFetching();
}

void OVMainPresenter::dispFinishProgressMsg(OVMainPresenterMainWindowDelegate* window) {
  if (window) window->showStatusBarMessageWithPresenter(*this, progressText(100), true);
  // Held half a second to be read, on a timer: the main thread goes on meanwhile.
  velmora::platform::TimerService* timers = velmora::platform::uiServices().timers;
  // Without a timer service no hold is set, as nothing would ever clear it.
  if (!timers) return;
  finishHold_ = timers->schedule(
      std::chrono::milliseconds(500), false, [owner = std::weak_ptr<const int>(alive_), this] {
        if (!owner.lock()) return;
        // The hold is cleared before the post, so a listener that asks for the text again no
        // longer gets 100%.
        finishHold_.reset();
        velmora::platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL");
      });
}

}  // namespace velmora::console
