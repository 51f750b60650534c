// The calibration links of the calibration tab and the rows of its link tree.
#include <algorithm>
#include <new>

#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "Logger/LogEntry.h"

namespace {

// Media ids compare without regard to case (ASCII letters only, as strncasecmp in the C locale).
std::string lowerCase(std::string text) {
  // Only the bytes A to Z change, by their distance from 'A': 'C' is 2 above it and becomes 'c'.
  // All other bytes, including those of multibyte characters, stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

// Rebuilds all links from the manager's present data on each call, even when rows is null. New
// rows are added after those already in the list, so a caller wanting a fresh list must empty it
// first.
int CCalibTabInfoMngModel::GetCalibLinkDispInfo(std::vector<CCLinkTreeviewDispInfo>* rows) {
  CreateCalibLinkInfo();
  if (!rows) return 0;
  rows->reserve(rows->size() + m_links.size());  // one row a link but for groups' members
  for (const auto& link : m_links) ApendDispInfoListFrom(*link, rows);
  return 0;
}

int CCalibTabInfoMngModel::SortCalibLinkDispInfo(std::vector<CCLinkTreeviewDispInfo>* rows) const {
  if (!rows) return 1;
  // Headers are numbered from 1 in their present order, before the rows are moved. Member rows
  // keep the number they were built with.
  uint32_t next = 1;
  for (auto& row : *rows)
    if (row.GetDispLinkType() == CCLinkTreeviewDispInfo::DISP_GROUP_HEADER) row.SetDispGroupNo(next++);
  // Moves group rows ahead of single rows. The partition must be stable, because a member belongs
  // to its header only by standing after it: single A, header, member, member, single B becomes
  // header, member, member, single A, single B.
  std::stable_partition(rows->begin(), rows->end(), [](const CCLinkTreeviewDispInfo& row) {
    return row.GetDispLinkType() == CCLinkTreeviewDispInfo::DISP_GROUP_HEADER ||
           row.GetDispLinkType() == CCLinkTreeviewDispInfo::DISP_GROUP_MEMBER;
  });
  return 0;
}

// Searches the links left by the last CreateCalibLinkInfo and takes the media name from the
// group's first member. The result is empty when no group matches or that member's media cannot be
// read.
std::string CCalibTabInfoMngModel::GetLinkGroupToolTipName(const char* locale, uint32_t groupNo,
                                                           const std::string& mediaId) const {
  if (!m_manager) return {};
  for (const auto& link : m_links) {
    if (link->GetLinkType() != CCalibLinkInfo::LINK_GROUP || link->GetLinkGroupNo() != groupNo ||
        link->GetMediaId() != mediaId)
      continue;
    std::vector<uint32_t> members;
    link->GetLinkPrinters(&members);
    CMediaInfo media("");
    if (members.empty() || !m_manager->GetMediaInfoByPrinterId(members.front(), mediaId, &media)) return {};
    return media.GetName(locale);
  }
  return {};
}

// Goes through the printers in display order and turns each into links by its fetch state, its
// group and its media. Printers whose data cannot be read are set aside in fallback and settled at
// the end, when it is known whether they already have a link. Unsupported printers get no link.
int CCalibTabInfoMngModel::CreateCalibLinkInfo() {
  m_links.clear();
  m_individualLinks.clear();
  if (!m_manager) return 0;
  std::vector<uint32_t> fallback;
  const std::vector<uint32_t> ids = m_printers.GetPrinterIdsWithSortDisplayName();
  m_links.reserve(ids.size());
  for (uint32_t id : ids) {
    bool supported = true;
    if (const unsigned result = m_manager->SupportedCalLinkPrinter(id, &supported)) {
      VELMORA_APPLOG_E(result, "SupportedCalLinkPrinter() failed.");
      continue;
    }
    if (!supported) {
      VELMORA_APPLOG_D(0, "not support calibration.");
      continue;
    }
    uint32_t state = 0;
    if (m_manager->GetPrinterGettingStatus(id, &state) != 0) {
      VELMORA_APPLOG_E(0, "GetPrinterGettingStatus() failed.");
      fallback.push_back(id);
      continue;
    }
    // Only these two states go on to the group and media lookups. Note that the pending state also
    // counts as updating elsewhere. A printer in another state gets a single link with an empty
    // media id.
    if (state != HOLD_STATUS_CUSTOM_PENDING && state != HOLD_STATUS_COMPLETE) {
      AppendIndividualLinkOnce(id, "");
      continue;
    }
    uint32_t group = 0;
    if (m_manager->GetCalibGroupByPrinterId(id, &group) != 0) {
      VELMORA_APPLOG_E(0, "GetCalibGroupByPrinterId() failed.");
      fallback.push_back(id);
      continue;
    }
    // Here a printer can get several links, one for each different medium in its bins. The same
    // medium in two bins gives one link, since both append paths skip duplicates.
    if (EnableGetFeedingMedia(id)) {
      std::vector<CInputbinInfo> bins;
      if (!m_manager->GetInputbinInfoByPrinterId(id, &bins)) continue;
      size_t fed = 0;
      for (const CInputbinInfo& bin : bins) {
        if (bin.fedMediaId.empty()) continue;
        ++fed;
        CMediaInfo media("");
        if (LinkFieldsOf(id, bin.fedMediaId, &media)) {
          AppendCalibLinkInfo(id, group, media);
        } else {
          VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId failed. printerId[%d] mediaId[%s]",
                           static_cast<int>(id), bin.fedMediaId.c_str());
          // The printer may already have a link from another bin, or be set aside more than once.
          // If bin 1 gave a link and bin 2 fails, the loop at the end finds the printer in a link
          // and adds no empty one.
          fallback.push_back(id);
        }
      }
      // Counts filled bins, not links made: a printer whose bins are all empty still gets one row,
      // without a medium.
      if (fed == 0) AppendIndividualLinkOnce(id, "");
      continue;
    }
    std::vector<std::string> mediaIds;
    if (!m_manager->GetMediaIdListByPrinterId(id, &mediaIds)) {
      VELMORA_APPLOG_E(0, "GetMediaIdListByPrinterId() failed. printerId");
      fallback.push_back(id);
      continue;
    }
    if (mediaIds.empty()) {
      fallback.push_back(id);
      continue;
    }
    // The stored selection wins if the printer still lists that medium. Next comes the first
    // medium with a calibration type, then simply the first in the list, which is known not to be
    // empty here.
    std::string chosen;
    const auto selected = m_selectedMedia.find(id);
    if (selected != m_selectedMedia.end() &&
        std::find(mediaIds.begin(), mediaIds.end(), selected->second) != mediaIds.end()) {
      chosen = selected->second;
    } else {
      chosen = SerchFirstEnableCalibMediaId(id, mediaIds);
      if (chosen.empty()) chosen = mediaIds.front();
      // An outdated selection is overwritten with the medium now shown. A printer that had no
      // selection is not given one.
      if (selected != m_selectedMedia.end()) selected->second = chosen;
    }
    CMediaInfo media("");
    if (LinkFieldsOf(id, chosen, &media)) {
      AppendCalibLinkInfo(id, group, media);
    } else {
      VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId failed. printerId[%d] mediaId[%s]", static_cast<int>(id),
                       chosen.c_str());
      fallback.push_back(id);
    }
  }
  // Runs after all other links exist, so a printer gets an empty link only if it appears nowhere
  // else. Repeated ids do no harm, because the first pass through makes the printer a member.
  for (uint32_t id : fallback) {
    const bool member = std::any_of(m_links.begin(), m_links.end(),
                                    [id](const auto& link) { return link->IncludePrinter(id); });
    if (!member) AppendIndividualLinkOnce(id, "");
  }
  // Has to come last, as a group's members can only be compared once all of them have joined.
  SetCalibWarningPrinter();
  return 0;
}

