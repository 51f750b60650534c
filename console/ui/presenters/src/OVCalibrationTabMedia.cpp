// The media side of the calibration tab, for the printer chosen in the tree: the media pop-up, the
// recommendation level, the guide text, the media list with its sort comparisons, the media names
// the tree's tool tips show, the media status panel, the tab's texts, and the media each printer
// remembers in the application settings.
#include <algorithm>

#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVCalibrationTabPresenter.h"

namespace velmora::console {

// ---- Pop-up, guide and media list -------------------------------------------------------------------

void OVCalibrationTabPresenter::clearCalibMediaInfoWithDelegate(Delegate* view) {
  if (!view) return;
  view->clearComboMedia(*this);
  view->setGuideMessage(*this, "");
  view->setRecommendation(*this, 0);
  view->clearMediaList(*this);
  changeMediaUpdatingInfoWithDelegate(view);
}

// Turns the model's status code into an optional: any non-zero code means no row. Callers must
// test it before use, since a medium can be missing from the model while its ID is still held
// elsewhere.
std::optional<MEDIALIST_DISPINFO> OVCalibrationTabPresenter::mediaRecord(uint32_t printerId,
                                                                         const std::string& mediaId) const {
  MEDIALIST_DISPINFO row;
  if (model_.GetMediaListDispInfo(language_.c_str(), printerId, mediaId, &row) != 0) return std::nullopt;
  return row;
}

// Fills the guide text first, then the pop-up and the level. If the media IDs cannot be read, the
// new guide stands, while the pop-up and the level keep what they showed.
void OVCalibrationTabPresenter::createCalibMediaGuideWithDelegate(Delegate* view, uint32_t printerId,
                                                                  const std::string& mediaId) {
  if (!view) return;
  std::string guide = calibGuideMessageForType(model_.GetCalibGuideMessageType(printerId, mediaId));
  const int32_t type = model_.GetPrinterGuideMessageType(printerId, mediaId);
  // The calibration guide comes first and the printer's guide is added to it. The two BELOW_90
  // types are the exception: they are added only when there is no calibration guide.
  if (guide.empty() || (type != GUIDE_OTHER_BELOW_90 && type != GUIDE_SELF_BELOW_90)) {
    std::string name;
    // With no medium chosen the name stays truly empty, not the placeholder that
    // optimizedMediaName gives for an empty name.
    if (!mediaId.empty()) {
      if (auto row = mediaRecord(printerId, mediaId))
        name = optimizedMediaName(row->appliedMediaName);
      else
        VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. [%u]", printerId);
    }
    guide += calibPrinterGuideMessageForType(type, name);
  }
  if (model_.CalibrationState(printerId, mediaId) == 1) guide += "\n\n" + localizedString("IDS_MSG_OV205");
  view->setGuideMessage(*this, guide);

  std::vector<std::string> ids;
  if (model_.GetMeidaIdsBy(printerId, &ids) != 0) {
    VELMORA_APPLOG_E(0, "GetMeidaIdsBy() failed. printerId[%u]", printerId);
    return;
  }
  view->clearComboMedia(*this);
  // A printer that reports its feeding medium offers that one alone in the pop-up; other printers
  // offer all their media.
  const bool onlyFed = model_.EnableGetFeedingMedia(printerId);
  for (const std::string& id : ids) {
    if (onlyFed && id != mediaId) continue;
    auto row = mediaRecord(printerId, id);
    if (!row) {
      VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. [%u]", printerId);
      continue;
    }
    view->addComboMediaItem(*this, id, optimizedMediaName(row->mediaName));
    // The rest of the loop is for the chosen medium only: it is selected once its item has been
    // added, and the level shown is its own.
    if (id != mediaId) continue;
    view->selectComboMedia(*this, mediaId);
    // The level belongs to the calibration in use. No applied medium gives 0, a medium with its
    // own calibration gives its own level, and one that borrows gives the lender's: if A applies B
    // and B stands at 70, A shows 70. A lender that cannot be read is logged and leaves 0.
    int64_t level = 0;
    if (row->appliedMediaId.empty())
      level = 0;
    else if (row->appliedIsItself)
      level = row->recommendation;
    else if (auto applied = mediaRecord(printerId, row->appliedMediaId))
      level = applied->recommendation;
    else
      VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. [%u]", printerId);
    view->setRecommendation(*this, level);
  }
}

// Builds the wanted rows first, compares them with what the view shows, and refills the view only
// on a difference. The printer and its fed medium come from the item selected in the tree; without
// a selection the list is left alone.
void OVCalibrationTabPresenter::createCalibMediaListWithDelegate(Delegate* view) {
  if (!view) return;
  uint32_t selected = 0;
  if (!getSelectedPrinterId(&selected)) return;
  const Record* item = view->selectedPrinterItem(*this);
  if (!item) return;
  const std::string fed = item->GetMediaId();
  const uint32_t printerId = item->GetPrinterId();
  struct Row {
    std::string id, name, status, time;
  };
  std::vector<Row> rows;
  std::vector<std::string> ids;
  // A failed read counts as a printer without media, so rows still shown from before are cleared.
  if (model_.GetMeidaIdsBy(printerId, &ids) != 0) ids.clear();
  const int filter = view->mediaListFilterType(*this);
  for (const std::string& id : ids) {
    auto record = mediaRecord(printerId, id);
    if (!record) {
      VELMORA_APPLOG_E(0, "%s", "");
      continue;
    }
    // Filter 0 keeps media that have a calibration of their own, 2 keeps custom media, and any
    // other value keeps them all.
    const bool keep = filter == 0 ? record->appliedIsItself : filter == 2 ? record->custom : true;
    if (!keep) continue;
    Row row{id, optimizedMediaName(record->mediaName), {}, {}};
    if (record->gettingFailed) {
      row.status = localizedString("IDS_MSG_OV074");
    } else {
      row.status = mediaRecommendStatusMessageForStatus(record->recommendStat,
                                                        optimizedMediaName(record->appliedMediaName));
      // The time is filled only for a medium's own calibration; a borrowed one leaves the column
      // empty.
      if (record->appliedIsItself) row.time = record->calibTime;
    }
    rows.push_back(std::move(row));
  }
  // The view keeps its rows, order and selection unless something it shows changed.
  bool rebuild = false;
  const std::optional<std::string> shownFed = view->feedingMediaIdOnMediaList(*this);
  // No fed medium shown and none reported is not a change. For example, nothing shown and "A"
  // reported rebuilds, as does "A" shown and "B" reported, or 5 rows shown against 4 wanted.
  if ((!shownFed && !fed.empty()) || (shownFed && *shownFed != fed) ||
      view->mediaIdListOnMediaList(*this).size() != rows.size())
    rebuild = true;
  // Rows are looked up by medium ID, not by position, so a list the operator has sorted
  // differently still counts as unchanged. The first difference ends the search.
  for (size_t i = 0; !rebuild && i < rows.size(); ++i) {
    std::string name, status, time;
    if (view->getMediaListItemInfo(*this, rows[i].id, &name, &status, &time) != 0 || name != rows[i].name ||
        status != rows[i].status || time != rows[i].time)
      rebuild = true;
  }
  if (rebuild) {
    view->clearMediaList(*this);
    for (const Row& row : rows) view->addMediaList(*this, row.id, row.name, row.status, row.time);
  }
  // Done even without a rebuild, and after one it must follow the filling, because clearing the
  // list took the earlier rows away.
  if (!fed.empty()) view->setFeedingMediaOnMediaList(*this, fed);
  if (rebuild) view->reloadMediaList(*this);
}

void OVCalibrationTabPresenter::selectCurrentMediaWithDelagete(Delegate* view, const std::string& mediaId) {
  if (!view) return;
  const Record* item = view->selectedPrinterItem(*this);
  if (!item) return;
  const uint32_t printerId = item->GetPrinterId();
  model_.SelectMedia(printerId, mediaId);
  // Kept in the printer's record too: a fetch of a list the printer management changed selects
  // each printer's medium from its record, and would put back the one the launch read.
  CPrinterList* list = printers_.GetCurrentPrinterList();
  CBasePrinterInfo printer;
  // The record is a copy: it is read, changed and written back whole. With no list or no such
  // printer this part is skipped, and the selection still holds in the model.
  if (list && list->GetPrinterInfo(printerId, printer)) {
    printer.SetLastSelectedMedia(mediaId);
    list->SetPrinterInfo(printerId, printer);
  }
  redrawCalibTabWithDelegate(view);
}

// ---- Sort comparisons and tool tips -----------------------------------------------------------------

int OVCalibrationTabPresenter::compareMediaStatus(const std::string* mediaA, const std::string* mediaB,
                                                  uint32_t printerId) const {
  // A comparison that cannot be made answers 0, equal, here and when a record cannot be read, so
  // the sort goes on.
  if (!mediaA || !mediaB) {
    VELMORA_APPLOG_D(0, "parameter is nil.");
    return 0;
  }
  auto a = mediaRecord(printerId, *mediaA);
  auto b = mediaRecord(printerId, *mediaB);
  if (!a || !b) {
    VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. printerId[%lu] mediaId[%s]",
                     static_cast<unsigned long>(printerId), (!a ? *mediaA : *mediaB).c_str());
    return 0;
  }
  // Compared, not subtracted: unsigned sort numbers far apart must not wrap round.
  return a->sortNo < b->sortNo ? -1 : a->sortNo > b->sortNo ? 1 : 0;
}

