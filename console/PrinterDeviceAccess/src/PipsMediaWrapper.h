#pragma once
// Binding of the media plug-in "qelbclMedia.plugin": 26 exports, all bound or none. Each is called
// through a forwarder of the same name that returns the export's code; three of them add a fixed
// argument (no temporary buffer, the first HMI file there is, no folder list).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CommLibWrapper.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "velmora/media_exchange.h"
#include "velmora/media_hmi.h"
#include "velmora/media_hmn.h"
#include "velmora/media_minipop.h"
#include "velmora/media_mit.h"
#include "velmora/media_pop_header.h"

class CPipsMediaWrapper : public CCommLibWrapper {
 public:
  bool Initialize() override;
  const char* GetDllName() const override;

  // clang-format off
  virtual int ReceiveCalInfo(const tagPipsConfig* c, calibrationInfo** info, uint32_t* count) { return m_ReceiveCalInfo(c, info, count); }
  virtual int ReceiveCalLinkGroup(const tagPipsConfig* c, uint32_t* group) { return m_ReceiveCalLinkGroup(c, group); }
  virtual int ReceivePopHeader(const tagPipsConfig* c, const char* path) { return m_ReceivePopHeader(c, path, false); }
  virtual int ReceiveMiniPOP(const tagPipsConfig* c, const char* path, const char* id) { return m_ReceiveMiniPOP(c, path, id); }
  virtual int ReceiveMitMapFile(const tagPipsConfig* c, const char* path) { return m_ReceiveMitMapFile(c, path); }
  virtual int ReceiveHMNFile(const tagPipsConfig* c, const char* path, const char* id) { return m_ReceiveHMNFile(c, path, id); }
  virtual int ReceiveHMIFile(const tagPipsConfig* c, const char* path, const char* id) { return m_ReceiveHMIFile(c, path, id, 0); }
  virtual int ReceiveCapMediaInfo(const tagPipsConfig* c, capmediainfo** info, uint32_t* count) { return m_ReceiveCapMediaInfo(c, info, count); }
  virtual int SpreadMiniPOP(const char* tar, const char* folder) { return m_SpreadMniPOP(tar, folder); }
  virtual int ReadPopHeaderFile(const char* path, popHeader** header) { return m_ReadPopHeaderFile(path, header); }
  virtual unsigned ReadHmiFile(const char* path, hmiData** data) { return m_ReadHmiFile(path, data); }
  virtual int ReadHmnFile(const char* path, hmnData** data) { return m_ReadHmnFile(path, data); }
  virtual int ReadHmnFile2(const char* path, hmnData2** data) { return m_ReadHmnFile2(path, data); }
  virtual int ReadMitFile(const char* mit, const char* map, mitData** data, unsigned long* mask) { return m_ReadMitFile(mit, map, data, mask); }
  virtual int ReadMiniPOPInfo(const char* tar, miniPOPInfo** info) { return m_ReadMiniPOPInfo(tar, info); }
  virtual int ReleaseCalibrationInfo(calibrationInfo* info, uint32_t count) { return m_ReleaseCalibrationInfo(info, count); }
  virtual int ReleasePopHeaderData(popHeader* header) { return m_ReleasePopHeaderData(header); }
  virtual unsigned ReleaseHmiData(hmiData* data) { return m_ReleaseHmiData(data); }
  virtual int ReleaseHmnData(hmnData* data) { return m_ReleaseHmnData(data); }
  virtual int ReleaseHmnData2(hmnData2* data) { return m_ReleaseHmnData2(data); }
  virtual int ReleaseMitData(mitData* data) { return m_ReleaseMitData(data); }
  virtual int ReleaseCapMediaInfo(capmediainfo* info, uint32_t count) { return m_ReleaseCapMediaInfo(info, count); }
  virtual int GetAvailableOperationFormat(const tagPipsConfig* c, tagOPERATION_FORMAT_CAP** formats, uint32_t* count) { return m_GetAvailableOperationFormat(c, formats, count); }
  virtual void ReleaseAvailableOperationFormat(tagOPERATION_FORMAT_CAP* formats, uint32_t count) { m_ReleaseAvailableOperationFormat(formats, count); }
  virtual int ReceiveMediaQualityParamFiles(const tagPipsConfig* c, const char* folder) { return m_ReceiveMediaQualityParamFiles(c, folder, nullptr, nullptr); }
  // clang-format on

