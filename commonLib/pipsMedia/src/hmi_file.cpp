// The HMI exports: each binds the XML parser, runs one parser operation and maps its status.

#include "hmi_file.h"

#include <cstdlib>
#include <new>

#include "comlog/comlog.h"
#include "hmi_parser.h"
#include "hmi_release.h"
#include "hmi_sweeper.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

namespace velmora::pipsmedia {

namespace {

constexpr unsigned kOk = 0;
constexpr unsigned kFailure = 1;
constexpr unsigned kAbsent = 4;
constexpr unsigned kParameterError = 6;
constexpr unsigned kNoMemory = 7;
constexpr unsigned kNotRead = 8;

}  // namespace

unsigned readHmiFile(const char* path, hmiData** data) {
  if (!path || !data) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  COMLOG_D(0, "ReadHmiFile sequence start success");
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "fail xmlparser initiallize");
    return kFailure;
  }
  auto* record = new (std::nothrow) hmiData();
  if (!record) {
    COMLOG_E(kNoMemory, "fail memory allocation hmi");
    return kNoMemory;
  }
  unsigned result = kOk;
  if (unsigned status = CHmiParser(&xml).GetDataFromFile(path, record); status != kOk && status != kAbsent) {
    COMLOG_E(kNotRead, "fail get HmiFile");
    releaseHmiData(record);
    result = kNotRead;
  } else {
    *data = record;
  }
  COMLOG_D(0, "ReadHmiFile end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

unsigned writeHmiFile(const char* path, const hmiData* data) {
  if (!path || !data) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "fail xmlparser initiallize");
    return kFailure;
  }
  return CHmiParser(&xml).WriteDataToFile(path, data);
}

unsigned convertHmiMediumCategory(const char* text, unsigned char* category) {
  if (!text || !category) return kParameterError;
  if (!CHmiParser::ConvertMediumCategory(text, category)) {
    COMLOG_E(kFailure, "CHmiParser::ConvertMediumCategory() failed. [%s]", text);
    return kFailure;
  }
  return kOk;
}

unsigned readHmiFileEx(const char* path, tagHMI_DATA_EX** data) {
  if (!path || !data) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  COMLOG_D(0, "ReadHmiFileEx sequence start success");
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) {
    COMLOG_E(kFailure, "fail xmlparser initiallize");
    return kFailure;
  }
  auto* record = static_cast<tagHMI_DATA_EX*>(std::calloc(1, sizeof(tagHMI_DATA_EX)));
  if (!record) {
    COMLOG_E(kNoMemory, "fail memory allocation HMI_DATA_EX");
    return kNoMemory;
  }
  const unsigned result = CHmiParser(&xml).GetDataFromFileEx(path, record);
  if (result != kOk) {
    releaseHmiDataEx(record);
  } else {
    *data = record;
  }
  COMLOG_D(0, "ReadHmiFileEx end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

unsigned releaseHmiDataEx(tagHMI_DATA_EX* data) {
  CHmiSweeper().ReleaseHmiDataEx(data);
  std::free(data);
  return kOk;
}

unsigned readDefaultPrintQuality(const char* path, unsigned int printColorMode, unsigned int borderlessPrint,
                                 unsigned int printPurpose, unsigned int* printQuality) {
  CXmlpxdWrapper xml;
  if (!xml.Initialize()) return kFailure;
  return CHmiParser(&xml).GetDefaultPrintQuality(path, printColorMode, borderlessPrint, printPurpose,
                                                 printQuality);
}

}  // namespace velmora::pipsmedia
