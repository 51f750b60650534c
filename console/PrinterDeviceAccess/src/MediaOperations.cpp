// Device-access operations over the media plug-in: calibration link data, POP header, media
// information table, names and custom flag of one medium, the one-download media files.
#include <unistd.h>

#include "CommonUtil/CommonUtil.h"
#include "PipsDeviceWrapper.h"
#include "PipsMediaWrapper.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_log.h"
#include "device_access_util.h"
#include "operation.h"

using velmora::logger::kError;
using velmora::printerdeviceaccess::isSafeMediaId;
using velmora::printerdeviceaccess::ScopeExit;
using velmora::printerdeviceaccess::textOf;

namespace {

// Compared with mediumCategory both in GetHMIHMNdata and in
// ReadCustomTypeFromMediaQualityParamFile, so the two ways to learn the custom flag agree.
constexpr uint8_t kCustomMediumCategory = 14;
// Part of the parameter type of temporaryFileName, which therefore takes only buffers of exactly
// this size.
constexpr size_t kFileNameBufferSize = 1024;

// A media id given for a file name, or read from a printer's list, that passes the check; logs
// the refusal.
bool mediaIdAccepted(const char* id) {
  // The null test must come first, since the check reads the text; a null id is refused like a bad
  // one.
  if (id && isSafeMediaId(id)) return true;
  DA_LOG_E(0, "media id refused. mediaId[%s]", id ? id : "NULL");
  return false;
}

// Ids in a printer's lists may be empty (a "common" calibration entry); a non-empty one must pass.
bool listedIdAccepted(const std::string& id) { return id.empty() || mediaIdAccepted(id.c_str()); }

// A failed deletion is only logged and does not change the result of the operation. The line is
// used as a format, so it must hold exactly one %s for the path.
void deleteReceived(const std::string& path, const char* line) {
  if (!CommonUtil::deleteFile(path.c_str())) DA_LOG_E(0, line, path.c_str());
}

}  // namespace

// Asks for the link group first and then for the calibration entries, which it spreads over four
// parallel lists: index n in each belongs to the same entry. Entries are appended; whatever the
// lists held before stays in front.
int CPrinterDeviceAccess::GetCalibLinkData(const char* portName, const char* portType, const char* portOption,
                                           uint32_t locationId, int32_t nicIndex, uint32_t* group,
                                           std::vector<std::string>* mediaIds,
                                           std::vector<std::string>* applied, std::vector<uint32_t>* levels,
                                           std::vector<std::string>* times) {
  if (!group || !mediaIds || !applied || !levels || !times) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_MEDIA}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    // The group goes straight to the caller, so it may already be filled when the second request
    // fails.
    int code = media.ReceiveCalLinkGroup(&config, group);
    if (code != 0) return errorCodeConvertPips2Prdevac(unsigned(code));
    calibrationInfo* list = nullptr;
    uint32_t count = 0;
    code = media.ReceiveCalInfo(&config, &list, &count);
    // Set up before the code is tested, so a list handed over together with an error is released
    // too.
    const ScopeExit release([&] {
      if (list) media.ReleaseCalibrationInfo(list, count);
    });
    if (code != 0) return errorCodeConvertPips2Prdevac(unsigned(code));
    // A null list is treated as no entries and ends in success, whatever the count says.
    for (uint32_t i = 0; list && i < count; ++i) {
      const calibrationInfo& entry = list[i];
      // Type 0 marks a common entry: it gets an empty id and its applied text comes from
      // executed_media. Any other type takes the id from custom_papertype and the text from
      // applied_media.
      const bool common = entry.type == 0;
      const std::string id = common ? std::string() : textOf(entry.custom_papertype);
      // The test stands before the first push: if the second of three entries is refused, each
      // list grows by two.
      if (!listedIdAccepted(id)) continue;  // the four lists stay in step
      const uint32_t level = entry.level;
      mediaIds->push_back(id);
      applied->push_back(textOf(common ? entry.executed_media : entry.applied_media));
      levels->push_back(level);
      times->push_back(textOf(entry.latest_datetime));
    }
    return PRDEVAC_SUCCESS;
  });
}

