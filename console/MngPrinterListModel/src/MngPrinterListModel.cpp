// The managed printer list model: list and file, search and import, adding printers, selection.
#include "MngPrinterListModel/MngPrinterListModel.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "ListFileMerge.h"
#include "list_log.h"
#include "platform/named_lock.h"
#include "platform/paths.h"

namespace {

// Another console holds the list file's lock only while it reads and writes the file.
constexpr unsigned kListFileLockMs = 10000;
constexpr unsigned kListFileLockPollMs = 30;

// The model logs without a descriptor of its own.
constexpr const LoggingInfo* m_pLoggingInfo = nullptr;

// The nothrow allocation leaves a null pointer when memory runs out instead of throwing, which is
// why the methods below test these members before they use them.
template <class T, class... Args>
std::unique_ptr<T> make(Args&&... args) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<Args>(args)...));
}

// Display name, MAC address, model, port name, port type and serial as the same bytes, location,
// interface index, calibration availability and services equal.
bool sameForComparison(const CBasePrinterInfo& a, const CBasePrinterInfo& b) {
  // Whatever is not compared here, such as the selection mark or the last selected media, leaves
  // two records equal. Text is compared with its case, so two spellings of one MAC address count
  // as a difference.
  return a.DisplayName() == b.DisplayName() && a.MacAddress() == b.MacAddress() &&
         a.ModelName() == b.ModelName() && a.PortName() == b.PortName() && a.PortType() == b.PortType() &&
         a.SerialNo() == b.SerialNo() && a.LocationId() == b.LocationId() && a.NicIndex() == b.NicIndex() &&
         a.IsCalibrationAvailable() == b.IsCalibrationAvailable() &&
         a.SupportQoltService() == b.SupportQoltService();
}

// 0 the same printers position by position, 1 different, -1 a record not readable.
int comparePositionally(const CPrinterList& master, const CPrinterList& target) {
  // The order counts, the ids do not: lists holding A, B and B, A differ at position 0, while
  // equal records stored under other ids still match.
  const std::vector<uint32_t> masterIds = master.GetPrinterIds();
  const std::vector<uint32_t> targetIds = target.GetPrinterIds();
  // A different count settles the result before a record is read, and it lets the loop use one
  // index for both id lists.
  if (masterIds.size() != targetIds.size()) return 1;
  for (size_t i = 0; i < masterIds.size(); ++i) {
    CBasePrinterInfo a;
    CBasePrinterInfo b;
    if (!master.GetPrinterInfo(masterIds[i], a)) {
      LIST_LOG_E(0, "fail master.GetPrinterInfo(%d)", static_cast<int>(i));
      return -1;
    }
    if (!target.GetPrinterInfo(targetIds[i], b)) {
      LIST_LOG_E(0, "fail target_info.GetPrinterInfo(%d)", static_cast<int>(i));
      return -1;
    }
    if (!sameForComparison(a, b)) return 1;
  }
  return 0;
}

}  // namespace

// The parts are allocated one by one, so one that gets no memory stays null while the others
// remain usable. Both search lists receive the same controller.
CMngPrinterListModel::CMngPrinterListModel(CConnectionController* controller)
    : m_pIpTrackerAdaptor(make<IpTrackerAdaptor>(IpTrackerAdaptor{nullptr, nullptr})),
      m_pCommunEnvInfo(make<CMngCommunEnvInfo>()),
      m_pSearchPrinterList(make<CMngSearchPrinterList>(controller)),
      m_pSearchPrinterListForImport(make<CMngSearchPrinterList>(controller)),
      m_pAddedPrinterList(make<CMngAddedPrinterList>()),
      m_pConController(controller) {
  // make_shared throws where make() returns null, so the failure is caught here and turned into
  // the same null state. If only the flag fails, the list is dropped as well.
  try {
    m_pCurrentPrinterList = std::make_shared<CMngPrinterList>(true);
    m_validating = std::make_shared<std::atomic<bool>>(false);
  } catch (const std::bad_alloc&) {
    m_pCurrentPrinterList.reset();
  }
  // After a failure above the flag gets a second try, so it can exist in a model that has no list.
  if (!m_validating) m_validating.reset(new (std::nothrow) std::atomic<bool>(false));
}

