#pragma once
// The calibration information of one managed printer: its port, link group, media, inputs,
// physical inputs and markers, and how far they are fetched. A background worker writes the record
// while the user interface reads it, so every operation takes the record's own lock and every
// getter hands out a copy or reads in place under the lock: nobody keeps a pointer into the record.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/MediaInfo.h"
#include "CalibInfoMng/inputbin_info.h"

class CPrinterCalibInfo {
 public:
  CPrinterCalibInfo(uint32_t printerId, std::string portName, std::string portType, std::string portOption,
                    uint32_t locationId, int32_t nicIndex, bool calibLinkSupported);
  virtual ~CPrinterCalibInfo() = default;
  CPrinterCalibInfo(const CPrinterCalibInfo&) = delete;
  CPrinterCalibInfo& operator=(const CPrinterCalibInfo&) = delete;

  // Group number and whether the printer reported its fed media, at each fetch.
  void Initialize(uint32_t groupNo, bool feedingInfoAvailable);

  // ---- Media ----
  // Appends copies; null gives false. When a copy cannot be made the whole list is emptied.
  bool SetMediaList(const std::vector<CMediaInfo>* media);
  // Appends every media id in list order (null does nothing).
  void GetMediaIdList(std::vector<std::string>* ids) const;
  // A copy of the first media with exactly this id.
  std::optional<CMediaInfo> GetMediaInfoByMediaId(const std::string& mediaId) const;
  // Replaces the first media with the same id; false when there is none.
  bool ReplaceMediaInfo(const CMediaInfo& media);
  // Changes the first media with this id in place, under the lock; false when there is none.
  bool ModifyMediaInfo(const std::string& mediaId, const std::function<void(CMediaInfo&)>& change);
  // Reads the first media with this id in place, under the lock, without a copy; false when there
  // is none. The reader must not call this record again (the lock is held).
  bool ReadMediaInfo(const std::string& mediaId, const std::function<void(const CMediaInfo&)>& read) const;
  // Appends a copy; null logs and changes nothing.
  void AppendMediaInfo(const CMediaInfo* media);
  // Takes the first media with this id out of the list and hands it over (null when none).
  std::unique_ptr<CMediaInfo> EraseOneMeidaInfo(const std::string& mediaId);
  void ClearMediaInfo();
  // Takes every media out of the list and hands them over.
  std::vector<std::unique_ptr<CMediaInfo>> ClearNoDeleteMediaInfo();
  // A media in state 4 or 5.
  bool IsMediaInfoFailed() const;

  // ---- Inputs ----
  // Appends copies; null gives false; when a copy cannot be made the whole list is emptied.
  bool SetInputbinInfo(const std::vector<CInputbinInfo>* inputbins);
  // Replaces the given list with copies of the inputs; false for null.
  bool GetInputbinInfo(std::vector<CInputbinInfo>* inputbins) const;
  void ClearInputbinInfo();
  // (input-bin id, display input-bin id) pairs; the fed media ids stay empty.
  void SetPhysicalInputbinList(const std::vector<std::pair<std::string, std::string>>& pairs);
  std::vector<CInputbinInfo> GetPhysicalInputbinList() const;
  void SetMarkerList(const std::vector<std::string>& markers);
  std::vector<std::string> GetMarkerList() const;

  // ---- The printer ----
  uint32_t GetPrinterId() const { return m_printerId; }  // never changes
  void SetUniqueId(const std::string& id);
  std::string GetUniqueId() const;
  // Fills all five, or none when any pointer is null.
  void GetPortInfo(std::string* portName, std::string* portType, std::string* portOption,
                   uint32_t* locationId, int32_t* nicIndex) const;
  void SetPortName(const std::string& portName);
  void SetCalibGroupNo(uint32_t groupNo);
  uint32_t GetCalibGroupNo() const;
  bool IsSupportedCalibLink() const { return m_calibLinkSupported; }  // never changes
  bool GetEnableGetInputbinInfo() const;
  void SetSelectedMedia(const std::string& mediaId);
  uint32_t GetGettingStatus() const;
  void SetGettingStatus(uint32_t status);
  // Moves the state from one of the given values to the new one; false (unchanged) otherwise.
  bool ChangeGettingStatusFrom(std::initializer_list<uint32_t> from, uint32_t to);
  void DataSetFinish();
  bool IsObtainedData() const;
  int64_t GetPopHUpdatetime() const;
  void SetPopHUpdateTime(int64_t time);

 private:
  // The first media with this id, the lock held by the caller; null when none.
  CMediaInfo* FindMedia(const std::string& mediaId) const;

  mutable std::mutex m_mutex;
  const uint32_t m_printerId;
  std::string m_uniqueId;
  std::string m_portName;
  std::string m_portType;
  std::string m_portOption;
  uint32_t m_locationId;
  int32_t m_nicIndex;
  uint32_t m_calibGroupNo = 0;
  const bool m_calibLinkSupported;
  std::vector<std::unique_ptr<CMediaInfo>> m_mediaList;
  std::vector<CInputbinInfo> m_inputbinList;
  bool m_feedingInfoAvailable = false;
  std::string m_selectedMedia;
  uint32_t m_gettingStatus = HOLD_STATUS_NOT_FETCHED;
  bool m_dataObtained = false;
  int64_t m_popHeaderUpdateTime = 0;
  std::vector<CInputbinInfo> m_physicalInputbins;
  std::vector<std::string> m_markers;
};
