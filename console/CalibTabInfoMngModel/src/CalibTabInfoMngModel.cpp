// The calibration tab model: its manager, its passes and watchers, and its simple queries.
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"

#include <new>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/WorkerPool.h"
#include "Logger/LogEntry.h"

namespace {

// Both states count as a fetch in progress. The add, update, forget and clear paths use this test
// to decide whether a printer's record and folder must be left alone, so a change here shifts all
// of them together with the updating counts.
bool isUpdating(uint32_t state) {
  return state == HOLD_STATUS_FETCHING || state == HOLD_STATUS_CUSTOM_PENDING;
}

velmora::calibinfomng::PrinterPort portOf(const CalibTabPrinter& printer) {
  return {printer.portType, printer.portOption, printer.portName, printer.locationId, printer.nicIndex};
}

// Which printer a record was made for: an id the list gives to another printer names another one.
std::string identityOf(const CalibTabPrinter& printer) {
  // The line breaks keep the fields apart, so "ab" followed by "c" cannot read the same as "a"
  // followed by "bc". Port option and NIC index are left out: a change in just those two still
  // counts as the same printer.
  return printer.macAddress + '\n' + printer.portType + '\n' + printer.portName + '\n' +
         std::to_string(printer.locationId);
}

using velmora::commonutil::CallbackDrain;

// Every worker keeps a claim on the drain until its job has returned, and the cancel check its
// device objects were given; none starts once stopped.
CCalibInfoMng::WorkerStarter starterOn(velmora::commonutil::PooledPass& pass, const CallbackDrain& drain,
                                       std::shared_ptr<CallbackDrain::CancelChain> chain) {
  // The pass and the drain are captured by reference and must outlive the returned starter. The
  // chain is captured by value, so each job shares its ownership and the cancel check stays valid
  // for as long as the job exists.
  return [&pass, &drain, chain](std::function<void()> job) {
    // The claim is taken before the worker is started, so a stop also waits for a job that has
    // been accepted but has not begun to run.
    CallbackDrain::Hold hold = drain.Enter();
    if (!hold) {
      VELMORA_APPLOG_E(0, "worker refused: the calibration tab is stopped.");
      return ECANCELED;
    }
    return pass.Start([hold, chain, job = std::move(job)]() mutable {
      job();
      hold.Release();
    });
  };
}

}  // namespace

namespace velmora::calibtab {

// Returns the folder with a trailing slash, or an empty string when the base path or the folder
// cannot be had. With a base of /work/7, generation 0 gives /work/7.calib/ and generation 2 gives
// /work/7.calib.2/.
std::string prepareCalibWorkingFolder(uint32_t printerId, unsigned generation) {
  char base[1025] = {};
  if (!CommonUtil::getWorkingPath(true, printerId, sizeof base, base)) return {};
  // Beside the printer's status folder, not inside it: every status pass removes and re-creates
  // that folder, and would take the files of a calibration fetch running at the same time with it.
  std::string own = std::string(base) + ".calib";
  if (generation != 0) own += "." + std::to_string(generation);
  if (!CommonUtil::createFolder(own.c_str())) return {};
  return own + "/";
}

}  // namespace velmora::calibtab

CCalibTabInfoMngModel::CCalibTabInfoMngModel(const ICalibTabPrinterList& printers,
                                             velmora::calibinfomng::DeviceMaker maker)
    : m_printers(printers), m_maker(std::move(maker)) {}

CCalibTabInfoMngModel::~CCalibTabInfoMngModel() {
  if (m_manager) m_manager->AllClear();  // a late worker keeps its own record alive
}