// Deleting a search list runs its StopAndWait, so the end of the model can block for up to
// kDeleteWaitLimit for each of the two while their threads leave.
CMngPrinterListModel::~CMngPrinterListModel() = default;

// ---- Managed list and file ---------------------------------------------------------------------

int CMngPrinterListModel::LoadPrinterList() const {
  // Without a master file the result is 1 and the list in memory stays as it is.
  if (m_masterFile.empty()) return 1;
  return LoadPrinterList(m_masterFile.c_str());
}

int CMngPrinterListModel::LoadPrinterList(const char* path) const {
  if (!m_pCurrentPrinterList) return 1;
  const int result = m_pCurrentPrinterList->Load(path);
  // The remembered records are the base against which a save tells the file's changes from those
  // made in memory, so only a load of the master file may replace them. The path is compared as
  // text: another spelling of the same file leaves the base alone. The result of the load is not
  // consulted.
  if (path && path == m_masterFile) RememberFileRecords(m_pCurrentPrinterList->GetPrinterList());
  return result;
}

void CMngPrinterListModel::RememberFileRecords(const CPrinterList* list) const {
  // The records are built before the mutex is taken, so it is held just for the move. No list
  // gives an empty base.
  FileRecords records = list ? velmora::mngprinterlistmodel::fileRecords(*list) : FileRecords();
  std::lock_guard lock(m_fileRecordsMutex);
  m_fileRecords = std::move(records);
}

CPrinterList* CMngPrinterListModel::GetCurrentPrinterList() const {
  if (!m_pCurrentPrinterList) return nullptr;
  // The reload is lazy: SetPrinterListObsolete only leaves a mark, and the first call here
  // afterwards reads the master file. The mark is cleared before the load, so a failed load is
  // logged once and not repeated on the next call. The caller still gets the list then, and the
  // model keeps owning it.
  if (m_pCurrentPrinterList->IsPrinterListObsolete()) {
    m_pCurrentPrinterList->SetPrinterListObsolete(false);
    const int result = LoadPrinterList();
    if (result != MPL_LOAD_OK && result != MPL_LOAD_PART)
      LIST_LOG_E(static_cast<unsigned>(result), "LoadPrinterList() failed.");
  }
  return m_pCurrentPrinterList->GetPrinterList();
}

std::vector<uint32_t> CMngPrinterListModel::GetCurrentPrinterIds() const {
  // Reads the list directly, so an obsolete mark does not cause a reload here as it does in
  // GetCurrentPrinterList.
  const CPrinterList* list = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  return list ? list->GetPrinterIds() : std::vector<uint32_t>();
}

void CMngPrinterListModel::ClearCurrentPrinterList() const {
  if (m_pCurrentPrinterList) m_pCurrentPrinterList->ClearPrinterList();
}

void CMngPrinterListModel::ChangeCurrentPrinterList(const CPrinterList& list) const {
  if (m_pCurrentPrinterList) m_pCurrentPrinterList->SetPrinterList(&list);
}

