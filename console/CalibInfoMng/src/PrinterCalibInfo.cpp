/*
 * Keeps what is known about one printer: its port, media, input bins, markers and the state of its
 * data fetch. A background worker fills the record while other threads query it, so the methods
 * lock one mutex around the shared fields and mostly hand out copies. Media are owned through
 * unique_ptr and go in as clones, which keeps callers' objects apart from the list. The fetch
 * status doubles as a gate: a conditional change under the lock decides who may start a worker.
 */
#include "CalibInfoMng/PrinterCalibInfo.h"

#include <algorithm>
#include <new>

#include "Logger/LogEntry.h"

using Lock = std::lock_guard<std::mutex>;

CPrinterCalibInfo::CPrinterCalibInfo(uint32_t printerId, std::string portName, std::string portType,
                                     std::string portOption, uint32_t locationId, int32_t nicIndex,
                                     bool calibLinkSupported)
    : m_printerId(printerId),
      m_portName(std::move(portName)),
      m_portType(std::move(portType)),
      m_portOption(std::move(portOption)),
      m_locationId(locationId),
      m_nicIndex(nicIndex),
      m_calibLinkSupported(calibLinkSupported) {}

void CPrinterCalibInfo::Initialize(uint32_t groupNo, bool feedingInfoAvailable) {
  Lock lock(m_mutex);
  m_calibGroupNo = groupNo;
  m_feedingInfoAvailable = feedingInfoAvailable;
}

// Adds clones to the end of the list without emptying it first: two media held plus three passed
// gives five. The lock spans the whole loop, so readers never see half a batch. If memory runs out
// the entire list is cleared, including media that were there before the call.
bool CPrinterCalibInfo::SetMediaList(const std::vector<CMediaInfo>* media) {
  if (!media) return false;
  Lock lock(m_mutex);
  for (const CMediaInfo& one : *media) {
    std::unique_ptr<CMediaInfo> copy = one.CloneMedia();
    if (!copy) {
      m_mediaList.clear();
      return false;
    }
    try {
      m_mediaList.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
      m_mediaList.clear();
      return false;
    }
  }
  return true;
}

void CPrinterCalibInfo::GetMediaIdList(std::vector<std::string>* ids) const {
  if (!ids) return;
  Lock lock(m_mutex);
  for (const auto& media : m_mediaList) ids->push_back(media->GetId());
}

// Takes no lock: the caller must already hold m_mutex and may use the pointer only while holding
// it, since an erase or clear frees the object. With duplicate ids the first one is found.
CMediaInfo* CPrinterCalibInfo::FindMedia(const std::string& mediaId) const {
  for (const auto& media : m_mediaList)
    if (media->HasId(mediaId)) return media.get();
  return nullptr;
}

std::optional<CMediaInfo> CPrinterCalibInfo::GetMediaInfoByMediaId(const std::string& mediaId) const {
  Lock lock(m_mutex);
  // The copy is made under the lock, so the caller's value stays valid after the medium is changed
  // or erased.
  if (const CMediaInfo* media = FindMedia(mediaId)) return *media;
  return std::nullopt;
}

bool CPrinterCalibInfo::ReplaceMediaInfo(const CMediaInfo& replacement) {
  return ModifyMediaInfo(replacement.GetId(), [&](CMediaInfo& media) { media = replacement; });
}

// Runs the callback with m_mutex held. The mutex is not recursive, so the callback must not call a
// locking method of the same record. False means the id is absent and the callback did not run.
bool CPrinterCalibInfo::ModifyMediaInfo(const std::string& mediaId,
                                        const std::function<void(CMediaInfo&)>& change) {
  Lock lock(m_mutex);
  CMediaInfo* media = FindMedia(mediaId);
  if (media) change(*media);
  return media != nullptr;
}

// Lets a caller look at a medium without copying it. The reference is good only during the
// callback, which is bound by the same locking rule as in ModifyMediaInfo.
bool CPrinterCalibInfo::ReadMediaInfo(const std::string& mediaId,
                                      const std::function<void(const CMediaInfo&)>& read) const {
  Lock lock(m_mutex);
  const CMediaInfo* media = FindMedia(mediaId);
  if (media) read(*media);
  return media != nullptr;
}

void CPrinterCalibInfo::AppendMediaInfo(const CMediaInfo* media) {
  if (!media) {
    VELMORA_APPLOG_E(0, "pAppendInfo is NULL.");
    return;
  }
  // Cloning happens before the lock is taken, so other threads do not wait for the copy.
  std::unique_ptr<CMediaInfo> copy = media->CloneMedia();
  if (!copy) return;
  Lock lock(m_mutex);
  try {
    // If the vector cannot grow, it keeps its old content and the clone is freed on return.
    m_mediaList.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
  }
}

std::unique_ptr<CMediaInfo> CPrinterCalibInfo::EraseOneMeidaInfo(const std::string& mediaId) {
  Lock lock(m_mutex);
  const auto found = std::find_if(m_mediaList.begin(), m_mediaList.end(),
                                  [&](const auto& media) { return media->HasId(mediaId); });
  if (found == m_mediaList.end()) return nullptr;
  // The pointer is moved out before the erase, which would otherwise destroy the medium. Ownership
  // passes to the caller.
  std::unique_ptr<CMediaInfo> taken = std::move(*found);
  m_mediaList.erase(found);
  return taken;
}

void CPrinterCalibInfo::ClearMediaInfo() {
  Lock lock(m_mutex);
  m_mediaList.clear();
}