// Builds the cancel chain, then the manager, then starts the first pass over all listed printers.
// It returns false when memory runs out for the chain or the manager, and in those cases done is
// not called.
bool CCalibTabInfoMngModel::Initialize(void* owner, CancelCheck cancelCheck, void* cancelArg,
                                       PerPrinterCallback perPrinter, uint32_t retryCount,
                                       uint32_t retryInterval, uint32_t threadTimeoutSeconds,
                                       FinishCallback done, void* context, CConnectionController* controller,
                                       const IpTrackerAdaptor& ipTracker, const char* communEnvPath) {
  m_owner = owner;
  m_perPrinter = perPrinter;
  try {
    // The chain must exist before the manager, which receives a raw pointer to it as the argument
    // of its cancel check. This member keeps the chain alive for the manager, while the workers
    // hold shares of their own.
    m_cancelChain = m_drain.Chain(cancelCheck, cancelArg);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_manager.reset(new (std::nothrow) CCalibInfoMng(&CallbackDrain::CancelChain::Check, m_cancelChain.get(),
                                                   controller, m_maker));
  if (!m_manager) return false;
  // The tracker, retry, environment and time-out settings have to be in place before the call at
  // the end, because that call already starts workers and their watcher.
  m_manager->SetIpTrackerAdaptor(ipTracker);
  m_manager->SetRetryInfo(retryCount, retryInterval);
  m_manager->SetCommunEnvInfo({communEnvPath ? communEnvPath : ""});
  m_threadTimeout = threadTimeoutSeconds;
  return CreateAllPrinterInfoCore(done, context);
}

void CCalibTabInfoMngModel::CreateAllPrinterInfo(FinishCallback done, void* context) {
  if (!CreateAllPrinterInfoCore(done, context)) VELMORA_APPLOG_E(0, "CreateAllPrinterInfoCore() failed.");
}

// One pass collects the workers of all printers, so done fires once for the whole list. A printer
// that cannot be read or added is logged and skipped and does not make the result false; only a
// failure to watch the pass does. Without a manager the pass stays empty and done is called at
// once.
bool CCalibTabInfoMngModel::CreateAllPrinterInfoCore(FinishCallback done, void* context) {
  auto pass = std::make_shared<velmora::commonutil::PooledPass>();
  if (m_manager)
    for (uint32_t id : m_printers.GetPrinterIdsWithSortDisplayName()) {
      CalibTabPrinter printer;
      if (!m_printers.GetPrinterInfo(id, printer)) {
        VELMORA_APPLOG_E(0, "GetPrinterInfo() failed. printerId[%u]", id);
        continue;
      }
      // This comes before the running check on purpose: a fetch running under this id may belong
      // to the previous printer, and must not keep the new one from being added.
      if (HoldsAnotherPrinter(id, printer)) ForgetPrinter(id);
      // A fetch of this printer that still runs keeps its record and its folder.
      uint32_t state = 0;
      const bool running = m_manager->GetPrinterGettingStatus(id, &state) == 0 && isUpdating(state);
      // A printer whose fetch still runs is not added again but still gets its media selection.
      // One that failed to be added is skipped and gets none.
      if (!running && !AddPrinter(id, printer, m_owner, m_perPrinter, *pass)) continue;
      SelectMedia(id, printer.lastSelectedMedia);
    }
  return WatchGettingThread(std::move(pass), done, context) == 0;
}

bool CCalibTabInfoMngModel::AddPrinter(uint32_t printerId, const CalibTabPrinter& printer, void* owner,
                                       PerPrinterCallback perPrinter, velmora::commonutil::PooledPass& pass) {
  const std::string folder = PrepareWorkingFolder(printerId);
  if (folder.empty()) return false;
  // The identity is noted before the manager is asked to add the record. If the add fails, the
  // entry does no harm, because HoldsAnotherPrinter also asks the manager for a record under this
  // id.
  m_recordOwners[printerId] = identityOf(printer);
  const unsigned result =
      m_manager->AddPrinterCalibInfo(printerId, portOf(printer), printer.calibrationAvailable, folder, owner,
                                     perPrinter, starterOn(pass, m_drain, m_cancelChain));
  if (result != 0) {
    VELMORA_APPLOG_E(result, "AddPrinterCalibInfo() failed. printerId[%u]", printerId);
    return false;
  }
  return true;
}

// Uses the printer's current generation, which starts at 0 when the map has no entry yet. A folder
// that was created is also added to the list of working folders; on failure the result is empty
// and nothing is added.
std::string CCalibTabInfoMngModel::PrepareWorkingFolder(uint32_t printerId) {
  const std::string folder =
      velmora::calibtab::prepareCalibWorkingFolder(printerId, m_folderGenerations[printerId]);
  if (folder.empty())
    VELMORA_APPLOG_E(0, "PrepareWorkingPath() failed.");
  else
    AddPrinterWorkingFolderPath(&folder);
  return folder;
}

// True only when an identity was noted for the id, it differs from the printer's present one, and
// the manager still has a record. A true result therefore also proves that m_manager is set, which
// ForgetPrinter relies on.
bool CCalibTabInfoMngModel::HoldsAnotherPrinter(uint32_t printerId, const CalibTabPrinter& printer) const {
  const auto owner = m_recordOwners.find(printerId);
  return owner != m_recordOwners.end() && owner->second != identityOf(printer) && m_manager &&
         m_manager->GetInternalCalibInfo(printerId);
}

// Needs a manager. The generation outlives the erased record, so the next fetch under this id gets
// a folder of its own.
void CCalibTabInfoMngModel::ForgetPrinter(uint32_t printerId) {
  uint32_t state = 0;
  if (m_manager->GetPrinterGettingStatus(printerId, &state) == 0 && isUpdating(state)) {
    // A running worker goes on using the folder it was given. Raising the generation from 0 to 1
    // sends the next fetch to the ".calib.1" folder, so the two do not write over each other.
    ++m_folderGenerations[printerId];
    VELMORA_APPLOG_I(printerId, "a running fetch is left to end alone. printerId[%u]", printerId);
  }
  m_manager->RemovePrinterCalibInfo(printerId);
  m_recordOwners.erase(printerId);
}

// Starts a fetch for one printer on the given pass. True does not mean that a worker was started:
// a printer without calibration, or one whose fetch already runs, also gives true and leaves the
// pass as it was.
bool CCalibTabInfoMngModel::UpdatePrinterInfoCore(uint32_t printerId, void* owner,
                                                  PerPrinterCallback perPrinter,
                                                  velmora::commonutil::PooledPass& pass, bool intermediate) {
  CalibTabPrinter printer;
  if (!m_manager || !m_printers.GetPrinterInfo(printerId, printer)) {
    VELMORA_APPLOG_E(0, "GetPrinterInfo() failed. printerId[%u]", printerId);
    return false;
  }
  // An id that now names another printer starts afresh, whatever still runs for the one before.
  if (HoldsAnotherPrinter(printerId, printer)) {
    ForgetPrinter(printerId);
    return AddPrinter(printerId, printer, owner, perPrinter, pass);
  }
  if (!printer.calibrationAvailable) return true;
  // A fetch that runs owns the printer's folder and port name: both stay as they are.
  uint32_t state = 0;
  if (m_manager->GetPrinterGettingStatus(printerId, &state) == 0 && isUpdating(state)) return true;
  const std::string folder = PrepareWorkingFolder(printerId);
  if (folder.empty()) return false;
  // A port name that cannot be updated is logged, but the fetch is still tried.
  if (const unsigned result = m_manager->UpdatePortName(printerId, printer.portName))
    VELMORA_APPLOG_E(result, "UpdatePortName() failed. printerId[%u]", printerId);
  const unsigned result = m_manager->UpdatePrinterCalibInfo(
      printerId, folder, owner, perPrinter, starterOn(pass, m_drain, m_cancelChain), intermediate);
  if (result != 0) {
    VELMORA_APPLOG_E(result, "UpdatePrinterCalibInfo() failed. printerId[%u]", printerId);
    return false;
  }
  return true;
}

bool CCalibTabInfoMngModel::UpdateOnePrinterInfo(uint32_t printerId, FinishCallback done, void* context,
                                                 bool intermediate, void* owner,
                                                 PerPrinterCallback perPrinter) {
  // Owner and callback are replaced as a pair by those given to Initialize. An owner passed
  // without a callback is therefore ignored.
  if (!perPrinter) {
    owner = m_owner;
    perPrinter = m_perPrinter;
  }
  auto pass = std::make_shared<velmora::commonutil::PooledPass>();
  // When this fails no watcher is set up and done is not called; the false result is the caller's
  // only notice.
  if (!UpdatePrinterInfoCore(printerId, owner, perPrinter, *pass, intermediate)) {
    VELMORA_APPLOG_E(0, "UpdatePrinterInfoCore() failed. printerId[%u]", printerId);
    return false;
  }
  const int watched = WatchGettingThread(std::move(pass), done, context);
  if (watched != 0) VELMORA_APPLOG_E(static_cast<uint32_t>(watched), "WatchGettingThread() failed.");
  return watched == 0;
}

bool CCalibTabInfoMngModel::UpdateAllPrinterInfo(FinishCallback done, void* context) {
  auto pass = std::make_shared<velmora::commonutil::PooledPass>();
  bool all = true;
  // The update stands to the left of the && so that it runs for every printer even after one has
  // failed. With results true, false, true all three are tried and all ends as false.
  for (uint32_t id : m_printers.GetPrinterIdsWithSortDisplayName())
    all = UpdatePrinterInfoCore(id, m_owner, m_perPrinter, *pass, true) && all;
  const int watched = WatchGettingThread(std::move(pass), done, context);
  if (watched != 0) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(watched), "WatchGettingThread() failed.");
    return false;
  }
  return all;
}

