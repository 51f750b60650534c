/*
 * Keeps the members of a calibration link, finds those whose calibration target lags behind the
 * others, and builds, copies and compares rows of the link tree. Members are only ever appended,
 * and their order is the order in which printer ids and lagging members come out. The warning list
 * is separate state: the comparison returns its result without storing it, so a caller has to set
 * it. Nothing here locks, so callers must keep threads apart.
 */
#include "CalibTabInfoMngModel/CalibLinkInfo.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

CCalibLinkInfo::CCalibLinkInfo(uint32_t groupNo, std::string mediaId, linkType type, bool calibLinkSupported)
    : m_groupNo(groupNo),
      m_mediaId(std::move(mediaId)),
      m_type(type),
      m_calibLinkSupported(calibLinkSupported) {}

void CCalibLinkInfo::GetLinkPrinters(std::vector<uint32_t>* ids) const {
  // Appends after whatever the list already holds; a null list is ignored.
  if (!ids) return;
  for (const auto& member : m_members) ids->push_back(member.printerId);
}

void CCalibLinkInfo::GetWarningPrinterIds(std::vector<uint32_t>* ids) const {
  if (ids) ids->insert(ids->end(), m_warningPrinters.begin(), m_warningPrinters.end());
}

bool CCalibLinkInfo::AddPrinterInfo(uint32_t printerId, uint8_t inkLevel, const std::string& makeTargetTime) {
  try {
    // If memory runs out, push_back leaves the members as they were. Duplicates are not checked,
    // so a printer added twice is listed twice.
    m_members.push_back({printerId, inkLevel, makeTargetTime});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CCalibLinkInfo::IncludePrinter(uint32_t printerId) const {
  return std::any_of(m_members.begin(), m_members.end(),
                     [&](const CalibLinkPrinterInfo& m) { return m.printerId == printerId; });
}

bool CCalibLinkInfo::IsWarningPrinter(uint32_t printerId) const {
  return std::find(m_warningPrinters.begin(), m_warningPrinters.end(), printerId) != m_warningPrinters.end();
}

// For example, times 100, 200, empty and unreadable give the first, third and fourth members; two
// equal times give none.
std::vector<uint32_t> CCalibLinkInfo::TargetDifferPrinters() const {
  // Each time read once and the two newest kept, so a large group costs one pass, not one per member.
  struct Time {
    bool empty;
    bool readable;
    uint64_t value;
  };
  std::vector<Time> times;
  times.reserve(m_members.size());
  size_t stamped = 0;
  // SIZE_MAX stands for "none yet".
  size_t newest = SIZE_MAX, second = SIZE_MAX;
  for (const auto& member : m_members) {
    Time time{member.makeTargetTime.empty(), false, 0};
    if (!time.empty) {
      ++stamped;
      time.readable = CommonUtil::string10_to_uint64(member.makeTargetTime.c_str(), &time.value);
    }
    const size_t index = times.size();
    // Stored before unreadable times are skipped, so that times[i] always belongs to m_members[i].
    times.push_back(time);
    if (!time.readable) continue;
    if (newest == SIZE_MAX || time.value > times[newest].value) {
      second = newest;
      newest = index;
    } else if (second == SIZE_MAX || time.value > times[second].value) {
      second = index;
    }
  }
  std::vector<uint32_t> differ;
  for (size_t i = 0; i < m_members.size(); ++i) {
    const Time& mine = times[i];
    bool older = false;
    if (mine.empty) {
      // When no member has a time, stamped is 0 and none of them differs.
      older = stamped > 0;  // another member has a time, readable or not
    } else if (!mine.readable) {
      older = true;
    } else {
      // The newest member is measured against the runner-up instead of itself; every other member
      // against the newest. With a single readable time there is no runner-up, so that member is
      // not older.
      const size_t other = i == newest ? second : newest;
      older = other != SIZE_MAX && times[other].value > mine.value;
    }
    if (older) differ.push_back(m_members[i].printerId);
  }
  return differ;
}

CCLinkTreeviewDispInfo::CCLinkTreeviewDispInfo(DISP_LINKTYPE type, uint32_t groupNo, uint32_t printerId,
                                               std::string mediaId, std::vector<std::string> markerIds)
    : m_type(type),
      m_groupNo(groupNo),
      m_printerId(printerId),
      m_mediaId(std::move(mediaId)),
      m_markerIds(std::move(markerIds)) {}

std::unique_ptr<CCLinkTreeviewDispInfo> CCLinkTreeviewDispInfo::Clone() const {
  try {
    return std::make_unique<CCLinkTreeviewDispInfo>(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CCLinkTreeviewDispInfo::IsSame(const CCLinkTreeviewDispInfo* other) const {
  if (!other) {
    VELMORA_APPLOG_E(0, "pCmpTarget is NULL.");
    return false;
  }
  // Warning and display group count too, so a row whose warning alone changed is not the same.
  return m_printerId == other->m_printerId && m_mediaId == other->m_mediaId &&
         m_groupNo == other->m_groupNo && m_type == other->m_type && m_dispGroupNo == other->m_dispGroupNo &&
         m_warning == other->m_warning && m_markerIds == other->m_markerIds;
}
