#pragma once
// What the calibration-tab presenter asks of its view: the media side (pop-up, guide, level,
// media list), the link tree, and the panels. Every call comes on the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CalibTabInfoMngModel/CalibLinkInfo.h"

namespace velmora::console {

class OVCalibrationTabPresenter;
class OVLinkDataNode;

// What the media status panel shows.
struct MediaStatusPanelValues {
  std::string paperType;  // the chosen medium
  std::string paper;      // the medium whose calibration applies to it
  std::string dateTime;
  int64_t calibrationProgress = 0;  // 0 to 100
};

class OVCalibrationTabDelegate {
 public:
  using Presenter = OVCalibrationTabPresenter;
  using Record = CCLinkTreeviewDispInfo;
  virtual ~OVCalibrationTabDelegate() = default;

  // ---- Media side ----
  virtual void setGuideMessage(Presenter& p, const std::string& message) = 0;
  virtual void clearComboMedia(Presenter& p) = 0;
  virtual void addComboMediaItem(Presenter& p, const std::string& mediaId, const std::string& mediaName) = 0;
  virtual void selectComboMedia(Presenter& p, const std::string& mediaId) = 0;
  virtual void setRecommendation(Presenter& p, int64_t level) = 0;
  virtual int64_t getRecommendRate(Presenter& p) = 0;
  virtual void hideUpdatingProgress(Presenter& p, bool hidden) = 0;
  virtual void clearMediaList(Presenter& p) = 0;
  // 0 calibrated media, 1 all, 2 custom.
  virtual int mediaListFilterType(Presenter& p) = 0;
  virtual void addMediaList(Presenter& p, const std::string& mediaId, const std::string& mediaName,
                            const std::string& status, const std::string& execTime) = 0;
  virtual void setFeedingMediaOnMediaList(Presenter& p, const std::string& mediaId) = 0;
  virtual void reloadMediaList(Presenter& p) = 0;
  virtual std::optional<std::string> feedingMediaIdOnMediaList(Presenter& p) = 0;
  virtual std::vector<std::string> mediaIdListOnMediaList(Presenter& p) = 0;
  // 0 with the row's texts; 1 when no row has the id (or it is empty).
  virtual int getMediaListItemInfo(Presenter& p, const std::string& mediaId, std::string* mediaName,
                                   std::string* status, std::string* execTime) = 0;
  virtual std::optional<std::string> selectedMediaId(Presenter& p) = 0;
  virtual void redrawCalibTab(Presenter& p) = 0;
  virtual void updateCalibTab(Presenter& p) = 0;
  // The failure of a whole fetch.
  virtual void showMessageDialog(Presenter& p) = 0;
  // Runs the media status panel modally.
  virtual void showMediaStatusPanel(Presenter& p, const MediaStatusPanelValues& values) = 0;
  // The progress window shown while the fed medium is checked (the presenter runs the modal session).
  virtual void showMediaCheckProgress(Presenter& p, bool shown) = 0;

  // ---- Link tree: records handed over are the view's; it gives them back through
  // Presenter::releaseCalibLinkTreeInfo. ----
  virtual OVLinkDataNode* addCalibLinkedGroup(Presenter& p, uint32_t groupNumber,
                                              std::unique_ptr<Record> linkData,
                                              const std::string& mediaName) = 0;
  virtual void addCalibLinkedPrinter(Presenter& p, const std::string& printerName,
                                     std::unique_ptr<Record> linkData, const std::string& mediaName,
                                     OVLinkDataNode* groupRoot, bool warning) = 0;
  virtual void addIndivisualPrinter(Presenter& p, const std::string& printerName,
                                    std::unique_ptr<Record> linkData, const std::string& mediaName,
                                    bool warning) = 0;
  virtual void updateIndivisualPrinter(Presenter& p, const std::string& printerName, const Record& linkData,
                                       bool warning, size_t index) = 0;
  virtual void deleteIndivisualPrinters(Presenter& p, size_t count) = 0;
  virtual void deleteOneCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber) = 0;
  // groupRoot null: logged, nothing done.
  virtual void updateCalibLinkedGroup(Presenter& p, uint32_t dispGroupNumber, const Record& linkData,
                                      OVLinkDataNode** groupRoot) = 0;
  virtual size_t calibLinkedPrinterNum(Presenter& p, uint32_t dispGroupNumber) = 0;
  virtual void updateCalibLinkedPrinter(Presenter& p, const std::string& printerName, const Record& linkData,
                                        OVLinkDataNode* groupRoot, bool warning, size_t index) = 0;
  virtual void deleteCalibLinkedPrinters(Presenter& p, OVLinkDataNode* groupRoot, size_t count) = 0;
  // Every node's record in tree order, each group followed by its printers.
  virtual void getAllCalibLinkItemData(Presenter& p, std::vector<const Record*>* itemDataList) = 0;
  virtual bool isExistCalibLinkTreeItem(Presenter& p) = 0;
  virtual bool clearCalibLinkInfo(Presenter& p) = 0;
  virtual const Record* selectedPrinterItem(Presenter& p) = 0;
  virtual bool selectCalibLinkItem(Presenter& p, uint32_t printerId, const std::string& mediaId,
                                   const Record** itemData) = 0;
};

}  // namespace velmora::console