bool CMngPrinterListModel::SaveCurrentPrinterList(bool all) const {
  // Taken directly from the holder and not through GetCurrentPrinterList, since a reload at this
  // point would read the file into the very list that is to be saved.
  CPrinterList* current = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  if (m_masterFile.empty() || !current) return false;
  const char* path = m_masterFile.c_str();
  // The lock would make a missing folder, and a save never does.
  struct stat folder {};
  const std::string folderPath = velmora::platform::deletingLastPathComponent(m_masterFile);
  // An empty folder path skips the test. A path that exists but is not a folder fails it like a
  // missing one.
  if (!folderPath.empty() && (stat(folderPath.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
    LIST_LOG_E(0, "fail save printer list (%s)", path);
    return false;
  }
  // Held from reading the file to writing it, so that no other console saves in between.
  velmora::platform::FileLock lock;
  // The lock is a file of its own beside the list, named "<list>.lock", so the list itself can be
  // renamed or rewritten meanwhile. Any result but Held ends the save before the list file is read
  // or changed.
  if (lock.lock(m_masterFile + ".lock", kListFileLockMs, kListFileLockPollMs) !=
      velmora::platform::LockResult::Held) {
    LIST_LOG_E(0, "fail lock printer list (%s)", path);
    return false;
  }
  // Found once: the lock file made in its place is regular from then on.
  if (!lock.replaced().empty())
    LIST_LOG_E(0, "the lock file %s.lock was %s; it is replaced by a lock file", path,
               lock.replaced().c_str());
  // The file is read into a list of its own, because loading into the current one would mix it
  // with the unsaved changes in memory.
  CMngPrinterList onDisk(false);
  const int read = onDisk.Load(path);
  // A partly readable file is merged too. A missing file matches neither branch and falls through
  // to the write, which is how the first save creates it.
  if ((read == MPL_LOAD_OK || read == MPL_LOAD_PART) && onDisk.GetPrinterList()) {
    std::lock_guard records(m_fileRecordsMutex);
    // Three states meet here: the list in memory, the records last known from the file, and the
    // file as it stands now. Without this step the write below would put the memory state over
    // whatever another console has saved since the last load or save.
    velmora::mngprinterlistmodel::takeInFileChanges(*current, m_fileRecords, *onDisk.GetPrinterList());
  } else if ((read == MPL_LOAD_NOT_A_LIST || read == MPL_LOAD_UNPARSABLE) && !KeepUnreadableFileAside()) {
    return false;
  }
  // The merge has already changed the list in memory when this fails, while the remembered records
  // stay those of the last successful load or save.
  if (!m_pCurrentPrinterList->Save(path, all)) return false;
  // What the next save compares the file with: the records as a load reads them back.
  onDisk.Load(path);
  // This call locks m_fileRecordsMutex itself, which is why the guard around the merge ends with
  // its own block.
  RememberFileRecords(onDisk.GetPrinterList());
  return true;
}

// A file the save cannot read is no list to write over: what stands there stays, as "<list>.bad".
bool CMngPrinterListModel::KeepUnreadableFileAside() const {
  const std::string kept = m_masterFile + ".bad";
  // rename replaces an earlier ".bad" file, so just the latest unreadable list is kept. When it
  // fails, the caller gives up the save and the file stays under its own name.
  if (rename(m_masterFile.c_str(), kept.c_str()) != 0) {
    LIST_LOG_E(static_cast<unsigned>(errno), "the printer list %s could not be read nor kept as %s",
               m_masterFile.c_str(), kept.c_str());
    return false;
  }
  LIST_LOG_E(0, "the printer list %s could not be read; it is kept as %s", m_masterFile.c_str(),
             kept.c_str());
  return true;
}

bool CMngPrinterListModel::SaveCurrentPrinterList(const char* path, bool all) const {
  // Unlike the save to the master file, this takes no lock, merges nothing from the target and
  // leaves the remembered records as they are.
  return m_pCurrentPrinterList && m_pCurrentPrinterList->Save(path, all);
}

int CMngPrinterListModel::GetPrinterListVersion(const char* path, std::string& version) const {
  return m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterListVersion(path, version) : 1;
}

int CMngPrinterListModel::GetLoadedPrinterListVersion(std::string& version) const {
  // 6 means that there is no list object; version is then left untouched.
  if (!m_pCurrentPrinterList) return 6;
  version = m_pCurrentPrinterList->GetLoadedPrinterListVersion();
  return 0;
}

void CMngPrinterListModel::SetLoadedPrinterListVersion(const std::string& version) {
  if (m_pCurrentPrinterList) m_pCurrentPrinterList->SetLoadedPrinterListVersion(version);
}

void CMngPrinterListModel::SetPrinterListObsolete(bool obsolete) {
  // Nothing is read here. GetCurrentPrinterList acts on the mark at its next call.
  if (m_pCurrentPrinterList) m_pCurrentPrinterList->SetPrinterListObsolete(obsolete);
}

void CMngPrinterListModel::MergeLastSelectedMedia(const std::map<std::string, std::string>& mediaByMac) {
  CPrinterList* list = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  if (!list) return;
  // GetPrinterInfo fills a local copy, so a changed record has to be written back with
  // SetPrinterInfo. With media for M1 and M2 and a list that holds only M1, just M1 is changed and
  // noted in m_macsGivenMedia. Several records with one MAC address all receive its media.
  for (uint32_t id : list->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!list->GetPrinterInfo(id, printer)) continue;
    const auto media = mediaByMac.find(printer.MacAddress());
    if (media == mediaByMac.end()) continue;
    printer.SetLastSelectedMedia(media->second);
    list->SetPrinterInfo(id, printer);
    m_macsGivenMedia.insert(media->first);
  }
}

int CMngPrinterListModel::CmpPrinterListMemAndTarget(const CPrinterList& target) const {
  if (!m_pCurrentPrinterList || !m_pCurrentPrinterList->GetPrinterList()) {
    LIST_LOG_E(0, "m_pCurrentPrinterList is NULL");
    return -1;
  }
  // The list in memory is compared without regard to an obsolete mark. A missing list gave -1
  // above, the same value as an unreadable record.
  return comparePositionally(*m_pCurrentPrinterList->GetPrinterList(), target);
}

int CMngPrinterListModel::CmpPrinterListMemAndFile(const char* path) const {
  if (!m_pCurrentPrinterList || !m_pCurrentPrinterList->GetPrinterList()) {
    LIST_LOG_E(0, "m_pCurrentPrinterList is NULL");
    return 1;
  }
  // The file goes into a temporary list, so comparing leaves the current list and the remembered
  // records unchanged. Results are 0 for the same, 1 for different or no list in memory, 4 for a
  // file not fully loaded, 5 for no file and -1 for an unreadable record.
  CMngPrinterList file(false);
  const int loaded = file.Load(path);
  if (loaded == MPL_LOAD_NO_FILE) {
    LIST_LOG_I(0, "printer list not exist.");
    return 5;
  }
  // A partly loaded file is refused here although a save accepts it: the comparison goes by
  // position, so one missing record would shift all that follow.
  if (loaded != MPL_LOAD_OK || !file.GetPrinterList()) {
    LIST_LOG_E(static_cast<unsigned>(loaded), "fail Load printer list.");
    return 4;
  }
  return comparePositionally(*m_pCurrentPrinterList->GetPrinterList(), *file.GetPrinterList());
}

int CMngPrinterListModel::CmpPrinterListMemAndFile() const {
  // No master file gives 1, which a caller cannot tell from a list that differs.
  if (m_masterFile.empty()) return 1;
  return CmpPrinterListMemAndFile(m_masterFile.c_str());
}

// ---- Search and import ---------------------------------------------------------------------------

int CMngPrinterListModel::Import(const char* path) const {
  // The file is loaded into the search list, so imported printers are then selected and added by
  // the same route as found ones.
  return m_pSearchPrinterList ? m_pSearchPrinterList->Load(path) : 1;
}

int CMngPrinterListModel::GetImportedPrinterListVersion(std::string& version) const {
  if (!m_pSearchPrinterList) return 6;
  version = m_pSearchPrinterList->GetLoadedPrinterListVersion();
  return 0;
}

bool CMngPrinterListModel::SearchPrinters(ISearchResultCb* callback, int searchType, const char* address,
                                          uint32_t timeout, uint32_t hopCount, uint32_t cancelInterval,
                                          const char* communityName) const {
  if (!m_pSearchPrinterList) {
    LIST_LOG_E(0, "m_pSearchPrinterList is NULL");
    return false;
  }
  // Set before the search starts, because the search thread uses these values when it asks Bonjour
  // printers for their device ID.
  m_pSearchPrinterList->SetRetryInfo(m_retryCount, m_retryInterval);
  return m_pSearchPrinterList->SearchPrinter(callback, searchType, address, timeout, hopCount, cancelInterval,
                                             communityName);
}

bool CMngPrinterListModel::SearchPrintersForImport(ISearchResultCb* callback, int searchType,
                                                   const char* address, uint32_t timeout, uint32_t hopCount,
                                                   uint32_t cancelInterval, const char* communityName) const {
  if (!m_pSearchPrinterListForImport) {
    LIST_LOG_E(0, "m_pSearchPrinterListForImport is NULL.");
    return false;
  }
  // Emptied first, so that GetNicIndexFromSearchPrinters later looks only at what this search has
  // found. SearchPrinters, by contrast, clears nothing before it starts. This method blocks its
  // caller until the search thread is done.
  m_pSearchPrinterListForImport->ClearPrinterList();
  if (!m_pSearchPrinterListForImport->SearchPrinter(callback, searchType, address, timeout, hopCount,
                                                    cancelInterval, communityName))
    return false;
  // Until the completion callback has returned: the caller may drop the callback afterwards.
  while (m_pSearchPrinterListForImport->SearchThreadsLeft() > 0) usleep(100 * 1000);
  return true;
}

void CMngPrinterListModel::CancelSearchPrinters() const {
  // Reaches only the search started by SearchPrinters; StopAndWait cancels the import search as
  // well.
  if (m_pSearchPrinterList) m_pSearchPrinterList->CancelPrinter();
}

bool CMngPrinterListModel::IsSearching() const {
  return m_pSearchPrinterList && m_pSearchPrinterList->IsSearching();
}

CPrinterList* CMngPrinterListModel::GetSearchPrinterList() const {
  return m_pSearchPrinterList ? m_pSearchPrinterList->GetPrinterList() : nullptr;
}

namespace {

bool leftOut(const std::string& portType, uint32_t leaveOut) {
  // Each bit leaves out one port type. With only NETWORK_LEAVE_OUT_IPV4 set, "ipv4" gives true
  // while "ipv6" and "usb" give false. Other port types are not left out by any bit.
  return (portType == "ipv4" && (leaveOut & NETWORK_LEAVE_OUT_IPV4)) ||
         (portType == "ipv6" && (leaveOut & NETWORK_LEAVE_OUT_IPV6));
}

}  // namespace

bool CMngPrinterListModel::NetworkConnectionPrinterSelected(uint32_t leaveOut) const {
  uint32_t result = 0;
  // Asking for the added printers rebuilds that list from the current selection, so this query
  // also discards what earlier checks stored in it.
  CPrinterList* added = GetAddedPrinterList(&result);
  if (!added || result != 0) {
    LIST_LOG_E(result, "GetAddedPrinterList failed.");
    return false;
  }
  for (uint32_t id : added->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!added->GetPrinterInfo(id, printer)) {
      LIST_LOG_E(0, "GetPrinterInfo failed. (ignored)");
      continue;
    }
    // Both tests are needed: leftOut is false for "usb" as well, which is no network connection.
    if ((printer.PortType() == "ipv4" || printer.PortType() == "ipv6") &&
        !leftOut(printer.PortType(), leaveOut))
      return true;
  }
  return false;
}