// Fetches only the input bin information again. Unlike UpdateOnePrinterInfo, it passes a null
// per-printer callback on as it is instead of falling back to the stored one.
bool CCalibTabInfoMngModel::UpdateByExecCalib(uint32_t printerId, FinishCallback done, void* context,
                                              void* owner, PerPrinterCallback finished) {
  if (!m_manager) return false;
  auto pass = std::make_shared<velmora::commonutil::PooledPass>();
  const unsigned result = m_manager->UpdatePrinterInputbinInfo(printerId, owner, finished,
                                                               starterOn(*pass, m_drain, m_cancelChain));
  if (result != 0) {
    VELMORA_APPLOG_E(result, "UpdatePrinterInputbinInfo() failed.");
    return false;
  }
  const int watched = WatchGettingThread(std::move(pass), done, context);
  if (watched != 0) VELMORA_APPLOG_E(static_cast<uint32_t>(watched), "WatchGettingThread() failed.");
  return watched == 0;
}

namespace {

// Everything the watcher thread needs, allocated on the heap and owned by that thread once it has
// started. It refers to the model in no way except through the hold.
struct WatchedPass {
  std::shared_ptr<velmora::commonutil::PooledPass> pass;
  uint32_t timeoutSeconds;
  CCalibTabInfoMngModel::FinishCallback done;
  void* context;
  CallbackDrain::Hold hold;  // until the watcher has returned from done
};

void* completeThread(void* argument) {
  // Taking ownership first means the pass and the hold are released on return, after done has come
  // back. StopAndWait thus also covers the time spent inside the callback.
  std::unique_ptr<WatchedPass> watched(static_cast<WatchedPass*>(argument));
  const velmora::commonutil::PooledPass::Outcome outcome = watched->pass->Wait(watched->timeoutSeconds);
  if (!outcome.allEnded)
    VELMORA_APPLOG_E(static_cast<uint32_t>(outcome.waitResult), "Failed to pthread_wait()");
  // done receives 0 when all workers ended and 1 when the wait failed or ran out of time. The code
  // 2 comes from WatchGettingThread, when no watcher could be started.
  if (watched->done)
    watched->done(watched->context, outcome.allEnded ? 0 : 1);
  else
    VELMORA_APPLOG_E(0, "pCompParam->finishCallback is NULL");
  return nullptr;
}

}  // namespace

