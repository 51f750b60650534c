// The POP header file read into a popHeader record and written back from one.
#include "pop_header_parser.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "velmora/pips_config.h"
#include "velmora/qolt_transport.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::ScopedDocument;
using velmora::pipsmedia::ScopedNode;
using velmora::pipsmedia::ScopedNodeList;

namespace {

// Converts between a POP header XML file and its record. Reading carries on past missing or empty
// items and reports them at the end, while a malformed number or an XML error stops it at once.
// Writing edits the document already at the path: it sets the single values, rebuilds the paper
// type list and saves as the last step. The expressions compare name(), the name as spelled in the
// file, so elements must carry the literal "qolt:" prefix whatever namespace it is bound to.
constexpr const char kXpathParamSet[] = "//*[name()='qolt:param_set']";
constexpr const char kXpathDbFormatVer[] = "//*[name()='qolt:db_format_ver']";
constexpr const char kXpathProductId[] = "//*[name()='qolt:product_id']";
constexpr const char kXpathMaxMediumNum[] = "//*[name()='qolt:max_medium_num']";
constexpr const char kXpathPopDbTime[] = "//*[name()='qolt:pop-db-time']";
constexpr const char kXpathPaperTypes[] = "//*[name()='qolt:papertype_info_list']";
constexpr const char kXpathPaperType[] = "//*[name()='qolt:papertype_info']";
constexpr const char kPathVisible[] = "*[name()='qolt:visible']";
constexpr const char kPathChecksum[] = "*[name()='qolt:checksum']";
constexpr unsigned kNothingSelected = 4;  // CMediaFileParser: the expression selected nothing

// What reading the file noted so far: missing items outrank empty ones.
struct ReadNotes {
  bool missing = false;
  bool empty = false;
  int result() const {
    if (missing) return PIPS_ERR_NOT_FOUND;
    return empty ? static_cast<int>(PIPS_ERR_EMPTY_VALUE) : 0;
  }
};

// kAbsent and kEmpty let the read go on with a note taken; kError makes the caller give up.
enum class Item { kAbsent, kEmpty, kText, kError };

// Classifies one read and notes what is missing or empty.
Item classify(unsigned code, const std::string& text, ReadNotes* notes) {
  if (code == kNothingSelected) {
    notes->missing = true;
    return Item::kAbsent;
  }
  if (code != 0) return Item::kError;
  if (text.empty()) {
    notes->empty = true;
    return Item::kEmpty;
  }
  return Item::kText;
}

// A new[] copy of text; 7 when memory runs out.
int copyText(const std::string& text, char** out) {
  // One byte more than the text, for the terminator. The output pointer is set only after the copy
  // succeeded, so on failure the caller has nothing to free.
  char* copy = new (std::nothrow) char[text.size() + 1];
  if (!copy) return PIPS_ERR_NO_MEMORY;
  if (admbase::widecharcpy(copy, text.size() + 1, text.c_str()) != 0) {
    delete[] copy;
    return PIPS_ERR_GENERAL;
  }
  *out = copy;
  return 0;
}

// 8 when the file is larger than a POP header is (the document said so), else 1.
int documentFailure(const ScopedDocument& doc) {
  if (doc.refused()) return PIPS_ERR_INVALID_RESPONSE;
  COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser CreateDocByFile");
  return PIPS_ERR_GENERAL;
}

}  // namespace

