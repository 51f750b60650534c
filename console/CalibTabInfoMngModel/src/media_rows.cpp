// Media-list rows, recommendation status and sort number, the guide messages and the calibration
// state of one media.
#include <strings.h>

#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "Logger/LogEntry.h"

namespace {

// The three bands of a recommendation; a value with the highest bit set is below 90.
enum class Band { Below90, From90To99, From100 };

Band bandOf(uint32_t recommendation) {
  // Compared as signed, 0x80000000 is negative and lands in Below90; as an unsigned value it would
  // count as 100 or more. The edges are 90 and 100: 89 is Below90, 90 and 99 are From90To99, 100
  // is From100.
  const auto value = static_cast<int32_t>(recommendation);
  if (value < 90) return Band::Below90;
  return value < 100 ? Band::From90To99 : Band::From100;
}

bool isFailed(uint32_t state) {
  return state == HOLD_STATUS_COMMUNICATION_FAILED || state == HOLD_STATUS_FAILED;
}

}  // namespace

// The appliedIsItself flag is tested first, so the recommendation counts only for a media that
// uses its own calibration. Otherwise a non-empty applied id decides, and calibType matters only
// when nothing is applied.
MEDIA_RECOMMEND_STAT GetRecommendStat(int32_t calibType, const std::string& appliedMediaId,
                                      int32_t recommendation, bool appliedIsItself) {
  if (appliedIsItself) {
    switch (bandOf(static_cast<uint32_t>(recommendation))) {
      case Band::Below90: return RECOMMEND_SELF_BELOW_90;
      case Band::From90To99: return RECOMMEND_SELF_90_TO_99;
      case Band::From100: return RECOMMEND_SELF_100_UP;
    }
  }
  if (!appliedMediaId.empty()) return RECOMMEND_OTHER_MEDIA;
  return calibType != 0 ? RECOMMEND_NONE_TYPED : RECOMMEND_NONE_NO_TYPE;
}

// Returns 0 with the row filled, 1 for a null row, 2 when the manager or the media is missing and
// 5 when the media is not fetched yet; on 1, 2 and 5 the row is untouched. calibTime and
// feedingInputbinId are written only when there is a value, so pass a fresh row.
int CCalibTabInfoMngModel::GetMediaListDispInfo(const char* locale, uint32_t printerId,
                                                const std::string& mediaId, MEDIALIST_DISPINFO* row) const {
  if (!row) return 1;
  CMediaInfo media("");
  if (!m_manager || !m_manager->GetMediaInfoByPrinterId(printerId, mediaId, &media)) return 2;
  if (media.GetGettingStatus() == HOLD_STATUS_NOT_FETCHED) return 5;
  row->mediaId = mediaId;
  row->mediaName = media.GetName(locale);
  row->recommendation = media.GetCalibRecommendation();
  if (!media.GetCalibrationTime().empty())
    row->calibTime = ConvertDateTimeIntoDisplayFormat(media.GetCalibrationTime());
  row->appliedMediaId = media.GetAppliedMedia();
  row->appliedMediaName.clear();
  // An applied media that cannot be found costs only its name: the failure is logged, the name
  // stays empty and the row still succeeds.
  if (!row->appliedMediaId.empty()) {
    CMediaInfo applied("");
    if (m_manager->GetMediaInfoByPrinterId(printerId, row->appliedMediaId, &applied))
      row->appliedMediaName = applied.GetName(locale);
    else
      VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId() failed. printerId[%u] mediaId[%s]", printerId,
                       row->appliedMediaId.c_str());
  }
  row->appliedIsItself = mediaId == row->appliedMediaId;
  row->recommendStat = GetRecommendStat(media.GetCalibrationType(), row->appliedMediaId,
                                        static_cast<int32_t>(row->recommendation), row->appliedIsItself);
  row->custom = media.GetCustumMedia();
  row->sortNo = GetRecostatSortNum(printerId, &media, row->recommendStat);
  std::vector<CInputbinInfo> bins;
  if (m_manager->GetInputbinInfoByPrinterId(printerId, &bins)) {
    for (const CInputbinInfo& bin : bins)
      if (bin.fedMediaId == mediaId) {
        row->feedingInputbinId = bin.inputbinId;
        break;
      }
  } else {
    VELMORA_APPLOG_E(0, "GetInputbinInfoByPrinterId() failed. printerId[%u]", printerId);
  }
  // A media whose fetch failed still gets a row and result 0; this flag and sort number 9 mark it.
  row->gettingFailed = isFailed(media.GetGettingStatus());
  return 0;
}