// Hands the pass to a detached watcher thread that waits for the workers and then calls done.
// Returns 0 on success and 6 on failure. Start all workers before calling this, since an empty
// pass is reported as finished at once.
int CCalibTabInfoMngModel::WatchGettingThread(std::shared_ptr<velmora::commonutil::PooledPass> pass,
                                              FinishCallback done, void* context) {
  // This is the one failure that calls nothing back, as there is no callback to call; the later
  // ones report 2 through done if it is set.
  if (!done && context) {
    VELMORA_APPLOG_E(0, "allFinishCallback is NULL & pAllfinishParam is not NULL");
    return 6;
  }
  // With nothing to wait for, done runs right here on the caller's thread, before this method
  // returns. Callers must be ready for that, for example when every printer was already being
  // fetched.
  if (pass->Started() == 0) {
    if (done)
      done(context, 0);
    else
      VELMORA_APPLOG_E(0, "allFinishCallback is NULL");
    return 0;
  }
  // The watcher takes its own claim on the drain, apart from those of the workers, because it
  // still has to call done after they have ended.
  CallbackDrain::Hold hold = m_drain.Enter();
  if (!hold) {
    VELMORA_APPLOG_E(0, "watcher refused: the calibration tab is stopped.");
    if (done) done(context, 2);
    return 6;
  }
  auto* watched = new (std::nothrow) WatchedPass{std::move(pass), m_threadTimeout, done, context, hold};
  if (!watched) {
    VELMORA_APPLOG_E(0, "new THREAD_COMPLETE_PARAM() failed.");
    if (done) done(context, 2);
    return 6;
  }
  pthread_t thread;
  if (const int error = pthread_create(&thread, nullptr, &completeThread, watched)) {
    VELMORA_APPLOG_E(static_cast<uint32_t>(error), "pthread_create() failed.");
    delete watched;  // the pass detaches its workers
    if (done) done(context, 2);
    return 6;
  }
  // The thread now owns watched and may already have freed it, so it must not be touched from here
  // on.
  pthread_detach(thread);
  return 0;
}

