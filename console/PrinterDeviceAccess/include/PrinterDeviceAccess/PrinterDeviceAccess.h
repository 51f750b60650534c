#pragma once
// The device access: the one road from the console's models (and, compiled into them, the
// calibration applications) to a printer. A model builds one object for one operation or one
// worker thread, never shared between threads. Every operation names the printer by its address
// (port name of at most 255 bytes; port type "ipv4", "ipv6", "usb" or "bonjour" in any case; port
// option, a decimal number of option bits or empty; USB location id; network interface index),
// loads and binds the plug-ins it needs, fills a connection record, takes its turn on the port
// (when a connection controller is set), calls the plug-in, copies the answer into the caller's
// outputs, gives the plug-in's records back, unloads the plug-ins, ends its turn and returns:
//
//   0 success; 1 failure (record not fillable, the wait for the port failed, a general plug-in
//   failure, a missing answer, an unknown plug-in code); 2 a plug-in could not be loaded and bound;
//   3 a plug-in wrapper is missing; 4 a bad argument (a required output is null, plug-in code 6);
//   5 transport failure (plug-in codes 3, 4, 5, 12 and 65573 to 65575, or a port queue stopped by
//   an earlier transport failure); 6 printer or protocol error (codes 2, 8 to 11, 15 to 19, 21,
//   22, 25, 3001 to 3008, answers that lack the requested part); 7 memory shortage; 8 the printer
//   is suspended (code 20); 9 and 10 codes 27 and 30 passed on.
//
// Lists given for output are appended to, never cleared first, unless an operation says so.
// Nothing here throws.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Logger/LogEntry.h"
#include "velmora/pips_config.h"

class CConnectionController;
class CPipsDeviceWrapper;
class CPipsMaintenanceWrapper;
class CPipsMediaWrapper;
class CPipsPrintWrapper;

// Device-access results.
inline constexpr int PRDEVAC_SUCCESS = 0;
inline constexpr int PRDEVAC_FAILURE = 1;
inline constexpr int PRDEVAC_LOAD_FAILED = 2;
inline constexpr int PRDEVAC_NO_WRAPPER = 3;
inline constexpr int PRDEVAC_BAD_ARGUMENT = 4;
inline constexpr int PRDEVAC_COMMUNICATION = 5;
inline constexpr int PRDEVAC_PRINTER_ERROR = 6;
inline constexpr int PRDEVAC_NO_MEMORY = 7;
inline constexpr int PRDEVAC_SUSPENDED = 8;
inline constexpr int PRDEVAC_CODE_27 = 9;
inline constexpr int PRDEVAC_CODE_30 = 10;

// Plug-in load mask, one bit per wrapper.
enum : unsigned short {
  LOAD_PIPS_PRINT = 0x1,
  LOAD_PIPS_DEVICE = 0x2,
  LOAD_PIPS_MAINTENANCE = 0x4,
  LOAD_PIPS_MEDIA = 0x8,
};

using TextPairList = std::vector<std::pair<std::string, std::string>>;
// (Windows language id, media name), one per supported language.
using MediaNameList = std::vector<std::pair<uint16_t, std::string>>;
using CancelChecker = int (*)(void*);
using IpTrackerCallback = unsigned (*)(void* context, _tagPipsConfig* config);

class CPrinterDeviceAccess {
 public:
  CPrinterDeviceAccess(unsigned retryCount, unsigned retryInterval, CConnectionController* controller);
  CPrinterDeviceAccess(CancelChecker cancel, void* cancelArg, unsigned retryCount, unsigned retryInterval,
                       CConnectionController* controller);
  virtual ~CPrinterDeviceAccess();
  CPrinterDeviceAccess(const CPrinterDeviceAccess&) = delete;
  CPrinterDeviceAccess& operator=(const CPrinterDeviceAccess&) = delete;

