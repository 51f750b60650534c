// The media files a printer hands over, each through every reader of the media plug-in: the HMN
// readers, the HMI readers and the default print quality, the POP header reader, and the MIT
// reader with its map. Whatever a reader hands out must be whole (texts terminated, counts that
// match their arrays) and go back through its release.
// Input: one file; when it holds a NUL, the MIT reader takes what comes before the first NUL as
// the MIT map and the rest as the MIT file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_temp_dir.h"
#include "hmi_file.h"
#include "hmn_file.h"
#include "hmn_languages.h"
#include "logsink/logsink.h"
#include "mit_file.h"
#include "pop_header.h"

namespace {

namespace media = velmora::pipsmedia;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  check(file != nullptr, "the file is written");
  check(size == 0 || std::fwrite(data, 1, size, file) == size, "the file is written");
  check(std::fclose(file) == 0, "the file is written");
}

// Reading the text through to its terminator is the check: the address sanitizer stops a read
// past the allocation.
size_t touch(const char* text) { return text ? std::strlen(text) : 0; }

void checkLanguage(const char (&language)[8]) {
  check(std::memchr(language, 0, sizeof language) != nullptr, "a language code is terminated");
}

// ---- HMN ----

void readHmn(const std::string& path) {
  hmnData* names = nullptr;
  if (media::readHmnFile(path.c_str(), &names) == 0) {
    check(names != nullptr, "a read HMN file hands out its record");
    touch(names->format_version);
    for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) touch(media::hmnSlot(names, row));
    check(media::releaseHmnData(names) == 0, "an HMN record is released");
  }
  hmnData2* pairs = nullptr;
  if (media::readHmnFile2(path.c_str(), &pairs) == 0) {
    check(pairs != nullptr && pairs->format_version != nullptr, "a read HMN file has its version");
    check(pairs->count <= 32, "at most 32 names");
    for (uint64_t i = 0; i < pairs->count; ++i) {
      checkLanguage(pairs->entries[i].language);
      check(pairs->entries[i].name != nullptr, "a name entry has its name");
      touch(pairs->entries[i].name);
    }
    check(media::releaseHmnData2(pairs) == 0, "an HMN record is released");
  }
  sMediaNames* list = nullptr;
  if (media::readMediaNames(path.c_str(), &list) == 0) {
    check(list != nullptr && (list->count == 0 || list->names != nullptr), "a name list has its entries");
    touch(list->format_version);
    for (uint64_t i = 0; i < list->count; ++i) {
      checkLanguage(list->names[i].language);
      touch(list->names[i].name);
    }
    media::releaseMediaNameList(list);
  }
}

// ---- HMI ----

template <class Entry>
void checkArray(const Entry* entries, uint32_t count) {
  check(count == 0 || entries != nullptr, "a counted array is there");
}

void walk(const hmiData& hmi) {
  touch(hmi.pFormatVersion);
  touch(hmi.pDefaultInputBinId);
  checkArray(hmi.ppInputBinIds, hmi.inputBinIdCount);
  for (uint32_t i = 0; i < hmi.inputBinIdCount; ++i) touch(hmi.ppInputBinIds[i]);
  checkArray(hmi.pPrintColorModes, hmi.printColorModeCount);
  for (uint32_t c = 0; c < hmi.printColorModeCount; ++c) {
    const printColorMode& mode = hmi.pPrintColorModes[c];
    checkArray(mode.pBorderless, mode.borderlessCount);
    for (uint32_t b = 0; b < mode.borderlessCount; ++b) {
      const borderlessPrint& borderless = mode.pBorderless[b];
      checkArray(borderless.pPurposes, borderless.purposeCount);
      for (uint32_t p = 0; p < borderless.purposeCount; ++p) {
        const printPurpose& purpose = borderless.pPurposes[p];
        checkArray(purpose.pQualities, purpose.qualityCount);
        for (uint32_t q = 0; q < purpose.qualityCount; ++q) touch(purpose.pQualities[q].pOutputIcc);
      }
    }
  }
}

void walk(const tagPM_STRING_LIST& list) {
  checkArray(list.ppStrings, list.count);
  bool defaultListed = list.pDefault == nullptr;
  for (uint32_t i = 0; i < list.count; ++i) {
    touch(list.ppStrings[i]);
    defaultListed = defaultListed || list.pDefault == list.ppStrings[i];
  }
  check(defaultListed, "a list's default is one of its texts");
}