// Fills the record in place and does not undo anything on failure, so the caller must release
// whatever was set. The record must arrive zeroed: an absent or empty number leaves its field as
// it was, and the release step relies on null pointers for parts never reached.
int CPopHeaderParser::GetDataFromFile(const char* path, popHeader* header) {
  if (!path || !header || !m_pXml) return PIPS_ERR_PARAMETER;
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kPopHeaderBound);
  if (!doc.get()) return documentFailure(doc);
  ReadNotes notes;
  std::string text;
  const Item version = classify(GetElementValueByXPath(doc.get(), kXpathDbFormatVer, text), text, &notes);
  if (version == Item::kError) return PIPS_ERR_GENERAL;
  // An empty version is stored as an empty string, while an absent one leaves the pointer null.
  // The difference matters later, because WriteDataToFile fails on a null version.
  if (version != Item::kAbsent) {
    char* copy = nullptr;
    if (const int copied = copyText(text, &copy); copied != 0) return copied;
    header->db_format_ver = copy;
  }

  // Pairs an expression with the function that parses its text and stores the number; false means
  // the text is not a number of the expected base.
  struct NumberItem {
    const char* xpath;
    bool (*parse)(const std::string&, popHeader*);
  };
  // Parsed into locals: the record is packed, so its fields are never handed out by address.
  const NumberItem numbers[] = {
      {kXpathProductId,
       [](const std::string& t, popHeader* h) {
         uint32_t v = 0;
         // Hexadecimal, unlike the two decimal items below: the text "0010" is 16 here.
         if (!admbase::string16_to_uint32(t.c_str(), &v)) return false;
         h->product_id = v;
         return true;
       }},
      {kXpathMaxMediumNum,
       [](const std::string& t, popHeader* h) {
         uint32_t v = 0;
         if (!admbase::string10_to_uint32(t.c_str(), &v)) return false;
         h->max_medium_num = v;
         return true;
       }},
      {kXpathPopDbTime,
       [](const std::string& t, popHeader* h) {
         int64_t v = 0;
         if (!admbase::string10_to_int64(t.c_str(), &v)) return false;
         h->pop_db_time = v;
         return true;
       }},
  };

  for (const NumberItem& item : numbers) {
    // The string is shared by all the reads, so it is emptied to keep an earlier item's text from
    // passing as this one's.
    text.clear();
    const Item read = classify(GetElementValueByXPath(doc.get(), item.xpath, text), text, &notes);
    if (read == Item::kError) return PIPS_ERR_GENERAL;
    // Empty text is not parsed: it has been noted and ends in PIPS_ERR_EMPTY_VALUE, whereas text
    // such as "abc" for a decimal item fails the whole read.
    if (read == Item::kText && !item.parse(text, header)) {
      COMLOG_E(PIPS_ERR_GENERAL, "not a number [%s] at %s", text.c_str(), item.xpath);
      return PIPS_ERR_GENERAL;
    }
  }

  ScopedNodeList papers(*this);
  const unsigned selected = GetNodes(doc.get(), kXpathPaperType, papers.nodes, papers.count);
  // With no paper types the array stays null and the count 0, a pairing that the release function
  // accepts.
  if (selected == kNothingSelected) {
    notes.missing = true;
    return notes.result();
  }
  if (selected != 0) return PIPS_ERR_GENERAL;
  if (!velmora::pipsmedia::withinItemBound(velmora::pipsmedia::kPopHeaderBound, path, papers.count)) {
    return PIPS_ERR_INVALID_RESPONSE;
  }
  // The trailing parentheses zero the entries, so an entry not reached before a failure has a null
  // id and can still be released.
  header->papertype_info = new (std::nothrow) paperData[papers.count]();
  if (!header->papertype_info) return PIPS_ERR_NO_MEMORY;
  // Set straight after the array, before any return in the loop: the release function refuses a
  // record whose count and array disagree.
  header->papertype_num = static_cast<uint32_t>(papers.count);

  for (unsigned long i = 0; i < papers.count; ++i) {
    paperData& entry = header->papertype_info[i];
    const void* element = papers.nodes[i];
    text.clear();
    const unsigned id = GetAttributeValue(element, "id", text);
    // The id bypasses classify because an absent attribute must still produce a string. Absent and
    // empty ids both become "", differing only in the note taken, so after a completed read no
    // entry has a null id.
    if (id != 0 && id != kNothingSelected) return PIPS_ERR_GENERAL;
    if (id == kNothingSelected) notes.missing = true;
    if (id == 0 && text.empty()) notes.empty = true;
    char* copy = nullptr;
    if (const int copied = copyText(id == 0 ? text : std::string(), &copy); copied != 0) return copied;
    entry.id = copy;

    text.clear();
    const Item visible = classify(GetElementValueInElementByXPath(element, kPathVisible, text), text, &notes);
    if (visible == Item::kError) return PIPS_ERR_GENERAL;
    // "on" and "ON" give 1 and any other text gives 0. An absent or empty element also leaves 0,
    // from the zeroed array.
    if (visible == Item::kText) entry.visible = strcasecmp(text.c_str(), "ON") == 0 ? 1 : 0;

    text.clear();
    const Item checksum =
        classify(GetElementValueInElementByXPath(element, kPathChecksum, text), text, &notes);
    if (checksum == Item::kError) return PIPS_ERR_GENERAL;
    if (checksum == Item::kText) {
      uint32_t value = 0;
      if (!admbase::string16_to_uint32(text.c_str(), &value)) {
        COMLOG_E(PIPS_ERR_GENERAL, "not a hexadecimal checksum [%s]", text.c_str());
        return PIPS_ERR_GENERAL;
      }
      entry.checksum = value;
    }
  }
  // If one entry lacks its checksum and another has an empty visible element, both notes are set
  // and PIPS_ERR_NOT_FOUND is returned.
  return notes.result();
}