  void SetLoggingInfo(const LoggingInfo* info) { m_pLoggingInfo = info; }
  const LoggingInfo* GetLoggingInfo() const { return m_pLoggingInfo; }

  // ---- Core -------------------------------------------------------------------------------------

  // True when every wrapper of the mask is present afterwards; on a failure every wrapper is gone.
  bool LoadPipsLibrary(unsigned short mask);
  void FreePipsLibrary();
  bool CreatePipsConfig(_tagPipsConfig& config, const char* portName, const char* portType,
                        const char* portOption, uint32_t locationId, int32_t nicIndex) const;
  int errorCodeConvertPips2Prdevac(unsigned code) const;
  int errorCodeConvertSearchErr2Prdevac(unsigned code) const;

  // ---- Print status -----------------------------------------------------------------------------

  int GetPrinterStatus(const char* portName, const char* portType, const char* portOption,
                       uint32_t locationId, int32_t nicIndex, std::string* state);
  // Keeps the print-status plug-in and the error details of the poll for
  // GetPrinterErrorDetailNoCommunication. refused: the printer answered "NG" without a detail.
  int GetPrinterStatusNoRelease(const char* portName, const char* portType, const char* portOption,
                                uint32_t locationId, int32_t nicIndex, std::string* state, bool* refused,
                                uint32_t* errorCount,
                                std::map<std::string, std::string>* customTypes = nullptr,
                                std::map<std::string, int32_t>* lingerLengths = nullptr);
  // The error detail at index (1 to the error count; 0 reads as 1) of the last poll; talks to no
  // printer. 3 without a poll; 4 past the count (the details are dropped).
  int GetPrinterErrorDetailNoCommunication(uint32_t index, uint32_t* severity, std::string* summary,
                                           std::vector<std::string>* ink, uint32_t* errorCode = nullptr);

  // The overridable operations are declared in their slot order: GetMediaMitData,
  // ExcecCalibrationS, GetPaperFeedAndMarkerInfo, GetDispInputbinInfo, GetPhysicalInputbinInfo,
  // GetCalibSyncType, IpTracker_Track, AdaptCommunEnv (the derived classes append theirs).
  // (media) The medium ids with their support flags, latest times and ranks, in step.
  virtual int GetMediaMitData(const char* portName, const char* portType, const char* portOption,
                              uint32_t locationId, int32_t nicIndex, std::vector<std::string>* mediaIds,
                              std::vector<std::string>* supports, std::vector<std::string>* times,
                              std::vector<std::string>* ranks);
  // (calibration) Starts a calibration and returns only when the job has ended; progress is called
  // meanwhile and a non-zero answer stops the job. The port stays taken until then.
  virtual int ExcecCalibrationS(const char* portName, const char* portType, const char* portOption,
                                uint32_t locationId, int32_t nicIndex, const char* mediaId,
                                const char* inputbinId, std::string* jobId, uint32_t* printerResult,
                                PFN_PIPS_PROGRESS progress, void* progressArg, uint32_t pauseMs,
                                const char* text, unsigned value);
  // feedStates (physical input bin, detection), customTypes (physical input bin, paper type),
  // logicalNames (physical input bin id, logical name); markers the colours, optional.
  virtual int GetPaperFeedAndMarkerInfo(const char* portName, const char* portType, const char* portOption,
                                        uint32_t locationId, int32_t nicIndex, TextPairList* feedStates,
                                        TextPairList* customTypes, TextPairList* logicalNames,
                                        std::vector<std::string>* markers = nullptr);
  // (input bin id, logical name) pairs.
  virtual int GetDispInputbinInfo(const char* portName, const char* portType, const char* portOption,
                                  uint32_t locationId, int32_t nicIndex, TextPairList* pairs);
  virtual int GetPhysicalInputbinInfo(const char* portName, const char* portType, const char* portOption,
                                      uint32_t locationId, int32_t nicIndex, std::vector<std::string>* names);
  int Inputbin2DispInputbinId(const char* portName, const char* portType, const char* portOption,
                              uint32_t locationId, int32_t nicIndex, const char* inputbinId,
                              std::string* dispId);
  // Height first, width second.
  int GetCurrentPaperSizeInfo(const char* portName, const char* portType, const char* portOption,
                              uint32_t locationId, int32_t nicIndex, const char* inputbin, std::string* name,
                              uint32_t* height, uint32_t* width);

