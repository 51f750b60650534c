// Keeping the view's link tree in step with the model's sorted records, in place: nodes are
// matched by position within their kind, updated, added or removed, so expansion and selection
// survive where they can.
#include <algorithm>

#include "Logger/LogEntry.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "console/presenters/OVCalibrationTabPresenter.h"

namespace velmora::console {

namespace {

// The view takes ownership of what it is given, so it gets a clone while the presenter's list
// stays intact.
std::unique_ptr<CCLinkTreeviewDispInfo> cloneOf(const CCLinkTreeviewDispInfo& record) {
  return record.Clone();
}

// The records of one kind, in place: a fleet's thousand rows are not copied on every redraw.
std::vector<const CCLinkTreeviewDispInfo*> recordsOfType(const std::vector<CCLinkTreeviewDispInfo>& all,
                                                         int32_t dispType) {
  // The pointers refer into the caller's vector and hold only while that vector is neither changed
  // nor destroyed.
  std::vector<const CCLinkTreeviewDispInfo*> found;
  for (const CCLinkTreeviewDispInfo& record : all)
    if (record.GetDispLinkType() == dispType) found.push_back(&record);
  return found;
}

}  // namespace

bool OVCalibrationTabPresenter::needUpdateCalibLinkTree(const std::vector<Record>* current,
                                                        const std::vector<const Record*>* displaying) {
  // A missing list counts as nothing to update, so the caller leaves the tree alone.
  if (!current || !displaying) {
    VELMORA_APPLOG_E(0, "pCurrentCalibDispInfoList or pDisplayingCalibDispInfoList is NULL.");
    return false;
  }
  if (current->size() != displaying->size()) return true;
  // Position matters here: the same records in another order count as a change.
  for (size_t i = 0; i < current->size(); ++i)
    if (!(*current)[i].IsSame((*displaying)[i])) return true;
  return false;
}

// Matches are appended in their original order, and whatever the target already holds is kept.
void OVCalibrationTabPresenter::getTargetDispInfoFromList(int32_t dispType, const std::vector<Record>& all,
                                                          std::vector<Record>* target) {
  if (!target) {
    VELMORA_APPLOG_E(0, "pTargetInfoList is NULL.");
    return;
  }
  for (const Record& record : all)
    if (record.GetDispLinkType() == dispType) target->push_back(record);
}

// Depends on the sorted order, in which the members of a group directly follow its header. For
// header 1, member, member, header 2, member, a request for group 1 yields the first two members,
// as the run ends at the next record of another type. An unknown group number adds nothing.
void OVCalibrationTabPresenter::getLinkedPrinterDispInfoFromGroupNumber(uint32_t dispGroupNo,
                                                                        const std::vector<Record>& all,
                                                                        std::vector<Record>* linkPrinters) {
  if (!linkPrinters) {
    VELMORA_APPLOG_E(0, "pLinkPrinterInfos is NULL.");
    return;
  }
  auto header = std::find_if(all.begin(), all.end(), [&](const Record& r) {
    return r.GetDispLinkType() == Record::DISP_GROUP_HEADER && r.GetDispGroupNo() == dispGroupNo;
  });
  if (header == all.end()) return;
  for (auto it = header + 1; it != all.end() && it->GetDispLinkType() == Record::DISP_GROUP_MEMBER; ++it)
    linkPrinters->push_back(*it);
}

// Gives the name and port as "name [port]", or an empty string when there is no printer list or
// the id cannot be read.
std::string OVCalibrationTabPresenter::createPrinterNameForCalibLinkWithPrinter(uint32_t printerId) const {
  // The two fields only, not a copy of the record: every row of the tree asks on every redraw.
  CPrinterList* list = printers_.GetCurrentPrinterList();
  std::string display, port;
  if (!list || !list->ReadPrinterInfo(printerId, [&](const CBasePrinterInfo& info) {
        display = info.DisplayName();
        port = info.PortName();
      }))
    return {};
  std::string label = display + " [" + port + "]";
  if (label.size() >= 1024) {
    // Shortened so that the label has 1023 characters, the name ending in "...".
    const size_t fixed = label.size() - display.size();
    // Here fixed is the length of the port plus three characters. A name of 1100 with a port of 10
    // gives fixed = 13 and keep = 1010, so the label becomes 1010 + 13 = 1023 long. The test stops
    // the unsigned subtraction from wrapping when the port part alone takes up 1023 or more; the
    // name is then emptied.
    const size_t keep = fixed < 1023 ? 1023 - fixed : 0;
    display.resize(std::min(display.size(), keep));
    if (display.size() >= 3) display.replace(display.size() - 3, 3, "...");
    label = display + " [" + port + "]";
  }
  return label;
}

// Returns copies, because the caller goes on to change the tree and the view's pointers may not
// outlast that.
std::vector<OVCalibrationTabPresenter::Record> OVCalibrationTabPresenter::displayingRecords(
    Delegate* view, int32_t dispType) {
  std::vector<const Record*> pointers;
  view->getAllCalibLinkItemData(*this, &pointers);
  std::vector<Record> records;
  for (const Record* record : pointers)
    if (record && record->GetDispLinkType() == dispType) records.push_back(*record);
  return records;
}

// Counts through the view's pointers without copying records; null entries are skipped.
size_t OVCalibrationTabPresenter::displayingCount(Delegate* view, int32_t dispType) {
  std::vector<const Record*> pointers;
  view->getAllCalibLinkItemData(*this, &pointers);
  return size_t(std::count_if(pointers.begin(), pointers.end(), [&](const Record* record) {
    return record && record->GetDispLinkType() == dispType;
  }));
}

// Brings the tree into line in a fixed order: compare, update groups, update individual printers,
// drop the surplus, select. When the lists already agree it returns early, and the selection is
// left as it was.
void OVCalibrationTabPresenter::createCalibLinkTreeWithDelegate(Delegate* view, uint32_t printerId,
                                                                const std::string& mediaId) {
  if (!view) return;
  std::vector<Record> current;
  model_.GetCalibLinkDispInfo(&current);
  // Both the comparison by position and the search for a group's members depend on this order.
  model_.SortCalibLinkDispInfo(&current);
  // Printers without link support are not placed in the tree, so they take no part in the comparison
  // either (else every redraw would find the lists different).
  std::erase_if(current, [](const Record& r) { return r.GetDispLinkType() == Record::DISP_SINGLE_NO_LINK; });
  std::vector<const Record*> shown;
  view->getAllCalibLinkItemData(*this, &shown);
  if (!needUpdateCalibLinkTree(&current, &shown)) {
    VELMORA_APPLOG_D(0, "don't need to create CalibLinkTree.");
    return;
  }
  // The shown headers are copied out before the call, so dissolving groups inside it cannot
  // invalidate them.
  updateLinkGroupItems(view, current, displayingRecords(view, Record::DISP_GROUP_HEADER));

  const std::vector<const Record*> currentIndividuals = recordsOfType(current, Record::DISP_SINGLE);
  // This count must be taken after the groups are updated, since a dissolved group turns its
  // printers into individuals. With 3 individuals shown and a group of 2 dissolved, the view now
  // holds 5, and a count from before would leave 2 too many.
  const size_t shownIndividuals = displayingCount(view, Record::DISP_SINGLE);
  updatePrinterItems(view, shownIndividuals, currentIndividuals);
  if (currentIndividuals.size() < shownIndividuals)
    view->deleteIndivisualPrinters(*this, shownIndividuals - currentIndividuals.size());

  // Selecting comes last so that it searches the finished tree and not nodes that are about to be
  // changed or removed.
  const Record* found = nullptr;
  view->selectCalibLinkItem(*this, printerId, mediaId, &found);
}

void OVCalibrationTabPresenter::deleteUnnecessaryLinkGroupItems(Delegate* view,
                                                                const std::vector<Record>& displayingGroups,
                                                                const std::vector<Record>& updateGroups) {
  // Equal sizes end here too, as there is no surplus to delete.
  if (displayingGroups.size() <= updateGroups.size()) {
    VELMORA_APPLOG_D(0, "pUpdateInfo size is Big.");
    return;
  }
  // Groups are matched by position, so the surplus is the tail of the shown list, removed from the
  // back. With 5 shown and 3 wanted, the groups at positions 4 and 3 go, each addressed by its
  // display number.
  for (size_t i = displayingGroups.size(); i > updateGroups.size(); --i)
    view->deleteOneCalibLinkedGroup(*this, displayingGroups[i - 1].GetDispGroupNo());
}

// Surplus groups go first, then groups present on both sides are updated in place, and the
// remaining ones are added with their members.
void OVCalibrationTabPresenter::updateLinkGroupItems(Delegate* view, const std::vector<Record>& all,
                                                     const std::vector<Record>& shownGroups) {
  std::vector<Record> currentGroups;
  getTargetDispInfoFromList(Record::DISP_GROUP_HEADER, all, &currentGroups);
  deleteUnnecessaryLinkGroupItems(view, shownGroups, currentGroups);

  const size_t common = std::min(currentGroups.size(), shownGroups.size());
  for (size_t i = 0; i < common; ++i) {
    const Record& group = currentGroups[i];
    OVLinkDataNode* root = nullptr;
    // The view looks up the node by display number and hands it back in root, which the member
    // calls below need. It stays null if the view has no such group.
    view->updateCalibLinkedGroup(*this, group.GetDispGroupNo(), group, &root);
    // Read before members are added, because the count decides which rows are updated, added or
    // deleted.
    const size_t shownCount = view->calibLinkedPrinterNum(*this, group.GetDispGroupNo());
    std::vector<Record> members;
    getLinkedPrinterDispInfoFromGroupNumber(group.GetDispGroupNo(), all, &members);
    // With 2 printers shown and 3 members, two rows are updated and one is added; with 4 shown and
    // 1 member, one is updated and three are deleted.
    const size_t both = std::min(shownCount, members.size());
    for (size_t j = 0; j < both; ++j)
      view->updateCalibLinkedPrinter(*this,
                                     createPrinterNameForCalibLinkWithPrinter(members[j].GetPrinterId()),
                                     members[j], root, members[j].GetWarning(), j);
    for (size_t j = both; j < members.size(); ++j)
      view->addCalibLinkedPrinter(*this, createPrinterNameForCalibLinkWithPrinter(members[j].GetPrinterId()),
                                  cloneOf(members[j]), members[j].GetMediaId(), root,
                                  members[j].GetWarning());
    // The comparison keeps the unsigned difference from wrapping when the group has grown; a count
    // of 0 then deletes nothing.
    view->deleteCalibLinkedPrinters(*this, root,
                                    shownCount > members.size() ? shownCount - members.size() : 0);
  }
  for (size_t i = common; i < currentGroups.size(); ++i) {
    const Record& group = currentGroups[i];
    // The header has to be added before its members, as they are attached to the node returned
    // here.
    OVLinkDataNode* root =
        view->addCalibLinkedGroup(*this, group.GetDispGroupNo(), cloneOf(group), group.GetMediaId());
    std::vector<Record> members;
    getLinkedPrinterDispInfoFromGroupNumber(group.GetDispGroupNo(), all, &members);
    for (const Record& member : members)
      view->addCalibLinkedPrinter(*this, createPrinterNameForCalibLinkWithPrinter(member.GetPrinterId()),
                                  cloneOf(member), member.GetMediaId(), root, member.GetWarning());
  }
}

// Updates the rows both sides have and appends the rest: with 3 displayed and 5 wanted, rows 0 to
// 2 are updated and 3 and 4 added. Surplus rows are left to the caller, which deletes them
// afterwards.
void OVCalibrationTabPresenter::updatePrinterItems(Delegate* view, size_t displaying,
                                                   const std::vector<const Record*>& update) {
  const size_t both = std::min(displaying, update.size());
  for (size_t i = 0; i < both; ++i)
    view->updateIndivisualPrinter(*this, createPrinterNameForCalibLinkWithPrinter(update[i]->GetPrinterId()),
                                  *update[i], update[i]->GetWarning(), i);
  for (size_t i = both; i < update.size(); ++i)
    view->addIndivisualPrinter(*this, createPrinterNameForCalibLinkWithPrinter(update[i]->GetPrinterId()),
                               cloneOf(*update[i]), update[i]->GetMediaId(), update[i]->GetWarning());
}

}  // namespace velmora::console