// Workers and watchers hold claims on the same drain, so one wait covers both. False means the
// limit passed with some of them still running.
bool CCalibTabInfoMngModel::StopAndWait(const std::function<void()>& pumpEvents,
                                        std::chrono::milliseconds limit) {
  const bool drained = m_drain.StopAndWait(pumpEvents, limit);
  if (!drained)
    VELMORA_APPLOG_E(static_cast<uint32_t>(m_drain.Active()),
                     "calibration tab threads still running after the stop's time limit.");
  return drained;
}

bool CCalibTabInfoMngModel::AddPrinterWorkingFolderPath(const std::string* path) {
  if (!path) return false;
  m_workingFolders.push_back(*path);
  return true;
}

// Drops all records except those of running fetches whose id still names the same listed printer.
// Links and media selections are cleared in any case, also for the printers kept. Returns true
// only when no record was kept.
bool CCalibTabInfoMngModel::ClearAllPrinterInfo() {
  size_t kept = 0;
  if (m_manager)
    for (uint32_t id : m_manager->GetPrinterIds()) {
      uint32_t state = 0;
      CalibTabPrinter printer;
      // A running fetch is kept only if all three hold: it is updating, its printer is still in
      // the list, and the id has not passed to another printer. Otherwise ForgetPrinter lets the
      // worker end alone.
      if (m_manager->GetPrinterGettingStatus(id, &state) == 0 && isUpdating(state) &&
          m_printers.GetPrinterInfo(id, printer) && !HoldsAnotherPrinter(id, printer)) {
        ++kept;
        continue;
      }
      ForgetPrinter(id);
    }
  if (kept != 0) VELMORA_APPLOG_I(static_cast<uint32_t>(kept), "running fetches kept: %zu", kept);
  m_links.clear();
  m_individualLinks.clear();
  m_selectedMedia.clear();
  return kept == 0;
}

// ---- Queries ------------------------------------------------------------------------------------

uint32_t CCalibTabInfoMngModel::CountUpdatingPrinters(uint32_t enough) const {
  // Counts the listed printers being fetched and stops once the count reaches enough. With enough
  // = 1 and the second of five printers updating, the other three are not looked at.
  if (!m_manager) return 0;
  uint32_t count = 0;
  for (uint32_t id : m_printers.GetPrinterIds()) {
    uint32_t state = 0;
    if (m_manager->GetPrinterGettingStatus(id, &state) == 0 && isUpdating(state) && ++count == enough) break;
  }
  return count;
}

uint32_t CCalibTabInfoMngModel::GetUpdatingCount() const { return CountUpdatingPrinters(UINT32_MAX); }

// Asked on every redraw of the tab and of the status bar: the first printer updating answers it.
bool CCalibTabInfoMngModel::DuringUpdateAnyPrinter() const { return CountUpdatingPrinters(1) != 0; }

bool CCalibTabInfoMngModel::IsObtainedData(uint32_t printerId) const {
  return m_manager && m_manager->IsObtainedData(printerId);
}

bool CCalibTabInfoMngModel::EnableGetFeedingMedia(uint32_t printerId) const {
  bool enabled = false;
  // A missing manager is treated as error 7, so it takes the same logged path as a failed query.
  const unsigned result = m_manager ? m_manager->EnableGetFeedingInfoPrinter(printerId, &enabled) : 7u;
  if (result != 0) {
    VELMORA_APPLOG_E(result, "EnableGetFeedingInfoPrinter() failed. printerId[%u]", printerId);
    return false;
  }
  return enabled;
}