void walk(const tagPM_PRINTQUALITY_LIST& list) {
  checkArray(list.pEntries, list.count);
  for (uint32_t i = 0; i < list.count; ++i) {
    const tagPRINT_QUALITY_EX& quality = list.pEntries[i];
    touch(quality.pOutputIcc);
    if (const char* filter = quality.pAppFilterId) {
      // "<app filter id>\0<three-position text>\0\0"
      const char* position = filter + std::strlen(filter) + 1;
      touch(position + std::strlen(position) + 1);
    }
  }
}

void walk(const tagHMI_DATA_EX& hmi) {
  touch(hmi.pFormatVersion);
  touch(hmi.pMediumCategory);
  for (const tagPM_STRING_LIST* list :
       {&hmi.inputBinIds, &hmi.unsupportedPaperSizes, &hmi.recommendedPaperSizes25mm, &hmi.blackInkTypes})
    walk(*list);
  checkArray(hmi.pPrintColorModes, hmi.printColorModeCount);
  for (uint32_t c = 0; c < hmi.printColorModeCount; ++c) {
    const tagPRINT_COLOR_MODE_EX& mode = hmi.pPrintColorModes[c];
    checkArray(mode.pEntries, mode.count);
    for (uint32_t b = 0; b < mode.count; ++b) {
      const tagBORDERLESS_PRINT_EX& borderless = mode.pEntries[b];
      checkArray(borderless.pEntries, borderless.count);
      for (uint32_t p = 0; p < borderless.count; ++p) {
        const tagPRINT_PURPOSE_EX& purpose = borderless.pEntries[p];
        for (const tagPM_STRING_LIST* list : {&purpose.cartridges, &purpose.duplexPrint,
                                              &purpose.appPostcardMedia, &purpose.hagakiAutoDuplexMode})
          walk(*list);
        for (const tagPM_PRINTQUALITY_LIST* list :
             {&purpose.rgb, &purpose.cmyk4DLut, &purpose.cmyk1DLut, &purpose.index})
          walk(*list);
      }
    }
  }
}

void readHmi(const std::string& path) {
  hmiData* hmi = nullptr;
  if (media::readHmiFile(path.c_str(), &hmi) == 0) {
    check(hmi != nullptr, "a read HMI file hands out its record");
    walk(*hmi);
    check(media::releaseHmiData(hmi) == 0, "an HMI record's counts and arrays agree");
  }
  tagHMI_DATA_EX* extended = nullptr;
  if (media::readHmiFileEx(path.c_str(), &extended) == 0) {
    check(extended != nullptr && extended->version == 2, "a read HMI file hands out its extended record");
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
    check(result != 0, "a read POP header hands out its record");
    return;
  }
  touch(header->db_format_ver);
  check((header->papertype_num == 0) == (header->papertype_info == nullptr),
        "paper types and their count agree");
  for (uint32_t i = 0; i < header->papertype_num; ++i) touch(header->papertype_info[i].id);
  check(localReleasePopHeaderData(header) == 0, "a POP header record is released");
}

// ---- MIT ----

void readMit(const std::string& folder, const uint8_t* data, size_t size) {
  const auto* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t mapSize = nul ? static_cast<size_t>(nul - data) : size;
  const std::string map = folder + "/mit_map.xml", mit = folder + "/MIT.bin";
  writeBytes(map, data, mapSize);
  writeBytes(mit, nul ? nul + 1 : data, nul ? size - mapSize - 1 : 0);
  unsigned long mask[2] = {~0ul, ~0ul};
  mitData* record = nullptr;
  if (media::readMitFile(mit.c_str(), map.c_str(), &record, mask) == 0) {
    check(record != nullptr, "a read MIT file hands out its record");
    for (const char* text : {record->pGuid, record->pParentGuid, record->pParentCategory, record->pUseDbk})
      touch(text);
    const sMediaNames& names = record->panelNames;
    check(names.count == 0 || names.names != nullptr, "the panel names have their entries");
    for (uint64_t i = 0; i < names.count; ++i) {
      checkLanguage(names.names[i].language);
      touch(names.names[i].name);
    }
    check(media::releaseMitData(record) == 0, "an MIT record is released");
  }
  std::remove(map.c_str());
  std::remove(mit.c_str());
}

// Every refusal is logged: the line is formatted with what the file holds, then dropped rather
// than handed to the logging bridge, which would look for its settings on every line.
void dropLine(const char*, unsigned, char, unsigned, const char* message) {
  check(std::strlen(message) < (1u << 20), "a log line is a bounded text");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const velmora::logsink::Sink previous = velmora::logsink::installSink(&dropLine);
  (void)previous;
  const std::string& folder = fuzzTempDir();
  const std::string path = folder + "/media.xml";
  writeBytes(path, data, size);
  readHmn(path);
  readHmi(path);
  readPopHeader(path);
  std::remove(path.c_str());
  readMit(folder, data, size);
  return 0;
}