// Adds one entry under the list, with the id as an attribute and the other two values as child
// elements. A failure can leave a partly built element in the document; the caller then returns
// without saving, so it does not reach the file.
int CPopHeaderParser::AppendPaperType(void* list, const paperData* entry) const {
  if (!list || !entry) return PIPS_ERR_PARAMETER;
  unsigned err = 0;
  ScopedNode paper(m_pXml, m_pXml->XdCreateElement(list, "qolt:papertype_info", QOLT_NS_COMMON_URI, &err));
  // A null node may come without an error code, and returning that 0 would look like success, so
  // the general error takes its place.
  if (!paper.get()) return static_cast<int>(err ? err : PIPS_ERR_GENERAL);
  if (const unsigned set = m_pXml->XdSetAttribute(paper.get(), "id", entry->id); set != 0)
    return static_cast<int>(set);
  ScopedNode visible(
      m_pXml, m_pXml->XdCreateElementWithValue(paper.get(), "qolt:visible", entry->visible ? "ON" : "OFF",
                                               QOLT_NS_COMMON_URI, 0, &err));
  if (!visible.get()) return static_cast<int>(err ? err : PIPS_ERR_GENERAL);
  char checksum[256];
  // Pads to at least four digits: 0x3F becomes "003F", and 0x12345 is written in full as "12345".
  if (snprintfMac(checksum, sizeof checksum, "%04X", entry->checksum) < 0) return PIPS_ERR_GENERAL;
  ScopedNode sum(m_pXml, m_pXml->XdCreateElementWithValue(paper.get(), "qolt:checksum", checksum,
                                                          QOLT_NS_COMMON_URI, 0, &err));
  if (!sum.get()) return static_cast<int>(err ? err : PIPS_ERR_GENERAL);
  return 0;
}

namespace {

// Sets the text of every element the expression selects, or creates one under parent when
// there is none; false on any failure.
bool setOrCreate(const CMediaFileParser& parser, CXmlpxdWrapper* wrapper, void* doc, void* parent,
                 const char* xpath, const char* name, const char* value) {
  // A null value fails before the document is touched.
  if (!value) return false;
  const unsigned set = parser.SetElementValueByXPath(doc, xpath, value, 0);
  if (set == 0) return true;
  // Only an expression that selected nothing leads to creation; after any other error a new
  // element could duplicate an existing one.
  if (set != kNothingSelected) return false;
  unsigned err = 0;
  ScopedNode created(wrapper,
                     wrapper->XdCreateElementWithValue(parent, name, value, QOLT_NS_COMMON_URI, 0, &err));
  return created.get() != nullptr && err == 0;
}

}  // namespace

