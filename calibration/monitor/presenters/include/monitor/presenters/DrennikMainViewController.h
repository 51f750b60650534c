#pragma once
// What the monitor's window decides, without Qt: the job table (rows, columns, sort, selection),
// cancel and reload, the progress indicator, the request intake, the manager's callbacks and the
// controller's part in quitting. The window is a passive view behind IDrennikMainView; everything
// here runs on the main thread, except appClosing, which the jobs' cancel poll reads anywhere.

#include <calibCommon/process_servent.h>
#include <calibCtrl/calibration_data_converter.h>
#include <calibCtrl/calibration_manager.h>
#include <platform/ui_services.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora::monitor {

class CDrennikMainViewController;
class CCalibrationManagerDelegateBridge;

struct DrennikWindowTexts {
  std::string windowTitle;
  std::string aboutItem;
  std::string quitItem;
  std::vector<std::string> columnTitles;  // in the order of kColumnIds
  std::string cancelButton;
  std::string reloadButtonToolTip;  // the reload button shows an icon only
  std::string updatingToolTip;      // what the small progress indicator is doing
};

// The main window, as the controller drives it. Every call comes on the main thread.
class IDrennikMainView {
 public:
  virtual ~IDrennikMainView() = default;
  virtual void setLocalizableStrings(CDrennikMainViewController& controller,
                                     const DrennikWindowTexts& texts) = 0;
  // Rows and cells are read back through numberOfRows / objectValue.
  virtual void reloadTable(CDrennikMainViewController& controller) = 0;
  virtual void setCancelButtonEnabled(CDrennikMainViewController& controller, bool enabled) = 0;
  // -1 clears the selection.
  virtual void selectRow(CDrennikMainViewController& controller, int row) = 0;
  virtual void setUpdatingProgressVisible(CDrennikMainViewController& controller, bool visible) = 0;
  // The closing sheet: shown with its indicator running, ended once no job talks to a printer.
  virtual void showClosingSheet(CDrennikMainViewController& controller, const std::string& title,
                                const std::string& message) = 0;
  virtual void endClosingSheet(CDrennikMainViewController& controller) = 0;
};

// The application's side of quitting: its terminate request and its answer to a postponed one.
class IDrennikApplication {
 public:
  virtual ~IDrennikApplication() = default;
  // Asks the application to terminate (runs the quit protocol).
  virtual void requestTermination() = 0;
  // The answer to a postponed termination: true ends the application.
  virtual void replyToApplicationShouldTerminate(bool terminate) = 0;
};

