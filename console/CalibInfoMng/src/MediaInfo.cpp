/*
 * Holds the calibration data of one medium and answers lookups on it: a display name by locale,
 * and input bins by either of their two ids. The pointer-taking setters ignore null and leave the
 * old data in place. Copying reports a lack of memory as a null pointer, so callers test the
 * result instead of catching.
 */
#include "CalibInfoMng/MediaInfo.h"

#include <new>

#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

CMediaInfo::CMediaInfo(std::string mediaId) : m_mediaId(std::move(mediaId)) {}

std::string CMediaInfo::GetName(const char* locale) const {
  if (!locale) {
    VELMORA_APPLOG_E(0, "langId is NULL.");
    return {};
  }
  uint16_t languageId = 0;
  if (!CommonUtil::convertLocaleIdentifierToWindowsLocaleCode(locale, &languageId)) {
    VELMORA_APPLOG_E(0, "convertLocaleIdentifierToWindowsLocaleCode failed. langId[%s]", locale);
    return {};
  }
  // An exact language match comes first. Otherwise the container's first name stands in, so a
  // medium with a single name shows it for every locale that converts.
  const auto found = m_names.find(languageId);
  if (found != m_names.end()) return found->second;
  return m_names.empty() ? std::string() : m_names.begin()->second;
}

void CMediaInfo::GetEnableInputbinDispIDs(std::vector<std::string>* ids) const {
  if (!ids) return;
  for (const auto& [execId, dispId] : m_enabledInputbins) ids->push_back(dispId);
}

// Walks the pairs in order, so the first bin wins when two share a display id. An empty result
// means no match.
std::string CMediaInfo::GetExecBinId(const std::string& dispId) const {
  for (const auto& [execId, display] : m_enabledInputbins)
    if (display == dispId) return execId;
  return {};
}

void CMediaInfo::SetNames(const MediaNamePairs* names) {
  if (!names) return;
  m_names.clear();
  for (const auto& [languageId, name] : *names) m_names.emplace(languageId, name);  // first one wins
}

void CMediaInfo::SetEnableInputbinDispIDs(const std::vector<std::pair<std::string, std::string>>* pairs) {
  if (pairs) m_enabledInputbins = *pairs;
}

std::unique_ptr<velmora::calibinfomng::IMediaInfo> CMediaInfo::Clone() const { return CloneMedia(); }

std::unique_ptr<CMediaInfo> CMediaInfo::CloneMedia() const {
  try {
    // Copying the members allocates too, so running out of memory there also ends as null.
    return std::make_unique<CMediaInfo>(*this);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CMediaInfo::operator==(const CMediaInfo& o) const {
  return m_mediaId == o.m_mediaId && m_names == o.m_names && m_calibType == o.m_calibType &&
         m_calibStatus == o.m_calibStatus && m_calibTime == o.m_calibTime &&
         m_recommendation == o.m_recommendation && m_enabledInputbins == o.m_enabledInputbins &&
         m_appliedMedia == o.m_appliedMedia && m_inkLevel == o.m_inkLevel &&
         m_gettingStatus == o.m_gettingStatus && m_custom == o.m_custom &&
         m_makeTargetTime == o.m_makeTargetTime && m_checksum == o.m_checksum;
}