int CPrinterDeviceAccess::GetPopHeaderData(const char* portName, const char* portType, const char* portOption,
                                           uint32_t locationId, int32_t nicIndex, const char* workFolder,
                                           std::vector<std::pair<std::string, uint32_t>>* pairs,
                                           std::string* hmi1, std::string* hmi2, std::string* hmn,
                                           int64_t* updateTime) {
  if (!workFolder || !pairs || !hmi1 || !hmi2 || !hmn || !updateTime) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_MEDIA}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    // Folder and name are joined without a separator, so workFolder must end with one: "/tmp/w/"
    // gives "/tmp/w/PopHeader", but "/tmp/w" gives "/tmp/wPopHeader".
    const std::string path = std::string(workFolder) + "PopHeader";
    popHeader* header = nullptr;
    const int code = media.GetPopHeaderData(&config, path.c_str(), &header);
    const ScopeExit release([&] {
      if (header) media.ReleasePopHeaderData(header);
    });
    if (code != 0) return errorCodeConvertPips2Prdevac(unsigned(code));
    // Success without a record counts as a failure, because everything below reads from the
    // header.
    if (!header) return PRDEVAC_FAILURE;
    *hmi1 = media.GetHMI1fileName(header);
    *hmi2 = media.GetHMI2fileName(header);
    *hmn = media.GetHMNfileName(header);
    *updateTime = header->pop_db_time;
    // By now the three file names and the update time are set; a header without a paper table
    // still succeeds and just adds no pairs.
    for (uint32_t i = 0; header->papertype_info && i < header->papertype_num; ++i) {
      const paperData& entry = header->papertype_info[i];
      // Only a value of exactly 1 lets the medium through; others are dropped without a log line.
      if (entry.visible != 1) continue;
      const std::string id = textOf(entry.id);
      // Unlike the calibration and media tables, this list makes no exception for an empty id,
      // which has to pass the same check as any other.
      if (!mediaIdAccepted(id.c_str())) continue;
      const uint32_t checksum = entry.checksum;
      pairs->emplace_back(id, checksum);
    }
    return PRDEVAC_SUCCESS;
  });
}

// Fills four parallel lists from the printer's media table, one index per medium, appended to what
// the caller passed in.
int CPrinterDeviceAccess::GetMediaMitData(const char* portName, const char* portType, const char* portOption,
                                          uint32_t locationId, int32_t nicIndex,
                                          std::vector<std::string>* mediaIds,
                                          std::vector<std::string>* supports, std::vector<std::string>* times,
                                          std::vector<std::string>* ranks) {
  if (!mediaIds || !supports || !times || !ranks) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_MEDIA}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    capmediainfo* list = nullptr;
    uint32_t count = 0;
    const int code = media.ReceiveCapMediaInfo(&config, &list, &count);
    const ScopeExit release([&] {
      if (list) media.ReleaseCapMediaInfo(list, count);
    });
    if (code != 0) return errorCodeConvertPips2Prdevac(unsigned(code));
    // A count without a table is an error here, whereas GetCalibLinkData takes it as empty. A
    // count of 0 is fine and leaves the lists as they were.
    if (count > 0 && !list) {
      DA_LOG_INFO_E(0, "pWk is NULL. i[%u]", 0u);
      return PRDEVAC_FAILURE;
    }
    for (uint32_t i = 0; i < count; ++i) {
      const capmediainfo& entry = list[i];
      const std::string id = textOf(entry.custom_papertype);
      // Skips the whole entry before any push, so the four lists keep equal lengths.
      if (!listedIdAccepted(id)) continue;
      mediaIds->push_back(id);
      supports->push_back(textOf(entry.calibration_support));
      times->push_back(textOf(entry.target_datetime));
      ranks->push_back(textOf(entry.ink_rank));
    }
    return PRDEVAC_SUCCESS;
  });
}

namespace {

// "<prefix>_<process id>_<media id>"; false when it does not fit.
bool temporaryFileName(const char* prefix, const char* mediaId, char (&name)[kFileNameBufferSize]) {
  // The process id keeps two processes that share a folder from writing to the same file: prefix
  // "hmi", process 4321 and medium "abc" give "hmi_4321_abc". A negative return means the name did
  // not fit.
  if (snprintfMac(name, sizeof name, "%s_%d_%s", prefix, static_cast<int>(getpid()), mediaId) >= 0)
    return true;
  DA_LOG_E(0, "swprintf_s() failed. processId[%u] mediaId[%s]", static_cast<unsigned>(getpid()), mediaId);
  return false;
}

}  // namespace

