// The plug-in's exports: one-line forwarders that keep every exception inside the plug-in.

#include "export_guard.h"
#include "hmi_file.h"
#include "hmn_file.h"
#include "mit_file.h"

// Marks each export with C linkage, so callers find it by its plain name. Every body has the same
// shape: a lambda calls the function of namespace media, and a guard around it catches exceptions,
// logs them and picks the result. The lambda captures by reference, which is enough because it
// runs before the export returns. __func__ stands outside the lambda on purpose: inside, it would
// name the lambda's call operator and the log would lose the export's name.
#define MEDIA_EXPORT extern "C" MEDIA_API

namespace media = velmora::pipsmedia;
using media::guardedExport;
using media::guardedVoidExport;

// ---- MIT file ----

MEDIA_EXPORT int ReadMitFile(const char* mitPath, const char* mapPath, mitData** record,
                             unsigned long* mask) {
  // The first number is the result on memory shortage, the second the one for any other exception.
  // Both are 1 here, so only the log tells the two cases apart.
  return guardedExport(__func__, 1, 1, [&] { return media::readMitFile(mitPath, mapPath, record, mask); });
}

MEDIA_EXPORT int WriteMitFile(const char* mitPath, const char* mapPath, mitData* record,
                              unsigned long* mask) {
  return guardedExport(__func__, 1, 1, [&] { return media::writeMitFile(mitPath, mapPath, record, mask); });
}

MEDIA_EXPORT int ReleaseMitData(mitData* record) {
  return guardedExport(__func__, 1, 1, [&] { return media::releaseMitData(record); });
}

MEDIA_EXPORT void ReleaseMediaNames(sMediaNames* names) {
  // There is no result to map, so the log entry is the only trace of an exception.
  guardedVoidExport(__func__, [&] { media::releaseMediaNames(names); });
}

// ---- HMN file ----

MEDIA_EXPORT int ReadHmnFile(const char* path, hmnData** data) {
  // Memory shortage gives 7 and any other exception 8, so a caller can tell them apart.
  return guardedExport(__func__, 7, 8, [&] { return media::readHmnFile(path, data); });
}

MEDIA_EXPORT int ReleaseHmnData(hmnData* data) {
  return guardedExport(__func__, 1, 1, [&] { return media::releaseHmnData(data); });
}

MEDIA_EXPORT int WriteHmnFile(const char* path, hmnData* data, unsigned int* flags) {
  return guardedExport(__func__, 3003, 3003, [&] { return media::writeHmnFile(path, data, flags); });
}

MEDIA_EXPORT int ReadHmnFile2(const char* path, hmnData2** data) {
  return guardedExport(__func__, 7, 8, [&] { return media::readHmnFile2(path, data); });
}

MEDIA_EXPORT int ReleaseHmnData2(hmnData2* data) {
  return guardedExport(__func__, 1, 1, [&] { return media::releaseHmnData2(data); });
}

MEDIA_EXPORT int pmdReadMediaNames(const char* path, sMediaNames** names) {
  return guardedExport(__func__, 7, 8, [&] { return media::readMediaNames(path, names); });
}

MEDIA_EXPORT void pmdReleaseMediaNames(sMediaNames* names) {
  // Calls releaseMediaNameList, while ReleaseMediaNames calls releaseMediaNames. Both take an
  // sMediaNames pointer, so the compiler cannot catch a mix-up of the two exports.
  guardedVoidExport(__func__, [&] { media::releaseMediaNameList(names); });
}

MEDIA_EXPORT int pmdModifyMediaNames(const char* path, const sMediaNames* names) {
  return guardedExport(__func__, 3003, 3003, [&] { return media::modifyMediaNames(path, names); });
}

MEDIA_EXPORT uint32_t GetLanguageID(const char* code) {
  // Both fallback values must have the same type, because the template deduces its result type R
  // from them; the u suffix makes that type unsigned.
  return guardedExport(__func__, 0u, 0u, [&] { return media::getLanguageId(code); });
}

MEDIA_EXPORT bool GetMediaName(const hmnData* data, unsigned int flag, char** name) {
  return guardedExport(__func__, false, false, [&] { return media::getMediaName(data, flag, name); });
}

// ---- HMI file ----

MEDIA_EXPORT unsigned int ReadHmiFile(const char* path, hmiData** data) {
  return guardedExport(__func__, 7u, 8u, [&] { return media::readHmiFile(path, data); });
}

MEDIA_EXPORT unsigned int ReleaseHmiData(hmiData* data) {
  return guardedExport(__func__, 8u, 8u, [&] { return media::releaseHmiData(data); });
}

MEDIA_EXPORT unsigned int WriteHmiFile(const char* path, hmiData* data) {
  return guardedExport(__func__, 1u, 1u, [&] { return media::writeHmiFile(path, data); });
}

MEDIA_EXPORT unsigned int ConvertHmiMediumCategory(const char* text, unsigned char* category) {
  return guardedExport(__func__, 1u, 1u, [&] { return media::convertHmiMediumCategory(text, category); });
}

MEDIA_EXPORT unsigned int ReadHmiFileEx(const char* path, tagHMI_DATA_EX** data) {
  return guardedExport(__func__, 7u, 8u, [&] { return media::readHmiFileEx(path, data); });
}

MEDIA_EXPORT unsigned int ReleaseHmiDataEx(tagHMI_DATA_EX* data) {
  // An exception yields 0, the same value as success, so it shows up only in the log.
  return guardedExport(__func__, 0u, 0u, [&] { return media::releaseHmiDataEx(data); });
}

MEDIA_EXPORT unsigned int ReadDefaultPrintQuality(const char* path, unsigned int colorMode,
                                                  unsigned int borderless, unsigned int purpose,
                                                  unsigned int* quality) {
  return guardedExport(__func__, 1u, 1u, [&] {
    return media::readDefaultPrintQuality(path, colorMode, borderless, purpose, quality);
  });
}
