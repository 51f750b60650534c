// The media files a printer hands over, each through every reader of the media plug-in: the HMN
// readers, the HMI readers and the default print quality, the POP header reader, and the MIT
// reader with its map. Whatever a reader hands out must be whole (texts terminated, counts that
// match their arrays) and go back through its release.
// Input: one file; when it holds a NUL, the MIT reader takes what comes before the first NUL as
// the MIT map and the rest as the MIT file.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "comlog/log_drop.h"
#include "fuzz_support.h"
#include "fuzz_temp_dir.h"
#include "hmi_file.h"
#include "hmn_file.h"
#include "hmn_languages.h"
#include "mit_file.h"
#include "pop_header.h"

namespace {

namespace media = velmora::pipsmedia;

// Reading the text through to its terminator is the check: the address sanitizer stops a read
// past the allocation.
size_t touch(const char* text) { return text ? std::strlen(text) : 0; }

void checkLanguage(const char (&language)[8]) {
  fuzzCheck(std::memchr(language, 0, sizeof language) != nullptr, "a language code is terminated");
}

// ---- HMN ----

void readHmn(const std::string& path) {
  hmnData* names = nullptr;
  if (media::readHmnFile(path.c_str(), &names) == 0) {
    fuzzCheck(names != nullptr, "a read HMN file hands out its record");
    touch(names->format_version);
    for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) touch(media::hmnSlot(names, row));
    fuzzCheck(media::releaseHmnData(names) == 0, "an HMN record is released");
  }
  hmnData2* pairs = nullptr;
  if (media::readHmnFile2(path.c_str(), &pairs) == 0) {
    fuzzCheck(pairs != nullptr && pairs->format_version != nullptr, "a read HMN file has its version");
    fuzzCheck(pairs->count <= 32, "at most 32 names");
    for (uint64_t i = 0; i < pairs->count; ++i) {
      checkLanguage(pairs->entries[i].language);
      fuzzCheck(pairs->entries[i].name != nullptr, "a name entry has its name");
      touch(pairs->entries[i].name);
    }
    fuzzCheck(media::releaseHmnData2(pairs) == 0, "an HMN record is released");
  }
  sMediaNames* list = nullptr;
  if (media::readMediaNames(path.c_str(), &list) == 0) {
    fuzzCheck(list != nullptr && (list->count == 0 || list->names != nullptr), "a name list has its entries");
    touch(list->format_version);
    for (uint64_t i = 0; i < list->count; ++i) {
      checkLanguage(list->names[i].language);
      touch(list->names[i].name);
    }
    media::releaseMediaNameList(list);
  }
}

// ---- HMI ----

// Each level of both HMI records: its texts read through, its counted arrays there.
void walk(const char* text) { touch(text); }
void walk(const printQuality& quality) { touch(quality.pOutputIcc); }
void walk(const printPurpose& purpose);
void walk(const borderlessPrint& borderless);
void walk(const printColorMode& mode);
void walk(const tagPRINT_QUALITY_EX& quality);
void walk(const tagPM_PRINTQUALITY_LIST& list);
void walk(const tagPRINT_PURPOSE_EX& purpose);
void walk(const tagBORDERLESS_PRINT_EX& borderless);
void walk(const tagPRINT_COLOR_MODE_EX& mode);

template <class Entry>
void walkEach(const Entry* entries, uint32_t count) {
  fuzzCheck(count == 0 || entries != nullptr, "a counted array is there");
  for (uint32_t i = 0; i < count; ++i) walk(entries[i]);
}

void walk(const printPurpose& purpose) { walkEach(purpose.pQualities, purpose.qualityCount); }
void walk(const borderlessPrint& borderless) { walkEach(borderless.pPurposes, borderless.purposeCount); }
void walk(const printColorMode& mode) { walkEach(mode.pBorderless, mode.borderlessCount); }

void walk(const hmiData& hmi) {
  touch(hmi.pFormatVersion);
  touch(hmi.pDefaultInputBinId);
  walkEach(hmi.ppInputBinIds, hmi.inputBinIdCount);
  walkEach(hmi.pPrintColorModes, hmi.printColorModeCount);
}

void walk(const tagPM_STRING_LIST& list) {
  walkEach(list.ppStrings, list.count);
  bool defaultListed = list.pDefault == nullptr;
  for (uint32_t i = 0; i < list.count; ++i)
    defaultListed = defaultListed || list.pDefault == list.ppStrings[i];
  fuzzCheck(defaultListed, "a list's default is one of its texts");
}

void walk(const tagPRINT_QUALITY_EX& quality) {
  touch(quality.pOutputIcc);
  if (const char* filter = quality.pAppFilterId) {
    // "<app filter id>\0<three-position text>\0\0"
    const char* position = filter + std::strlen(filter) + 1;
    touch(position + std::strlen(position) + 1);
  }
}

