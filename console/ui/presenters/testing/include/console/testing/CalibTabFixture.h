/*
 * Drives the calibration-tab presenter in tests with answers and fetch results chosen by the test.
 * StubTabModel answers from its public fields and ends fetches on worker threads or holds them
 * back, while the Recording types note what the presenter asks of its services. A test sets
 * printers and answers, calls makePresenter, acts, and then calls settle. That call joins the
 * workers before it runs the work they queued for the main thread, so results are checked after
 * it.
 */
#pragma once
// For tests (linking console_test_logger): the calibration-tab presenter over a stub tab model
// (every answer set by the test), the real managed list model holding the test's printers, the
// recording fake view and UI services.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <thread>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/Localizer.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVCalibTabPrinterList.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "console/testing/FakeCalibrationTabView.h"
#include "platform/fake_ui.h"
#include "platform/property_list.h"

namespace velmora::console::testing {

using Row = CCLinkTreeviewDispInfo;

// Lookups use find, so asking about an unknown printer adds no entry: it gives code 2, false or 0,
// depending on the method. Apart from the check before a calibration, every fetch goes through
// startFetch, where the test decides how it ends.
class StubTabModel : public CCalibTabInfoMngModel {
 public:
  explicit StubTabModel(const ICalibTabPrinterList& printers) : CCalibTabInfoMngModel(printers) {}
  ~StubTabModel() override {
    // Joins the workers that settle did not, because destroying a joinable thread ends the
    // program. Held fetches are simply dropped without calling their callbacks.
    for (std::thread& t : workers) t.join();
  }

  int GetCalibLinkDispInfo(std::vector<Row>* rows) override {
    *rows = links;
    return 0;
  }
  // Leaves the rows in the order the test gave them and reports success.
  int SortCalibLinkDispInfo(std::vector<Row>*) const override { return 0; }
  int GetMeidaIdsBy(uint32_t printerId, std::vector<std::string>* ids) const override {
    auto it = mediaIds.find(printerId);
    if (it == mediaIds.end()) return 2;
    *ids = it->second;
    return 0;
  }
  int GetMediaListDispInfo(const char*, uint32_t printerId, const std::string& mediaId,
                           MEDIALIST_DISPINFO* row) const override {
    // Keyed by printer and medium together, so one media id can have different rows on two
    // printers. The first argument plays no part.
    auto it = media.find({printerId, mediaId});
    if (it == media.end()) return 2;
    *row = it->second;
    return 0;
  }
  uint32_t GetPrinterGettingStatus(uint32_t printerId) const override {
    auto it = gettingStatus.find(printerId);
    return it == gettingStatus.end() ? 0 : it->second;
  }
  bool EnableGetFeedingMedia(uint32_t printerId) const override { return reportsFed.count(printerId) > 0; }
  bool DuringUpdateAnyPrinter() const override { return updating; }
  int32_t GetCalibGuideMessageType(uint32_t, const std::string&) const override { return calibGuide; }
  PRINTER_GUIDE_MESSAGE_TYPE GetPrinterGuideMessageType(uint32_t, const std::string&) const override {
    return printerGuide;
  }
  int32_t CalibrationState(uint32_t, const std::string&) const override { return calibrationState; }
  // On false, mediaId keeps the caller's value.
  bool GetSelectMedia(uint32_t printerId, std::string& mediaId) const override {
    auto it = selectedMedia.find(printerId);
    if (it == selectedMedia.end()) return false;
    mediaId = it->second;
    return true;
  }
  void SelectMedia(uint32_t printerId, const std::string& mediaId) override {
    // Writes the map that GetSelectMedia reads, so a test can preset a selection or check the one
    // the presenter made.
    selectedMedia[printerId] = mediaId;
  }
  bool UpdateAllPrinterInfo(FinishCallback done, void* context) override {
    // Counted before the fetch is tried, so refused calls are included.
    ++updateAllCalls;
    return startFetch(done, context, fetchCode);
  }
  void CreateAllPrinterInfo(FinishCallback done, void* context) override {
    // This method has no return value, so a refusal is reported through done with code 1. That
    // call happens on the caller's thread before this method returns, unlike the end of a normal
    // fetch.
    if (!startFetch(done, context, fetchCode)) done(context, 1);
  }
  bool UpdateOnePrinterInfo(uint32_t printerId, FinishCallback done, void* context, bool, void*,
                            PerPrinterCallback) override {
    // Recorded even if the fetch is refused. The fetch ends with code 0 whatever fetchCode holds,
    // and the per-printer callback is not called.
    updateOneCalls.push_back(printerId);
    return startFetch(done, context, 0);
  }
  // Set-up starts a fetch of every printer; here only the stub's pass.
  bool Initialize(void* owner, CancelCheck, void*, PerPrinterCallback perPrinter, uint32_t, uint32_t,
                  uint32_t timeout, FinishCallback done, void* context, CConnectionController*,
                  const IpTrackerAdaptor&, const char*) override {
    // Kept so that a test can check the set-up values or call the per-printer callback itself with
    // the owner.
    initializedOwner = owner;
    initializedPerPrinter = perPrinter;
    initializedTimeout = timeout;
    return startFetch(done, context, 0);
  }
  // The re-read before a calibration: a worker reports the end, then the pass ends.
  bool UpdateByExecCalib(uint32_t printerId, FinishCallback done, void* context, void* owner,
                         PerPrinterCallback finished) override {
    // Noted before acceptCheck is tested, so a refused check is visible too. The refuseFetch and
    // holdFetches settings have no effect on this method.
    execChecks.push_back(printerId);
    if (!acceptCheck) return false;
    // The new status is written before finished is called, so a presenter that reads the status in
    // that callback sees statusAfterCheck. The two callbacks take different pointers: finished
    // gets the owner and done gets the context. As the write happens on the worker, a test should
    // read gettingStatus after settle.
    workers.emplace_back([this, printerId, done, context, owner, finished] {
      gettingStatus[printerId] = statusAfterCheck;
      finished(owner);
      done(context, 0);
    });
    return true;
  }
  int IsCurrentMedia(uint32_t, const std::string&, bool* isFed, std::string* bin,
                     bool* nothing) const override {
    *isFed = fed.isFed;
    *bin = fed.bin;
    *nothing = fed.nothing;
    return fed.result;
  }

