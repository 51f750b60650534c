/*
 * Keeps a two-level tree in memory: a list of root nodes, groups ahead of individual printers,
 * with linked printers as children of their group. Nodes own their records, and the vectors own
 * the nodes, so a raw node pointer handed to a caller survives a reallocation and stays good until
 * that node is removed. Removed records go back through the caller's release callback. Lookup by
 * group number stops at the first root whose hasChild() is false, so insertions must keep the
 * groups in front.
 */
#include "console/presenters/LinkTree.h"

#include <algorithm>

#include "Logger/LogEntry.h"

namespace velmora::console {

namespace {

// Without a release callback the record is destroyed here, so the node ends up with no record
// either way.
void giveBack(std::unique_ptr<OVLinkDataNode>& node, const OVLinkTree::Release& release) {
  if (node->linkData && release) release(std::move(node->linkData));
  node->linkData.reset();
}

std::unique_ptr<OVLinkDataNode> makeNode(const std::string& name,
                                         std::unique_ptr<CCLinkTreeviewDispInfo> record,
                                         const std::string& mediaName, bool warning) {
  auto node = std::make_unique<OVLinkDataNode>();
  node->printerName = name;
  node->mediaName = mediaName;
  node->linkData = std::move(record);
  node->warning = warning;
  return node;
}

}  // namespace

// A group goes right behind the one numbered one lower, or failing that before the first
// individual printer, or else at the end. With groups 1 and 2 followed by printers, group 3 lands
// after 2.
OVLinkDataNode* OVLinkTree::addGroup(uint32_t groupNumber, const std::string& title,
                                     std::unique_ptr<CCLinkTreeviewDispInfo> record,
                                     const std::string& mediaName) {
  auto node = makeNode(title, std::move(record), mediaName, false);
  OVLinkDataNode* added = node.get();
  auto at = roots_.end();
  for (auto it = roots_.begin(); it != roots_.end(); ++it) {
    const int32_t type = (*it)->dispType();
    if (type == CCLinkTreeviewDispInfo::DISP_GROUP_HEADER && (*it)->dispGroupNo() + 1 == groupNumber) {
      at = it + 1;
      break;
    }
    if (type == CCLinkTreeviewDispInfo::DISP_SINGLE) {
      at = it;
      break;
    }
  }
  roots_.insert(at, std::move(node));
  return added;
}

bool OVLinkTree::addLinkedPrinter(OVLinkDataNode* group, const std::string& name,
                                  std::unique_ptr<CCLinkTreeviewDispInfo> record,
                                  const std::string& mediaName, bool warning, const Release& release) {
  // A group must be a current root: a null pointer, a node outside the tree and a child node are
  // refused. The pointer has to refer to a live node, because rowOf reads its parent. A refused
  // record still goes to release, as the caller has already given up ownership.
  if (!group || rowOf(group) < 0 || group->parent) {
    if (record && release) release(std::move(record));
    return false;
  }
  auto node = makeNode(name, std::move(record), mediaName, warning);
  node->parent = group;
  group->children.push_back(std::move(node));
  return true;
}

OVLinkDataNode* OVLinkTree::addIndividual(const std::string& name,
                                          std::unique_ptr<CCLinkTreeviewDispInfo> record,
                                          const std::string& mediaName, bool warning) {
  roots_.push_back(makeNode(name, std::move(record), mediaName, warning));
  return roots_.back().get();
}

// The index counts only roots without children, so it is not a row number. With roots G, G, A, B,
// where the two G report hasChild(), index 1 gives B.
OVLinkDataNode* OVLinkTree::individualAt(size_t index) const {
  size_t seen = 0;
  for (const auto& node : roots_) {
    if (node->hasChild()) continue;
    if (seen++ == index) return node.get();
  }
  return nullptr;
}

bool OVLinkTree::updateIndividual(const std::string& name, const CCLinkTreeviewDispInfo& record, bool warning,
                                  size_t index) {
  OVLinkDataNode* node = individualAt(index);
  if (!node) {
    VELMORA_APPLOG_D(0, "targetItem not found.");
    return false;
  }
  node->printerName = name;
  node->warning = warning;
  // Copying into the existing record keeps pointers to it valid, such as those handed out by
  // allRecords.
  if (node->linkData)
    node->linkData->CopyFrom(record);
  else
    node->linkData = std::make_unique<CCLinkTreeviewDispInfo>(record);
  return true;
}

size_t OVLinkTree::deleteIndividuals(size_t count, const Release& release) {
  size_t removed = 0;
  // Walking from the end takes the last printers first and leaves the lower positions unshifted by
  // an erase. The variable i is one above the position, so the unsigned counter can stop at 0. For
  // G, A, B, C and a count of 2, C goes first and then B.
  for (size_t i = roots_.size(); i > 0 && removed < count; --i) {
    auto& node = roots_[i - 1];
    if (node->dispType() != CCLinkTreeviewDispInfo::DISP_SINGLE) continue;
    giveBack(node, release);
    roots_.erase(roots_.begin() + static_cast<std::ptrdiff_t>(i - 1));
    ++removed;
  }
  return removed;
}

OVLinkDataNode* OVLinkTree::groupForNumber(uint32_t dispGroupNo) const {
  for (const auto& node : roots_) {
    if (!node->hasChild()) return nullptr;
    if (node->dispGroupNo() == dispGroupNo) return node.get();
  }
  return nullptr;
}

// The printers of the group outlive it: they move to the end of the roots as individuals, and just
// the header's record is released.
bool OVLinkTree::dissolveGroup(uint32_t dispGroupNo, const Release& release) {
  OVLinkDataNode* group = groupForNumber(dispGroupNo);
  if (!group) return false;
  for (auto& child : group->children) {
    if (child->linkData) {
      const CCLinkTreeviewDispInfo& was = *child->linkData;
      // A separate object is needed because its values are read from the very record that CopyFrom
      // then overwrites.
      CCLinkTreeviewDispInfo single(CCLinkTreeviewDispInfo::DISP_SINGLE, was.GetLinkGroupNo(),
                                    was.GetPrinterId(), was.GetMediaId(), was.GetMarkerIdList());
      child->linkData->CopyFrom(single);
    }
    child->parent = nullptr;
    roots_.push_back(std::move(child));
  }
  group->children.clear();
  // The search has to come after the loop, since push_back may reallocate roots_ and invalidate an
  // earlier iterator. The group pointer itself is unaffected.
  auto it = std::find_if(roots_.begin(), roots_.end(), [&](const auto& n) { return n.get() == group; });
  giveBack(*it, release);
  roots_.erase(it);
  return true;
}

// Returns the group even when it has no record to update, and null when the number is unknown.
OVLinkDataNode* OVLinkTree::updateGroup(uint32_t dispGroupNo, const CCLinkTreeviewDispInfo& record) {
  OVLinkDataNode* group = groupForNumber(dispGroupNo);
  if (group && group->linkData) group->linkData->CopyFrom(record);
  return group;
}

size_t OVLinkTree::linkedPrinterCount(uint32_t dispGroupNo) const {
  OVLinkDataNode* group = groupForNumber(dispGroupNo);
  return group ? group->children.size() : 0;
}

bool OVLinkTree::updateLinkedPrinter(OVLinkDataNode* group, const std::string& name,
                                     const CCLinkTreeviewDispInfo& record, bool warning, size_t index) {
  if (!group || index >= group->children.size()) return false;
  OVLinkDataNode& child = *group->children[index];
  child.printerName = name;
  child.warning = warning;
  if (child.linkData)
    child.linkData->CopyFrom(record);
  else
    child.linkData = std::make_unique<CCLinkTreeviewDispInfo>(record);
  return true;
}

size_t OVLinkTree::deleteLinkedPrinters(OVLinkDataNode* group, size_t count, const Release& release) {
  if (!group) return 0;
  // A count above the number of children is cut down: asking for 5 of 3 removes 3 and returns 3.
  const size_t removed = std::min(count, group->children.size());
  for (size_t i = 0; i < removed; ++i) {
    giveBack(group->children.back(), release);
    group->children.pop_back();
  }
  return removed;
}

// The order is a root, then its children, then the next root, which is what the presenter compares
// position by position with the model's records. The pointers are borrowed, and an entry is null
// where a node has no record.
std::vector<const CCLinkTreeviewDispInfo*> OVLinkTree::allRecords() const {
  std::vector<const CCLinkTreeviewDispInfo*> records;
  for (const auto& node : roots_) {
    records.push_back(node->linkData.get());
    for (const auto& child : node->children) records.push_back(child->linkData.get());
  }
  return records;
}

void OVLinkTree::clear(const Release& release) {
  for (auto& node : roots_) {
    for (auto& child : node->children) giveBack(child, release);
    node->children.clear();
  }
  for (auto& node : roots_) giveBack(node, release);
  roots_.clear();
}

// The whole tree is searched with the media id first and only then without it, so a full match far
// down beats a printer-only match near the top. For a child, the result also carries its group,
// for the caller to expand.
OVLinkTree::Found OVLinkTree::find(const IsTarget& isTarget) const {
  for (bool useMediaId : {true, false}) {
    for (const auto& node : roots_) {
      if (isTarget(node->linkData.get(), useMediaId)) return {node.get(), nullptr};
      for (const auto& child : node->children)
        if (isTarget(child->linkData.get(), useMediaId)) return {child.get(), node.get()};
    }
  }
  return {};
}

int OVLinkTree::rowOf(const OVLinkDataNode* node) const {
  if (!node) return -1;
  const auto& siblings = node->parent ? node->parent->children : roots_;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == node) return static_cast<int>(i);
  return -1;
}

// The result is never below 235, and children count only while their group is expanded. A root
// title of 240 with a warning needs 240 + 3 + 16 + 16 = 275; a child with the same title and a
// warning needs 291.
double linkTreeColumnWidth(const OVLinkTree& tree,
                           const std::function<double(const std::string&)>& titleWidth) {
  double width = 235.0;
  for (const auto& node : tree.roots()) {
    double w = titleWidth(node->printerName) + 3.0 + 16.0;
    if (node->linkData && node->linkData->GetWarning()) w += 16.0;
    width = std::max(width, w);
    if (!node->isExpand()) continue;
    for (const auto& child : node->children) {
      double c = titleWidth(child->printerName) + 3.0 + 32.0;
      if (child->linkData && child->linkData->GetWarning()) c += 16.0;
      width = std::max(width, c);
    }
  }
  return width;
}

}  // namespace velmora::console