int CMngPrinterListModel::UpdateSelectionPrinterNicIndex(uint32_t leaveOut) {
  if (!m_pSearchPrinterList) {
    LIST_LOG_E(0, "m_pSearchPrinterList is NULL.");
    return 1;
  }
  uint32_t result = 0;
  CPrinterList* added = GetAddedPrinterList(&result);
  if (!added || result != 0) {
    LIST_LOG_E(result, "GetAddedPrinterList failed.");
    return added ? static_cast<int>(result) : 1;
  }
  // Run SearchPrintersForImport first: its results supply the interface indexes. The new records
  // are gathered in a separate list and replace the search list only at the end.
  CPrinterList updated;
  for (uint32_t id : added->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!added->GetPrinterInfo(id, printer)) {
      LIST_LOG_E(0, "GetPrinterInfo failed. (ignored)");
      continue;
    }
    const std::string& type = printer.PortType();
    // USB, Bonjour and left-out printers skip the lookup and go into the new list unchanged. A
    // network printer that is not found goes in too, marked with an update error, which
    // GetAddedPrinterList later turns into DUPLICATE_NOT_REACHED.
    if ((type == "ipv4" || type == "ipv6") && !leftOut(type, leaveOut)) {
      int32_t nicIndex = 0;
      if (GetNicIndexFromSearchPrinters(type, printer.PortName(), &nicIndex))
        printer.SetNicIndex(nicIndex);
      else
        printer.SetNicIndexUpdateError(true);
    }
    updated.Add(printer);
  }
  // Only selected printers were copied, so those not selected are gone from the search list after
  // this.
  m_pSearchPrinterList->SetPrinterList(&updated);
  return 0;
}