// Fetches up to two files for one medium into temporary files, reads them and deletes them again.
// The custom flag comes from the HMI file and the names from the HMN file, and only what is wanted
// is requested.
int CPrinterDeviceAccess::GetHMIHMNdata(const char* portName, const char* portType, const char* portOption,
                                        uint32_t locationId, int32_t nicIndex, const char* mediaId,
                                        const char* folder, MediaNameList* names, bool* custom,
                                        bool wantNames, bool wantCustom) {
  // Both output pointers are required, even when only one of the answers is wanted.
  if (!names || !custom) return PRDEVAC_BAD_ARGUMENT;
  // With nothing wanted this succeeds before folder and media id are looked at, and the outputs
  // stay unchanged.
  if (!wantNames && !wantCustom) return PRDEVAC_SUCCESS;
  // The media id becomes part of two file names: checked before any path is made.
  if (!folder || !mediaIdAccepted(mediaId)) return PRDEVAC_BAD_ARGUMENT;
  char hmiName[kFileNameBufferSize];
  char hmnName[kFileNameBufferSize];
  // Both names are made even if one file is wanted, and before the operation starts, so a name
  // that does not fit costs no exchange with the printer.
  if (!temporaryFileName("hmi", mediaId, hmiName) || !temporaryFileName("hmn", mediaId, hmnName))
    return PRDEVAC_FAILURE;
  return Operation(*this, {.mask = LOAD_PIPS_MEDIA}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    const std::string hmiPath = velmora::commonutil::joinPath(folder, hmiName);
    const std::string hmnPath = velmora::commonutil::joinPath(folder, hmnName);
    // An empty joined path is taken as a failed join; going on would hand the plug-in a path
    // without a file.
    if (hmiPath.empty() || hmnPath.empty()) return PRDEVAC_FAILURE;
    hmiData* hmi = nullptr;
    hmnData2* hmn = nullptr;
    // Guards run in reverse order of declaration: the files are deleted first, then the records
    // read from them are released.
    const ScopeExit releaseRecords([&] {
      if (hmn) media.ReleaseHmnData2(hmn);
      if (hmi) media.ReleaseHmiData(hmi);
    });
    // Stands before the first receive, so a file left behind by a failed receive or read is
    // removed as well. A file that was not wanted is not touched.
    const ScopeExit deleteFiles([&] {
      if (wantNames) deleteReceived(hmnPath, "CommonUtil::deleteFile() failed. path[%s]");
      if (wantCustom) deleteReceived(hmiPath, "CommonUtil::deleteFile() failed. path[%s]");
    });
    if (wantCustom) {
      unsigned code = unsigned(media.ReceiveHMIFile(&config, hmiPath.c_str(), mediaId));
      // Reading is tried only after a successful receive, and one code variable carries whichever
      // step failed first.
      if (code == 0) code = media.ReadHmiFile(hmiPath.c_str(), &hmi);
      if (code != 0) return errorCodeConvertPips2Prdevac(code);
      // The record pointer is tested apart from the code, as the next statement reads through it.
      if (!hmi) return PRDEVAC_FAILURE;
      *custom = hmi->mediumCategory == kCustomMediumCategory;
    }
    // The custom flag is already stored at this point, so it can be set although the call then
    // fails on the names.
    if (wantNames) {
      int code = media.ReceiveHMNFile(&config, hmnPath.c_str(), mediaId);
      if (code == 0) code = media.ReadHmnFile2(hmnPath.c_str(), &hmn);
      if (code != 0) return errorCodeConvertPips2Prdevac(unsigned(code));
      if (!hmn) return PRDEVAC_FAILURE;
      media.SetLocalMediaName(hmn->entries, hmn->count, names);
    }
    return PRDEVAC_SUCCESS;
  });
}

