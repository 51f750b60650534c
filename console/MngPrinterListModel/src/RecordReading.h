#pragma once
// What the reading of one list file keeps from record to record: the administration-utility
// plug-in that converts the numbers, bound once for the whole file (bound anew for every number,
// its named lock, plug-in path and load cost many times the parse of a list of thousands of
// printers), and the listing of a record's children, whose texts keep their storage. What is
// accepted and the lines a failed conversion writes are those of CommonUtil's string10
// conversions.

#include <cstdint>
#include <optional>
#include <vector>

#include "CommonUtil/AdmUtilWrapper.h"
#include "XMLParser/XmlParser.h"

namespace velmora::mngprinterlistmodel {

class RecordReading {
 public:
  // The output is written only on success.
  bool ToUint32(const char* text, uint32_t* out);
  bool ToInt32(const char* text, int32_t* out);

  std::vector<CXmlParser::Child> children;

 private:
  bool Convert(unsigned type, const char* text, tag_AUINT* out);

  // Kept only once bound; a failed binding is dropped, so the next number tries again.
  std::optional<CAdmUtilWrapper> m_wrapper;
};

}  // namespace velmora::mngprinterlistmodel