bool CMngPrinterListModel::GetNicIndexFromSearchPrinters(const std::string& portType,
                                                         const std::string& portName,
                                                         int32_t* nicIndex) const {
  if (!nicIndex) {
    LIST_LOG_E(0, "invalid parameter.");
    return false;
  }
  const CPrinterList* found =
      m_pSearchPrinterListForImport ? m_pSearchPrinterListForImport->GetPrinterList() : nullptr;
  if (!found) {
    LIST_LOG_E(0, "m_pSearchPrinterListForImport is NULL.");
    return false;
  }
  for (uint32_t id : found->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!found->GetPrinterInfo(id, printer)) {
      LIST_LOG_E(0, "GetPrinterInfo failed. (ignored)");
      continue;
    }
    // Port type and name must both match exactly, and the first match wins. Without a match
    // nicIndex is not written, so the caller has to go by the return value.
    if (printer.PortType() == portType && printer.PortName() == portName) {
      *nicIndex = printer.NicIndex();
      return true;
    }
  }
  return false;
}

// ---- Adding printers -----------------------------------------------------------------------------

CPrinterList* CMngPrinterListModel::GetAddedPrinterList(uint32_t* result) const {
  const CPrinterList* search = GetSearchPrinterList();
  if (!search || !m_pAddedPrinterList || !m_pAddedPrinterList->GetPrinterList()) {
    if (result) *result = 1;
    return nullptr;
  }
  // The list is rebuilt from the selection on each call, so MAC addresses or tracking names stored
  // in it by an earlier check are lost. The result stays owned by m_pAddedPrinterList.
  CPrinterList selected;
  for (uint32_t id : search->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!search->GetPrinterInfo(id, printer) || !printer.IsSelected()) continue;
    // Set for each record, so a duplication mark from an earlier round does not carry over. The
    // start value is 0 unless the interface index lookup has failed.
    printer.SetDuplicationInfo(printer.NicIndexUpdateError() ? uint32_t{DUPLICATE_NOT_REACHED} : 0u);
    selected.Add(printer);
  }
  m_pAddedPrinterList->ClearPrinterList();
  m_pAddedPrinterList->SetPrinterList(&selected);
  if (result) *result = 0;
  return m_pAddedPrinterList->GetPrinterList();
}