// Needs an existing, loadable document at the path and does not build one from scratch. All edits
// are made in memory, so a failure before the save leaves the file as it was.
int CPopHeaderParser::WriteDataToFile(const char* path, const popHeader* header) const {
  if (!path || !header || !m_pXml) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  COMLOG_D(0, "WritePopHeaderFile sequence start success");
  // Entries without an array are a fault; an array with no entries writes an empty list.
  if (header->papertype_num != 0 && header->papertype_info == nullptr) {
    COMLOG_E(PIPS_ERR_PARAMETER, "parameter error");
    return PIPS_ERR_PARAMETER;
  }
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kPopHeaderBound);
  if (!doc.get()) return documentFailure(doc);
  ScopedNodeList paramSets(*this);
  // New elements are created under this node, so there must be exactly one: none or two both give
  // PIPS_ERR_INVALID_RESPONSE.
  if (GetNodes(doc.get(), kXpathParamSet, paramSets.nodes, paramSets.count) != 0 || paramSets.count != 1) {
    COMLOG_E(PIPS_ERR_INVALID_RESPONSE, "fail xmlparser SelectNodes get count XPATH_PARAM_SET");
    return PIPS_ERR_INVALID_RESPONSE;
  }
  void* paramSet = paramSets.nodes[0];

  // Sized for the longest output: 8 hexadecimal digits, 20 characters for the lowest 64-bit number
  // with its sign, and 10 decimal digits, each plus a terminator.
  char productId[16];
  char dbTime[24];
  char maxMedium[16];
  struct Field {
    const char* xpath;
    const char* name;
    const char* value;
    const char* failure;
  };
  const bool formatted =
      snprintfMac(productId, sizeof productId, "%04X", header->product_id) >= 0 &&
      snprintfMac(dbTime, sizeof dbTime, "%lld", static_cast<long long>(header->pop_db_time)) >= 0 &&
      snprintfMac(maxMedium, sizeof maxMedium, "%u", header->max_medium_num) >= 0;
  if (!formatted) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail parse PRODUCT_ID");
    return PIPS_ERR_GENERAL;
  }
  const Field fields[] = {
      {kXpathDbFormatVer, "qolt:db_format_ver", header->db_format_ver,
       "fail xmlparser SetElementValueByXPath XPATH_DB_FORMAT_VER"},
      {kXpathProductId, "qolt:product_id", productId, "fail xmlparser SetElementValueByXPath PRODUCT_ID"},
      {kXpathPopDbTime, "qolt:pop-db-time", dbTime,
       "fail xmlparser SetElementValueByXPath XPATH_POP_DB_TIME"},
      {kXpathMaxMediumNum, "qolt:max_medium_num", maxMedium,
       "fail xmlparser SetElementValueByXPath XPATH_MAX_MEDIUM_NUM"},
  };
  for (const Field& field : fields) {
    if (!setOrCreate(*this, m_pXml, doc.get(), paramSet, field.xpath, field.name, field.value)) {
      COMLOG_E(PIPS_ERR_GENERAL, "%s", field.failure);
      return PIPS_ERR_GENERAL;
    }
  }

  ScopedNodeList lists(*this);
  const unsigned found = GetNodes(doc.get(), kXpathPaperTypes, lists.nodes, lists.count);
  if (found != 0 && found != kNothingSelected) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser SelectNodes get count XPATH_PAPER_TYPES");
    return PIPS_ERR_GENERAL;
  }
  unsigned err = 0;
  // Holds a node only when the list had to be created; an existing list belongs to the node list
  // above, and this stays null.
  ScopedNode created(
      m_pXml, found == kNothingSelected
                  ? m_pXml->XdCreateElement(paramSet, "qolt:papertype_info_list", QOLT_NS_COMMON_URI, &err)
                  : nullptr);
  void* list = found == kNothingSelected ? created.get() : lists.nodes[0];
  if (!list) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser SelectNodes get XPATH_PAPER_TYPES");
    return PIPS_ERR_GENERAL;
  }
  // Old entries go first so that the list ends up matching the record; otherwise writing three
  // entries twice would leave six. A list with nothing to remove, such as one just created, is not
  // an error.
  if (const unsigned removed = RemoveAllChildElements(list); removed != 0 && removed != kNothingSelected) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser RemoveAllChildElements XPATH_PAPER_TYPES");
    return PIPS_ERR_GENERAL;
  }
  for (uint32_t i = 0; i < header->papertype_num; ++i) {
    if (AppendPaperType(list, &header->papertype_info[i]) != 0) {
      COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser AppendPaperType XPATH_PAPER_TYPES");
      return PIPS_ERR_GENERAL;
    }
  }
  // The XML plug-in saves through a temporary file renamed over the target.
  if (m_pXml->XdSave(doc.get(), path) != 0) {
    COMLOG_E(PIPS_ERR_GENERAL, "fail xmlparser Save");
    return PIPS_ERR_GENERAL;
  }
  COMLOG_D(0, "WritePopHeaderFile end (result = %lu)", 0ul);
  return 0;
}
