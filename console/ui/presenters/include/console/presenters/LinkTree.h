#pragma once
// The calibration-link tree the calibration tab shows: group nodes (with their printers below
// them) first, then one node per individual printer. Plain C++ so that the widget and the
// presenter tests' fake view hold the same tree; the widget only draws it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CalibTabInfoMngModel/CalibLinkInfo.h"

namespace velmora::console {

class OVLinkDataNode {
 public:
  std::string printerName;  // the title shown
  std::string mediaName;
  // The node's record; handed over by the presenter and given back to it when the node drops it.
  std::unique_ptr<CCLinkTreeviewDispInfo> linkData;
  std::vector<std::unique_ptr<OVLinkDataNode>> children;
  OVLinkDataNode* parent = nullptr;
  bool warning = false;
  bool expand = false;

  bool hasChild() const { return !children.empty(); }
  bool hasWarning() const { return warning; }
  bool isExpand() const { return expand; }
  int32_t dispType() const { return linkData ? linkData->GetDispLinkType() : -1; }
  uint32_t dispGroupNo() const { return linkData ? linkData->GetDispGroupNo() : 0; }
};

class OVLinkTree {
 public:
  using Release = std::function<void(std::unique_ptr<CCLinkTreeviewDispInfo>)>;
  using IsTarget = std::function<bool(const CCLinkTreeviewDispInfo*, bool useMediaId)>;

  const std::vector<std::unique_ptr<OVLinkDataNode>>& roots() const { return roots_; }

  // A group node placed after the group numbered n - 1, else before the first individual printer
  // (display type 2), else at the end.
  OVLinkDataNode* addGroup(uint32_t groupNumber, const std::string& title,
                           std::unique_ptr<CCLinkTreeviewDispInfo> record, const std::string& mediaName);
  // Appends to the group; nothing without a group (the record is then given back).
  bool addLinkedPrinter(OVLinkDataNode* group, const std::string& name,
                        std::unique_ptr<CCLinkTreeviewDispInfo> record, const std::string& mediaName,
                        bool warning, const Release& release);
  OVLinkDataNode* addIndividual(const std::string& name, std::unique_ptr<CCLinkTreeviewDispInfo> record,
                                const std::string& mediaName, bool warning);
  // The index-th root node without children takes the name, warning and a copy of the record.
  bool updateIndividual(const std::string& name, const CCLinkTreeviewDispInfo& record, bool warning,
                        size_t index);
  // Removes up to count root nodes of display type 2, from the last; other types stay.
  size_t deleteIndividuals(size_t count, const Release& release);
  // The group's printers become individual printers at the end of the root list.
  bool dissolveGroup(uint32_t dispGroupNo, const Release& release);
  OVLinkDataNode* groupForNumber(uint32_t dispGroupNo) const;
  OVLinkDataNode* individualAt(size_t index) const;
  OVLinkDataNode* updateGroup(uint32_t dispGroupNo, const CCLinkTreeviewDispInfo& record);
  size_t linkedPrinterCount(uint32_t dispGroupNo) const;
  bool updateLinkedPrinter(OVLinkDataNode* group, const std::string& name,
                           const CCLinkTreeviewDispInfo& record, bool warning, size_t index);
  size_t deleteLinkedPrinters(OVLinkDataNode* group, size_t count, const Release& release);
  // Every node's record in tree order (each root followed by its children), as the model lists them.
  std::vector<const CCLinkTreeviewDispInfo*> allRecords() const;
  void clear(const Release& release);

  struct Found {
    OVLinkDataNode* node = nullptr;
    OVLinkDataNode* groupToExpand = nullptr;  // the root node above a child found
  };
  // First with the media id compared, then without; roots in order, each followed by its children.
  Found find(const IsTarget& isTarget) const;

  // Row position of a node among its siblings, -1 when it is not in the tree.
  int rowOf(const OVLinkDataNode* node) const;

 private:
  std::vector<std::unique_ptr<OVLinkDataNode>> roots_;
};

// The width of the tree column: at least 235, and every root title (+3 +16, +16 more with a
// warning) and, under an expanded root, every child title (+3 +32, +16 with a warning) fits.
double linkTreeColumnWidth(const OVLinkTree& tree,
                           const std::function<double(const std::string&)>& titleWidth);

}  // namespace velmora::console
