#pragma once
// The calibration tab's presenter: it sets up and refreshes the calibration-tab model, draws the
// link tree, the media pop-up, guide and list through its view, answers the view's questions,
// shows the media status panel and starts calibrations through the root calibration application
// (CalibrationLaunch.h). The media side is in OVCalibrationTabMedia.cpp, the calibration command in
// OVCalibrationTabCommand.cpp, the tree kept in step in LinkTreeMerge.cpp. Main thread only; the
// model's callbacks reach it through its callback context (OVCallbackContext.h), hop to the main
// thread and are dropped once the presenter has gone.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppSpec/AppSpec.h"
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/CalibrationLaunch.h"
#include "console/presenters/OVCalibrationTabDelegate.h"
#include "platform/main_thread.h"
#include "platform/ui_services.h"

class CMngPrinterListModel;
class CConnectionController;
class CBasePrinterInfo;

namespace velmora::console {

template <class Target>
class OVCallbackContext;

// What a progress of the main window's indication is started for; the kind decides which of its
// answer counts start again.
enum OVProgressKind : int {
  kProgressCalibrationTabSetUp = 0,
  kProgressStatusRefresh = 1,
  kProgressCalibrationLinkRefresh = 2,
  kProgressOnePrinterMedia = 3,
  kProgressPrinterListChanged = 4,
};

// The commands of the tab whose availability the presenter answers.
enum OVCalibrationService : int {
  kServiceUpdateCalibLink = 0,
  kServiceCalibration = 1,
  kServiceUpdateMedia = 2,
  kServiceMediaStatus = 3,
  kServiceChooseMedium = 4,
};

// The main window's progress indication, which the main presenter keeps.
class OVCalibrationProgressHost {
 public:
  virtual ~OVCalibrationProgressHost() = default;
  virtual void startProgressWithType(int kind) = 0;
  virtual void stopProgressTimer() = 0;
};

// The progress, the launcher and the event reporter are required and outlive the presenter.
struct OVCalibrationTabServices {
  OVCalibrationProgressHost* progress = nullptr;
  velmora::console::CalibrationLauncher* launcher = nullptr;
  velmora::console::CalibrationEventReporter* events = nullptr;
  std::string tessikPlistPath;  // empty: velmora::console::tessikPropertyListPath()
  // Bonjour names; CommonUtil::resolveName when empty.
  std::function<int(const std::string& name, std::string& address, std::string& family, uint32_t& scopeId)>
      resolveName;
};

class OVCalibrationTabPresenter {
 public:
  using Record = CCLinkTreeviewDispInfo;
  using Delegate = OVCalibrationTabDelegate;

  // language: the user-interface language as a locale text ("en", "ja").
  OVCalibrationTabPresenter(CCalibTabInfoMngModel& model, CMngPrinterListModel& printers, CAppSpec& appSpec,
                            CConnectionController* controller, CAppRunTimeInfo& runTimeInfo,
                            std::string language, OVCalibrationTabServices services);
  ~OVCalibrationTabPresenter();
  OVCalibrationTabPresenter(const OVCalibrationTabPresenter&) = delete;
  OVCalibrationTabPresenter& operator=(const OVCalibrationTabPresenter&) = delete;

  // ---- Set-up and fetches ----
  void setupCalibrationTabWithDelegate(Delegate* view);
  void updateCalibLink(Delegate* view);
  void updateMediaListWithDelegate(Delegate* view, const Record* selectedPrinterItem);
  // Fetches every printer of a changed managed list anew (the model's records already cleared).
  void createAllPrinterInfoWithDelegate(Delegate* view);
  void occurFatalErrorWithDelegate(Delegate* view);

  // ---- Redrawing ----
  void redrawCalibTabWithDelegate(Delegate* view);
  void drawUpdatingCalibTabWithDelegate(Delegate* view);
  void changeMediaUpdatingInfoWithDelegate(Delegate* view);
  void clearCalibMediaInfoWithDelegate(Delegate* view);
  void createCalibMediaGuideWithDelegate(Delegate* view, uint32_t printerId, const std::string& mediaId);
  void createCalibMediaListWithDelegate(Delegate* view);

  // ---- Selection ----
  void selectCalibLinkWithDelegate(Delegate* view, const Record* item);
  void selectCurrentMediaWithDelagete(Delegate* view, const std::string& mediaId);
  void scrapeOffUnavailableCalibration();
  bool isTargetItemForPrinterId(uint32_t printerId, const std::string& mediaId, bool useMediaId,
                                const Record* dispInfo) const;
  void releaseCalibLinkTreeInfo(std::unique_ptr<Record> record) const;
  // The managed list's selection, shared with the main presenter.
  bool selectPrinter(uint32_t printerId);
  void deselectPrinter();
  bool getSelectedPrinterId(uint32_t* printerId) const;

  // ---- Queries of the view ----
  bool isAvailableServiceWithDelegate(Delegate* view, int serviceType) const;
  bool isDisablePrinterForCalibTree(const Record* item) const;
  int compareMediaStatus(const std::string* mediaA, const std::string* mediaB, uint32_t printerId) const;
  int compareMediaListExectime(const std::string* mediaA, const std::string* mediaB,
                               uint32_t printerId) const;
  std::string mediaNameForTooltip(const Record* item) const;
  std::string markerIdForTooltip(const Record* item) const;
  std::string mediaNameForCalibTree(const Record* item) const;

  // ---- Texts ----
  std::string calibGuideMessageForType(int32_t type) const;
  std::string calibPrinterGuideMessageForType(int32_t type, const std::string& appliedMediaName) const;
  std::string mediaRecommendStatusMessageForStatus(int32_t status, const std::string& appliedMediaName) const;
  static bool OptimizeMediaName(const std::string* name, std::string* optimized);
  std::string optimizedMediaName(const std::string& name) const;

