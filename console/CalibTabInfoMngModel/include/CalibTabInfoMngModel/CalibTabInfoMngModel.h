#pragma once
// The model behind the console's calibration tab: it owns the calibration-information manager,
// fetches every managed printer's calibration information in the background (one worker per
// printer, one watcher per pass under one overall deadline) and answers the user interface's
// questions about printers, media, inputs, links and guide messages. Every operation is called on
// the user-interface thread; callbacks come from workers and watchers, which the user interface
// moves to its main thread itself.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/CalibInfoMng.h"
#include "CalibTabInfoMngModel/CalibLinkInfo.h"
#include "CommonUtil/CallbackDrain.h"

// What the model needs of one managed printer.
struct CalibTabPrinter {
  uint32_t printerId = 0;
  std::string portName, portType, portOption;
  uint32_t locationId = 0;
  int32_t nicIndex = 0;
  bool calibrationAvailable = false;
  std::string lastSelectedMedia;
  std::string macAddress;
};

// The managed printer list as the model reads it.
class ICalibTabPrinterList {
 public:
  virtual ~ICalibTabPrinterList() = default;
  virtual std::vector<uint32_t> GetPrinterIdsWithSortDisplayName() const = 0;
  // In any order, for counts that do not need the sort by name.
  virtual std::vector<uint32_t> GetPrinterIds() const { return GetPrinterIdsWithSortDisplayName(); }
  virtual bool GetPrinterInfo(uint32_t printerId, CalibTabPrinter& printer) const = 0;
};

enum MEDIA_RECOMMEND_STAT : int32_t {
  RECOMMEND_NONE_NO_TYPE = 0,  // no applied media, no calibration type
  RECOMMEND_NONE_TYPED = 1,    // no applied media, a calibration type
  RECOMMEND_OTHER_MEDIA = 2,   // uses another media's calibration
  RECOMMEND_SELF_90_TO_99 = 3,
  RECOMMEND_SELF_100_UP = 4,
  RECOMMEND_SELF_BELOW_90 = 5,
};

enum PRINTER_GUIDE_MESSAGE_TYPE : int32_t {
  GUIDE_UNKNOWN = 0,
  GUIDE_COMMUNICATION_FAILED = 1,
  GUIDE_NO_MEDIA = 2,
  GUIDE_NOT_FETCHED = 3,
  GUIDE_FETCH_FAILED = 4,
  GUIDE_NO_TYPE_NO_APPLIED = 5,
  GUIDE_TYPED_NO_APPLIED = 6,
  GUIDE_OTHER_90_TO_99 = 7,
  GUIDE_OTHER_100_UP = 8,
  GUIDE_OTHER_BELOW_90 = 9,
  GUIDE_SELF_90_TO_99 = 10,
  GUIDE_SELF_100_UP = 11,
  GUIDE_SELF_BELOW_90 = 12,
};

struct MEDIALIST_DISPINFO {
  std::string mediaId;
  std::string mediaName;
  uint32_t recommendation = 0;
  MEDIA_RECOMMEND_STAT recommendStat = RECOMMEND_NONE_NO_TYPE;
  std::string appliedMediaId;
  std::string appliedMediaName;
  std::string calibTime;
  std::string feedingInputbinId;
  bool custom = false;
  bool appliedIsItself = false;
  uint32_t sortNo = 0;
  bool gettingFailed = false;
};

// The recommendation status of a media (a value with the highest bit set is below 90).
MEDIA_RECOMMEND_STAT GetRecommendStat(int32_t calibType, const std::string& appliedMediaId,
                                      int32_t recommendation, bool appliedIsItself);

namespace velmora::commonutil {
class PooledPass;
}

class CCalibTabInfoMngModel {
 public:
  using CancelCheck = int (*)(void*);
  using PerPrinterCallback = void (*)(void*);
  using FinishCallback = void (*)(void*, uint32_t);

  // maker: how the manager reaches printers (by default the device access).
  explicit CCalibTabInfoMngModel(const ICalibTabPrinterList& printers,
                                 velmora::calibinfomng::DeviceMaker maker = {});
  virtual ~CCalibTabInfoMngModel();
  CCalibTabInfoMngModel(const CCalibTabInfoMngModel&) = delete;
  CCalibTabInfoMngModel& operator=(const CCalibTabInfoMngModel&) = delete;

