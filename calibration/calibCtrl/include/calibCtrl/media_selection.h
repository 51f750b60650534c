#pragma once
// The runner's choice of the media to calibrate and the input bin it is fed from: in the
// background it learns which media the printer offers and from which bins, builds one item per
// media with a default input bin, picks a default media, reads each media's calibration
// information (and that of the media it is applied from) through the information cache, and
// reports every step to one delegate on its work queue's thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calibCtrl/calib_info_cache.h"
#include "calibCtrl/calibration_records.h"
#include "calibCtrl/error.h"
#include "calibCtrl/operation_queue.h"

class CMediaSelection;

class CMediaSelectionItem {
 public:
  enum MediaInfoAcquistionStatus : int32_t {
    kMediaInfoNotAcquired = 0,
    kMediaInfoAcquiring = 1,
    kMediaInfoAcquired = 2,
    kMediaInfoCancelled = 3,
    kMediaInfoFailed = 4,
  };
  using MediaInfo = CCalibInfoCache::MediaInfo;
  using IdAndDispId = std::pair<std::string, std::string>;

  CMediaSelectionItem(std::string mediaId, std::string mediaName);

  std::string getMediaId() const;
  void setMediaId(const std::string& mediaId);
  std::string getMediaName() const;
  void setMediaName(const std::string& mediaName);
  std::string getAppliedMediaName() const;
  void setAppliedMediaName(const std::string& name);
  // Shared, never changed once set: a reader keeps what it took even when a reload replaces it.
  MediaInfo getMediaInfo() const;
  MediaInfo getAppliedMediaInfo() const;
  // Status 2 for a media information, 0 for none.
  void setMediaInfo(MediaInfo media);
  void setAppliedMediaInfo(MediaInfo media);
  MediaInfoAcquistionStatus getMediaInfoAcuistionStatus() const;
  void setMediaInfoAcquisitionStatus(MediaInfoAcquistionStatus status);
  // What a printer-read result means: 0 keeps the status, 4 cancelled, anything else failed.
  MediaInfoAcquistionStatus apiResultToAcquistionStatus(unsigned code) const;

  std::vector<CInputbinInfo> getInputbinInfos() const;
  std::optional<CInputbinInfo> getInputbinInfoAtIndex(unsigned index) const;
  void addInputbinInfo(const CInputbinInfo& inputbin);
  void addInputbinInfos(const std::vector<CInputbinInfo>& inputbins);
  // Whether a held bin has the same input-bin id.
  bool containsInputbinInfo(const CInputbinInfo& inputbin) const;
  void setDefaultInputbinIdAndDispId(const std::string& inputbinId, const std::string& dispInputbinId);
  std::optional<IdAndDispId> getDefaultInputbinIdAndDispId() const;
  bool hasDefaultInputbinInfo() const;
  void clearInputbins();

 private:
  mutable std::mutex mutex_;
  std::string mediaId_;
  std::string mediaName_;
  std::string appliedMediaName_;
  MediaInfo mediaInfo_;
  MediaInfo appliedMediaInfo_;
  MediaInfoAcquistionStatus status_ = kMediaInfoNotAcquired;
  std::vector<CInputbinInfo> inputbins_;
  std::optional<IdAndDispId> defaultInputbin_;
};

class IMediaSelectionDelegate {
 public:
  enum InitializationErrorKind : int32_t {
    kInitializationErrorCancelled = 0,  // the printer read ended with 4
    kInitializationErrorFailed = 1,
  };
  virtual ~IMediaSelectionDelegate() = default;
  virtual void mediaSelectionDidFinishInitialization(CMediaSelection* selection,
                                                     bool hasFeedingInputbinInfo) = 0;
  virtual void mediaSelectionDidFailInitialization(CMediaSelection* selection, bool hasFeedingInputbinInfo,
                                                   InitializationErrorKind kind) = 0;
  virtual void mediaSelectionDidFinishReloadItem(CMediaSelection* selection) = 0;
  virtual void mediaSelectionDidFailReloadItem(CMediaSelection* selection) = 0;
};

class CMediaSelection {
 public:
  using Item = std::shared_ptr<CMediaSelectionItem>;
  using MediaInfo = CCalibInfoCache::MediaInfo;
  using IdAndName = std::pair<std::string, std::string>;

  // Sets the process's default error module to 30000.
  CMediaSelection();
  // Clears the delegate, stops every sleep of the class, drops the queued work (a running step
  // finishes first), then the items.
  ~CMediaSelection();
  CMediaSelection(const CMediaSelection&) = delete;
  CMediaSelection& operator=(const CMediaSelection&) = delete;