QoltCheckParams CMngPrinterListModel::CheckParams(CancelChecker cancel, void* cancelArg, bool flag) const {
  QoltCheckParams params;
  // The hold registers this work with the drain, and the chain joins the caller's cancel check
  // with the model's stop, so StopAndWait can both end a running check and wait for it.
  params.hold = m_drain.Enter();
  params.cancelChain = m_drain.Chain(cancel, cancelArg);
  params.cancel = &velmora::commonutil::CallbackDrain::CancelChain::Check;
  // This is a plain pointer into cancelChain, so whoever copies the parameters must keep
  // cancelChain with them for as long as cancel may be called.
  params.cancelArg = params.cancelChain.get();
  params.retryCount = m_retryCount;
  params.retryInterval = m_retryInterval;
  if (m_pIpTrackerAdaptor) {
    params.hasAdaptor = true;
    // The adaptor and the environment are copied, so a later SetIpTrackerAdaptor or
    // SetCommunEnvInfo does not change a check already under way.
    params.adaptor = *m_pIpTrackerAdaptor;
  }
  if (m_pCommunEnvInfo) {
    params.hasCommunEnv = true;
    params.communEnv = *m_pCommunEnvInfo;
  }
  params.flag = flag;
  return params;
}

CPrinterList* CMngPrinterListModel::GetAddedPrinterListWithCommunication(CancelChecker cancel,
                                                                         void* cancelArg, uint32_t* result,
                                                                         bool flag) const {
  if (!m_pAddedPrinterList) {
    if (result) *result = 1;
    return nullptr;
  }
  // From here to StopCommunication there must be no early return, or IsCommunication would go on
  // reporting a check that has ended.
  m_pAddedPrinterList->StartCommunication();
  CPrinterList* added = GetAddedPrinterList();
  uint32_t outcome = 0;
  // No list or an empty one is not an error: result becomes 0, and the caller has to test the
  // returned pointer as well.
  if (added && added->GetListSize() != 0) {
    const QoltCheckParams params = CheckParams(cancel, cancelArg, flag);
    // The checks run in this order, and the first MPL_E_FAITAL skips the rest. Other return values
    // do not stop the sequence and are not passed on.
    if (m_pAddedPrinterList->GetMacAddress(params, m_threadTimeout) == MPL_E_FAITAL ||
        m_pAddedPrinterList->GetCalibrationAvailable(params, m_threadTimeout) == MPL_E_FAITAL ||
        m_pAddedPrinterList->GetSupportQoltService(params, m_threadTimeout) == MPL_E_FAITAL)
      outcome = MPL_E_FAITAL;
  }
  m_pAddedPrinterList->StopCommunication();
  if (result) *result = outcome;
  return added;
}