  // Receives the POP header into path, reads it and deletes the file; the code of the read (the
  // header, when one was returned, is the caller's to give back).
  virtual int GetPopHeaderData(const tagPipsConfig* config, const char* path, popHeader** header);
  // The constant file-name stems, whatever the header holds.
  virtual std::string GetHMI1fileName(const popHeader* header) const;
  virtual std::string GetHMI2fileName(const popHeader* header) const;
  virtual std::string GetHMNfileName(const popHeader* header) const;
  virtual std::string GetMITfileName(const popHeader* header) const;
  // One (language id, name) per supported language, in their order; the name of the first entry
  // whose language matches (ignoring case) and that has one, else empty.
  virtual void SetLocalMediaName(const mediaNameData2* entries, uint64_t count, MediaNameList* names) const;
  // The file of fileType in the medium's folder below folder, appended to *path.
  virtual bool SearchFileInMediaQualityParamFiles(const char* folder, const char* mediaId, int fileType,
                                                  std::string* path);

 private:
  PFN_ReceiveCalibrationInfo m_ReceiveCalInfo = nullptr;
  PFN_ReceiveCalibrationLinkGroup m_ReceiveCalLinkGroup = nullptr;
  PFN_ReceivePopHeader m_ReceivePopHeader = nullptr;
  PFN_ReceiveMiniPOP m_ReceiveMiniPOP = nullptr;
  PFN_ReceiveMitMapFile m_ReceiveMitMapFile = nullptr;
  PFN_ReceiveHMNFile m_ReceiveHMNFile = nullptr;
  PFN_ReceiveHMIFile m_ReceiveHMIFile = nullptr;
  PFN_ReceiveCapMediaInfo m_ReceiveCapMediaInfo = nullptr;
  PFN_SpreadMiniPOP m_SpreadMniPOP = nullptr;
  PFN_ReadPopHeaderFile m_ReadPopHeaderFile = nullptr;
  decltype(&::ReadHmiFile) m_ReadHmiFile = nullptr;
  decltype(&::ReadHmnFile) m_ReadHmnFile = nullptr;
  decltype(&::ReadHmnFile2) m_ReadHmnFile2 = nullptr;
  decltype(&::ReadMitFile) m_ReadMitFile = nullptr;
  PFN_ReadMiniPOPInfo m_ReadMiniPOPInfo = nullptr;
  PFN_ReleaseCalibrationInfo m_ReleaseCalibrationInfo = nullptr;
  PFN_ReleasePopHeaderData m_ReleasePopHeaderData = nullptr;
  decltype(&::ReleaseHmiData) m_ReleaseHmiData = nullptr;
  decltype(&::ReleaseHmnData) m_ReleaseHmnData = nullptr;
  decltype(&::ReleaseHmnData2) m_ReleaseHmnData2 = nullptr;
  decltype(&::ReleaseMitData) m_ReleaseMitData = nullptr;
  PFN_ReleaseCapMediaInfo m_ReleaseCapMediaInfo = nullptr;
  PFN_GetAvailableOperationFormat m_GetAvailableOperationFormat = nullptr;
  PFN_ReleaseAvailableOperationFormat m_ReleaseAvailableOperationFormat = nullptr;
  PFN_ReceiveMediaQualityParamFiles m_ReceiveMediaQualityParamFiles = nullptr;
  PFN_SearchFileInMediaQualityParamFiles m_SearchFileInMediaQualityParamFiles = nullptr;
};