  // Queues the initialisation and returns at once. The requested media and input bin are the
  // calibration request's, the latest selected media the one chosen at the last run.
  void init(const CConnectInfo& connectInfo, const std::string& langId, const std::string& requestedMediaId,
            const std::string& requestedInputBin, const std::string& latestSelectedMediaId,
            const std::string& tempFolderPath, const char* printerId);
  // Reads the media information of one item, or of all items (null); refused while a read of
  // it is under way. Synchronous: on the calling thread; otherwise queued.
  void reloadWithItem(const Item& item, bool synchronous);
  // The item of that id, or all items when there is none (or the pointer is null).
  void reloadWithMediaId(const std::string* mediaId);

  Item getMediaSelectionItemByMediaId(const std::string& mediaId) const;
  std::vector<IdAndName> getMediaIdAndNames() const;
  std::vector<Item> getMediaSelectionItems() const;
  std::optional<IdAndName> getDefaultMediaIdAndName() const;
  bool hasDefaultMediaInfo() const;
  // Does nothing for an empty id.
  void setDefaultMediaIdAndName(const std::string& mediaId, const std::string& mediaName);
  void addMediaSelectionItem(const Item& item);
  void clearMediaSelectionItems();

  void setDelegate(IMediaSelectionDelegate* delegate);
  IMediaSelectionDelegate* getDelegate() const;
  bool canDelegate(const IMediaSelectionDelegate* delegate) const;
  void setConnectInfo(const CConnectInfo& connectInfo);
  CConnectInfo getConnectInfo() const;
  void setTempFolderPath(const std::string& path);
  std::string getTempFolerPath() const;
  void setLangID(const std::string& langId);
  std::string getLangID() const;

  static IMediaSelectionDelegate::InitializationErrorKind apiErrorToInitErrorKind(const CError& error);
  // Whole seconds on the library's clock; false as soon as `stop` answers true before a second.
  static bool sleepFor(unsigned seconds, const std::function<bool()>& stop);
  static void needStopAllSleep(bool stop);
  static bool isNeedStopAllSleep();

  // ---- cached printer reads: the connection's cache first, the printer only when it holds
  // nothing; false with `error` filled when the printer read failed. The cancel check, when
  // given, ends a read the printer never answers ----
  using CancelCheck = velmora::calibinfomng::CancelCheck;
  static bool getOneMediaInfo(const CConnectInfo& connectInfo, const std::string& mediaId,
                              const std::string& tempFolderPath, MediaInfo* result, CError& error,
                              const std::string& printerId, unsigned flags, CancelCheck cancelCheck = nullptr,
                              void* cancelArg = nullptr);
  static bool getAllMediaInfo(const CConnectInfo& connectInfo, const std::string& tempFolderPath,
                              std::vector<MediaInfo>* media, CError& error, const std::string& printerId,
                              unsigned flags, CancelCheck cancelCheck = nullptr, void* cancelArg = nullptr);
  static bool getFeedingInputbinInfo(const CConnectInfo& connectInfo, std::vector<CInputbinInfo>* inputbins,
                                     CError& error, const std::string& printerId,
                                     CancelCheck cancelCheck = nullptr, void* cancelArg = nullptr);
  static bool getMediaIdAndNameList(const CConnectInfo& connectInfo, const std::string& tempFolderPath,
                                    const std::string& langId, velmora::calibinfomng::TextPairs* media,
                                    CError& error, const std::string& printerId,
                                    CancelCheck cancelCheck = nullptr, void* cancelArg = nullptr);

 private:
  struct Request {
    CConnectInfo connectInfo;
    std::string langId;
    std::string requestedMediaId;
    std::string requestedInputBin;
    std::string latestSelectedMediaId;
    std::string tempFolderPath;
  };
  void initialize(const Request& request);
  bool initForHasFeedingInputbinInfo(const Request& request, const std::vector<CInputbinInfo>& inputbins);
  bool initForHasNotFeedingInputbinInfo(const Request& request, const velmora::calibinfomng::TextPairs& media,
                                        CError& error);
  bool beginReload(const Item& item);
  void reloadOne(const Item& item);
  void reloadAll();
  void report(const std::function<void(IMediaSelectionDelegate*)>& call);
  std::string getPrinterId() const;

  mutable std::mutex mutex_;  // items, default media, delegate and the connection's texts
  std::vector<Item> items_;
  std::optional<IdAndName> defaultMedia_;
  IMediaSelectionDelegate* delegate_ = nullptr;
  CConnectInfo connectInfo_;
  std::string tempFolderPath_;
  std::string langId_;
  std::string printerId_;
  std::mutex reloadMutex_;  // makes the test-and-set of the items' statuses one step
  // Set as the selection goes: its reads in flight end rather than hold the queue's end.
  std::atomic<bool> ending_{false};
  static int isEnding(void* selection);
  COperationQueue queue_;
};