bool CMngPrinterListModel::IsCommunication() const {
  return m_pAddedPrinterList && m_pAddedPrinterList->IsCommunication();
}

int CMngPrinterListModel::SetTrackingName() const {
  if (!m_pAddedPrinterList || !m_pAddedPrinterList->GetPrinterList()) return 0;
  // Works on the added list as it stands. Calling GetAddedPrinterList here would rebuild it and
  // drop the results of the checks.
  CPrinterList& added = *m_pAddedPrinterList->GetPrinterList();
  m_pAddedPrinterList->StartCommunication();
  for (uint32_t id : added.GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!added.GetPrinterInfo(id, printer)) {
      LIST_LOG_E(0, "fail GetPrinterInfo() printerId=%u", id);
      continue;
    }
    if (strcasecmp(printer.PortType().c_str(), "ipv4") != 0 &&
        strcasecmp(printer.PortType().c_str(), "ipv6") != 0)
      continue;
    std::string name;
    // A nonzero value means failure; the printer then keeps its record without a tracking name and
    // the loop goes on.
    if (m_pAddedPrinterList->GetTrackingName(printer.PortName().c_str(), printer.NicIndex(), &name)) {
      LIST_LOG_D(1, "fail GetTrackingName()");
      continue;
    }
    // Written to the list by id, because printer is just a copy of the record.
    added.SetExistTrackingName(id, true);
    added.SetTrackingName(id, name);
  }
  m_pAddedPrinterList->StopCommunication();
  return 0;
}