class CDrennikMainViewController : public IProcessServerDelegate,
                                   public std::enable_shared_from_this<CDrennikMainViewController> {
 public:
  static constexpr const char* kAppName = "qelztkcm";
  static constexpr const char* kColumnIds[4] = {"printer_name", "paper_type", "date", "status"};
  static constexpr int kColumnMaxWidth = 8192;
  static constexpr std::chrono::milliseconds kProgressInterval{1000};
  static constexpr std::chrono::milliseconds kEndProcessingInterval{500};

  // Creates the manager from the settings' limits and the bridge as its delegate.
  static std::shared_ptr<CDrennikMainViewController> create(IDrennikMainView* view);
  ~CDrennikMainViewController() override;
  CDrennikMainViewController(const CDrennikMainViewController&) = delete;
  CDrennikMainViewController& operator=(const CDrennikMainViewController&) = delete;

  void setApplication(IDrennikApplication* application) { application_ = application; }
  // Restores the saved jobs, starts the progress indicator, takes the request receiver (already
  // launched by the application) and sets the window's texts.
  void awakeFromNib(std::unique_ptr<CProcessServent> servent);

  // ---- the table ----
  size_t numberOfRows() const { return calibrations_.size(); }
  std::string objectValue(const std::string& columnId, int row) const;
  static std::string statusText(CCalibrationStatus::Kind kind);
  // The status cell: the kind's text, and where the last query got no answer, that it was not read.
  static std::string statusCellText(const CCalibration* calibration);
  void tableViewSelectionDidChange(int row);
  void tableViewDidClickTableColumn(const std::string& columnId, bool ascending);
  int selectedRow() const { return selectedRow_; }
  void refreshCancelButton();
  static bool canCancelCalibration(const CCalibration* calibration);
  void cancelButtonDidClick();
  void reloadButtonDidClick();
  void refreshCalibrations();
  // True from awakeFromNib until the restored jobs are with the manager.
  bool isRestoring() const { return restoring_; }
  // A stable sort by the column's predicates; false (logged) for an unknown column.
  static bool sortCalibrations(std::vector<CCalibration*>& calibrations, const std::string& columnId,
                               bool ascending);
  const std::vector<CCalibration*>& calibrations() const { return calibrations_; }
  CCalibration* cancelingCalibration() const { return cancelingCalibration_; }

  // ---- the saved list ----
  std::vector<CCalibration*> loadCalibrationsWithFilePath(const std::string& path);
  // Every job but those of kinds 3 and 99, in display order, written atomically.
  bool saveCalibrations(const std::vector<CCalibration*>& calibrations);

  // ---- progress ----
  void startUpdatingProgress();
  void timerDidFireForCheckingUpdating();
  void stopUpdatingProgress();
  bool isUpdatingProgress() const { return static_cast<bool>(timerForCheckingUpdating_); }

  // ---- quitting ----
  void terminate();
  void timerDidFireForEndProcessing();
  void progressWindowDidClose();
  void applicationWillTerminate();
  // Asks the application to terminate and refuses the close itself.
  bool windowShouldClose();
  bool isClosing() const { return appClosing.load(); }

  // ---- the manager's callbacks, on the main thread ----
  void calibrationDidFailStarting(CCalibrationManager* manager, CCalibration* calibration, int32_t error);
  void showBusyAlert();

  // ---- request intake ----
  void processServerConnectionDidReceive(CProcessServent* servent, const CProcessInfo& processInfo) override;
  void processServerIllegalConnectionDidReceive(CProcessServent* servent) override;
  bool controlConnectingProcess(const CProcessInfo& processInfo, CError& error);
  // The new job a valid request makes (the caller's reference); null (logged, error filled) else.
  static CCalibration* calibrationWithProcessInfo(const CProcessInfo& processInfo, CError& error,
                                                  std::atomic<bool>* appClosing);

  CCalibrationManager* calibrationManager() const { return calibrationManager_.get(); }
  CProcessServent* processServent() const { return processServent_.get(); }

  // Read by the jobs' cancel poll on worker threads.
  std::atomic<bool> appClosing{false};

 private:
  explicit CDrennikMainViewController(IDrennikMainView* view);
  void setLocalizableStrings();
  void updateCalibrations(std::vector<CCalibration*> calibrations);
  void sortAndRedraw(std::vector<CCalibration*>& calibrations);
  void redraw();
  // The selected job, retained (null for none), and its row selected again after the list changed;
  // selectAgain releases it.
  CCalibration* retainSelected() const;
  void selectAgain(CCalibration* remembered);
  void setCancelingCalibration(CCalibration* calibration);
  void releaseCalibrations();
  static void prepareJob(CCalibration* calibration, std::atomic<bool>* appClosing);
  // The saved jobs, at most keep of them; "read monitor printer list did fail." when unreadable.
  // A stop raised meanwhile ends the read with none, and the list is not replaced.
  static std::vector<CCalibration*> readSavedList(velmora::calibctrl::SavedCalibrationList& list, size_t keep,
                                                  const std::shared_ptr<std::atomic<bool>>& stop);
  // The jobs a saved list keeps: all but those of kinds 3 and 99.
  static std::vector<CCalibration*> savedOnes(const std::vector<CCalibration*>& calibrations);
  // At a quit before the saved jobs were restored: the jobs started since join the file's.
  void addToUnrestoredList(const std::vector<CCalibration*>& calibrations);
  // On the main thread: the read jobs go to the manager, and saving starts.
  void finishRestore(std::vector<CCalibration*> restored);
  void joinRestore();
  // Queued behind whatever the main thread is doing (never run at once), dropped once we are gone.
  template <class Call>
  void postToMainQueue(Call call);

  IDrennikMainView* view_;
  IDrennikApplication* application_ = nullptr;
  std::vector<CCalibration*> calibrations_;  // one reference each, display order
  int selectedRow_ = -1;
  std::optional<std::pair<std::string, bool>> sortDescriptor_;  // column id, ascending
  std::unique_ptr<CCalibrationManager> calibrationManager_;
  std::unique_ptr<CCalibrationManagerDelegateBridge> calibrationManagerDelegateBridge_;
  std::unique_ptr<CProcessServent> processServent_;
  CCalibration* cancelingCalibration_ = nullptr;  // one reference of its own
  std::unique_ptr<platform::TimerHandle> timerForCheckingUpdating_;
  // Shared with the thread that reads it at start.
  std::shared_ptr<velmora::calibctrl::SavedCalibrationList> savedList_;
  std::thread restoreThread_;
  // Raised when the quit begins: the restore thread stops reading.
  std::shared_ptr<std::atomic<bool>> restoreStop_ = std::make_shared<std::atomic<bool>>(false);
  bool restoring_ = false;
  bool sheetShown_ = false;
  bool terminated_ = false;
};

}  // namespace velmora::monitor