bool CCalibTabInfoMngModel::CanExecCalibMedia(uint32_t printerId, const std::string& mediaId) const {
  CMediaInfo media("");
  if (!m_manager || !m_manager->GetMediaInfoByPrinterId(printerId, mediaId, &media)) {
    VELMORA_APPLOG_E(0, "%s", "");
    return false;
  }
  return media.GetCalibrationType() != 0;
}

// Returns 0 on success, 1 for a null list, and 2 when the manager is missing or cannot supply the
// ids.
int CCalibTabInfoMngModel::GetMeidaIdsBy(uint32_t printerId, std::vector<std::string>* ids) const {
  if (!ids) return 1;
  return m_manager && m_manager->GetMediaIdListByPrinterId(printerId, ids) ? 0 : 2;
}

bool CCalibTabInfoMngModel::GetInputbinList(uint32_t printerId,
                                            std::vector<std::pair<std::string, std::string>>* list) const {
  if (!m_manager || !list) {
    VELMORA_APPLOG_E(0, "m_pCalibInfoMng or pInputbinList is NULL.");
    return false;
  }
  std::vector<CInputbinInfo> physical;
  if (!m_manager->GetPhysicalInputbinInfoByPrinterId(printerId, &physical)) {
    VELMORA_APPLOG_E(0, "GetPhysicalInputbinInfoByPrinterId() failed.");
    return false;
  }
  // The caller's list is emptied only after the lookup has succeeded, so on failure it keeps its
  // old content.
  list->clear();
  for (const CInputbinInfo& bin : physical) list->emplace_back(bin.inputbinId, bin.dispInputbinId);
  return true;
}

int CCalibTabInfoMngModel::IsCurrentMedia(uint32_t printerId, const std::string& mediaId, bool* isFed,
                                          std::string* inputbinId, bool* nothingFed) const {
  if (!isFed || !nothingFed) {
    VELMORA_APPLOG_E(0, "wrong parameter.");
    return 1;
  }
  *isFed = false;
  *nothingFed = true;
  // Both flags already hold their defaults here, so a failed lookup returns 6 with isFed false and
  // nothingFed true. inputbinId is written only on a match.
  std::vector<CInputbinInfo> bins;
  if (!m_manager || !m_manager->GetInputbinInfoByPrinterId(printerId, &bins)) return 6;
  for (const CInputbinInfo& bin : bins) {
    // This is checked before the match so that the matching bin counts as well. For bins fed with
    // nothing, "A" and "B" and a query for "B", nothingFed turns false at the second bin and isFed
    // turns true at the third.
    if (!bin.fedMediaId.empty()) *nothingFed = false;
    if (bin.fedMediaId == mediaId) {
      *isFed = true;
      if (inputbinId) *inputbinId = bin.inputbinId;
      break;
    }
  }
  return 0;
}

// An empty list can mean a missing manager or a failed lookup as well as no markers; only the log
// tells them apart.
std::vector<std::string> CCalibTabInfoMngModel::GetMarkerIdList(uint32_t printerId) const {
  std::vector<std::string> markers;
  if (!m_manager)
    VELMORA_APPLOG_E(0, "m_pCalibInfoMng is NULL.");
  else if (!m_manager->GetMarkerIdListByPrinterId(printerId, &markers))
    VELMORA_APPLOG_E(0, "failed to get marker id list.");
  return markers;
}

void CCalibTabInfoMngModel::SelectMedia(uint32_t printerId, const std::string& mediaId) {
  m_selectedMedia[printerId] = mediaId;
}

// An unknown printer clears mediaId, so the caller is not left with an older value. An empty id
// that was stored for the printer still returns true.
bool CCalibTabInfoMngModel::GetSelectMedia(uint32_t printerId, std::string& mediaId) const {
  const auto found = m_selectedMedia.find(printerId);
  if (found == m_selectedMedia.end()) {
    mediaId.clear();
    VELMORA_APPLOG_E(0, "not found. (printer id = %ul)", printerId);
    return false;
  }
  mediaId = found->second;
  return true;
}
