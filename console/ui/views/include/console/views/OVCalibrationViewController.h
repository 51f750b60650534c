#pragma once
// The calibration tab: the calibration-link tree on the left; for the printer chosen there the
// media pop-up, recommendation level, guide text and media list on the right; and the tab's
// commands. Passive: the presenter fills and queries it through OVCalibrationTabDelegate.
#include <QIcon>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/presenters/LinkTreeView.h"
#include "console/presenters/OVCalibrationTabPresenter.h"
#include "platform/main_thread.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class QTreeView;

namespace velmora::console::views {

class OVProgressWindowController;
class OVLinkTreeModel;

class OVCalibrationViewController : public QWidget, public OVLinkTreeView {
 public:
  explicit OVCalibrationViewController(OVCalibrationTabPresenter& presenter, QWidget* parent = nullptr);
  ~OVCalibrationViewController() override;

  // From the main window once it is set up: the presenter sets up the tab, then it is drawn.
  void setup();
  // The tab became the selected one.
  void onTabSelected();
  // True while the main window switches tabs: losing the tree's selection then keeps the printer.
  void setTabChanging(bool changing) { tabChanging_ = changing; }

  // ---- Commands ----
  void changePaperType();
  void updateCalibrationLink();
  void changeMediaListFilter(int tag);
  void showMediaStatus();
  void updateMediaList();
  void executeCalibration();
  void executeCalibrationMonitor();

  // Where the commands' usage counters ("count") and analytics screens ("screen") go; the
  // application wires its counter front and analytics facade.
  std::function<void(const std::string& kind, const std::string& name)> onUsage;

  // OVCalibrationService
  bool isAvailableCalibrationServiceType(int type) const;
  void updateControl();

  struct Availability {
    bool updateCalibLink = false, calibration = false, mediaStatus = false, calibrationMonitor = false,
         updateMedia = false, mediaType = false, mediaFilter = false;
  };
  const Availability& availability() const { return available_; }
  int selectedMediaListFilterTag() const { return filterTag_; }
  // The media rows in display order: id, icon state, name, status, time.
  struct MediaRow {
    std::string mediaID;
    int iconState = 2;
    std::string mediaName, status, calibrationDateTime;
    bool operator==(const MediaRow&) const = default;
  };
  const std::vector<MediaRow>& mediaRows() const { return listMedias_; }
  // Sorts the media list by the column's key ("iconState", "mediaName", "status", "calibrationDateTime").
  void setMediaSort(const std::string& key, bool ascending);
  QTreeView* printerListView() const { return printerListView_; }

  // ---- OVCalibrationTabDelegate: media side ----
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

 protected:
  void reloadPrinterList() override;
  void expandNode(OVLinkDataNode* node) override;
  void selectNode(OVLinkDataNode* node) override;
  OVLinkDataNode* selectedNode() const override;

 private:
  // The constructor's steps, in their order.
  void makeLinkTree();
  void makeMediaControls();
  void makeMediaTable();
  void layOut();
  void connectControls();
  class TreeBatch;
  // Tells the outline of a changed tree (a reset) and gives its expansion and selection back.
  void resetOutlineIfChanged();
  void treeSelectionChanged();
  void adjustTreeTableColumnWidth();
  void sortMediaTable();
  const QIcon& currentMediaIcon();
  void reloadMediaTable();
  bool containsNode(const OVLinkDataNode* node) const;

  OVCalibrationTabPresenter& presenter_;
  QTreeView* printerListView_;
  OVLinkTreeModel* treeModel_;
  QComboBox* paperTypePopupButton_;
  QComboBox* paperFilterPopupButton_;
  QPlainTextEdit* paperTypeGuideTextView_;
  QToolButton* calibrationLinkUpdateButton_;
  QToolButton* paperListUpdateButton_;
  QProgressBar* progressIndicator_;
  QLabel* progressTextField_;
  QProgressBar* levelIndicator_;
  QTableWidget* mediaTableView_;
  QPushButton* calibrationButton_;
  QPushButton* mediaStatusButton_;
  QPushButton* calibrationMonitorButton_;
  OVProgressWindowController* checkProgress_ = nullptr;

  std::vector<std::pair<std::string, std::string>> comboMedias_;
  std::vector<MediaRow> listMedias_;
  QIcon currentMediaIcon_;
  Availability available_;
  int filterTag_ = 0;
  bool tabChanging_ = false;
  bool reloading_ = false;  // selection and expansion changes made by the view itself are not the operator's
  int treeBatches_ = 0;     // open TreeBatch scopes
  bool outlineStale_ = false;                            // the tree changed since the outline's last reset
  std::unordered_map<std::string, double> titleWidths_;  // in the application font
  velmora::platform::CoalescedMainThreadCall updateControlCall_;
  OVLinkDataNode* selected_ = nullptr;
  std::string sortKey_ = "iconState";
  bool sortAscending_ = true;
  std::shared_ptr<void> updateObserver_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velmora::console::views
