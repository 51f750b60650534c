/*
 * Binds the media plug-in's receive, read, search and release functions and builds a few larger
 * operations on them. GetPopHeaderData chains receive, read and delete around a temporary file,
 * and SearchFileInMediaQualityParamFiles repeats its call with a larger buffer when the first is
 * too small. SetLocalMediaName needs no plug-in call: it matches name entries already read against
 * the supported languages. The function pointers are called without null checks, so Initialize
 * must have succeeded before the plug-in is used.
 */
#include "PipsMediaWrapper.h"

#include <strings.h>

#include <algorithm>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "device_access_log.h"
#include "device_access_util.h"

using velmora::printerdeviceaccess::textOf;

namespace {

constexpr size_t kFirstPathBytes = 1024;
// Extra zeroed characters on top of the length the plug-in asks for, leaving room for a
// terminator.
constexpr size_t kPathSlack = 100;
// Number of slots in the fixed entries array of hmnData2, used to limit counts that come with the
// data.
constexpr uint64_t kNameEntries = sizeof(hmnData2::entries) / sizeof(hmnData2::entries[0]);

}  // namespace

const char* CPipsMediaWrapper::GetDllName() const { return MEDIA_BUNDLE_NAME; }

bool CPipsMediaWrapper::Initialize() {
  return Bind(
      {"media", "LoadTargetDll failed.", "CFBundleGetFunctionPointerForName failed. \"%s\""},
      [this]() -> const char* {
        // Receives the name of a lookup that failed and stays null if none did; the remaining
        // lookups run in either case.
        const char* missing = nullptr;
        LookUpNoting(m_ReceiveCalInfo, "ReceiveCalibrationInfo", "m_ReceiveCalInfo", &missing);
        LookUpNoting(m_ReceiveCalLinkGroup, "ReceiveCalibrationLinkGroup", "m_ReceiveCalLinkGroup", &missing);
        LookUpNoting(m_ReceivePopHeader, "ReceivePopHeader", "m_ReceivePopHeader", &missing);
        LookUpNoting(m_ReceiveMiniPOP, "ReceiveMiniPOP", "m_ReceiveMiniPOP", &missing);
        LookUpNoting(m_ReceiveMitMapFile, "ReceiveMitMapFile", "m_ReceiveMitMapFile", &missing);
        LookUpNoting(m_ReceiveHMNFile, "ReceiveHMNFile", "m_ReceiveHMNFile", &missing);
        LookUpNoting(m_ReceiveHMIFile, "ReceiveHMIFile", "m_ReceiveHMIFile", &missing);
        LookUpNoting(m_ReceiveCapMediaInfo, "ReceiveCapMediaInfo", "m_ReceiveCapMediaInfo", &missing);
        // The member is spelled differently from the export; the string has to match the plug-in's
        // name exactly.
        LookUpNoting(m_SpreadMniPOP, "SpreadMiniPOP", "m_SpreadMniPOP", &missing);
        LookUpNoting(m_ReadPopHeaderFile, "ReadPopHeaderFile", "m_ReadPopHeaderFile", &missing);
        LookUpNoting(m_ReadHmiFile, "ReadHmiFile", "m_ReadHmiFile", &missing);
        LookUpNoting(m_ReadHmnFile, "ReadHmnFile", "m_ReadHmnFile", &missing);
        LookUpNoting(m_ReadHmnFile2, "ReadHmnFile2", "m_ReadHmnFile2", &missing);
        LookUpNoting(m_ReadMitFile, "ReadMitFile", "m_ReadMitFile", &missing);
        LookUpNoting(m_ReadMiniPOPInfo, "ReadMiniPOPInfo", "m_ReadMiniPOPInfo", &missing);
        LookUpNoting(m_ReleaseCalibrationInfo, "ReleaseCalibrationInfo", "m_ReleaseCalibrationInfo",
                     &missing);
        LookUpNoting(m_ReleasePopHeaderData, "ReleasePopHeaderData", "m_ReleasePopHeaderData", &missing);
        LookUpNoting(m_ReleaseHmiData, "ReleaseHmiData", "m_ReleaseHmiData", &missing);
        LookUpNoting(m_ReleaseHmnData, "ReleaseHmnData", "m_ReleaseHmnData", &missing);
        LookUpNoting(m_ReleaseHmnData2, "ReleaseHmnData2", "m_ReleaseHmnData2", &missing);
        LookUpNoting(m_ReleaseMitData, "ReleaseMitData", "m_ReleaseMitData", &missing);
        LookUpNoting(m_ReleaseCapMediaInfo, "ReleaseCapMediaInfo", "m_ReleaseCapMediaInfo", &missing);
        LookUpNoting(m_GetAvailableOperationFormat, "GetAvailableOperationFormat",
                     "m_GetAvailableOperationFormat", &missing);
        LookUpNoting(m_ReleaseAvailableOperationFormat, "ReleaseAvailableOperationFormat",
                     "m_ReleaseAvailableOperationFormat", &missing);
        LookUpNoting(m_ReceiveMediaQualityParamFiles, "ReceiveMediaQualityParamFiles",
                     "m_ReceiveMediaQualityParamFiles", &missing);
        LookUpNoting(m_SearchFileInMediaQualityParamFiles, "SearchFileInMediaQualityParamFiles",
                     "m_SearchFileInMediaQualityParamFiles", &missing);
        return missing;
      });
}