// Gives 1 to 8 by status, and 9 for a null media, a failed fetch or an applied media that cannot
// be found. For a media that uses another one, the band is the other's: with its own
// recommendation at 10 and the applied media's at 90, the result is 6.
uint32_t CCalibTabInfoMngModel::GetRecostatSortNum(uint32_t printerId, const CMediaInfo* media,
                                                   MEDIA_RECOMMEND_STAT stat) const {
  if (!media || isFailed(media->GetGettingStatus())) return 9;
  switch (stat) {
    case RECOMMEND_NONE_TYPED: return 1;
    case RECOMMEND_SELF_100_UP: return 2;
    case RECOMMEND_SELF_90_TO_99: return 3;
    case RECOMMEND_NONE_NO_TYPE: return 4;
    case RECOMMEND_SELF_BELOW_90: return 7;
    case RECOMMEND_OTHER_MEDIA: {
      if (media->GetAppliedMedia().empty()) return 9;
      CMediaInfo applied("");
      if (!m_manager || !m_manager->GetMediaInfoByPrinterId(printerId, media->GetAppliedMedia(), &applied)) {
        VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId() failed. printerId[%u] mediaId[%s]", printerId,
                         media->GetAppliedMedia().c_str());
        return 9;
      }
      switch (bandOf(applied.GetCalibRecommendation())) {
        case Band::From100: return 5;
        case Band::From90To99: return 6;
        case Band::Below90: return 8;
      }
      return 9;
    }
  }
  VELMORA_APPLOG_E(static_cast<uint32_t>(stat), "unknown status.");
  return 9;
}

// The manager's result is looked at before the state: 7, also used when there is no manager, gives
// 2, and another non-zero result gives 6. On 0 the state goes through the table, so state 3
// becomes 0, and a state past its end gives 6.
uint32_t CCalibTabInfoMngModel::GetPrinterGettingStatus(uint32_t printerId) const {
  uint32_t state = HOLD_STATUS_FAILED;
  const unsigned result = m_manager ? m_manager->GetPrinterGettingStatus(printerId, &state) : 7u;
  if (result == 7) return 2;
  if (result != 0) return 6;
  static constexpr uint32_t kShown[] = {5, 3, 8, 0, 7, 4};  // by E_HOLD_STATUS
  return state < std::size(kShown) ? kShown[state] : 6;
}

// Asks the printer first, then the media, then the applied media; the first level that settles the
// message ends the search. A failed printer therefore hides what its media would say.
PRINTER_GUIDE_MESSAGE_TYPE CCalibTabInfoMngModel::GetPrinterGuideMessageType(
    uint32_t printerId, const std::string& mediaId) const {
  const uint32_t shown = GetPrinterGettingStatus(printerId);
  switch (shown) {
    case 3:
    case 5: return GUIDE_NOT_FETCHED;
    case 4: return GUIDE_FETCH_FAILED;
    case 7: return GUIDE_COMMUNICATION_FAILED;
    case 0:
    case 8: break;
    default:
      VELMORA_APPLOG_E(0, "GetPrinterGettingStatus() return wrong value. [%u]", shown);
      return GUIDE_UNKNOWN;
  }
  if (mediaId.empty()) return GUIDE_NO_MEDIA;
  // Read in place: every row of the link tree asks this on every redraw.
  uint32_t state = 0, recommendation = 0;
  int32_t calibType = 0;
  std::string applied;
  // m_manager needs no check here: without it the shown value is 2, which has already left through
  // the default case. The callback only copies four values out, so the second lookup below starts
  // after this one has returned.
  if (!m_manager->ReadMediaInfoByPrinterId(printerId, mediaId, [&](const CMediaInfo& media) {
        state = media.GetGettingStatus();
        recommendation = media.GetCalibRecommendation();
        calibType = media.GetCalibrationType();
        applied = media.GetAppliedMedia();
      })) {
    VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId() return false.");
    return GUIDE_UNKNOWN;
  }
  // Both failed states of a media give this one message, while a printer's communication failure
  // has its own.
  if (isFailed(state)) return GUIDE_FETCH_FAILED;
  if (applied == mediaId) {
    switch (bandOf(recommendation)) {
      case Band::Below90: return GUIDE_SELF_BELOW_90;
      case Band::From90To99: return GUIDE_SELF_90_TO_99;
      case Band::From100: return GUIDE_SELF_100_UP;
    }
  }
  if (applied.empty()) return calibType == 0 ? GUIDE_NO_TYPE_NO_APPLIED : GUIDE_TYPED_NO_APPLIED;
  uint32_t otherRecommendation = 0;
  if (!m_manager->ReadMediaInfoByPrinterId(printerId, applied, [&](const CMediaInfo& other) {
        otherRecommendation = other.GetCalibRecommendation();
      })) {
    VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId() return false.");
    return GUIDE_UNKNOWN;
  }
  switch (bandOf(otherRecommendation)) {
    case Band::Below90: return GUIDE_OTHER_BELOW_90;
    case Band::From90To99: return GUIDE_OTHER_90_TO_99;
    case Band::From100: return GUIDE_OTHER_100_UP;
  }
  return GUIDE_UNKNOWN;
}