  // ---- Start, update and watch ----
  virtual bool Initialize(void* owner, CancelCheck cancelCheck, void* cancelArg,
                          PerPrinterCallback perPrinter, uint32_t retryCount, uint32_t retryInterval,
                          uint32_t threadTimeoutSeconds, FinishCallback done, void* context,
                          CConnectionController* controller, const IpTrackerAdaptor& ipTracker,
                          const char* communEnvPath);
  virtual void CreateAllPrinterInfo(FinishCallback done, void* context);
  virtual bool UpdateOnePrinterInfo(uint32_t printerId, FinishCallback done, void* context, bool intermediate,
                                    void* owner = nullptr, PerPrinterCallback perPrinter = nullptr);
  virtual bool UpdateAllPrinterInfo(FinishCallback done, void* context);
  virtual bool UpdateByExecCalib(uint32_t printerId, FinishCallback done, void* context, void* owner,
                                 PerPrinterCallback finished);
  // Forgets the links, the selections and every printer's records but those still being fetched
  // for the printer the list names under their id, which go on filling their record; false when
  // it kept any. A fetch for a printer that left the list, or whose id now names another printer,
  // is left to end alone: what it finds lands nowhere.
  virtual bool ClearAllPrinterInfo();
  // Before the model or what its callbacks reach is deleted (quit, import): cancels the fetches
  // that run (the cancel check answers "cancel" without asking the caller's), refuses new workers
  // and watchers, then calls pumpEvents (the caller's "handle pending events once") over and over
  // until no worker or watcher is left in model code; callbacks may come during the wait, never
  // after a true answer. False when limit passed first (the model must then be kept). The model
  // stays stopped.
  bool StopAndWait(const std::function<void()>& pumpEvents, std::chrono::milliseconds limit);

  // ---- Queries ----
  virtual uint32_t GetUpdatingCount() const;
  virtual bool DuringUpdateAnyPrinter() const;
  virtual bool IsObtainedData(uint32_t printerId) const;
  virtual bool EnableGetFeedingMedia(uint32_t printerId) const;
  virtual bool CanExecCalibMedia(uint32_t printerId, const std::string& mediaId) const;
  virtual int GetMeidaIdsBy(uint32_t printerId, std::vector<std::string>* ids) const;
  virtual bool GetInputbinList(uint32_t printerId,
                               std::vector<std::pair<std::string, std::string>>* list) const;
  // 0, 1 (a missing output) or 6 (inputs unreadable).
  virtual int IsCurrentMedia(uint32_t printerId, const std::string& mediaId, bool* isFed,
                             std::string* inputbinId, bool* nothingFed) const;
  virtual std::vector<std::string> GetMarkerIdList(uint32_t printerId) const;
  virtual void SelectMedia(uint32_t printerId, const std::string& mediaId);
  virtual bool GetSelectMedia(uint32_t printerId, std::string& mediaId) const;
  virtual const std::vector<std::string>& GetPrinterWorkingFolderPathList() const { return m_workingFolders; }

  // ---- Links and link-tree rows ----
  virtual int GetCalibLinkDispInfo(std::vector<CCLinkTreeviewDispInfo>* rows);
  virtual int SortCalibLinkDispInfo(std::vector<CCLinkTreeviewDispInfo>* rows) const;
  virtual std::string GetLinkGroupToolTipName(const char* locale, uint32_t groupNo,
                                              const std::string& mediaId) const;
  virtual int CreateCalibLinkInfo();

  // ---- Media rows and guide messages ----
  virtual int GetMediaListDispInfo(const char* locale, uint32_t printerId, const std::string& mediaId,
                                   MEDIALIST_DISPINFO* row) const;
  virtual uint32_t GetRecostatSortNum(uint32_t printerId, const CMediaInfo* media,
                                      MEDIA_RECOMMEND_STAT stat) const;
  virtual uint32_t GetPrinterGettingStatus(uint32_t printerId) const;
  virtual PRINTER_GUIDE_MESSAGE_TYPE GetPrinterGuideMessageType(uint32_t printerId,
                                                                const std::string& mediaId) const;
  virtual bool IsWaringPrinterGuideMessage(int32_t type) const;
  virtual int32_t GetCalibGuideMessageType(uint32_t printerId, const std::string& mediaId) const;
  virtual int32_t CompCalibTime(uint32_t printerId, const std::string& mediaA,
                                const std::string& mediaB) const;
  virtual int32_t CalibrationState(uint32_t printerId, const std::string& mediaId) const;

