#pragma once
// The main presenter's status refresh: the printer-status tab's rows from the managed list, the
// refresh of every printer on the status model's workers with its hand-offs to the main thread,
// the rows of the printers that answered, drawn in answer order a slice at a time, and the
// summary. It reports the refresh's start and end to the main presenter, whose progress and cancel
// they are. Main thread only, except the model's callbacks.
#include <cstdint>
#include <memory>
#include <string>

#include "Logger/LogEntry.h"

class CBasePrinterInfo;
class CMngPrinterListModel;
class CPrinterStatusTabInfoMngModel;

namespace velmora::platform {
class TimerHandle;
}

namespace velmora::console {

template <class Target>
class OVCallbackContext;
class OVMainPresenter;
class OVMainPresenterPrinterStatusDelegate;

class OVStatusRefresh {
 public:
  // The models and the logging descriptor are not owned and outlive the refresh.
  OVStatusRefresh(OVMainPresenter& presenter, CMngPrinterListModel& listModel,
                  CPrinterStatusTabInfoMngModel& statusModel, const LoggingInfo* loggingInfo);
  ~OVStatusRefresh();
  OVStatusRefresh(const OVStatusRefresh&) = delete;
  OVStatusRefresh& operator=(const OVStatusRefresh&) = delete;

  // Every managed printer's row, in list order, status not yet known.
  void updatePrinterStatusListViewItemWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  // Starts a refresh of every managed printer; refused while one runs.
  void updatePrinterStatusWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  // True from the start until the last answered row is drawn.
  bool isPrinterStatusUpdating() const;
  std::string summaryMessage() const;
  // The printers that answered in the running refresh, and a new count.
  int64_t answeredCount() const;
  void restartAnsweredCount();
  void forgetDelegate(OVMainPresenterPrinterStatusDelegate* delegate);
  void* context() const;

  // The status model's callbacks (its workers and watcher) with the context they are given.
  static void MainPresenterNotifyFunc(uint32_t printerId, void* context);
  static void MainPresenterNotifyCompleteGetPrinterStatus(void* context, uint32_t result);

 private:
  using Context = OVCallbackContext<OVStatusRefresh>;

  // The managed printer of that id; false, logged, when the list holds none.
  bool managedPrinter(uint32_t printerId, CBasePrinterInfo& printer) const;
  void addPrinterWithDelegate(OVMainPresenterPrinterStatusDelegate* delegate, uint32_t printerId);
  void updatePrinterStatusWithPrinterInfo(uint32_t printerId, OVMainPresenterPrinterStatusDelegate* delegate);
  // Draws the rows of the printers that answered since the last call, in answer order.
  void showAnsweredPrinters();
  // Draws one slice of those rows (their number into drawnRows); true when more wait.
  bool drawAnsweredSlice(size_t* drawnRows = nullptr);
  void refreshCompleted(uint32_t result, OVMainPresenterPrinterStatusDelegate* delegate);
  // At a deadline: the rows of the printers that have not answered show that they were not read.
  void markUnansweredPrinters(OVMainPresenterPrinterStatusDelegate* delegate);

  OVMainPresenter& presenter_;
  CMngPrinterListModel& listModel_;
  CPrinterStatusTabInfoMngModel& statusModel_;
  const LoggingInfo* loggingInfo_;
  Context* context_;
  // The next slice of answered printers' rows, while more wait than one slice draws.
  std::unique_ptr<velmora::platform::TimerHandle> answeredSlice_;
  // The refresh has ended and its last answered rows are being drawn, a slice at a time.
  bool refreshEnding_ = false;
  // Hand-offs to the main thread hold it weakly: a callback after the refresh has gone is dropped.
  std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

}  // namespace velmora::console