int OVCalibrationTabPresenter::compareMediaListExectime(const std::string* mediaA, const std::string* mediaB,
                                                        uint32_t printerId) const {
  if (!mediaA || !mediaB) {
    VELMORA_APPLOG_D(0, "parameter is nil.");
    return 0;
  }
  return model_.CompCalibTime(printerId, *mediaA, *mediaB);
}

// A group header stands for several printers, so its name comes from the link group and not from a
// single printer's media row. A missing row gives an empty text.
std::string OVCalibrationTabPresenter::mediaNameForTooltip(const Record* item) const {
  if (!item) {
    VELMORA_APPLOG_E(0, "invalid parameter.");
    return {};
  }
  if (item->GetDispLinkType() == Record::DISP_GROUP_HEADER)
    return model_.GetLinkGroupToolTipName(language_.c_str(), item->GetLinkGroupNo(), item->GetMediaId());
  auto row = mediaRecord(item->GetPrinterId(), item->GetMediaId());
  return row ? optimizedMediaName(row->mediaName) : std::string{};
}

// Joins the marker IDs with a slash and none at either end: "A" and "B" give "A/B", and a single
// "A" stays "A".
std::string OVCalibrationTabPresenter::markerIdForTooltip(const Record* item) const {
  if (!item) return {};
  std::string joined;
  for (const std::string& marker : item->GetMarkerIdList()) {
    if (!joined.empty()) joined += "/";
    joined += marker;
  }
  return joined;
}