  // ---- Panel and settings ----
  void showMediaStatusPanelWithDelegate(Delegate* view);
  bool saveAppConfig();
  std::map<std::string, std::string> lastSelectedMediaList() const;

  // ---- Link tree ----
  void createCalibLinkTreeWithDelegate(Delegate* view, uint32_t printerId, const std::string& mediaId);
  static bool needUpdateCalibLinkTree(const std::vector<Record>* current,
                                      const std::vector<const Record*>* displaying);
  static void getTargetDispInfoFromList(int32_t dispType, const std::vector<Record>& all,
                                        std::vector<Record>* target);
  static void getLinkedPrinterDispInfoFromGroupNumber(uint32_t dispGroupNo, const std::vector<Record>& all,
                                                      std::vector<Record>* linkPrinters);
  std::string createPrinterNameForCalibLinkWithPrinter(uint32_t printerId) const;

  // ---- Calibration launch ----
  void executeCalibrationWithDelegate(Delegate* view, const Record* dispInfo);
  void launchCalibrationMonitor();
  bool launchCalibrationWithParam(const velmora::console::CalibrationRequest& request);

  const std::string& language() const { return language_; }

 private:
  using Context = OVCallbackContext<OVCalibrationTabPresenter>;
  // One fetch's parameter: the view it was started for and the presenter's context.
  struct FinishParam {
    Delegate* view = nullptr;
    Context* context = nullptr;
  };
  using FetchStart = std::function<bool(void* param)>;
  // A new fetch's parameter, handed to the model by start: the model owns it once start answers
  // true (its completion callback frees it), else it is freed here. Null, logged, without memory;
  // false when the memory or the model refused.
  std::unique_ptr<FinishParam> newFinishParam(Delegate* view);
  static bool startFetch(std::unique_ptr<FinishParam> param, const FetchStart& start);
  static void notifyFinishCalibInfoGet(void* context, uint32_t result);
  static void redrawCalibTabByThread(void* owner);
  static void progressCompleted(void* context);

  // How a step of the calibration command ends: go on, stop (its own message shown, or none), or
  // refuse with the one warning every failed check gives.
  enum class Step { kGoOn, kStop, kRefuse };
  void refuseCalibration() const;
  bool stepGoesOn(Step step) const;
  // A Bonjour printer's name resolved to the address the launch carries.
  Step resolvePrinterAddress(Delegate* view, CBasePrinterInfo& printer);
  // The printer's fed medium and input bin read again where the model can: binId becomes the fed
  // bin, or the command stops when the chosen medium is not the fed one.
  Step checkFedMedium(Delegate* view, uint32_t printerId, const std::string& mediaId, std::string& binId);
  Step collectFeedingMedia(Delegate* view, uint32_t printerId);
  void refreshNotFedPrinter(Delegate* view, uint32_t printerId, bool nothingFed);

  struct ResolvedName {
    int result = 1;
    std::string address, family;
    uint32_t scope = 0;
  };
  // A Bonjour name resolved on a thread of its own while the check's progress window shows.
  ResolvedName resolveWithProgress(Delegate* view, const std::string& name);
  // After a modal session, which a quit ends early: true (and logged) once the console closes.
  static bool closingStopsTheLaunch();
  void redrawWhenDue();
  void redrawNow();
  std::optional<MEDIALIST_DISPINFO> mediaRecord(uint32_t printerId, const std::string& mediaId) const;
  void collectPrinterInfoCompleted();
  void launchCalibration(const velmora::console::CalibrationTarget& target, int64_t recommendRate);
  void showLaunchFailure();
  void warn(const std::string& key, velmora::platform::AlertStyle style) const;
  void sendEventCalibrationInfo(const std::string& displayName, const std::string& mediaId,
                                const std::string& inputbinId, int64_t recommendRate, bool launched);
  // shownGroups: the group headers the tree shows.
  void updateLinkGroupItems(Delegate* view, const std::vector<Record>& all,
                            const std::vector<Record>& shownGroups);
  void deleteUnnecessaryLinkGroupItems(Delegate* view, const std::vector<Record>& displayingGroups,
                                       const std::vector<Record>& updateGroups);
  // displaying: how many individual printers the tree shows.
  void updatePrinterItems(Delegate* view, size_t displaying, const std::vector<const Record*>& update);
  // Copies of the tree's records of one kind, and how many it has.
  std::vector<Record> displayingRecords(Delegate* view, int32_t dispType);
  size_t displayingCount(Delegate* view, int32_t dispType);
  bool managedPrinter(uint32_t printerId, CBasePrinterInfo& out) const;

  CCalibTabInfoMngModel& model_;
  CMngPrinterListModel& printers_;
  CAppSpec& appSpec_;
  CConnectionController* controller_;
  CAppRunTimeInfo& runTimeInfo_;
  std::string language_;
  OVCalibrationTabServices services_;
  // What the last failed launch found missing, said beside the failure's alert; empty if unknown.
  std::string launchMissing_;
  Delegate* view_ = nullptr;
  // Main-thread calls hold this weakly: a late one is dropped.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  // What the model's threads call back with; it outlives the presenter, which forgets itself there.
  Context* context_;
  std::shared_ptr<void> redrawObserver_;
  // A redraw is queued for the main thread: later requests until it runs are served by it.
  velmora::platform::CoalescedMainThreadCall redrawCall_;
  // After a slow redraw the next waits until then, on the timer, which serves every request meanwhile.
  std::chrono::steady_clock::time_point nextRedrawDue_;
  std::unique_ptr<velmora::platform::TimerHandle> redrawTimer_;
  bool redrawDeferred_ = false;
  bool collecting_ = false;
};

}  // namespace velmora::console