void walk(const tagPM_PRINTQUALITY_LIST& list) { walkEach(list.pEntries, list.count); }

void walk(const tagPRINT_PURPOSE_EX& purpose) {
  for (const tagPM_STRING_LIST* list :
       {&purpose.cartridges, &purpose.duplexPrint, &purpose.appPostcardMedia, &purpose.hagakiAutoDuplexMode})
    walk(*list);
  for (const tagPM_PRINTQUALITY_LIST* list :
       {&purpose.rgb, &purpose.cmyk4DLut, &purpose.cmyk1DLut, &purpose.index})
    walk(*list);
}

void walk(const tagBORDERLESS_PRINT_EX& borderless) { walkEach(borderless.pEntries, borderless.count); }
void walk(const tagPRINT_COLOR_MODE_EX& mode) { walkEach(mode.pEntries, mode.count); }

void walk(const tagHMI_DATA_EX& hmi) {
  touch(hmi.pFormatVersion);
  touch(hmi.pMediumCategory);
  for (const tagPM_STRING_LIST* list :
       {&hmi.inputBinIds, &hmi.unsupportedPaperSizes, &hmi.recommendedPaperSizes25mm, &hmi.blackInkTypes})
    walk(*list);
  walkEach(hmi.pPrintColorModes, hmi.printColorModeCount);
}

void readHmi(const std::string& path) {
  hmiData* hmi = nullptr;
  if (media::readHmiFile(path.c_str(), &hmi) == 0) {
    fuzzCheck(hmi != nullptr, "a read HMI file hands out its record");
    walk(*hmi);
    fuzzCheck(media::releaseHmiData(hmi) == 0, "an HMI record's counts and arrays agree");
  }
  tagHMI_DATA_EX* extended = nullptr;
  if (media::readHmiFileEx(path.c_str(), &extended) == 0) {
    fuzzCheck(extended != nullptr && extended->version == 2, "a read HMI file hands out its extended record");
    walk(*extended);
    media::releaseHmiDataEx(extended);
  }
  // Colour, borderless off and the first purpose; then every setting.
  for (unsigned setting : {1u, 0xFFFFu}) {
    unsigned quality = 0;
    media::readDefaultPrintQuality(path.c_str(), setting, setting, setting, &quality);
  }
}

// ---- POP header ----

void readPopHeader(const std::string& path) {
  popHeader* header = nullptr;
  const int result = localReadPopHeaderFile(path.c_str(), &header);
  if (!header) {
    fuzzCheck(result != 0, "a read POP header hands out its record");
    return;
  }
  touch(header->db_format_ver);
  fuzzCheck((header->papertype_num == 0) == (header->papertype_info == nullptr),
            "paper types and their count agree");
  for (uint32_t i = 0; i < header->papertype_num; ++i) touch(header->papertype_info[i].id);
  fuzzCheck(localReleasePopHeaderData(header) == 0, "a POP header record is released");
}

// ---- MIT ----

void readMit(const std::string& folder, const uint8_t* data, size_t size) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t mapSize = nul ? static_cast<size_t>(nul - data) : size;
  const std::string map = folder + "/mit_map.xml", mit = folder + "/MIT.bin";
  writeFuzzFile(map, data, mapSize);
  writeFuzzFile(mit, nul ? nul + 1 : data, nul ? size - mapSize - 1 : 0);
  unsigned long mask[2] = {~0ul, ~0ul};
  mitData* record = nullptr;
  if (media::readMitFile(mit.c_str(), map.c_str(), &record, mask) == 0) {
    fuzzCheck(record != nullptr, "a read MIT file hands out its record");
    for (const char* text : {record->pGuid, record->pParentGuid, record->pParentCategory, record->pUseDbk})
      touch(text);
    const sMediaNames& names = record->panelNames;
    fuzzCheck(names.count == 0 || names.names != nullptr, "the panel names have their entries");
    for (uint64_t i = 0; i < names.count; ++i) {
      checkLanguage(names.names[i].language);
      touch(names.names[i].name);
    }
    fuzzCheck(media::releaseMitData(record) == 0, "an MIT record is released");
  }
  std::remove(map.c_str());
  std::remove(mit.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Every refusal is logged, with what the file holds in the line.
  velmora::comlog::test::dropLogLines();
  const std::string& folder = fuzzTempDir();
  const std::string path = folder + "/media.xml";
  writeFuzzFile(path, data, size);
  readHmn(path);
  readHmi(path);
  readPopHeader(path);
  std::remove(path.c_str());
  readMit(folder, data, size);
  return 0;
}