// Gives two lines, the medium and its markers. If either is missing the whole text is empty, so no
// half-filled tip appears.
std::string OVCalibrationTabPresenter::mediaNameForCalibTree(const Record* item) const {
  const std::string name = mediaNameForTooltip(item);
  const std::string markers = markerIdForTooltip(item);
  if (name.empty() || markers.empty()) return {};
  return name + "\n" + markers;
}

// ---- Texts -----------------------------------------------------------------------------------------

std::string OVCalibrationTabPresenter::calibGuideMessageForType(int32_t type) const {
  // The blank line is added only to a real text. An unknown type therefore gives a truly empty
  // string, which createCalibMediaGuideWithDelegate tests for.
  std::string text;
  if (type == 1)
    text = localizedString("IDS_MSG_OV063");
  else if (type == 2)
    text = localizedString("IDS_MSG_OV075");
  if (!text.empty()) text += "\n\n";
  return text;
}

std::string OVCalibrationTabPresenter::calibPrinterGuideMessageForType(
    int32_t type, const std::string& appliedMediaName) const {
  // Indexed by the type itself, so the order of the keys matters. Entry 0 is a null pointer that
  // must not be looked up; the range test below lets through 1 to 12 only, and a new type needs
  // both a key here and a higher limit there.
  static const char* const keys[] = {nullptr,         "IDS_MSG_OV079", "IDS_MSG_OV038", "IDS_MSG_OV037",
                                     "IDS_MSG_OV097", "IDS_MSG_OV039", "IDS_MSG_OV040", "IDS_MSG_OV041",
                                     "IDS_MSG_OV042", "IDS_MSG_OV043", "IDS_MSG_OV044", "IDS_MSG_OV045",
                                     "IDS_MSG_OV046"};
  if (type <= 0 || type > 12) return {};
  const std::string text = localizedString(keys[type]);
  // These three texts, IDS_MSG_OV041 to IDS_MSG_OV043, take the applied medium's name; for the
  // other types the name is ignored.
  if (type >= 7 && type <= 9) return velmora::commonutil::formatWithObjects(text, {appliedMediaName});
  return text;
}