  // Returns false without ever calling done, or true when done will be called later. Refusing
  // comes before holding, so with both flags set nothing is held. The code is captured now, and a
  // later change of fetchCode does not reach a fetch already taken.
  bool startFetch(FinishCallback done, void* context, uint32_t code) {
    if (refuseFetch) return false;
    if (holdFetches) {
      heldFetches.emplace_back([done, context, code] { done(context, code); });
      return true;
    }
    workers.emplace_back([done, context, code] { done(context, code); });
    return true;
  }

  std::vector<Row> links;
  std::map<uint32_t, std::vector<std::string>> mediaIds;
  std::map<std::pair<uint32_t, std::string>, MEDIALIST_DISPINFO> media;
  std::map<uint32_t, uint32_t> gettingStatus;
  std::map<uint32_t, std::string> selectedMedia;
  std::set<uint32_t> reportsFed;
  bool updating = false;
  int32_t calibGuide = 0;
  PRINTER_GUIDE_MESSAGE_TYPE printerGuide = GUIDE_UNKNOWN;
  int32_t calibrationState = 0;
  bool acceptCheck = true;
  uint32_t statusAfterCheck = 0;
  bool refuseFetch = false;
  // Fetches taken but not yet run: the test ends them when it chooses, as a late worker would.
  bool holdFetches = false;
  // The test calls these itself, on its own thread; settle neither runs nor clears them.
  std::vector<std::function<void()>> heldFetches;
  // The defaults describe a medium that is fed from bin R1, with result code 0.
  struct {
    bool isFed = true;
    std::string bin = "R1";
    bool nothing = false;
    int result = 0;
  } fed;
  int updateAllCalls = 0;
  // Used by the two fetches of all printers; the others end with 0.
  uint32_t fetchCode = 0;
  void* initializedOwner = nullptr;
  PerPrinterCallback initializedPerPrinter = nullptr;
  uint32_t initializedTimeout = 0;
  std::vector<uint32_t> updateOneCalls;
  std::vector<uint32_t> execChecks;
  // Has no lock, so fetches should be started from the test's thread and not from a callback
  // running on a worker.
  std::vector<std::thread> workers;
};

// Notes each URL even when answer is false, so a test can check a failed launch as well.
struct RecordingLauncher : CalibrationLauncher {
  bool openLaunchUrl(const std::string& url) override {
    urls.push_back(url);
    return answer;
  }
  std::string missingApplication() const override { return missing; }
  bool answer = true;
  std::string missing;
  std::vector<std::string> urls;
};

struct RecordingEvents : CalibrationEventReporter {
  void sendEvent(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& p) override {
    // Parameters become a map, so their order is lost and a repeated name leaves one entry.
    events.push_back({name, std::map<std::string, std::string>(p.begin(), p.end())});
  }
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> events;
};

struct RecordingProgress : OVCalibrationProgressHost {
  void startProgressWithType(int kind) override { started.push_back(kind); }
  void stopProgressTimer() override { ++stopped; }
  std::vector<int> started;
  int stopped = 0;
};

// The first four fields come without useful defaults, and the rest can be left out of a braced
// list. An empty mac is filled in by setPrinters.
struct TestPrinter {
  uint32_t id;
  std::string name, portType, portName;
  std::string mac = "";
  uint32_t locationId = 0;
  int32_t nicIndex = 0;
  std::string portOption = "";
  bool calibration = true;
};

class CalibTab : public ::testing::Test {
 protected:
  CalibTab() {
    // The services point at members of this fixture, so a test reads the recorded calls directly
    // from launcher, events and progress.
    services.launcher = &launcher;
    services.events = &events;
    services.progress = &progress;
    services.tessikPlistPath = tessikPlist;
    // Reads resolved at the time of each call, so a test can change the answer between two
    // lookups.
    services.resolveName = [this](const std::string& name, std::string& address, std::string& family,
                                  uint32_t& scope) {
      resolvedNames.push_back(name);
      address = resolved.address;
      family = resolved.family;
      scope = resolved.scope;
      return resolved.result;
    };
  }
  ~CalibTab() override {
    // The view goes first because its owner pointer refers to the presenter. Fetches on workers
    // should be settled before this point, since those left over are joined only when the model is
    // destroyed.
    view.reset();
    presenter.reset();
  }
  // Puts an application path in place before the test body runs; a test can call writeTessik again
  // to use another.
  void SetUp() override { writeTessik("/opt/velmora/Tessik.app"); }

