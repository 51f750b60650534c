#pragma once
// A calibration link of the calibration tab: the printers of one link group that use one media
// and so calibrate together (a group link), or one printer alone with its media (an individual
// link); and one row of the link tree the user interface shows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CalibLinkPrinterInfo {
  uint32_t printerId = 0;
  uint8_t inkLevel = 0;
  std::string makeTargetTime;  // decimal text, or empty
};

class CCalibLinkInfo {
 public:
  enum linkType : int32_t { LINK_GROUP = 0, LINK_INDIVIDUAL = 1 };

  CCalibLinkInfo(uint32_t groupNo, std::string mediaId, linkType type, bool calibLinkSupported);
  virtual ~CCalibLinkInfo() = default;

  uint32_t GetLinkGroupNo() const { return m_groupNo; }
  linkType GetLinkType() const { return m_type; }
  void GetLinkPrinters(std::vector<uint32_t>* ids) const;
  void GetWarningPrinterIds(std::vector<uint32_t>* ids) const;
  bool AddPrinterInfo(uint32_t printerId, uint8_t inkLevel, const std::string& makeTargetTime);
  void SetWarningPrinter(const std::vector<uint32_t>& ids) { m_warningPrinters = ids; }
  const std::string& GetMediaId() const { return m_mediaId; }
  bool IsSupportedCalibLink() const { return m_calibLinkSupported; }
  // The members whose calibration target is older than another member's, or whose time is
  // unreadable or missing while another member has one; in member order.
  std::vector<uint32_t> TargetDifferPrinters() const;
  int32_t GetWarningMsgType() const { return m_warningMsgType; }
  void SetWarningMsgType(int32_t type) { m_warningMsgType = type; }
  bool IncludePrinter(uint32_t printerId) const;
  bool IsWarningPrinter(uint32_t printerId) const;
  size_t MemberCount() const { return m_members.size(); }

 private:
  uint32_t m_groupNo;
  std::string m_mediaId;
  linkType m_type;
  std::vector<CalibLinkPrinterInfo> m_members;
  std::vector<uint32_t> m_warningPrinters;
  bool m_calibLinkSupported;
  int32_t m_warningMsgType = 0;
};

class CCLinkTreeviewDispInfo {
 public:
  enum DISP_LINKTYPE : int32_t {
    DISP_GROUP_HEADER = 0,  // a group link of two or more members; printer id 0
    DISP_GROUP_MEMBER = 1,
    DISP_SINGLE = 2,          // alone, calibration links supported
    DISP_SINGLE_NO_LINK = 3,  // alone, without calibration-link support
  };

  CCLinkTreeviewDispInfo(DISP_LINKTYPE type, uint32_t groupNo, uint32_t printerId, std::string mediaId,
                         std::vector<std::string> markerIds);
  virtual ~CCLinkTreeviewDispInfo() = default;
  CCLinkTreeviewDispInfo(const CCLinkTreeviewDispInfo&) = default;
  CCLinkTreeviewDispInfo& operator=(const CCLinkTreeviewDispInfo&) = default;

  DISP_LINKTYPE GetDispLinkType() const { return m_type; }
  uint32_t GetLinkGroupNo() const { return m_groupNo; }
  void SetLinkGroupNo(uint32_t groupNo) { m_groupNo = groupNo; }
  uint32_t GetPrinterId() const { return m_printerId; }
  std::string GetMediaId() const { return m_mediaId; }
  bool GetWarning() const { return m_warning; }
  void SetWarning(bool warning) { m_warning = warning; }
  // A copy, or null when memory is short.
  std::unique_ptr<CCLinkTreeviewDispInfo> Clone() const;
  uint32_t GetDispGroupNo() const { return m_dispGroupNo; }
  void SetDispGroupNo(uint32_t no) { m_dispGroupNo = no; }
  // Every field equal; null logs and gives false.
  bool IsSame(const CCLinkTreeviewDispInfo* other) const;
  void CopyFrom(const CCLinkTreeviewDispInfo& other) { *this = other; }
  std::vector<std::string> GetMarkerIdList() const { return m_markerIds; }

 private:
  DISP_LINKTYPE m_type;
  uint32_t m_groupNo;
  uint32_t m_printerId;
  std::string m_mediaId;
  bool m_warning = false;
  uint32_t m_dispGroupNo = 0;
  std::vector<std::string> m_markerIds;
};