 protected:
  CCalibInfoMng* Manager() const { return m_manager.get(); }
  // One printer's worker on the pass (none when its fetch already runs or it needs none).
  virtual bool UpdatePrinterInfoCore(uint32_t printerId, void* owner, PerPrinterCallback perPrinter,
                                     velmora::commonutil::PooledPass& pass, bool intermediate);
  virtual bool CreateAllPrinterInfoCore(FinishCallback done, void* context);
  // 0 watched (or nothing to wait for: done called at once); 6 refused or watching failed.
  virtual int WatchGettingThread(std::shared_ptr<velmora::commonutil::PooledPass> pass, FinishCallback done,
                                 void* context);
  virtual bool AddPrinterWorkingFolderPath(const std::string* path);
  // Gives the printer a new record, in a folder no running fetch uses, and starts its fetch.
  bool AddPrinter(uint32_t printerId, const CalibTabPrinter& printer, void* owner,
                  PerPrinterCallback perPrinter, velmora::commonutil::PooledPass& pass);
  // The id's folder for a new fetch, listed for removal at quit; empty (logged) on failure.
  std::string PrepareWorkingFolder(uint32_t printerId);
  // True when the manager's record of the id was made for another printer than the list's.
  bool HoldsAnotherPrinter(uint32_t printerId, const CalibTabPrinter& printer) const;
  // Forgets the id's record; a fetch that fills it goes on alone in its folder.
  void ForgetPrinter(uint32_t printerId);

  // The links' steps.
  // The printers being updated, counted up to enough.
  uint32_t CountUpdatingPrinters(uint32_t enough) const;
  bool ExistSameIndividualLinkInfo(uint32_t printerId, const std::string& mediaId) const;
  std::unique_ptr<CCalibLinkInfo> CreateIndividualLinkInfo(uint32_t printerId,
                                                           const std::string& mediaId) const;
  std::unique_ptr<CCalibLinkInfo> CreateGroupLinkInfo(uint32_t printerId, uint32_t groupNo,
                                                      const CMediaInfo& media) const;
  // The media's fields a link takes (id, applied media, ink level, target time), read in place;
  // false when the printer has no such media.
  bool LinkFieldsOf(uint32_t printerId, const std::string& mediaId, CMediaInfo* media) const;
  bool AppendCalibLinkInfo(uint32_t printerId, uint32_t groupNo, const CMediaInfo& media);
  bool AppendGroupLinkInfo(uint32_t printerId, uint32_t groupNo, const CMediaInfo& media);
  void AppendIndividualLinkOnce(uint32_t printerId, const std::string& mediaId);
  std::string SerchFirstEnableCalibMediaId(uint32_t printerId, const std::vector<std::string>& ids) const;
  void SetCalibWarningPrinter();
  void ApendDispInfoListFrom(const CCalibLinkInfo& link, std::vector<CCLinkTreeviewDispInfo>* rows) const;

 private:
  const ICalibTabPrinterList& m_printers;
  std::unique_ptr<CCalibInfoMng> m_manager;
  std::vector<std::unique_ptr<CCalibLinkInfo>> m_links;
  // (printer, media id in lower case) of each individual link in m_links: a thousand printers
  // made the search for a same link quadratic.
  std::set<std::pair<uint32_t, std::string>> m_individualLinks;
  void* m_owner = nullptr;
  PerPrinterCallback m_perPrinter = nullptr;
  std::map<uint32_t, std::string> m_selectedMedia;
  uint32_t m_threadTimeout = 0;
  std::vector<std::string> m_workingFolders;
  // Per id: the printer (MAC address and port) the manager's record was made for, and how many
  // fetches of the id were left to end alone (each keeps its folder).
  std::map<uint32_t, std::string> m_recordOwners;
  std::map<uint32_t, unsigned> m_folderGenerations;
  velmora::calibinfomng::DeviceMaker m_maker;
  velmora::commonutil::CallbackDrain m_drain;
  std::shared_ptr<velmora::commonutil::CallbackDrain::CancelChain> m_cancelChain;
};

namespace velmora::calibtab {

// Prepares the calibration fetch's own folder, made afresh beside the printer's working folder
// (which the status refresh empties on every pass); a generation above 0 names a folder of its own
// for a fetch of the id while an earlier one still runs. With a trailing "/"; empty on failure.
std::string prepareCalibWorkingFolder(uint32_t printerId, unsigned generation = 0);

}  // namespace velmora::calibtab
