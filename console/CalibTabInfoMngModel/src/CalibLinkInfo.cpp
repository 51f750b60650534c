#include "CalibTabInfoMngModel/CalibLinkInfo.h"

#include <algorithm>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

CCalibLinkInfo::CCalibLinkInfo(uint32_t groupNo, std::string mediaId, linkType type, bool calibLinkSupported)
    : m_groupNo(groupNo),
      m_mediaId(std::move(mediaId)),
      m_type(type),
      m_calibLinkSupported(calibLinkSupported) {}

void CCalibLinkInfo::GetLinkPrinters(std::vector<uint32_t>* ids) const {
  if (!ids) return;
  for (const auto& member : m_members) ids->push_back(member.printerId);
}

void CCalibLinkInfo::GetWarningPrinterIds(std::vector<uint32_t>* ids) const {
  if (ids) ids->insert(ids->end(), m_warningPrinters.begin(), m_warningPrinters.end());
}

bool CCalibLinkInfo::AddPrinterInfo(uint32_t printerId, uint8_t inkLevel, const std::string& makeTargetTime) {
  try {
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

bool CCalibLinkInfo::IsCalibTargetDiffer(uint32_t printerId) const {
  const auto self = std::find_if(m_members.begin(), m_members.end(),
                                 [&](const CalibLinkPrinterInfo& m) { return m.printerId == printerId; });
  if (self == m_members.end()) return false;
  const std::string& mine = self->makeTargetTime;
  uint64_t myTime = 0;
  if (!mine.empty() && !CommonUtil::string10_to_uint64(mine.c_str(), &myTime)) return true;
  for (const auto& other : m_members) {
    if (&other == &*self || other.makeTargetTime.empty()) continue;
    if (mine.empty()) return true;
    uint64_t theirs = 0;
    if (!CommonUtil::string10_to_uint64(other.makeTargetTime.c_str(), &theirs)) continue;
    if (theirs > myTime) return true;
  }
  return false;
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
  return m_printerId == other->m_printerId && m_mediaId == other->m_mediaId &&
         m_groupNo == other->m_groupNo && m_type == other->m_type && m_dispGroupNo == other->m_dispGroupNo &&
         m_warning == other->m_warning && m_markerIds == other->m_markerIds;
}
