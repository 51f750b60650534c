// The HMN exports: each binds the XML parser, runs one parser operation and maps its status.

#include "hmn_file.h"

#include <cstdlib>
#include <new>

#include "comlog/comlog.h"
#include "hmn_languages.h"
#include "hmn_parser.h"
#include "media_codes.h"
#include "mit_file.h"
#include "xml_export.h"

using namespace velmora::pipsmedia::codes;

namespace velmora::pipsmedia {

// Carries HMN requests from the caller to CHmnParser and owns the records that come back. Reads
// allocate a record, let the parser fill it and hand it out; edits work on the caller's data and
// change the document at the path. Parser statuses are logged or narrowed to a few result codes.
// Records made with new must return through releaseHmnData or releaseHmnData2, whereas the
// sMediaNames list uses calloc and must return through releaseMediaNameList.
int releaseHmnData(hmnData* data) {
  if (!data) return kParameterError;
  delete[] data->format_version;
  for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) delete[] hmnSlot(data, row);
  delete data;
  return kDone;
}

int releaseHmnData2(hmnData2* data) {
  if (!data) return kParameterError;
  delete[] data->format_version;
  // Visits the whole fixed array, not just the first count entries; unused names are null because
  // readHmnFile2 value-initialises the record, and delete[] ignores null.
  for (mediaNameData2& entry : data->entries) delete[] entry.name;
  delete data;
  return kDone;
}

// kAbsent counts as success here: GetDataFromFile returns it when the full names were read but the
// file has no short names.
int readHmnFile(const char* path, hmnData** data) {
  return static_cast<int>(readIntoNewRecord(
      path, data, {"ReadHmnFile", "fail memory allocation hmn", "fail get HmnFile"},
      [] { return new (std::nothrow) hmnData(); },
      [&](CXmlpxdWrapper& xml, hmnData* record) { return CHmnParser(&xml).GetDataFromFile(path, record); },
      [](unsigned status) { return status == kDone || status == kAbsent; }, releaseHmnData, kInvalid));
}

// Only kDone is accepted, so a file without full-name elements, which the parser reports as
// kAbsent, fails here although readMediaNames gives an empty list for it.
int readHmnFile2(const char* path, hmnData2** data) {
  return static_cast<int>(readIntoNewRecord(
      path, data, {"ReadHmnFile2", "fail memory allocation hmn", "fail get HmnFile2"},
      [] { return new (std::nothrow) hmnData2(); },
      [&](CXmlpxdWrapper& xml, hmnData2* record) { return CHmnParser(&xml).GetDataFromFile2(path, record); },
      [](unsigned status) { return status == kDone; }, releaseHmnData2, kInvalid));
}

int readMediaNames(const char* path, sMediaNames** names) {
  if (!path || !names) {
    COMLOG_E(kParameterError, "invalid parameter.");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!bindXmlParser(xml, "failed to initialize xmlpxd-wrapper.")) return kFailure;
  // Zero-filled so that a read that stops halfway leaves null pointers and a zero count for
  // releaseMediaNameList to work on.
  auto* list = static_cast<sMediaNames*>(std::calloc(1, sizeof(sMediaNames)));
  if (!list) {
    COMLOG_E(kNoMemory, "memory shortage.");
    return kNoMemory;
  }
  *names = list;
  if (int status = CHmnParser(&xml).ReadFile(path, list); status != kDone) {
    COMLOG_E(static_cast<unsigned>(status), "failed to read HMN file.");
    releaseMediaNameList(list);
    *names = nullptr;
    return kInvalid;
  }
  return kDone;
}

void releaseMediaNameList(sMediaNames* names) {
  // The contents go first, as they are reachable only through the list.
  releaseMediaNames(names);
  std::free(names);
}

int writeHmnFile(const char* path, const hmnData* data, unsigned int* flags) {
  if (!path || !data || !flags) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!bindXmlParser(xml, "fail xmlparser initiallize")) return kFailure;
  // The parser overwrites the flags with the languages written; a return before this point leaves
  // them as the caller set them.
  if (int status = CHmnParser(&xml).WriteDataToFile(path, data, flags); status != kDone) {
    COMLOG_E(static_cast<unsigned>(status), "fail write hmn");
    return kFileUnwritable;
  }
  return kDone;
}

int modifyMediaNames(const char* path, const sMediaNames* names) {
  if (!path || !names) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!bindXmlParser(xml, "failed to initiallize xmlpxd-wrapper.")) return kFailure;
  if (int status = CHmnParser(&xml).ModifyMediaNames(path, names); status != kDone) {
    COMLOG_E(static_cast<unsigned>(status), "failed to modify hmn file.");
    return kFileUnwritable;
  }
  return kDone;
}

uint32_t getLanguageId(const char* code) {
  const int row = hmnLanguageRow(code);
  // Flags start at 1, so 0 is free to mean an unknown code; "fr" gives 0x4.
  return row < 0 ? 0 : static_cast<uint32_t>(hmnLanguageTable[row].flag);
}

// The name is borrowed from the record and must not be freed by the caller. True means the flag is
// known, and the name may still be null when that language was not filled.
bool getMediaName(const hmnData* data, unsigned int flag, char** name) {
  if (!data || !name) return false;
  const int row = hmnLanguageRowOfFlag(flag);
  *name = row < 0 ? nullptr : hmnSlot(data, row);
  return row >= 0;
}

}  // namespace velmora::pipsmedia
