#pragma once
// What the reading of one list file keeps from record to record: the administration-utility
// plug-in that converts the numbers, bound once for the whole file (bound anew for every number,
// its named lock, plug-in path and load cost many times the parse of a list of thousands of
// printers), and the listing of a record's children, whose texts keep their storage, with where
// in it each field of the record is. What is accepted and the lines a failed conversion writes are
// those of CommonUtil's string10 conversions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CommonUtil/AdmUtilWrapper.h"
#include "XMLParser/XmlParser.h"

namespace velmora::mngprinterlistmodel {

class RecordReading {
 public:
  // What a record is read for: the texts of its children, then the port's attributes.
  enum class Field {
    Name,
    Model,
    Serial,
    Mac,
    Port,
    Services,
    Calibration,
    Type,
    Option,
    Location,
    Nic,
    Tracking,
    Host,
  };

  // Finds the fields of the record below element: the first child of each name counts, and only
  // the first "port" child's attributes are read. From one listing of the children; without the
  // plug-in's listing, each field by XPath below the element.
  void Find(const CXmlParser& parser, const void* element);
  // The text of a field of the last Find; null when the record has none.
  const std::string* Found(Field field) const { return m_found[static_cast<size_t>(field)]; }

  // The output is written only on success.
  bool ToUint32(const char* text, uint32_t* out);
  bool ToInt32(const char* text, int32_t* out);

 private:
  static constexpr size_t kFields = static_cast<size_t>(Field::Host) + 1;

  bool Convert(unsigned type, const char* text, tag_AUINT* out);

  std::vector<CXmlParser::Child> m_children;
  // Texts read by XPath, for a plug-in without the listing.
  std::string m_read[kFields];
  const std::string* m_found[kFields] = {};
  // Kept only once bound; a failed binding is dropped, so the next number tries again.
  std::optional<CAdmUtilWrapper> m_wrapper;
};

}  // namespace velmora::mngprinterlistmodel
