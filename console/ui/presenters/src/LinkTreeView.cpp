/*
 * Carries out the presenter's tree requests on an OVLinkTree and tells the outline when its rows
 * have changed. Additions and successful removals are followed by a reload, while in-place updates
 * are not; a merge ends with selectCalibLinkItem, which reloads before it searches. Records
 * removed from the tree are handed back to the presenter. Pointers returned for records still
 * belong to the tree and last only as long as their nodes.
 */
#include "console/presenters/LinkTreeView.h"

#include "CommonUtil/Localizer.h"
#include "Logger/LogEntry.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVCalibrationTabPresenter.h"

namespace velmora::console {

namespace {

// The callback holds the presenter by reference, so it must not be kept beyond the presenter's
// life; here it is passed straight into a tree call.
OVLinkTree::Release releaseTo(OVCalibrationTabPresenter& p) {
  return
      [&p](std::unique_ptr<CCLinkTreeviewDispInfo> record) { p.releaseCalibLinkTreeInfo(std::move(record)); };
}

}  // namespace

std::string OVLinkTreeView::groupTitle(uint32_t groupNumber) const {
  return velmora::commonutil::formatWithObjects(velmora::console::localizedString("IDS_OV023"),
                                                {std::to_string(groupNumber)});
}

OVLinkDataNode* OVLinkTreeView::addCalibLinkedGroup(Presenter&, uint32_t groupNumber,
                                                    std::unique_ptr<Record> linkData,
                                                    const std::string& mediaName) {
  OVLinkDataNode* node = tree_.addGroup(groupNumber, groupTitle(groupNumber), std::move(linkData), mediaName);
  reloadPrinterList();
  return node;
}

void OVLinkTreeView::addCalibLinkedPrinter(Presenter& p, const std::string& printerName,
                                           std::unique_ptr<Record> linkData, const std::string& mediaName,
                                           OVLinkDataNode* groupRoot, bool warning) {
  // On refusal the tree has already passed the record to the presenter, so there is nothing to
  // clean up or redraw.
  if (!tree_.addLinkedPrinter(groupRoot, printerName, std::move(linkData), mediaName, warning, releaseTo(p)))
    return;
  reloadPrinterList();
  expandNode(groupRoot);
}

void OVLinkTreeView::addIndivisualPrinter(Presenter&, const std::string& printerName,
                                          std::unique_ptr<Record> linkData, const std::string& mediaName,
                                          bool warning) {
  tree_.addIndividual(printerName, std::move(linkData), mediaName, warning);
  reloadPrinterList();
}

void OVLinkTreeView::updateIndivisualPrinter(Presenter&, const std::string& printerName,
                                             const Record& linkData, bool warning, size_t index) {
  tree_.updateIndividual(printerName, linkData, warning, index);
}

void OVLinkTreeView::deleteIndivisualPrinters(Presenter& p, size_t count) {
  tree_.deleteIndividuals(count, releaseTo(p));
  // The root list changed: the outline must not ask for rows that are gone.
  reloadPrinterList();
}

void OVLinkTreeView::deleteOneCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber) {
  // An unknown group number changes no rows and therefore causes no reload.
  if (tree_.dissolveGroup(dispGroupNumber, releaseTo(p))) reloadPrinterList();
}

// The caller's pointer is set to null when no group has this number, so it never keeps an old
// node.
void OVLinkTreeView::updateCalibLinkedGroup(Presenter&, uint32_t dispGroupNumber, const Record& linkData,
                                            OVLinkDataNode** groupRoot) {
  if (!groupRoot) {
    VELMORA_APPLOG_E(0, "groupRoot is NULL");
    return;
  }
  *groupRoot = tree_.updateGroup(dispGroupNumber, linkData);
}

size_t OVLinkTreeView::calibLinkedPrinterNum(Presenter&, uint32_t dispGroupNumber) {
  return tree_.linkedPrinterCount(dispGroupNumber);
}

void OVLinkTreeView::updateCalibLinkedPrinter(Presenter&, const std::string& printerName,
                                              const Record& linkData, OVLinkDataNode* groupRoot, bool warning,
                                              size_t index) {
  tree_.updateLinkedPrinter(groupRoot, printerName, linkData, warning, index);
}

// A null group or a count of 0 removes nothing, and the reload is skipped. The merge calls this
// for each updated group, including those without a surplus.
void OVLinkTreeView::deleteCalibLinkedPrinters(Presenter& p, OVLinkDataNode* groupRoot, size_t count) {
  if (tree_.deleteLinkedPrinters(groupRoot, count, releaseTo(p)) > 0) reloadPrinterList();
}

// Replaces the contents of the caller's list; the records remain owned by the tree.
void OVLinkTreeView::getAllCalibLinkItemData(Presenter&, std::vector<const Record*>* itemDataList) {
  if (!itemDataList) {
    VELMORA_APPLOG_E(0, "itemDataList is NULL.");
    return;
  }
  *itemDataList = tree_.allRecords();
}

bool OVLinkTreeView::isExistCalibLinkTreeItem(Presenter&) { return !tree_.roots().empty(); }

bool OVLinkTreeView::clearCalibLinkInfo(Presenter& p) {
  // The selection is dropped while its node still exists, since clear destroys the nodes.
  selectNode(nullptr);
  tree_.clear(releaseTo(p));
  reloadPrinterList();
  return true;
}

// Empties the tree without touching the selection or reloading the outline, unlike
// clearCalibLinkInfo.
void OVLinkTreeView::releaseTree(Presenter& p) { tree_.clear(releaseTo(p)); }

const OVCalibrationTabDelegate::Record* OVLinkTreeView::selectedPrinterItem(Presenter&) {
  OVLinkDataNode* node = selectedNode();
  return node ? node->linkData.get() : nullptr;
}

// Returns false and leaves the current selection alone when nothing matches; the caller's record
// pointer, if given, is then set to null.
bool OVLinkTreeView::selectCalibLinkItem(Presenter& p, uint32_t printerId, const std::string& mediaId,
                                         const Record** itemData) {
  reloadPrinterList();
  // The presenter decides what matches. The tree asks it with the media id first, then again
  // without it if the first pass finds nothing.
  const OVLinkTree::Found found = tree_.find([&](const Record* record, bool useMediaId) {
    return p.isTargetItemForPrinterId(printerId, mediaId, useMediaId, record);
  });
  if (itemData) *itemData = found.node ? found.node->linkData.get() : nullptr;
  if (!found.node) return false;
  // A child's group is opened before the child is selected, because a row inside a collapsed group
  // is not on display.
  if (found.groupToExpand && !found.groupToExpand->isExpand()) expandNode(found.groupToExpand);
  selectNode(found.node);
  return true;
}

}  // namespace velmora::console