  // ---- Media ------------------------------------------------------------------------------------

  // Four lists that grow in step: media id (empty for a "common" entry), applied media,
  // recommendation level, latest calibration time.
  int GetCalibLinkData(const char* portName, const char* portType, const char* portOption,
                       uint32_t locationId, int32_t nicIndex, uint32_t* group,
                       std::vector<std::string>* mediaIds, std::vector<std::string>* applied,
                       std::vector<uint32_t>* levels, std::vector<std::string>* times);
  // workFolder ends in a separator; the POP header is received into workFolder + "PopHeader" and
  // deleted after reading. pairs: (media id, checksum) of the visible entries.
  int GetPopHeaderData(const char* portName, const char* portType, const char* portOption,
                       uint32_t locationId, int32_t nicIndex, const char* workFolder,
                       std::vector<std::pair<std::string, uint32_t>>* pairs, std::string* hmi1,
                       std::string* hmi2, std::string* hmn, int64_t* updateTime);
  // The medium's names in every supported language and whether it is a custom medium, through
  // temporary files in folder that are deleted again.
  int GetHMIHMNdata(const char* portName, const char* portType, const char* portOption, uint32_t locationId,
                    int32_t nicIndex, const char* mediaId, const char* folder, MediaNameList* names,
                    bool* custom, bool wantNames, bool wantCustom);
  int GetAllLangMediaName(const char* portName, const char* portType, const char* portOption,
                          uint32_t locationId, int32_t nicIndex, const char* mediaId, const char* hmnPath,
                          MediaNameList* names);
  int GetMediaNameByLangId(const char* portName, const char* portType, const char* portOption,
                           uint32_t locationId, int32_t nicIndex, const char* mediaId, const char* hmnPath,
                           uint16_t languageId, std::string* name);
  int IsSupportedCalibrationLink(const char* portName, const char* portType, const char* portOption,
                                 uint32_t locationId, int32_t nicIndex, bool* supported, bool flag);
  int IsSupportedHighSpeedReceiveData(const char* portName, const char* portType, const char* portOption,
                                      uint32_t locationId, int32_t nicIndex, bool* supported);
  // Leaves the files in per-medium folders under folder, for the two readers below.
  int GetAllMediaQualityParamFiles(const char* portName, const char* portType, const char* portOption,
                                   uint32_t locationId, int32_t nicIndex, const char* folder);
  int ReadMediaNamesFromMediaQualityParamFile(const char* folder, const char* mediaId, MediaNameList* names);
  int ReadCustomTypeFromMediaQualityParamFile(const char* folder, const char* mediaId, bool* custom);

  // ---- Maintenance and calibration ----------------------------------------------------------------

  // Starts a calibration and returns when the printer has answered its start. The last two
  // arguments are not used.
  int ExcecCalibration(const char* portName, const char* portType, const char* portOption,
                       uint32_t locationId, int32_t nicIndex, const char* mediaId, const char* inputbinId,
                       std::string* jobId, uint32_t* printerResult, const char* text, unsigned value);
  int CancelCalibration(const char* portName, const char* portType, const char* portOption,
                        uint32_t locationId, int32_t nicIndex, const char* jobId, uint32_t* printerResult);
  int GetCalibrationExecStatus(const char* portName, const char* portType, const char* portOption,
                               uint32_t locationId, int32_t nicIndex, const char* jobId, uint32_t* state);
  // Takes no turn on the port.
  virtual int GetCalibSyncType(const char* portName, const char* portType, const char* portOption,
                               uint32_t locationId, int32_t nicIndex, uint32_t* syncType);
  int IsSupportedCalibrationExec(const char* portName, const char* portType, const char* portOption,
                                 uint32_t locationId, int32_t nicIndex, bool* supported);