std::string OVCalibrationTabPresenter::mediaRecommendStatusMessageForStatus(
    int32_t status, const std::string& appliedMediaName) const {
  // The numbers do not run in step with the message keys: 3 and 4 use IDS_MSG_OV033 and
  // IDS_MSG_OV034, while 5 uses IDS_MSG_OV032. Only status 2 names the applied medium. An unknown
  // status is logged and gives an empty text.
  switch (status) {
    case 0: return localizedString("IDS_MSG_OV029");
    case 1: return localizedString("IDS_MSG_OV030");
    case 2:
      return velmora::commonutil::formatWithObjects(localizedString("IDS_MSG_OV031"), {appliedMediaName});
    case 3: return localizedString("IDS_MSG_OV033");
    case 4: return localizedString("IDS_MSG_OV034");
    case 5: return localizedString("IDS_MSG_OV032");
    default: VELMORA_APPLOG_E(0, "illegal status. [%d]", status); return {};
  }
}

// Replaces an empty name by a localized text, so that a nameless medium still has something to
// show. Returns false only for a null pointer, and then writes nothing.
bool OVCalibrationTabPresenter::OptimizeMediaName(const std::string* name, std::string* optimized) {
  if (!name || !optimized) {
    VELMORA_APPLOG_E(0, "parameter is NULL. ");
    return false;
  }
  *optimized = name->empty() ? localizedString("IDS_MSG_OV067") : *name;
  return true;
}

std::string OVCalibrationTabPresenter::optimizedMediaName(const std::string& name) const {
  std::string out;
  OptimizeMediaName(&name, &out);
  return out;
}

// ---- Panel and settings ----------------------------------------------------------------------------