// Copies just the four fields that building a link needs, so the other fields of media must not be
// relied on. The caller must have checked m_manager, as CreateCalibLinkInfo does at its start.
bool CCalibTabInfoMngModel::LinkFieldsOf(uint32_t printerId, const std::string& mediaId,
                                         CMediaInfo* media) const {
  return m_manager->ReadMediaInfoByPrinterId(printerId, mediaId, [&](const CMediaInfo& stored) {
    *media = CMediaInfo(stored.GetId());
    media->SetAppliedMedia(stored.GetAppliedMedia());
    media->SetInkLevel(stored.GetInkLevel());
    media->SetMakeTargetTime(stored.GetMakeTargetTime());
  });
}

// Keeps m_links and the key set m_individualLinks in step, so that a duplicate is found without
// searching the links. If memory runs out, neither keeps an entry and the printer simply gets no
// link here.
void CCalibTabInfoMngModel::AppendIndividualLinkOnce(uint32_t printerId, const std::string& mediaId) {
  if (ExistSameIndividualLinkInfo(printerId, mediaId)) return;
  if (std::unique_ptr<CCalibLinkInfo> link = CreateIndividualLinkInfo(printerId, mediaId)) {
    try {
      // The key goes in first and is taken out again if the link cannot be stored. A key left
      // without its link would block every later attempt until the next rebuild.
      const auto kept = m_individualLinks.emplace(printerId, lowerCase(mediaId)).first;
      try {
        m_links.push_back(std::move(link));
      } catch (const std::bad_alloc&) {
        m_individualLinks.erase(kept);
      }
    } catch (const std::bad_alloc&) {
    }
  }
}

