#pragma once
// What the reading of one list file keeps from record to record: the administration-utility
// plug-in that converts the numbers, bound once for the whole file (bound anew for every number,
// its named lock, plug-in path and load cost many times the parse of a list of thousands of
// printers), and the fields of the record being read, whose texts keep their storage from record
// to record. What is accepted and the lines a failed conversion writes are those of CommonUtil's
// string10 conversions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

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

  // A record begins: no field found yet.
  void Begin();
  // A child element of the record starts (the first "port" gives the port's attributes) and ends
  // with its text (the first child of each name gives its field). Elements of a namespace are no
  // fields.
  void ChildStarted(const XpdStreamedElement& child);
  void ChildEnded(const XpdStreamedElement& child);
  // The text of a field of this record; null when the record has none.
  const std::string* Found(Field field) const {
    const auto at = static_cast<size_t>(field);
    return m_fields.has[at] ? &m_fields.texts[at] : nullptr;
  }

  // The output is written only on success.
  bool ToUint32(const char* text, uint32_t* out);
  bool ToInt32(const char* text, int32_t* out);

  // The fields of the record as read, to be read again after the whole file (a record met before
  // the file was known to be a managed list).
  static constexpr size_t kFields = static_cast<size_t>(Field::Host) + 1;
  struct Kept {
    std::string texts[kFields];
    bool has[kFields] = {};
  };
  const Kept& Keep() const { return m_fields; }
  void Restore(const Kept& kept) { m_fields = kept; }

 private:
  bool Convert(unsigned type, const char* text, tag_AUINT* out);

  Kept m_fields;
  bool m_portStarted = false;
  // Kept only once bound; a failed binding is dropped, so the next number tries again.
  std::optional<CAdmUtilWrapper> m_wrapper;
};

// The walk over a streamed list file: what the root and its "app_info" say, and each record of
// "printer_list/printer" below the root (elements of a namespace are not on the path), handed to
// onRecord with its index among them when its element ends.
class ListFileWalk {
 public:
  using OnRecord = std::function<void(const ListFileWalk& walk, unsigned long index, RecordReading& reading)>;
  // The depth of a record's fields below the root.
  static constexpr uint32_t kDepth = 3;

  explicit ListFileWalk(OnRecord onRecord) : m_onRecord(std::move(onRecord)) {}
  void Element(const XpdStreamedElement& element);

  bool RootIsList() const { return m_rootIsList; }
  // The first "key" of an "app_info" child of the root, and the root's "version"; null when absent.
  const std::string* Key() const { return m_key ? &*m_key : nullptr; }
  const std::string* Version() const { return m_version ? &*m_version : nullptr; }

 private:
  void Started(const XpdStreamedElement& element);
  void Ended(const XpdStreamedElement& element);

  OnRecord m_onRecord;
  RecordReading m_reading;
  bool m_rootIsList = false;
  std::optional<std::string> m_key;
  std::optional<std::string> m_version;
  bool m_inList = false;
  bool m_inRecord = false;
  unsigned long m_records = 0;
};

}  // namespace velmora::mngprinterlistmodel