// Receives the HMN file at the path the caller chose, reads the names in all its languages and
// removes the file. The path is scratch space: nothing is left there for the caller to read
// afterwards.
int CPrinterDeviceAccess::GetAllLangMediaName(const char* portName, const char* portType,
                                              const char* portOption, uint32_t locationId, int32_t nicIndex,
                                              const char* mediaId, const char* hmnPath,
                                              MediaNameList* names) {
  if (!names || !hmnPath) {
    DA_LOG_E(0, "invalid param.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  return Operation(*this, {.mask = LOAD_PIPS_MEDIA}, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    hmnData2* hmn = nullptr;
    const ScopeExit releaseRecord([&] {
      if (hmn) media.ReleaseHmnData2(hmn);
    });
    // Armed before the receive, so the deletion is tried on failure too, and a file that already
    // lay at this path goes with it.
    const ScopeExit deleteFile([&] { deleteReceived(hmnPath, "CommonUtil::deleteFile() failed. [%s]"); });
    int code = media.ReceiveHMNFile(&config, hmnPath, mediaId);
    if (code == 0) code = media.ReadHmnFile2(hmnPath, &hmn);
    if (code != 0) return errorCodeConvertPips2Prdevac(unsigned(code));
    // Without this test a code of 0 with no record would lead to a null access in the next
    // statement.
    if (!hmn) return PRDEVAC_FAILURE;
    media.SetLocalMediaName(hmn->entries, hmn->count, names);
    return PRDEVAC_SUCCESS;
  });
}