bool CCalibTabInfoMngModel::ExistSameIndividualLinkInfo(uint32_t printerId,
                                                        const std::string& mediaId) const {
  // The id is compared in lower case, so "Plain" and "PLAIN" on the same printer count as one
  // link.
  if (!m_individualLinks.count({printerId, lowerCase(mediaId)})) return false;
  VELMORA_APPLOG_D(0, "same CCalibLinkInfo found.");
  return true;
}

// An individual link has group number 0, and its one printer is entered with ink level 0 and no
// target time. Null means that the support query, the allocation or the adding of the printer
// failed.
std::unique_ptr<CCalibLinkInfo> CCalibTabInfoMngModel::CreateIndividualLinkInfo(
    uint32_t printerId, const std::string& mediaId) const {
  bool supported = false;
  if (!m_manager || m_manager->SupportedCalLinkPrinter(printerId, &supported) != 0) return nullptr;
  std::unique_ptr<CCalibLinkInfo> link(
      new (std::nothrow) CCalibLinkInfo(0, mediaId, CCalibLinkInfo::LINK_INDIVIDUAL, supported));
  if (!link || !link->AddPrinterInfo(printerId, 0, "")) return nullptr;
  return link;
}

std::unique_ptr<CCalibLinkInfo> CCalibTabInfoMngModel::CreateGroupLinkInfo(uint32_t printerId,
                                                                           uint32_t groupNo,
                                                                           const CMediaInfo& media) const {
  bool supported = false;
  if (!m_manager || m_manager->SupportedCalLinkPrinter(printerId, &supported) != 0) {
    VELMORA_APPLOG_E(0, "SupportedCalLinkPrinter() failed.");
    return nullptr;
  }
  std::unique_ptr<CCalibLinkInfo> link(
      new (std::nothrow) CCalibLinkInfo(groupNo, media.GetId(), CCalibLinkInfo::LINK_GROUP, supported));
  if (!link) {
    VELMORA_APPLOG_E(0, "new CCalibLinkInfo failed.");
    return nullptr;
  }
  if (!link->AddPrinterInfo(printerId, media.GetInkLevel(), media.GetMakeTargetTime())) {
    VELMORA_APPLOG_E(0, "AddPrinter() failed.");
    return nullptr;
  }
  return link;
}

bool CCalibTabInfoMngModel::AppendCalibLinkInfo(uint32_t printerId, uint32_t groupNo,
                                                const CMediaInfo& media) {
  // A printer joins a group only if it has a group number and the medium's applied medium is the
  // medium itself. In group 2, medium "A" applied as "A" gives a group link, but "A" applied as
  // "B" gives an individual one.
  if (groupNo != 0 && media.GetAppliedMedia() == media.GetId()) {
    if (!AppendGroupLinkInfo(printerId, groupNo, media)) VELMORA_APPLOG_E(0, "AppendGroupLinkInfo() failed.");
  } else {
    AppendIndividualLinkOnce(printerId, media.GetId());
  }
  return true;
}