  // ---- Device queries ---------------------------------------------------------------------------

  // (interface, MAC address) pairs; the list is emptied first.
  int GetMacAddress(const char* portName, const char* portType, const char* portOption, uint32_t locationId,
                    int32_t nicIndex, TextPairList* pairs);
  int GetDeviceID(const char* portName, const char* portType, const char* portOption, uint32_t locationId,
                  int32_t nicIndex, char* buffer, uint32_t size);
  int GetModelName(const char* portName, const char* portType, const char* portOption, uint32_t locationId,
                   int32_t nicIndex, std::string* model);
  int GetDeviceLocation(const char* portName, const char* portType, const char* portOption,
                        uint32_t locationId, int32_t nicIndex, std::string* location);
  int GetFirmVersion(const char* portName, const char* portType, const char* portOption, uint32_t locationId,
                     int32_t nicIndex, std::string* version);
  // The service names joined with ",".
  int GetSupportQoltServiceList(const char* portName, const char* portType, const char* portOption,
                                uint32_t locationId, int32_t nicIndex, std::string* services);
  int GetAdjustCalibration(const char* portName, const char* portType, const char* portOption,
                           uint32_t locationId, int32_t nicIndex, uint32_t* value);
  // Types "url" or "text" (any case) fetch the value; a URL is given only when it is http or https.
  // On a failure the four outputs are left as they were.
  int GetEidInfo(const char* portName, const char* portType, const char* portOption, uint32_t locationId,
                 int32_t nicIndex, std::string* eidType, std::string* eidValue, std::string* epdType,
                 std::string* epdValue);
  // Inside another operation, with its device wrapper and connection record: whether the printer
  // offers both "maintenance" and "media".
  int IsSupportedCalibrationService(const _tagPipsConfig* config, bool* supported);
  int GetTrackingName(const char* portName, unsigned value, std::string* name);

  // ---- Variants (the tracking and environment classes override these) ---------------------------

  virtual bool IpTracker_Track(_tagPipsConfig* config, bool flag) const;
  virtual bool AdaptCommunEnv(const char* text, _tagPipsConfig* config, unsigned value) const;

 protected:
  CPipsDeviceWrapper* m_pPipsDeviceWrapper = nullptr;
  CPipsMediaWrapper* m_pPipsMediaWrapper = nullptr;
  CPipsPrintWrapper* m_pPipsPrintWrapper = nullptr;
  CPipsMaintenanceWrapper* m_pPipsMaintenanceWrapper = nullptr;

 private:
  struct Address;
  struct OperationSpec;
  class Operation;

  // Both calibration starts; with progress the synchronous export.
  int StartCalibration(const Address& address, const char* mediaId, const char* inputbinId,
                       std::string* jobId, uint32_t* printerResult, tagPIPS_PROGRESS_CALLBACK_INFO* progress);
  // Finds a medium's file of fileType among the received media-quality files and lets read() read
  // it (loads the media plug-in, takes no turn).
  int ReadReceivedMediaFile(const char* folder, const char* mediaId, int fileType,
                            const std::function<int(const std::string&)>& read);
  // The model name, location or firmware version (by kind) under the length protocol.
  enum class DeviceText { Model, Location, Firmware };
  int GetDeviceText(const Address& address, DeviceText kind, std::string* text);

  CancelChecker m_pfnCancel = nullptr;
  void* m_pCancelArg = nullptr;
  unsigned m_retryCount;
  unsigned m_retryInterval;
  CConnectionController* m_pConController;
  const LoggingInfo* m_pLoggingInfo = nullptr;
};
