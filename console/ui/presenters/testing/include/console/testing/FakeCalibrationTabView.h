#pragma once
// A recording calibration-tab view for presenter tests: it keeps the media side in plain fields,
// holds a real link tree, and writes every call it receives into `calls` (tree calls with their
// arguments, so a merge can be compared call by call).
#include <optional>
#include <string>
#include <vector>

#include "console/presenters/LinkTreeView.h"
#include "console/presenters/OVCalibrationTabPresenter.h"

namespace velmora::console::testing {

struct FakeMediaRow {
  std::string id, name, status, time;
  int iconState = 2;
};

class FakeCalibrationTabView : public OVLinkTreeView {
 public:
  ~FakeCalibrationTabView() override;
  // The presenter the view gives its records back to when it goes.
  Presenter* owner = nullptr;

  void setGuideMessage(Presenter& p, const std::string& message) override;
  void clearComboMedia(Presenter& p) override;
  void addComboMediaItem(Presenter& p, const std::string& mediaId, const std::string& mediaName) override;
  void selectComboMedia(Presenter& p, const std::string& mediaId) override;
  void setRecommendation(Presenter& p, int64_t level) override;
  int64_t getRecommendRate(Presenter& p) override;
  void hideUpdatingProgress(Presenter& p, bool hidden) override;
  void clearMediaList(Presenter& p) override;
  int mediaListFilterType(Presenter& p) override;
  void addMediaList(Presenter& p, const std::string& mediaId, const std::string& mediaName,
                    const std::string& status, const std::string& execTime) override;
  void setFeedingMediaOnMediaList(Presenter& p, const std::string& mediaId) override;
  void reloadMediaList(Presenter& p) override;
  std::optional<std::string> feedingMediaIdOnMediaList(Presenter& p) override;
  std::vector<std::string> mediaIdListOnMediaList(Presenter& p) override;
  int getMediaListItemInfo(Presenter& p, const std::string& mediaId, std::string* mediaName,
                           std::string* status, std::string* execTime) override;
  std::optional<std::string> selectedMediaId(Presenter& p) override;
  void redrawCalibTab(Presenter& p) override;
  void updateCalibTab(Presenter& p) override;
  void showMessageDialog(Presenter& p) override;
  void showMediaStatusPanel(Presenter& p, const MediaStatusPanelValues& values) override;
  void showMediaCheckProgress(Presenter& p, bool shown) override;

  // Tree calls recorded before they reach the tree.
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
  void updateCalibLinkedPrinter(Presenter& p, const std::string& printerName, const Record& linkData,
                                OVLinkDataNode* groupRoot, bool warning, size_t index) override;
  void deleteCalibLinkedPrinters(Presenter& p, OVLinkDataNode* groupRoot, size_t count) override;
  bool selectCalibLinkItem(Presenter& p, uint32_t printerId, const std::string& mediaId,
                           const Record** itemData) override;

  // Tree calls only (the ones that change the tree or select in it).
  std::vector<std::string> treeCalls;
  std::vector<std::string> calls;  // every media-side call by name
  std::string guide;
  std::vector<std::pair<std::string, std::string>> comboItems;
  std::optional<std::string> comboSelected;
  int64_t level = 0;
  bool progressHidden = true;
  int filterType = 1;
  std::vector<FakeMediaRow> rows;
  std::optional<size_t> selectedRow;
  int messageDialogs = 0;
  std::vector<MediaStatusPanelValues> panels;
  std::vector<bool> checkProgress;
  OVLinkDataNode* selected = nullptr;
  // Runs while the check's progress window is shown (the modal session).
  std::function<void()> onCheckProgress;

  // "G<n>" group, "P:<name>" printer under a group, "I:<name>" individual: the tree as text.
  std::vector<std::string> treeShape() const;

 protected:
  void selectNode(OVLinkDataNode* node) override { selected = node; }
  OVLinkDataNode* selectedNode() const override { return selected; }
};

}  // namespace velmora::console::testing
