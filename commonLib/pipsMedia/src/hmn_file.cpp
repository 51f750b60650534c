// The HMN exports: each binds the XML parser, runs one parser operation and maps its status.

#include "hmn_file.h"

#include <cstdlib>
#include <new>

#include "comlog/comlog.h"
#include "hmn_languages.h"
#include "hmn_parser.h"
#include "mit_file.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

namespace velmora::pipsmedia {

namespace {

constexpr int kOk = 0;
constexpr int kFailure = 1;
constexpr int kParameterError = 6;
constexpr int kNoMemory = 7;
constexpr int kNotRead = 8;
constexpr int kNotWritten = 3003;
constexpr int kAbsent = 4;

}  // namespace

int releaseHmnData(hmnData* data) {
  if (!data) return kParameterError;
  delete[] data->format_version;
  for (int row = 0; row < HMN_LANGUAGE_COUNT; ++row) delete[] hmnSlot(data, row);
  delete data;
  return kOk;
}

int releaseHmnData2(hmnData2* data) {
  if (!data) return kParameterError;
  delete[] data->format_version;
  for (mediaNameData2& entry : data->entries) delete[] entry.name;
  delete data;
  return kOk;
}

int readHmnFile(const char* path, hmnData** data) {
  if (!path || !data) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  COMLOG_D(0, "ReadHmnFile sequence start success");
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "fail xmlparser initiallize");
    return kFailure;
  }
  auto* record = new (std::nothrow) hmnData();
  if (!record) {
    COMLOG_E(kNoMemory, "fail memory allocation hmn");
    return kNoMemory;
  }
  int result = kOk;
  if (int status = CHmnParser(&xml).GetDataFromFile(path, record); status != kOk && status != kAbsent) {
    COMLOG_E(static_cast<unsigned>(status), "fail get HmnFile");
    releaseHmnData(record);
    result = kNotRead;
  } else {
    *data = record;
  }
  COMLOG_D(0, "ReadHmnFile end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

int readHmnFile2(const char* path, hmnData2** data) {
  if (!path || !data) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  COMLOG_D(0, "ReadHmnFile2 sequence start success");
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "fail xmlparser initiallize");
    return kFailure;
  }
  auto* record = new (std::nothrow) hmnData2();
  if (!record) {
    COMLOG_E(kNoMemory, "fail memory allocation hmn");
    return kNoMemory;
  }
  int result = kOk;
  if (int status = CHmnParser(&xml).GetDataFromFile2(path, record); status != kOk) {
    COMLOG_E(static_cast<unsigned>(status), "fail get HmnFile2");
    releaseHmnData2(record);
    result = kNotRead;
  } else {
    *data = record;
  }
  COMLOG_D(0, "ReadHmnFile2 end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

int readMediaNames(const char* path, sMediaNames** names) {
  if (!path || !names) {
    COMLOG_E(kParameterError, "invalid parameter.");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "failed to initialize xmlpxd-wrapper.");
    return kFailure;
  }
  auto* list = static_cast<sMediaNames*>(std::calloc(1, sizeof(sMediaNames)));
  if (!list) {
    COMLOG_E(kNoMemory, "memory shortage.");
    return kNoMemory;
  }
  *names = list;
  if (int status = CHmnParser(&xml).ReadFile(path, list); status != kOk) {
    COMLOG_E(static_cast<unsigned>(status), "failed to read HMN file.");
    releaseMediaNameList(list);
    *names = nullptr;
    return kNotRead;
  }
  return kOk;
}

void releaseMediaNameList(sMediaNames* names) {
  releaseMediaNames(names);
  std::free(names);
}

int writeHmnFile(const char* path, const hmnData* data, unsigned int* flags) {
  if (!path || !data || !flags) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "fail xmlparser initiallize");
    return kFailure;
  }
  if (int status = CHmnParser(&xml).WriteDataToFile(path, data, flags); status != kOk) {
    COMLOG_E(static_cast<unsigned>(status), "fail write hmn");
    return kNotWritten;
  }
  return kOk;
}

int modifyMediaNames(const char* path, const sMediaNames* names) {
  if (!path || !names) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "failed to initiallize xmlpxd-wrapper.");
    return kFailure;
  }
  if (int status = CHmnParser(&xml).ModifyMediaNames(path, names); status != kOk) {
    COMLOG_E(static_cast<unsigned>(status), "failed to modify hmn file.");
    return kNotWritten;
  }
  return kOk;
}

uint32_t getLanguageId(const char* code) {
  const int row = hmnLanguageRow(code);
  return row < 0 ? 0 : static_cast<uint32_t>(hmnLanguageTable[row].flag);
}

bool getMediaName(const hmnData* data, unsigned int flag, char** name) {
  if (!data || !name) return false;
  const int row = hmnLanguageRowOfFlag(flag);
  *name = row < 0 ? nullptr : hmnSlot(data, row);
  return row >= 0;
}

}  // namespace velmora::pipsmedia