// A group link is identified by its type, media id and group number together. The printer joins
// the link that matches, or a new one is created with it as first member.
bool CCalibTabInfoMngModel::AppendGroupLinkInfo(uint32_t printerId, uint32_t groupNo,
                                                const CMediaInfo& media) {
  for (const auto& link : m_links) {
    if (link->GetLinkType() != CCalibLinkInfo::LINK_GROUP || link->GetMediaId() != media.GetId() ||
        link->GetLinkGroupNo() != groupNo)
      continue;
    // Happens when one printer has the same medium in two bins; this counts as success and leaves
    // the link unchanged.
    if (link->IncludePrinter(printerId)) {
      VELMORA_APPLOG_D(0, "same printerId found.");
      return true;
    }
    if (!link->AddPrinterInfo(printerId, media.GetInkLevel(), media.GetMakeTargetTime())) {
      VELMORA_APPLOG_E(0, "AddPrinter() failed.");
      return false;
    }
    return true;
  }
  std::unique_ptr<CCalibLinkInfo> link = CreateGroupLinkInfo(printerId, groupNo, media);
  if (!link) {
    VELMORA_APPLOG_E(0, "CreateGroupLinkInfo() failed. printerId[%u]", printerId);
    return false;
  }
  try {
    m_links.push_back(std::move(link));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Returns the first id, in the given order, whose calibration type is not 0, or an empty string if
// there is none. A medium that cannot be read is passed over.
std::string CCalibTabInfoMngModel::SerchFirstEnableCalibMediaId(uint32_t printerId,
                                                                const std::vector<std::string>& ids) const {
  for (const std::string& id : ids) {
    int32_t calibType = 0;
    if (m_manager &&
        m_manager->ReadMediaInfoByPrinterId(
            printerId, id, [&](const CMediaInfo& media) { calibType = media.GetCalibrationType(); }) &&
        calibType != 0)
      return id;
  }
  return {};
}

void CCalibTabInfoMngModel::SetCalibWarningPrinter() {
  for (const auto& link : m_links) {
    if (link->GetLinkType() != CCalibLinkInfo::LINK_GROUP) continue;
    const std::vector<uint32_t> warnings = link->TargetDifferPrinters();
    if (!warnings.empty()) {
      link->SetWarningPrinter(warnings);
      link->SetWarningMsgType(1);
    }
  }
}

// An individual link gives one row. A group of three gives four rows, the header and then its
// members; a link without printers gives none.
void CCalibTabInfoMngModel::ApendDispInfoListFrom(const CCalibLinkInfo& link,
                                                  std::vector<CCLinkTreeviewDispInfo>* rows) const {
  if (!rows) return;
  std::vector<uint32_t> members;
  link.GetLinkPrinters(&members);
  if (members.empty()) return;
  const std::string& mediaId = link.GetMediaId();
  auto warningOf = [&](uint32_t id) {
    return IsWaringPrinterGuideMessage(GetPrinterGuideMessageType(id, mediaId));
  };
  using Row = CCLinkTreeviewDispInfo;
  // A group with a single member is shown as a plain row without a header, but the row keeps its
  // group number.
  if (link.GetLinkType() == CCalibLinkInfo::LINK_INDIVIDUAL || members.size() == 1) {
    const Row::DISP_LINKTYPE type =
        link.GetLinkType() == CCalibLinkInfo::LINK_INDIVIDUAL && !link.IsSupportedCalibLink()
            ? Row::DISP_SINGLE_NO_LINK
            : Row::DISP_SINGLE;
    Row row(type, link.GetLinkGroupNo(), members.front(), mediaId, GetMarkerIdList(members.front()));
    row.SetWarning(warningOf(members.front()));
    rows->push_back(std::move(row));
    return;
  }
  // The header stands for no single printer, so its printer id is 0. It borrows the marker list of
  // the first member and gets no warning of its own.
  rows->emplace_back(Row::DISP_GROUP_HEADER, link.GetLinkGroupNo(), 0, mediaId,
                     GetMarkerIdList(members.front()));
  for (uint32_t id : members) {
    Row row(Row::DISP_GROUP_MEMBER, link.GetLinkGroupNo(), id, mediaId, GetMarkerIdList(id));
    // A member is marked for either of two reasons: the link lists it among its warning printers,
    // or its own guide message is a warning. Single rows use only the second.
    row.SetWarning(link.IsWarningPrinter(id) || warningOf(id));
    rows->push_back(std::move(row));
  }
}