std::vector<std::unique_ptr<CMediaInfo>> CPrinterCalibInfo::ClearNoDeleteMediaInfo() {
  Lock lock(m_mutex);
  // Hands the whole list to the caller and leaves an empty one behind, so the media live on until
  // the caller drops them.
  return std::exchange(m_mediaList, {});
}

bool CPrinterCalibInfo::IsMediaInfoFailed() const {
  Lock lock(m_mutex);
  // One failed medium is enough for true; an empty list gives false.
  return std::any_of(m_mediaList.begin(), m_mediaList.end(), [](const auto& media) {
    return media->GetGettingStatus() == HOLD_STATUS_COMMUNICATION_FAILED ||
           media->GetGettingStatus() == HOLD_STATUS_FAILED;
  });
}

bool CPrinterCalibInfo::SetInputbinInfo(const std::vector<CInputbinInfo>* inputbins) {
  if (!inputbins) return false;
  Lock lock(m_mutex);
  try {
    // Appends to the bins already held, whereas SetPhysicalInputbinList replaces its list. On a
    // lack of memory all bins are dropped, old ones included.
    m_inputbinList.insert(m_inputbinList.end(), inputbins->begin(), inputbins->end());
  } catch (const std::bad_alloc&) {
    m_inputbinList.clear();
    return false;
  }
  return true;
}

bool CPrinterCalibInfo::GetInputbinInfo(std::vector<CInputbinInfo>* inputbins) const {
  if (!inputbins) return false;
  Lock lock(m_mutex);
  *inputbins = m_inputbinList;
  return true;
}

void CPrinterCalibInfo::ClearInputbinInfo() {
  Lock lock(m_mutex);
  m_inputbinList.clear();
}

void CPrinterCalibInfo::SetPhysicalInputbinList(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::vector<CInputbinInfo> physical;
  for (const auto& [id, dispId] : pairs) physical.emplace_back(id, dispId, std::string());
  Lock lock(m_mutex);
  m_physicalInputbins = std::move(physical);
}

std::vector<CInputbinInfo> CPrinterCalibInfo::GetPhysicalInputbinList() const {
  Lock lock(m_mutex);
  return m_physicalInputbins;
}

void CPrinterCalibInfo::SetMarkerList(const std::vector<std::string>& markers) {
  Lock lock(m_mutex);
  m_markers = markers;
}

std::vector<std::string> CPrinterCalibInfo::GetMarkerList() const {
  Lock lock(m_mutex);
  return m_markers;
}

void CPrinterCalibInfo::SetUniqueId(const std::string& id) {
  Lock lock(m_mutex);
  m_uniqueId = id;
}

std::string CPrinterCalibInfo::GetUniqueId() const {
  Lock lock(m_mutex);
  return m_uniqueId;
}

void CPrinterCalibInfo::GetPortInfo(std::string* portName, std::string* portType, std::string* portOption,
                                    uint32_t* locationId, int32_t* nicIndex) const {
  // All five outputs are required: one null pointer means none is written, and the caller gets no
  // sign of it.
  if (!portName || !portType || !portOption || !locationId || !nicIndex) return;
  Lock lock(m_mutex);
  *portName = m_portName;
  *portType = m_portType;
  *portOption = m_portOption;
  *locationId = m_locationId;
  *nicIndex = m_nicIndex;
}

void CPrinterCalibInfo::SetPortName(const std::string& portName) {
  Lock lock(m_mutex);
  m_portName = portName;
}

void CPrinterCalibInfo::SetCalibGroupNo(uint32_t groupNo) {
  Lock lock(m_mutex);
  m_calibGroupNo = groupNo;
}

uint32_t CPrinterCalibInfo::GetCalibGroupNo() const {
  Lock lock(m_mutex);
  return m_calibGroupNo;
}

bool CPrinterCalibInfo::GetEnableGetInputbinInfo() const {
  Lock lock(m_mutex);
  return m_feedingInfoAvailable;
}

void CPrinterCalibInfo::SetSelectedMedia(const std::string& mediaId) {
  Lock lock(m_mutex);
  m_selectedMedia = mediaId;
}

uint32_t CPrinterCalibInfo::GetGettingStatus() const {
  Lock lock(m_mutex);
  return m_gettingStatus;
}

void CPrinterCalibInfo::SetGettingStatus(uint32_t status) {
  Lock lock(m_mutex);
  m_gettingStatus = status;
}

// Tests and sets the status under one lock, so of two threads asking for the same change only one
// gets true. For example, with from = {COMPLETE, FAILED} and to = FETCHING, the first call moves
// COMPLETE to FETCHING; the second finds FETCHING, which is not in the set, and returns false.
bool CPrinterCalibInfo::ChangeGettingStatusFrom(std::initializer_list<uint32_t> from, uint32_t to) {
  Lock lock(m_mutex);
  if (std::find(from.begin(), from.end(), m_gettingStatus) == from.end()) return false;
  m_gettingStatus = to;
  return true;
}

void CPrinterCalibInfo::DataSetFinish() {
  Lock lock(m_mutex);
  // getOnePrinterInfoThread reads this flag to choose between a first fetch and an update.
  m_dataObtained = true;
}

bool CPrinterCalibInfo::IsObtainedData() const {
  Lock lock(m_mutex);
  return m_dataObtained;
}

int64_t CPrinterCalibInfo::GetPopHUpdatetime() const {
  Lock lock(m_mutex);
  return m_popHeaderUpdateTime;
}

void CPrinterCalibInfo::SetPopHUpdateTime(int64_t time) {
  Lock lock(m_mutex);
  m_popHeaderUpdateTime = time;
}
