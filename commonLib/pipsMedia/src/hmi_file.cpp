// The HMI exports: each binds the XML parser, runs one parser operation and maps its status.

#include "hmi_file.h"

#include <cstdlib>
#include <new>

#include "comlog/comlog.h"
#include "hmi_parser.h"
#include "hmi_release.h"
#include "hmi_sweeper.h"
#include "media_codes.h"
#include "xml_export.h"

using namespace velmora::pipsmedia::codes;

namespace velmora::pipsmedia {

// Accepts kAbsent as well as kDone, because the parser stops at the first absent element and what
// was read up to there is still a usable record. The parentheses in hmiData() request value
// initialisation, which the parser needs since it fills a zeroed record.
unsigned readHmiFile(const char* path, hmiData** data) {
  return readIntoNewRecord(
      path, data, {"ReadHmiFile", "fail memory allocation hmi", "fail get HmiFile"},
      [] { return new (std::nothrow) hmiData(); },
      [&](CXmlpxdWrapper& xml, hmiData* record) { return CHmiParser(&xml).GetDataFromFile(path, record); },
      [](unsigned status) { return status == kDone || status == kAbsent; }, releaseHmiData, kInvalid);
}

// The arguments are checked before the parser is bound, so a null pointer is reported as
// kParameterError even when binding would fail.
unsigned writeHmiFile(const char* path, const hmiData* data) {
  if (!path || !data) {
    COMLOG_E(kParameterError, "parameter error");
    return kParameterError;
  }
  CXmlpxdWrapper xml;
  if (!bindXmlParser(xml, "fail xmlparser initiallize")) return kFailure;
  return CHmiParser(&xml).WriteDataToFile(path, data);
}

unsigned convertHmiMediumCategory(const char* text, unsigned char* category) {
  if (!text || !category) return kParameterError;
  if (!CHmiParser::ConvertMediumCategory(text, category)) {
    COMLOG_E(kFailure, "CHmiParser::ConvertMediumCategory() failed. [%s]", text);
    return kFailure;
  }
  return kDone;
}

// Unlike readHmiFile, it accepts only kDone, so an absent required element fails the whole read.
// The record comes from calloc, which is why its release function ends in free and not in delete.
unsigned readHmiFileEx(const char* path, tagHMI_DATA_EX** data) {
  return readIntoNewRecord(
      path, data, {"ReadHmiFileEx", "fail memory allocation HMI_DATA_EX", nullptr},
      [] { return static_cast<tagHMI_DATA_EX*>(std::calloc(1, sizeof(tagHMI_DATA_EX))); },
      [&](CXmlpxdWrapper& xml, tagHMI_DATA_EX* record) {
        return CHmiParser(&xml).GetDataFromFileEx(path, record);
      },
      [](unsigned status) { return status == kDone; }, releaseHmiDataEx, 0);
}

unsigned releaseHmiDataEx(tagHMI_DATA_EX* data) {
  // The sweeper must run first: it needs the record to reach the strings and arrays hanging from
  // it, and the record itself is freed separately afterwards.
  CHmiSweeper().ReleaseHmiDataEx(data);
  std::free(data);
  return kDone;
}

unsigned readDefaultPrintQuality(const char* path, unsigned int colorMode, unsigned int borderless,
                                 unsigned int purpose, unsigned int* quality) {
  CXmlpxdWrapper xml;
  // The pointers are checked later, inside the parser, so a failed initialisation is reported
  // ahead of a null argument.
  if (!xml.Initialize()) return kFailure;
  return CHmiParser(&xml).GetDefaultPrintQuality(path, colorMode, borderless, purpose, quality);
}

}  // namespace velmora::pipsmedia