// ---- Selection -------------------------------------------------------------------------------------

int CMngPrinterListModel::SelectPrinter(uint32_t printerId) {
  CPrinterList* list = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  // Adds to the selection without clearing it. 2 stands for both a missing list and an id the list
  // did not accept.
  return list && list->SelectPrinter(printerId, true) ? 0 : 2;
}

void CMngPrinterListModel::ClearAllSelectedPrinter() {
  CPrinterList* list = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  if (!list) return;
  for (uint32_t id : list->GetPrinterIds()) list->SelectPrinter(id, false);
}

std::vector<uint32_t> CMngPrinterListModel::GetSelectedPrinterId() const {
  const CPrinterList* list = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  return list ? list->GetSelectedPrinterIds() : std::vector<uint32_t>();
}

bool CMngPrinterListModel::IsMismatchPrinter() const {
  const CPrinterList* list = m_pCurrentPrinterList ? m_pCurrentPrinterList->GetPrinterList() : nullptr;
  if (!list) return false;
  for (uint32_t id : list->GetPrinterIds()) {
    CBasePrinterInfo printer;
    if (!list->GetPrinterInfo(id, printer)) {
      LIST_LOG_E(0, "fail GetPrinterInfo id = %lu", static_cast<unsigned long>(id));
      continue;
    }
    // One mismatch decides the answer. Unreadable records are logged and do not count.
    if (printer.IsMismatch()) return true;
  }
  return false;
}

// ---- Stop ----------------------------------------------------------------------------------------------

bool CMngPrinterListModel::StopAndWait(const std::function<void()>& pumpEvents,
                                       std::chrono::milliseconds limit) {
  // All waits share one deadline on a clock that does not jump with the system time. With a limit
  // of 5000 ms, a first wait of 3000 ms leaves 2000 ms for those that follow.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Once the deadline has passed this gives 0 and not a negative time, so the remaining parts are
  // still asked without a further wait.
  const auto left = [&] {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
  };
  // Everything is stopped first, so that no part waits while another still starts work.
  m_drain.Stop();
  if (m_pSearchPrinterList) m_pSearchPrinterList->CancelPrinter();
  if (m_pSearchPrinterListForImport) m_pSearchPrinterListForImport->CancelPrinter();
  bool drained = true;
  // The call stands before "&& drained" on purpose: the other way round, one part that timed out
  // would keep the next from being stopped and waited for.
  for (CMngSearchPrinterList* search : {m_pSearchPrinterList.get(), m_pSearchPrinterListForImport.get()})
    if (search) drained = search->StopAndWait(pumpEvents, left()) && drained;
  drained = m_drain.StopAndWait(pumpEvents, left()) && drained;
  if (!drained) LIST_LOG_E(0, "model threads still running after the stop's time limit.");
  return drained;
}

// ---- Settings -----------------------------------------------------------------------------------------

void CMngPrinterListModel::SetRetryInfo(uint32_t count, uint32_t interval) {
  // Read when SearchPrinters or CheckParams next runs; work already started keeps its earlier
  // values.
  m_retryCount = count;
  m_retryInterval = interval;
}

void CMngPrinterListModel::SetIpTrackerAdaptor(const IpTrackerAdaptor* adaptor) {
  if (!m_pIpTrackerAdaptor) {
    LIST_LOG_E(0, "m_pIpTrackerAdaptor is NULL");
    return;
  }
  *m_pIpTrackerAdaptor = adaptor ? *adaptor : IpTrackerAdaptor{nullptr, nullptr};
}

void CMngPrinterListModel::SetCommunEnvInfo(const CMngCommunEnvInfo* info) {
  if (!m_pCommunEnvInfo) {
    LIST_LOG_E(0, "m_pCommunEnvInfo is NULL");
    return;
  }
  // Passing null clears the text, so later checks get an empty one.
  m_pCommunEnvInfo->text = info ? info->text : "";
}
