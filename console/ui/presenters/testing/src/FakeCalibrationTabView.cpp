/*
 * Plays the calibration tab for a presenter. Media calls change plain fields, and the query
 * methods answer from those same fields, so the presenter reads back what it wrote or what the
 * test put there. Tree calls are noted as text in `treeCalls` and then passed to the real
 * OVLinkTreeView, which does the work. Two methods give control away before they return:
 * redrawCalibTab calls the presenter, and showMediaCheckProgress runs the test's callback.
 * Queries, progress and dialog calls leave no name in `calls`; those that change something have
 * fields of their own.
 */
#include "console/testing/FakeCalibrationTabView.h"

#include <algorithm>

namespace velmora::console::testing {

// The release happens here, while the base and its tree still exist. A set owner must therefore
// outlive the view; with a null owner the step is skipped.
FakeCalibrationTabView::~FakeCalibrationTabView() {
  if (owner) releaseTree(*owner);
}

void FakeCalibrationTabView::setGuideMessage(Presenter&, const std::string& message) {
  calls.push_back("setGuideMessage");
  guide = message;
}
// Selection and level go with the items, so neither outlasts the list it belonged to.
void FakeCalibrationTabView::clearComboMedia(Presenter&) {
  calls.push_back("clearComboMedia");
  comboItems.clear();
  comboSelected.reset();
  level = 0;
}
void FakeCalibrationTabView::addComboMediaItem(Presenter&, const std::string& mediaId,
                                               const std::string& mediaName) {
  calls.push_back("addComboMediaItem");
  // A repeated id keeps its first name. The call is already noted by then: adding one id twice
  // gives two entries in `calls` but one item.
  for (const auto& item : comboItems)
    if (item.first == mediaId) return;
  comboItems.emplace_back(mediaId, mediaName);
}
void FakeCalibrationTabView::selectComboMedia(Presenter&, const std::string& mediaId) {
  calls.push_back("selectComboMedia");
  // An unknown id leaves the earlier selection in place.
  for (const auto& item : comboItems)
    if (item.first == mediaId) comboSelected = mediaId;
}
void FakeCalibrationTabView::setRecommendation(Presenter&, int64_t value) {
  calls.push_back("setRecommendation");
  // Only the upper end is capped: 130 is kept as 100, while -1 stays -1. getRecommendRate returns
  // this capped value.
  level = std::min<int64_t>(value, 100);
}
int64_t FakeCalibrationTabView::getRecommendRate(Presenter&) { return level; }
void FakeCalibrationTabView::hideUpdatingProgress(Presenter&, bool hidden) { progressHidden = hidden; }
void FakeCalibrationTabView::clearMediaList(Presenter&) {
  calls.push_back("clearMediaList");
  rows.clear();
  selectedRow.reset();
}
int FakeCalibrationTabView::mediaListFilterType(Presenter&) { return filterType; }
void FakeCalibrationTabView::addMediaList(Presenter&, const std::string& mediaId,
                                          const std::string& mediaName, const std::string& status,
                                          const std::string& execTime) {
  calls.push_back("addMediaList");
  // The closing 2 is the icon state of a row that is not feeding; setFeedingMediaOnMediaList uses
  // 1 for the feeding one.
  rows.push_back({mediaId, mediaName, status, execTime, 2});
}
void FakeCalibrationTabView::setFeedingMediaOnMediaList(Presenter&, const std::string& mediaId) {
  calls.push_back("setFeedingMediaOnMediaList");
  // Every row is rewritten, which also takes the mark off the previous medium. An id that matches
  // no row leaves none marked, and feedingMediaIdOnMediaList then answers nullopt.
  for (FakeMediaRow& row : rows) row.iconState = row.id == mediaId ? 1 : 2;
}
void FakeCalibrationTabView::reloadMediaList(Presenter&) {
  calls.push_back("reloadMediaList");
  // A reload moves the selection to the first row, whatever was selected before. With no rows the
  // selection is left alone.
  if (!rows.empty()) selectedRow = 0;
}
std::optional<std::string> FakeCalibrationTabView::feedingMediaIdOnMediaList(Presenter&) {
  for (const FakeMediaRow& row : rows)
    if (row.iconState == 1) return row.id;
  return std::nullopt;
}
std::vector<std::string> FakeCalibrationTabView::mediaIdListOnMediaList(Presenter&) {
  std::vector<std::string> ids;
  for (const FakeMediaRow& row : rows) ids.push_back(row.id);
  return ids;
}
// Answers 0 when the row is found and 1 for an empty or unknown id, in which case the outputs are
// untouched. A caller may pass null for an output it does not need.
int FakeCalibrationTabView::getMediaListItemInfo(Presenter&, const std::string& mediaId,
                                                 std::string* mediaName, std::string* status,
                                                 std::string* execTime) {
  if (mediaId.empty()) return 1;
  for (const FakeMediaRow& row : rows)
    if (row.id == mediaId) {
      if (mediaName) *mediaName = row.name;
      if (status) *status = row.status;
      if (execTime) *execTime = row.time;
      return 0;
    }
  return 1;
}
std::optional<std::string> FakeCalibrationTabView::selectedMediaId(Presenter&) {
  // `rows` is public and can shrink without the selection being reset, so the index is checked
  // before use.
  if (!selectedRow || *selectedRow >= rows.size()) return std::nullopt;
  return rows[*selectedRow].id;
}
void FakeCalibrationTabView::redrawCalibTab(Presenter& p) {
  calls.push_back("redrawCalibTab");
  // The presenter is entered again before this returns, so whatever it calls on the view is noted
  // after "redrawCalibTab".
  p.redrawCalibTabWithDelegate(this);
}
void FakeCalibrationTabView::updateCalibTab(Presenter&) { calls.push_back("updateCalibTab"); }
void FakeCalibrationTabView::showMessageDialog(Presenter&) { ++messageDialogs; }
void FakeCalibrationTabView::showMediaStatusPanel(Presenter&, const MediaStatusPanelValues& values) {
  panels.push_back(values);
}
void FakeCalibrationTabView::showMediaCheckProgress(Presenter&, bool shown) {
  checkProgress.push_back(shown);
  // The callback runs inside the presenter's own call, as a modal session would, and already finds
  // true at the end of `checkProgress`. Hiding the window does not run it.
  if (shown && onCheckProgress) onCheckProgress();
}

OVLinkDataNode* FakeCalibrationTabView::addCalibLinkedGroup(Presenter& p, uint32_t groupNumber,
                                                            std::unique_ptr<Record> linkData,
                                                            const std::string& mediaName) {
  // Noted first, so the entry stands even if the tree makes no change. The qualified call below
  // reaches the base version; an unqualified one would come back here without end.
  treeCalls.push_back("addGroup " + std::to_string(groupNumber));
  return OVLinkTreeView::addCalibLinkedGroup(p, groupNumber, std::move(linkData), mediaName);
}
void FakeCalibrationTabView::addCalibLinkedPrinter(Presenter& p, const std::string& printerName,
                                                   std::unique_ptr<Record> linkData,
                                                   const std::string& mediaName, OVLinkDataNode* groupRoot,
                                                   bool warning) {
  treeCalls.push_back("addLinkedPrinter " + printerName);
  OVLinkTreeView::addCalibLinkedPrinter(p, printerName, std::move(linkData), mediaName, groupRoot, warning);
}
void FakeCalibrationTabView::addIndivisualPrinter(Presenter& p, const std::string& printerName,
                                                  std::unique_ptr<Record> linkData,
                                                  const std::string& mediaName, bool warning) {
  treeCalls.push_back("addIndividual " + printerName);
  OVLinkTreeView::addIndivisualPrinter(p, printerName, std::move(linkData), mediaName, warning);
}
void FakeCalibrationTabView::updateIndivisualPrinter(Presenter& p, const std::string& printerName,
                                                     const Record& linkData, bool warning, size_t index) {
  // The index comes before the name: index 2 and printer A give "updateIndividual 2 A".
  treeCalls.push_back("updateIndividual " + std::to_string(index) + " " + printerName);
  OVLinkTreeView::updateIndivisualPrinter(p, printerName, linkData, warning, index);
}
void FakeCalibrationTabView::deleteIndivisualPrinters(Presenter& p, size_t count) {
  // A count of zero is noted too, unlike in deleteCalibLinkedPrinters.
  treeCalls.push_back("deleteIndividuals " + std::to_string(count));
  OVLinkTreeView::deleteIndivisualPrinters(p, count);
}
void FakeCalibrationTabView::deleteOneCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber) {
  treeCalls.push_back("deleteGroup " + std::to_string(dispGroupNumber));
  OVLinkTreeView::deleteOneCalibLinkedGroup(p, dispGroupNumber);
}
void FakeCalibrationTabView::updateCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber,
                                                    const Record& linkData, OVLinkDataNode** groupRoot) {
  treeCalls.push_back("updateGroup " + std::to_string(dispGroupNumber));
  OVLinkTreeView::updateCalibLinkedGroup(p, dispGroupNumber, linkData, groupRoot);
}
void FakeCalibrationTabView::updateCalibLinkedPrinter(Presenter& p, const std::string& printerName,
                                                      const Record& linkData, OVLinkDataNode* groupRoot,
                                                      bool warning, size_t index) {
  treeCalls.push_back("updateLinkedPrinter " + std::to_string(index) + " " + printerName);
  OVLinkTreeView::updateCalibLinkedPrinter(p, printerName, linkData, groupRoot, warning, index);
}
void FakeCalibrationTabView::deleteCalibLinkedPrinters(Presenter& p, OVLinkDataNode* groupRoot,
                                                       size_t count) {
  // A zero count leaves no entry, so a merge with nothing to remove adds no noise to the
  // comparison, but the call still goes to the tree.
  if (count > 0) treeCalls.push_back("deleteLinkedPrinters " + std::to_string(count));
  OVLinkTreeView::deleteCalibLinkedPrinters(p, groupRoot, count);
}
bool FakeCalibrationTabView::selectCalibLinkItem(Presenter& p, uint32_t printerId, const std::string& mediaId,
                                                 const Record** itemData) {
  // Notes the attempt, not its success; the result is in the return value.
  treeCalls.push_back("select " + std::to_string(printerId) + " " + mediaId);
  return OVLinkTreeView::selectCalibLinkItem(p, printerId, mediaId, itemData);
}

std::vector<std::string> FakeCalibrationTabView::treeShape() const {
  std::vector<std::string> shape;
  // Roots are taken in tree order, each followed by its direct children. Group 3 with printers A
  // and B, then individual C, gives "G3", "P:A", "P:B", "I:C".
  for (const auto& node : linkTree().roots()) {
    if (node->dispType() == CCLinkTreeviewDispInfo::DISP_GROUP_HEADER)
      shape.push_back("G" + std::to_string(node->dispGroupNo()));
    else
      shape.push_back("I:" + node->printerName);
    for (const auto& child : node->children) shape.push_back("P:" + child->printerName);
  }
  return shape;
}

}  // namespace velmora::console::testing
