#pragma once
// One printer as the console knows it: identity, how to reach it, how it is shown and the flags
// the printer checks set on it. Copied by value wherever it travels.

#include <cstdint>
#include <string>

// Duplication-information bits; each recomputation clears its own bits first.
enum : uint32_t {
  DUPLICATE_SAME_MAC_AND_PORT = 0x1,  // another record has the same MAC address and port name
  DUPLICATE_SAME_MAC = 0x4,           // another record has the same MAC address
  DUPLICATE_NOT_FOR_APPLICATION = 0x100,
  DUPLICATE_NO_CALIBRATION = 0x200,
  DUPLICATE_V4_DRIVER = 0x1000,
  DUPLICATE_NOT_REACHED = 0x2000,  // a check failed, or updating the interface index failed
};

class CBasePrinterInfo {
 public:
  CBasePrinterInfo() = default;
  virtual ~CBasePrinterInfo() = default;
  CBasePrinterInfo(const CBasePrinterInfo&) = default;
  CBasePrinterInfo& operator=(const CBasePrinterInfo&) = default;
  CBasePrinterInfo(CBasePrinterInfo&&) = default;
  CBasePrinterInfo& operator=(CBasePrinterInfo&&) = default;

  // True when one of the comma-separated supported services equals service ignoring case (no
  // trimming: " print" is not "print").
  virtual bool IsSupportTargetService(const char* service) const;
  virtual bool IsSupportJoblog() const { return IsSupportTargetService("joblog"); }

  uint32_t PrinterId() const { return m_printerId; }
  void SetPrinterId(uint32_t id) { m_printerId = id; }
  const std::string& MacAddress() const { return m_macAddress; }
  void SetMacAddress(const std::string& text) { m_macAddress = text; }
  const std::string& ModelName() const { return m_modelName; }
  void SetModelName(const std::string& text) { m_modelName = text; }
  const std::string& SerialNo() const { return m_serialNo; }
  void SetSerialNo(const std::string& text) { m_serialNo = text; }
  // IP address, Bonjour service name or USB port name.
  const std::string& PortName() const { return m_portName; }
  void SetPortName(const std::string& text) { m_portName = text; }
  // Service names joined by "," without spaces.
  const std::string& SupportQoltService() const { return m_supportQoltService; }
  void SetSupportQoltService(const std::string& text) { m_supportQoltService = text; }
  void SetSupportQoltService(const char* const* names, unsigned count);
  const std::string& DisplayName() const { return m_displayName; }
  // Keeps at most the first 255 UTF-16 code units, cut at a character boundary.
  void SetDisplayName(const std::string& text);
  const std::string& FriendlyName() const { return m_friendlyName; }
  void SetFriendlyName(const std::string& text) { m_friendlyName = text; }
  // "usb", "ipv4", "ipv6" or "bonjour", as the list file or the search wrote it.
  const std::string& PortType() const { return m_portType; }
  void SetPortType(const std::string& text) { m_portType = text; }
  // Decimal flag word of the connection.
  const std::string& PortOption() const { return m_portOption; }
  void SetPortOption(const std::string& text) { m_portOption = text; }
  uint32_t LocationId() const { return m_locationId; }
  void SetLocationId(uint32_t id) { m_locationId = id; }
  // IPv6 scope id.
  int32_t NicIndex() const { return m_nicIndex; }
  void SetNicIndex(int32_t index) { m_nicIndex = index; }
  const std::string& LastSelectedMedia() const { return m_lastSelectedMedia; }
  void SetLastSelectedMedia(const std::string& text) { m_lastSelectedMedia = text; }
  bool IsSelected() const { return m_selected; }
  void SetIsSelected(bool value) { m_selected = value; }

  uint32_t DuplicationInfo() const { return m_duplicationInfo; }
  void SetDuplicationInfo(uint32_t word) { m_duplicationInfo = word; }
  void AddDuplicationInfo(uint32_t bits) { m_duplicationInfo |= bits; }
  uint32_t ClearDuplicationInfo(uint32_t bits) { return m_duplicationInfo &= ~bits; }

  bool IsV4DriverBlocked() const { return m_v4DriverBlocked; }
  void SetV4DriverBlocked(bool value) { m_v4DriverBlocked = value; }
  bool IsExtendedQoltSupported() const { return m_extendedQoltSupported; }
  void SetExtendedQoltSupported(bool value) { m_extendedQoltSupported = value; }
  bool IsCalibrationAvailable() const { return m_calibrationAvailable; }
  void SetCalibrationAvailable(bool value) { m_calibrationAvailable = value; }
  // The printer at this address no longer answers with this MAC address.
  bool IsMismatch() const { return m_mismatch; }
  void SetMismatch(bool value) { m_mismatch = value; }
  const std::string& TrackingName() const { return m_trackingName; }
  void SetTrackingName(const std::string& text) { m_trackingName = text; }
  bool ExistTrackingName() const { return m_existTrackingName; }
  void SetExistTrackingName(bool value) { m_existTrackingName = value; }
  bool NicIndexUpdateError() const { return m_nicIndexUpdateError; }
  void SetNicIndexUpdateError(bool value) { m_nicIndexUpdateError = value; }

 private:
  uint32_t m_printerId = 0;
  std::string m_macAddress;
  std::string m_modelName;
  std::string m_serialNo;
  std::string m_portName;
  std::string m_supportQoltService;
  std::string m_displayName;
  std::string m_friendlyName;
  std::string m_portType;
  std::string m_portOption;
  uint32_t m_locationId = 0;
  int32_t m_nicIndex = 0;
  std::string m_lastSelectedMedia;
  bool m_selected = false;
  uint32_t m_duplicationInfo = 0;
  bool m_v4DriverBlocked = false;
  bool m_extendedQoltSupported = true;
  bool m_calibrationAvailable = false;
  bool m_mismatch = false;
  std::string m_trackingName;
  bool m_existTrackingName = false;
  bool m_nicIndexUpdateError = false;
};