bool CCalibTabInfoMngModel::IsWaringPrinterGuideMessage(int32_t type) const {
  // Bit n of 3553 is the answer for type n. For type 9 the shift leaves 6, whose lowest bit is 0:
  // no warning. For type 10 it leaves 3: a warning. A new type needs both the limit 13 and the
  // mask looked at.
  if (type >= 0 && type < 13) return (3553u >> type) & 1u;
  VELMORA_APPLOG_E(0, "illegal messageId. [%d]", type);
  return true;
}

int32_t CCalibTabInfoMngModel::GetCalibGuideMessageType(uint32_t printerId,
                                                        const std::string& mediaId) const {
  for (const auto& link : m_links) {
    if (link->GetLinkType() != CCalibLinkInfo::LINK_GROUP || link->GetMediaId() != mediaId) continue;
    return link->IsWarningPrinter(printerId) ? link->GetWarningMsgType() : 0;
  }
  return 0;
}

// Compares the times as text, ignoring case: negative when A's sorts before B's, and an empty time
// sorts before any other. A failed lookup also gives 0, so only the log tells it from equal times.
int32_t CCalibTabInfoMngModel::CompCalibTime(uint32_t printerId, const std::string& mediaA,
                                             const std::string& mediaB) const {
  CMediaInfo a(""), b("");
  if (!m_manager || !m_manager->GetMediaInfoByPrinterId(printerId, mediaA, &a)) {
    VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId() failed. mediaId1[%s]", mediaA.c_str());
    return 0;
  }
  if (!m_manager->GetMediaInfoByPrinterId(printerId, mediaB, &b)) {
    VELMORA_APPLOG_E(0, "GetMediaInfoByPrinterId() failed. mediaId2[%s]", mediaB.c_str());
    return 0;
  }
  return strcasecmp(a.GetCalibrationTime().c_str(), b.GetCalibrationTime().c_str());
}

// Gives 0 when the media uses its own calibration, otherwise 1 when it has a calibration type and
// 2 when it has none. 3 means that the state cannot be told, because the lookup failed or the
// fetch has not reached one of the two accepted states.
int32_t CCalibTabInfoMngModel::CalibrationState(uint32_t printerId, const std::string& mediaId) const {
  if (!m_manager) {
    VELMORA_APPLOG_E(0, "m_pCalibInfoMng is NULL.");
    return 3;
  }
  CMediaInfo media("");
  if (!m_manager->GetMediaInfoByPrinterId(printerId, mediaId, &media)) {
    VELMORA_APPLOG_E(0, "failed to get media info.");
    return 3;
  }
  const uint32_t state = media.GetGettingStatus();
  if (state != HOLD_STATUS_CUSTOM_PENDING && state != HOLD_STATUS_COMPLETE) {
    VELMORA_APPLOG_E(state, "failed to get execution status.");
    return 3;
  }
  if (media.GetAppliedMedia() == mediaId) return 0;
  return media.GetCalibrationType() != 0 ? 1 : 2;
}
