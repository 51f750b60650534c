#pragma once
// The link-tree half of a calibration-tab view over an OVLinkTree: the widget and the tests' fake
// view share it and add only how the tree is shown (reload, expand, select).
#include "console/presenters/LinkTree.h"
#include "console/presenters/OVCalibrationTabDelegate.h"

namespace velmora::console {

class OVLinkTreeView : public OVCalibrationTabDelegate {
 public:
  ~OVLinkTreeView() override = default;

  OVLinkDataNode* addCalibLinkedGroup(Presenter& p, uint32_t groupNumber, std::unique_ptr<Record> linkData,
                                      const std::string& mediaName) override;
  void addCalibLinkedPrinter(Presenter& p, const std::string& printerName, std::unique_ptr<Record> linkData,
                             const std::string& mediaName, OVLinkDataNode* groupRoot, bool warning) override;
  void addIndivisualPrinter(Presenter& p, const std::string& printerName, std::unique_ptr<Record> linkData,
                            const std::string& mediaName, bool warning) override;
  void updateIndivisualPrinter(Presenter& p, const std::string& printerName, const Record& linkData,
                               bool warning, size_t index) override;
  void deleteIndivisualPrinters(Presenter& p, size_t count) override;
  void deleteOneCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber) override;
  void updateCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber, const Record& linkData,
                              OVLinkDataNode** groupRoot) override;
  size_t calibLinkedPrinterNum(Presenter& p, uint32_t dispGroupNumber) override;
  void updateCalibLinkedPrinter(Presenter& p, const std::string& printerName, const Record& linkData,
                                OVLinkDataNode* groupRoot, bool warning, size_t index) override;
  void deleteCalibLinkedPrinters(Presenter& p, OVLinkDataNode* groupRoot, size_t count) override;
  void getAllCalibLinkItemData(Presenter& p, std::vector<const Record*>* itemDataList) override;
  bool isExistCalibLinkTreeItem(Presenter& p) override;
  bool clearCalibLinkInfo(Presenter& p) override;
  const Record* selectedPrinterItem(Presenter& p) override;
  bool selectCalibLinkItem(Presenter& p, uint32_t printerId, const std::string& mediaId,
                           const Record** itemData) override;

  OVLinkTree& linkTree() { return tree_; }
  const OVLinkTree& linkTree() const { return tree_; }

 protected:
  // The group title: the localized "IDS_OV023" with the group number.
  virtual std::string groupTitle(uint32_t groupNumber) const;
  virtual void reloadPrinterList() {}
  virtual void expandNode(OVLinkDataNode* node) { node->expand = true; }
  // Selects the node's row (null clears the selection).
  virtual void selectNode(OVLinkDataNode* node) = 0;
  virtual OVLinkDataNode* selectedNode() const = 0;
  // Gives every record back (views call it when they go).
  void releaseTree(Presenter& p);

 private:
  OVLinkTree tree_;
};

}  // namespace velmora::console