// Has no request of its own for a single language: it fetches the complete list through
// GetAllLangMediaName and picks from it, so each call costs a full receive and also deletes the
// file at hmnPath.
int CPrinterDeviceAccess::GetMediaNameByLangId(const char* portName, const char* portType,
                                               const char* portOption, uint32_t locationId, int32_t nicIndex,
                                               const char* mediaId, const char* hmnPath, uint16_t languageId,
                                               std::string* name) {
  if (!name) {
    DA_LOG_E(0, "invalid param.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  MediaNameList names;
  const int result =
      GetAllLangMediaName(portName, portType, portOption, locationId, nicIndex, mediaId, hmnPath, &names);
  if (result != PRDEVAC_SUCCESS) {
    DA_LOG_E(0, "failed to get all language media name.");
    return result;
  }
  // The first entry with the wanted id wins. For ids 9, 17, 17 and languageId 17 the second entry
  // is returned and the third is never looked at.
  for (const auto& [id, text] : names) {
    if (id != languageId) continue;
    *name = text;
    return PRDEVAC_SUCCESS;
  }
  // A language missing from the list is a failure, not an empty name, and the caller's string is
  // left alone.
  return PRDEVAC_FAILURE;
}

int CPrinterDeviceAccess::IsSupportedCalibrationLink(const char* portName, const char* portType,
                                                     const char* portOption, uint32_t locationId,
                                                     int32_t nicIndex, bool* supported, bool /*flag*/) {
  if (!supported) return PRDEVAC_BAD_ARGUMENT;
  return Operation(*this, {.mask = LOAD_PIPS_DEVICE | LOAD_PIPS_MEDIA}, DA_ADDRESS)
      .Run([&](_tagPipsConfig& config) {
        *supported = false;
        bool bothServices = false;
        const int result = IsSupportedCalibrationService(&config, &bothServices);
        // As with the calibration capability, missing services are reported as PRDEVAC_SUCCESS
        // with supported still false.
        if (result != PRDEVAC_SUCCESS || !bothServices) return result;
        // Only the code of the request matters; the group number itself is dropped.
        uint32_t group = 0;
        const int code = m_pPipsMediaWrapper->ReceiveCalLinkGroup(&config, &group);
        if (code == 0) {
          *supported = true;
          return PRDEVAC_SUCCESS;
        }
        // No link group in the answer: the printer does not link calibrations.
        if (code == PIPS_ERR_NOT_FOUND || code == PIPS_ERR_EMPTY_VALUE) return PRDEVAC_SUCCESS;
        // Any other code means the question could not be answered. Supported is false here too, so
        // the caller must check the result before trusting it.
        return errorCodeConvertPips2Prdevac(unsigned(code));
      });
}

namespace {

// The template lines of the two one-download operations.
constexpr const char* kMediaLoadFailed = "LoadPipsLibrary() failed.";
// Shared by the macro below and by ReadReceivedMediaFile, so both log the same texts.
constexpr const char* kMediaNoWrapper = "m_pPipsMediaWrapper is NULL.";

}  // namespace

// Each use builds a fresh specification with its own log templates. Their placeholders differ, two
// in configFailed and one in each start line, so changing a text means keeping the number and
// order of its %s.
#define DA_MEDIA_DOWNLOAD_SPEC                                                                          \
  OperationSpec {                                                                                       \
    .mask = LOAD_PIPS_MEDIA, .loadFailed = kMediaLoadFailed, .noWrapper = kMediaNoWrapper,              \
    .configFailed = "CreatePipsConfig() failed. portName[%s] portType[%s].",                            \
    .startStopped = "m_pConController->StartConnection() failed. portName[%s].", .startStoppedCode = 0, \
    .startFailed = "m_pConController->StartConnection() failed. portName[%s]."                          \
  }

// Searches a two-level table: each format entry has its own array of values, and a single value
// equal to MEDIA_FORMAT_BLOCK_HEADER_ALL anywhere is enough.
int CPrinterDeviceAccess::IsSupportedHighSpeedReceiveData(const char* portName, const char* portType,
                                                          const char* portOption, uint32_t locationId,
                                                          int32_t nicIndex, bool* supported) {
  if (!supported) {
    DA_LOG_E(0, "parameter is NULL.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  return Operation(*this, DA_MEDIA_DOWNLOAD_SPEC, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    tagOPERATION_FORMAT_CAP* formats = nullptr;
    uint32_t count = 0;
    const int code = media.GetAvailableOperationFormat(&config, &formats, &count);
    // Releases the table with the count the plug-in gave, so count must not be changed while
    // searching.
    const ScopeExit release([&] {
      if (formats) media.ReleaseAvailableOperationFormat(formats, count);
    });
    if (code != 0) {
      DA_LOG_E(unsigned(code), "m_pPipsMediaWrapper->GetAvailableOperationFormat() failed.");
      return errorCodeConvertPips2Prdevac(unsigned(code));
    }
    bool found = false;
    // Found is part of both loop conditions, so a match in the inner loop ends the outer one as
    // well. With a match in entry 1 of 4, entries 2 and 3 are not read.
    for (uint32_t i = 0; formats && i < count && !found; ++i) {
      const tagOPERATION_FORMAT_CAP& entry = formats[i];
      // An entry without values is passed over like an empty one. Comparing through textOf
      // compares the characters and not the pointers.
      for (uint32_t k = 0; entry.values && k < entry.count && !found; ++k)
        found = textOf(entry.values[k]) == MEDIA_FORMAT_BLOCK_HEADER_ALL;
    }
    *supported = found;
    return PRDEVAC_SUCCESS;
  });
}

// First step of the one-download way: it puts the files into the folder and leaves them there.
// ReadMediaNamesFromMediaQualityParamFile and ReadCustomTypeFromMediaQualityParamFile then read
// from that folder, so this has to succeed before them.
int CPrinterDeviceAccess::GetAllMediaQualityParamFiles(const char* portName, const char* portType,
                                                       const char* portOption, uint32_t locationId,
                                                       int32_t nicIndex, const char* folder) {
  return Operation(*this, DA_MEDIA_DOWNLOAD_SPEC, DA_ADDRESS).Run([&](_tagPipsConfig& config) {
    const int code = m_pPipsMediaWrapper->ReceiveMediaQualityParamFiles(&config, folder);
    if (code == 0) return PRDEVAC_SUCCESS;
    // The log shows an empty text for a null folder, since %s must not be given a null pointer.
    DA_LOG_E(unsigned(code), "m_pPipsMediaWrapper->ReceiveMediaQualityParamFiles() failed. receivePath[%s].",
             folder ? folder : "");
    return errorCodeConvertPips2Prdevac(unsigned(code));
  });
}

// Finds the file of one medium and type in a folder filled earlier and passes its path to the
// given function, whose result becomes the result of the whole call. It leaves the file in place,
// so several reads can follow one download.
int CPrinterDeviceAccess::ReadReceivedMediaFile(const char* folder, const char* mediaId, int fileType,
                                                const std::function<int(const std::string&)>& read) {
  // The id is checked before the search is given it, and a null one is refused here, which is why
  // the log lines below can print it directly.
  if (!mediaIdAccepted(mediaId)) return PRDEVAC_BAD_ARGUMENT;
  // Used for the log texts only; any type other than FILE_TYPE_HMN is named as HMI there.
  const bool hmn = fileType == FILE_TYPE_HMN;
  // No printer is asked, so the configuration is not filled and the address stays empty; the
  // plug-in is needed only for searching and reading.
  const OperationSpec spec{.mask = LOAD_PIPS_MEDIA,
                           .fillsConfig = false,
                           .loadFailed = kMediaLoadFailed,
                           .noWrapper = kMediaNoWrapper};
  const Address address{nullptr, nullptr, nullptr, 0, 0};
  return Operation(*this, spec, address).Run([&](_tagPipsConfig&) {
    std::string path;
    if (!m_pPipsMediaWrapper->SearchFileInMediaQualityParamFiles(folder, mediaId, fileType, &path)) {
      DA_LOG_E(
          0,
          "m_pPipsMediaWrapper->SearchFileInMediaQualityParamFiles() failed. receivedPath[%s] mediaId[%s] "
          "fileType[%s].",
          folder ? folder : "", mediaId, hmn ? "FILE_TYPE_HMN" : "FILE_TYPE_HMI");
      return PRDEVAC_FAILURE;
    }
    // The search can report success and still give no path, so this is tested separately to keep
    // the read function from getting an empty name.
    if (path.empty()) {
      DA_LOG_E(0, "%s", hmn ? "HMNFilePath is empty." : "HMIFilePath is empty.");
      return PRDEVAC_FAILURE;
    }
    // Called inside the operation, so the read function can use the media wrapper that the search
    // has just used.
    return read(path);
  });
}

int CPrinterDeviceAccess::ReadMediaNamesFromMediaQualityParamFile(const char* folder, const char* mediaId,
                                                                  MediaNameList* names) {
  if (!names) {
    DA_LOG_E(0, "parameter is NULL.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  // The function captures by reference, which is fine because it is run before
  // ReadReceivedMediaFile returns.
  return ReadReceivedMediaFile(folder, mediaId, FILE_TYPE_HMN, [&](const std::string& path) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    hmnData2* hmn = nullptr;
    const int code = media.ReadHmnFile2(path.c_str(), &hmn);
    // Follows the read directly, so the record is released on the error returns below as well.
    const ScopeExit release([&] {
      if (hmn) media.ReleaseHmnData2(hmn);
    });
    if (code != 0) {
      DA_LOG_E(unsigned(code), "m_pPipsMediaWrapper->ReadHmnFile2() failed. HMNFilePath[%s].", path.c_str());
      return errorCodeConvertPips2Prdevac(unsigned(code));
    }
    if (!hmn) {
      DA_LOG_E(0, "pHMNdata2 is NULL.");
      return PRDEVAC_FAILURE;
    }
    media.SetLocalMediaName(hmn->entries, hmn->count, names);
    // Stricter than GetHMIHMNdata and GetAllLangMediaName, which both succeed without looking at
    // the list: here a file that yields no names is a failure.
    if (names->empty()) {
      DA_LOG_E(0, "pLocalNameList is empty.");
      return PRDEVAC_FAILURE;
    }
    return PRDEVAC_SUCCESS;
  });
}

int CPrinterDeviceAccess::ReadCustomTypeFromMediaQualityParamFile(const char* folder, const char* mediaId,
                                                                  bool* custom) {
  if (!custom) {
    DA_LOG_E(0, "parameter is NULL.");
    return PRDEVAC_BAD_ARGUMENT;
  }
  // Same path as for the names, but with the HMI type, since the medium category is held in that
  // record.
  return ReadReceivedMediaFile(folder, mediaId, FILE_TYPE_HMI, [&](const std::string& path) {
    CPipsMediaWrapper& media = *m_pPipsMediaWrapper;
    hmiData* hmi = nullptr;
    const unsigned code = media.ReadHmiFile(path.c_str(), &hmi);
    const ScopeExit release([&] {
      if (hmi) media.ReleaseHmiData(hmi);
    });
    if (code != 0) {
      DA_LOG_E(code, "m_pPipsMediaWrapper->ReadHmiFile() failed. HMIFilePath[%s].", path.c_str());
      return errorCodeConvertPips2Prdevac(code);
    }
    // Custom is written only after this last test, so on each failure the caller's flag keeps its
    // earlier value.
    if (!hmi) {
      DA_LOG_E(0, "pHMIdata is NULL.");
      return PRDEVAC_FAILURE;
    }
    *custom = hmi->mediumCategory == kCustomMediumCategory;
    return PRDEVAC_SUCCESS;
  });
}