// The file at path is only a stopover between the two plug-in calls. A failed receive returns at
// once, without reading or deleting.
int CPipsMediaWrapper::GetPopHeaderData(const tagPipsConfig* config, const char* path, popHeader** header) {
  int code = ReceivePopHeader(config, path);
  if (code != 0) {
    DA_LOG_E(static_cast<uint32_t>(code), "ReceivePopHeader() failed. receivePath[%s]", path);
    return code;
  }
  code = ReadPopHeaderFile(path, header);
  if (code != 0) DA_LOG_E(static_cast<uint32_t>(code), "ReadPopHeaderFile() failed. receivePath[%s]", path);
  // Runs after a failed read too, so the received file does not stay behind. A failed delete is
  // only logged and does not change the returned code, because the header may already have been
  // read.
  if (!CommonUtil::deleteFile(path)) DA_LOG_E(0, "CommonUtil::deleteFile() failed. receivePath[%s]", path);
  return code;
}

std::string CPipsMediaWrapper::GetHMI1fileName(const popHeader*) const { return "HMI1"; }
std::string CPipsMediaWrapper::GetHMI2fileName(const popHeader*) const { return "HMI2"; }
std::string CPipsMediaWrapper::GetHMNfileName(const popHeader*) const { return "HMN"; }
std::string CPipsMediaWrapper::GetMITfileName(const popHeader*) const { return "MIT"; }

// The outer loop runs over languages, not entries, so names gets one element per supported
// language even when nothing matches. New elements are added after those already in the list; if
// the languages cannot be fetched, the list stays unchanged.
void CPipsMediaWrapper::SetLocalMediaName(const mediaNameData2* entries, uint64_t count,
                                          MediaNameList* names) const {
  std::vector<std::pair<uint16_t, std::string>> languages;
  if (!CommonUtil::getSupportLanguageIdAndShortSymbols(&languages)) {
    DA_LOG_E(0, "CommonUtil::getSupportLanguageIdAndShortSymbols failed..");
    return;
  }
  // A count beyond the array is cut to kNameEntries, and null entries give 0, which leaves each
  // language with an empty name.
  const uint64_t filled = entries ? std::min(count, kNameEntries) : 0;
  for (const auto& [languageId, symbol] : languages) {
    std::string name;
    for (uint64_t i = 0; i < filled; ++i) {
      const mediaNameData2& entry = entries[i];
      // strnlen stops at the field's size, so a language code that fills the field without a
      // terminator is still read within bounds.
      const std::string language(entry.language, strnlen(entry.language, sizeof entry.language));
      if (strcasecmp(language.c_str(), symbol.c_str()) != 0) continue;
      // The search goes on after an entry without a name, since a later one may have it. With
      // symbol "en" and the entries ("en", null) and ("EN", "Plain"), the result is "Plain".
      if (!entry.name) {
        DA_LOG_E(0, "pMediaName is NULL.");
        continue;
      }
      name = textOf(entry.name);
      break;
    }
    names->emplace_back(languageId, std::move(name));
  }
}

bool CPipsMediaWrapper::SearchFileInMediaQualityParamFiles(const char* folder, const char* mediaId,
                                                           int fileType, std::string* path) {
  if (!path) {
    DA_LOG_E(0, "parameter is NULL.");
    return false;
  }
  std::vector<char> buffer(kFirstPathBytes, '\0');
  unsigned length = 0;
  int code = m_SearchFileInMediaQualityParamFiles(folder, mediaId, fileType, buffer.data(), &length);
  if (code == PIPS_ERR_BUFFER_TOO_SMALL) {
    // The requested length comes from the plug-in, so zero or an oversized value is turned into an
    // error before memory is allocated for it.
    if (length == 0 || length > PD_MAX_TEXT_BYTES) {
      code = PIPS_ERR_INVALID_RESPONSE;
    } else {
      try {
        // A requested length of 3000 gives 3100 zeroed characters. The old contents are dropped
        // because the second call writes the path afresh.
        buffer.assign(size_t(length) + kPathSlack, '\0');
      } catch (const std::bad_alloc&) {
        DA_LOG_E(0, "Insufficient memory.");
        return false;
      }
      // There is no third attempt: if this call also reports a buffer that is too small, the error
      // branch below handles it.
      code = m_SearchFileInMediaQualityParamFiles(folder, mediaId, fileType, buffer.data(), &length);
    }
  }
  if (code != 0) {
    DA_LOG_E(static_cast<uint32_t>(code),
             "m_SearchFileInMediaQualityParamFiles() failed. receivedPath[%s] mediaId[%s] fileType[%d]",
             folder ? folder : "", mediaId ? mediaId : "", fileType);
    return false;
  }
  // Appends, so text already in *path stays in front. The length is found by scanning for the
  // terminator within the buffer, not taken from the reported length.
  path->append(buffer.data(), strnlen(buffer.data(), buffer.size()));
  return true;
}