  void writeTessik(const std::string& appPath) {
    plist_t root = plist_new_dict();
    plist_t appInfo = plist_new_dict();
    plist_t tessik = plist_new_dict();
    // Setting an item hands it over to its parent dictionary, so freeing the root also frees the
    // nested ones and they must not be freed separately.
    plist_dict_set_item(tessik, "AppFullPath", plist_new_string(appPath.c_str()));
    plist_dict_set_item(appInfo, "Tessik", tessik);
    plist_dict_set_item(root, "AppInfo", appInfo);
    ASSERT_TRUE(velmora::platform::writePropertyList(tessikPlist, root, velmora::platform::PlistFormat::Xml));
    plist_free(root);
  }
  // Builds a complete list and makes it the current one, so a second call replaces the printers
  // and does not add to them.
  void setPrinters(const std::vector<TestPrinter>& list) {
    CPrinterList printers;
    printers.InitLock();
    for (const TestPrinter& p : list) {
      CBasePrinterInfo info;
      info.SetPrinterId(p.id);
      info.SetDisplayName(p.name);
      info.SetPortType(p.portType);
      info.SetPortName(p.portName);
      // The generated value ends in 0 and the id: id 3 ends in 03, but id 12 would end in 012. Ids
      // above 9 therefore need their own mac.
      info.SetMacAddress(p.mac.empty() ? "00:26:ab:00:00:0" + std::to_string(p.id) : p.mac);
      info.SetLocationId(p.locationId);
      info.SetNicIndex(p.nicIndex);
      info.SetPortOption(p.portOption);
      info.SetCalibrationAvailable(p.calibration);
      ASSERT_TRUE(printers.AddManual(info));
    }
    listModel.ChangeCurrentPrinterList(printers);
  }
  void makePresenter() {
    // Made before the view, which needs its address. Changes to services belong before this call.
    presenter = std::make_unique<OVCalibrationTabPresenter>(model, listModel, appSpec, nullptr, runTime, "en",
                                                            services);
    view = std::make_unique<velmora::console::testing::FakeCalibrationTabView>();
    view->owner = presenter.get();
  }
  // Lets the stub's workers end and runs what they handed to the main thread.
  void settle() {
    for (std::thread& t : model.workers) t.join();
    // Cleared because joining a thread twice is an error. Work run on the next line may start new
    // fetches, and those need another settle.
    model.workers.clear();
    ui.mainThread->runPending();
  }
  // Makes a row whose applied medium is the medium itself; a test for a substitute changes the
  // applied fields afterwards.
  static MEDIALIST_DISPINFO medium(const std::string& id, const std::string& name,
                                   const std::string& bin = "") {
    MEDIALIST_DISPINFO row;
    row.mediaId = id;
    row.mediaName = name;
    row.feedingInputbinId = bin;
    row.appliedMediaId = id;
    row.appliedMediaName = name;
    row.appliedIsItself = true;
    return row;
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::platform::testing::FakeUi ui;
  std::string tessikPlist = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/Tessik.plist";
  // The order of these three members matters: tabPrinters refers to listModel and the stub model
  // to tabPrinters, so each is built before its user and destroyed after it.
  CMngPrinterListModel listModel{nullptr};
  OVCalibTabPrinterList tabPrinters{listModel};
  StubTabModel model{tabPrinters};
  CAppSpec appSpec;
  CAppRunTimeInfo runTime;
  RecordingLauncher launcher;
  RecordingEvents events;
  RecordingProgress progress;
  // Until a test changes it, a lookup returns code 0 with an empty address and family.
  struct {
    int result = 0;
    std::string address, family;
    uint32_t scope = 0;
  } resolved;
  std::vector<std::string> resolvedNames;
  OVCalibrationTabServices services;
  std::unique_ptr<OVCalibrationTabPresenter> presenter;
  std::unique_ptr<velmora::console::testing::FakeCalibrationTabView> view;
};

}  // namespace velmora::console::testing