void OVCalibrationTabPresenter::showMediaStatusPanelWithDelegate(Delegate* view) {
  // Needs a selected printer and a selected medium; without both, or when a row cannot be read, no
  // panel opens.
  if (!view) return;
  const Record* item = view->selectedPrinterItem(*this);
  const std::optional<std::string> mediaId = view->selectedMediaId(*this);
  if (!item || !mediaId || mediaId->empty()) return;
  const uint32_t printerId = item->GetPrinterId();
  auto row = mediaRecord(printerId, *mediaId);
  if (!row) {
    VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. printerId[%u], mediaId[%s]", printerId,
                     mediaId->c_str());
    return;
  }
  MediaStatusPanelValues values;
  values.paperType = optimizedMediaName(row->mediaName);
  if (!row->appliedMediaId.empty()) values.paper = optimizedMediaName(row->appliedMediaName);
  int64_t level = 0;
  // The date and the level come from the calibration in use: the medium's own, or that of the
  // applied medium, read from its own row. With neither, the date stays empty and the level 0.
  if (row->appliedIsItself) {
    values.dateTime = row->calibTime;
    level = row->recommendation;
  } else if (!row->appliedMediaId.empty()) {
    auto applied = mediaRecord(printerId, row->appliedMediaId);
    if (!applied) {
      VELMORA_APPLOG_E(0, "GetMediaListDispInfo() failed. printerId[%u], mediaId[%s]", printerId,
                       row->appliedMediaId.c_str());
      return;
    }
    values.dateTime = applied->calibTime;
    level = applied->recommendation;
  }
  // The level can pass 100 but the progress shown may not: 130 becomes 100, and 85 stays 85.
  values.calibrationProgress = std::min<int64_t>(level, 100);
  view->showMediaStatusPanel(*this, values);
}

// What the file read at launch remembered stays unless this run says otherwise: a printer whose
// list or calibration information was never loaded (a quit during the launch, a list that could
// not be read) keeps its medium. A printer removed since the launch gave it its medium goes.
std::map<std::string, std::string> OVCalibrationTabPresenter::lastSelectedMediaList() const {
  // Starts from the map read at launch and applies this run's findings to it, keyed by MAC
  // address. Say the file held A with m1 and B with m2, A is listed without a medium, B was given
  // its medium at launch but is gone, and C is new with m3: the result holds A with m1 and C with
  // m3.
  std::map<std::string, std::string> media = appSpec_.PrinterSelectedMediaList();
  CPrinterList* list = printers_.GetCurrentPrinterList();
  std::map<std::string, std::string> listed;  // MAC address -> this run's medium, "" when none
  if (list)
    for (uint32_t id : printers_.GetCurrentPrinterIds()) {
      CBasePrinterInfo info;
      if (!list->GetPrinterInfo(id, info)) {
        VELMORA_APPLOG_E(0, "Failed to GetPrinterInfo. (id = %lu)", static_cast<unsigned long>(id));
        continue;
      }
      std::string selected;
      if (!model_.GetSelectMedia(id, selected)) {
        VELMORA_APPLOG_E(0, "Failed to GetSelectMedia. (id = %lu, printer = %s)",
                         static_cast<unsigned long>(id), info.DisplayName().c_str());
        selected.clear();
      }
      // A printer with nothing selected in the model falls back to the medium in its own record,
      // which selectCurrentMediaWithDelagete keeps up to date.
      if (selected.empty()) selected = info.LastSelectedMedia();
      listed.emplace(info.MacAddress(), selected);  // the first of a shared MAC address stays
    }
  // Only addresses that received their medium from the file can be dropped here. One that was
  // never given it was not loaded in this run, so its absence from the list proves nothing.
  for (const std::string& mac : printers_.MacAddressesGivenLastSelectedMedia())
    if (!listed.count(mac)) media.erase(mac);
  // An empty selection does not overwrite a remembered medium; it is stored only for a printer the
  // map does not know yet.
  for (const auto& [mac, selected] : listed)
    if (!selected.empty() || !media.count(mac)) media[mac] = selected;
  return media;
}

// Saves the media map together with the status items to display. A failed save is logged and
// reported as false, and the caller decides what follows.
bool OVCalibrationTabPresenter::saveAppConfig() {
  if (!appSpec_.SaveAppSetting(false, 0, lastSelectedMediaList(), runTimeInfo_.GetPrinterStatusDispItems())) {
    VELMORA_APPLOG_E(0, "fail app setting. autoUpdate=%d, langId=%d", 0, 0);
    return false;
  }
  return true;
}

}  // namespace velmora::console
