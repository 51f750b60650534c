#pragma once
// One media type known to one printer: names per language, calibration type and state, applied
// media, times and the checksum of its printer files. A plain value: the printer record that holds
// it (CPrinterCalibInfo) guards it, and everything outside that record works on copies.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CalibInfoMng/media_info.h"

// How far the information of a printer or of one media has been fetched.
enum E_HOLD_STATUS : uint32_t {
  HOLD_STATUS_NOT_FETCHED = 0,
  HOLD_STATUS_FETCHING = 1,
  HOLD_STATUS_CUSTOM_PENDING = 2,  // media with names in place, custom flags still coming
  HOLD_STATUS_COMPLETE = 3,
  HOLD_STATUS_COMMUNICATION_FAILED = 4,
  HOLD_STATUS_FAILED = 5,
};

// (Windows language id, name).
using MediaNamePairs = std::vector<std::pair<uint16_t, std::string>>;

class CMediaInfo : public velmora::calibinfomng::IMediaInfo {
 public:
  explicit CMediaInfo(std::string mediaId);
  CMediaInfo(const CMediaInfo&) = default;
  CMediaInfo& operator=(const CMediaInfo&) = default;
  CMediaInfo(CMediaInfo&&) = default;
  CMediaInfo& operator=(CMediaInfo&&) = default;
  ~CMediaInfo() override = default;

  std::string GetId() const override { return m_mediaId; }
  bool HasId(const std::string& mediaId) const { return m_mediaId == mediaId; }  // without a copy
  std::string GetName(const char* locale) const override;
  int32_t GetCalibrationType() const override { return m_calibType; }
  uint32_t GetCalibRecommendation() const override { return m_recommendation; }
  std::string GetCalibrationTime() const override { return m_calibTime; }
  // Appends the display id of every enabled input bin; null does nothing.
  void GetEnableInputbinDispIDs(std::vector<std::string>* ids) const;
  std::string GetAppliedMedia() const override { return m_appliedMedia; }
  // The execution id of the first enabled pair with exactly this display id; empty when none.
  std::string GetExecBinId(const std::string& dispId) const;
  uint8_t GetInkLevel() const { return m_inkLevel; }
  uint32_t GetGettingStatus() const override { return m_gettingStatus; }
  bool GetCustumMedia() const { return m_custom; }
  std::string GetMakeTargetTime() const { return m_makeTargetTime; }
  uint32_t GetChecksum() const { return m_checksum; }

  // Null changes nothing; of two names for one language the first wins.
  void SetNames(const MediaNamePairs* names);
  void SetCalibType(int32_t type) { m_calibType = type; }
  void SetCalibStatus(uint32_t status) { m_calibStatus = status; }
  void SetCalibTime(const std::string& time) { m_calibTime = time; }
  void SetCalibRecommendation(uint32_t recommendation) override { m_recommendation = recommendation; }
  // (execution id, display id) pairs; null changes nothing.
  void SetEnableInputbinDispIDs(const std::vector<std::pair<std::string, std::string>>* pairs);
  void SetAppliedMedia(const std::string& media) { m_appliedMedia = media; }
  void SetInkLevel(uint8_t level) { m_inkLevel = level; }
  void SetGettingStatus(uint32_t status) { m_gettingStatus = status; }
  void SetCustumMedia(bool custom) { m_custom = custom; }
  void SetMakeTargetTime(const std::string& time) { m_makeTargetTime = time; }
  void SetChecksum(uint32_t checksum) { m_checksum = checksum; }

  // A full copy, or null when memory is short.
  std::unique_ptr<velmora::calibinfomng::IMediaInfo> Clone() const override;
  std::unique_ptr<CMediaInfo> CloneMedia() const;

  // Every field equal.
  bool operator==(const CMediaInfo& other) const;

 private:
  std::string m_mediaId;
  std::map<uint16_t, std::string> m_names;
  int32_t m_calibType = 0;
  uint32_t m_calibStatus = 0;  // kept and copied; nothing reads it
  std::string m_calibTime;
  uint32_t m_recommendation = 0;
  std::vector<std::pair<std::string, std::string>> m_enabledInputbins;
  std::string m_appliedMedia;
  uint8_t m_inkLevel = 0;
  uint32_t m_gettingStatus = HOLD_STATUS_NOT_FETCHED;
  bool m_custom = false;
  std::string m_makeTargetTime;
  uint32_t m_checksum = 0;
};
