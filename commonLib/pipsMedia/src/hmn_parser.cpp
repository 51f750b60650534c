// Reading and editing the names of an HMN document.

#include "hmn_parser.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "comlog/comlog.h"
#include "file_io.h"
#include "hmn_languages.h"
#include "media_codes.h"
#include "text_copy.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::ScopedDocument;
using velmora::pipsmedia::ScopedNode;
using velmora::pipsmedia::ScopedNodeList;

using namespace velmora::pipsmedia::codes;

namespace {

// Reads and edits the per-language names of an HMN document through the XML wrapper.
// GetDataFromFile fills one slot per known language in two passes, while GetDataFromFile2 and
// ReadFile share walkNames, which pairs full-name elements with short names and feeds callbacks
// that store them. The editing methods open the document, change it in memory and touch the file
// only in a final save. Document and node handles are held by scoped objects, so early returns
// release them; texts from the wrapper are deleted by hand.
constexpr char kItems[] = "//medianame_item";
constexpr char kShortItems[] = "//medianame_item_short";
// Includes the terminator, so a code may have at most one character fewer than this.
constexpr size_t kLanguageBytes = sizeof(mediaNameData2::language);
constexpr unsigned long kShortNameBytes = 80;

// For optional parts of a document, finding nothing is as good as finding something; other
// statuses are real errors.
bool presentOrAbsent(unsigned status) { return status == kDone || status == kAbsent; }

}  // namespace

// The full and short name elements of a document, selected once for a whole walk, with the first
// short name of each code (ignoring case) indexed once, so a walk stays linear in the document.
class CHmnParser::NameNodes {
 public:
  explicit NameNodes(const CMediaFileParser& parser) : shorts(parser), items(parser) {}

  // Call it after shorts has been filled and before the first shortFor; until then each lookup
  // finds nothing. Short names without a language cannot be matched and are passed over.
  void indexShorts(const CMediaFileParser& parser) {
    for (unsigned long i = 0; i < shorts.count; ++i) {
      std::string code;
      if (parser.GetAttributeValue(shorts.nodes[i], "language", code) != kDone) continue;
      // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
      // of non-ASCII text can be where char is signed.
      for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      firstShort.emplace(std::move(code), shorts.nodes[i]);  // keeps the first of a code
    }
  }
  // Takes the code by value because it is lowered in place to match the index keys. The returned
  // handle is borrowed from shorts and must not outlive it or be released.
  void* shortFor(std::string code) const {
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto found = firstShort.find(code);
    return found == firstShort.end() ? nullptr : found->second;
  }

  ScopedNodeList shorts;
  ScopedNodeList items;

 private:
  std::unordered_map<std::string, void*> firstShort;
};

// A missing version is not an error: the result is kDone with `*present` false, and the text is
// only to be relied on when it is true or the caller passed an empty one.
int CHmnParser::readFormatVersion(const void* document, std::string& version, bool* present) const {
  const unsigned status = GetElementValueByXPath(document, "//format_version", version);
  *present = status == kDone;
  return presentOrAbsent(status) ? kDone : static_cast<int>(status);
}

// The code and name of one full-name element: the short name of the same code wins; an element
// without a code or without any name gives empty texts.
int CHmnParser::nameOf(const NameNodes& nodes, unsigned long index, std::string& code,
                       std::string& name) const {
  void* item = nodes.items.nodes[index];
  code.clear();
  name.clear();
  if (unsigned status = GetAttributeValue(item, "language", code); !presentOrAbsent(status)) {
    return static_cast<int>(status);
  }
  // Refusing long codes here is what lets the callbacks of GetDataFromFile2 and ReadFile copy
  // size() + 1 bytes into the fixed language field without a check of their own.
  if (code.size() >= kLanguageBytes) return kFailure;
  char* text = nullptr;
  void* shortName = nodes.shortFor(code);
  const auto status =
      static_cast<unsigned>(m_pXml->GetElementValueString(shortName ? shortName : item, &text));
  if (!presentOrAbsent(status)) return static_cast<int>(status);
  // An element without text leaves the pointer null and the name empty, so the pair is still
  // reported.
  if (text) name = text;
  delete[] text;
  return kDone;
}

// Full names are stored first and short names second, so a short name replaces the full name of
// its language while languages without one keep the full name. On failure the record may be partly
// filled; the caller releases it.
int CHmnParser::GetDataFromFile(const char* path, hmnData* data) const {
  if (!path || !data || !m_pXml) return kBadArgument;
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmnBound);
  // A refused document gets its own status, apart from one that could not be opened for another
  // reason.
  if (!doc.get()) return doc.refused() ? kNoDocument : kFailure;
  std::string version;
  bool present = false;
  if (int status = readFormatVersion(doc.get(), version, &present); status != kDone) return status;
  if (present) {
    data->format_version = velmora::pipsmedia::newTextCopy(version);
    if (!data->format_version) return kFailure;
  }
  ScopedNodeList items(*this);
  if (GetNodes(doc.get(), kItems, items.nodes, items.count) != kDone) return kFailure;
  if (!velmora::pipsmedia::withinItemBound(velmora::pipsmedia::kHmnBound, path, items.count)) return kInvalid;
  if (!presentOrAbsent(SetMediaNames(items.nodes, items.count, data))) return kFailure;
  ScopedNodeList shorts(*this);
  const unsigned status = GetNodes(doc.get(), kShortItems, shorts.nodes, shorts.count);
  if (!presentOrAbsent(status)) return kFailure;
  // The full names are already in the record at this point; the status only tells the caller that
  // no short names followed.
  if (status == kAbsent) return kAbsent;
  const int filled = SetMediaNames(shorts.nodes, shorts.count, data);
  return presentOrAbsent(filled) ? filled : kFailure;
}

int CHmnParser::SetMediaNames(void** items, unsigned long count, hmnData* data) const {
  if (!items || !m_pXml) return kBadArgument;
  for (unsigned long i = 0; i < count; ++i) {
    std::string code;
    // Without a language there is no slot to choose, so the element is skipped and the pass goes
    // on.
    if (GetAttributeValue(items[i], "language", code) != kDone) continue;
    char* text = nullptr;
    if (int status = m_pXml->GetElementValueString(items[i], &text); status != kDone) return status;
    const bool stored = SetMediaName(text, code.c_str(), data);
    delete[] text;
    if (!stored) return kFailure;
  }
  return kDone;
}

// False means a null argument or no memory. A code outside the table returns true with the name
// dropped, so a file with additional languages can still be read.
bool CHmnParser::SetMediaName(const char* name, const char* code, hmnData* data) const {
  if (!name || !code || !data) return false;
  char* copy = velmora::pipsmedia::newTextCopy(name);
  if (!copy) return false;
  const int row = velmora::pipsmedia::hmnLanguageRow(code);
  if (row < 0) {
    delete[] copy;
    return true;
  }
  // The copy was made before this, so a failed allocation leaves the former name in place.
  // Deleting it here is what lets the short-name pass replace a full name without a leak.
  delete[] velmora::pipsmedia::hmnSlot(data, row);
  velmora::pipsmedia::setHmnSlot(data, row, copy);
  return true;
}

// Opens the document, hands its format version (the empty text when absent) to `version`, the
// number of full-name elements to `begin`, and at most `limit` pairs of code and name, in
// document order, to `add`. 4 when the document has no full-name element.
template <class Version, class Begin, class Add>
int CHmnParser::walkNames(const char* path, Version version, Begin begin, Add add,
                          unsigned long limit) const {
  if (!path || !m_pXml) return kBadArgument;
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmnBound);
  if (!doc.get()) return static_cast<int>(doc.error());
  std::string text;
  bool present = false;
  if (int status = readFormatVersion(doc.get(), text, &present); status != kDone) return status;
  // The callbacks run in a fixed order: version once, begin once with the total, then add per
  // pair. A result other than kDone from one of them ends the walk and becomes the return value.
  if (int status = version(text); status != kDone) return status;
  NameNodes nodes(*this);
  // Short names are selected and indexed before the walk because nameOf looks each code up in the
  // index. Having none is fine; having no full names is not, and returns kAbsent below.
  if (unsigned status = GetNodes(doc.get(), kShortItems, nodes.shorts.nodes, nodes.shorts.count);
      !presentOrAbsent(status)) {
    return static_cast<int>(status);
  }
  nodes.indexShorts(*this);
  if (unsigned status = GetNodes(doc.get(), kItems, nodes.items.nodes, nodes.items.count); status != kDone) {
    return static_cast<int>(status);
  }
  // Checked before begin, so an excessive count never reaches the allocation ReadFile makes from
  // it.
  if (!velmora::pipsmedia::withinItemBound(velmora::pipsmedia::kHmnBound, path, nodes.items.count))
    return kInvalid;
  if (int status = begin(nodes.items.count); status != kDone) return status;
  // The limit silently cuts the walk: with 40 elements and a limit of 32, the last 8 are not read
  // and the result is still kDone.
  for (unsigned long i = 0; i < nodes.items.count && i < limit; ++i) {
    std::string code, name;
    if (int status = nameOf(nodes, i, code, name); status != kDone) return status;
    if (int status = add(code, name); status != kDone) return status;
  }
  return kDone;
}

int CHmnParser::GetDataFromFile2(const char* path, hmnData2* data) const {
  if (!data) return kBadArgument;
  // Reset first because the add callback uses count as the next free index.
  data->count = 0;
  // Passed to walkNames as its limit, which keeps entries[count] inside the array.
  constexpr unsigned long kCapacity = sizeof data->entries / sizeof data->entries[0];
  return walkNames(
      path,
      [&](const std::string& version) {
        data->format_version = velmora::pipsmedia::newTextCopy(version);
        return data->format_version ? kDone : kFailure;
      },
      [](unsigned long) { return kDone; },
      [&](const std::string& code, const std::string& name) {
        mediaNameData2& entry = data->entries[data->count];
        entry.name = velmora::pipsmedia::newTextCopy(name);
        if (!entry.name) return kFailure;
        // The extra byte is the terminator.
        std::memcpy(entry.language, code.c_str(), code.size() + 1);
        // Raised only when both name and code are stored, so count covers complete entries alone.
        ++data->count;
        return kDone;
      },
      kCapacity);
}

// Every pair, with no limit; a file without full names gives an empty list.
int CHmnParser::ReadFile(const char* path, sMediaNames* names) const {
  if (!names) return kBadArgument;
  names->count = 0;
  const int status = walkNames(
      path,
      [&](const std::string& version) {
        // strdup and calloc are used here, not new[], because this list is released with free.
        names->format_version = strdup(version.c_str());
        return names->format_version ? kDone : kFailure;
      },
      [&](unsigned long count) {
        // Sized for the full element count, and the walk has no lower limit, so the index in the
        // add callback stays in range.
        names->names = static_cast<MEDIA_NAME_ELEMENT*>(std::calloc(count, sizeof(MEDIA_NAME_ELEMENT)));
        return names->names ? kDone : kFailure;
      },
      [&](const std::string& code, const std::string& name) {
        MEDIA_NAME_ELEMENT& entry = names->names[names->count];
        entry.name = strdup(name.c_str());
        if (!entry.name) return kFailure;
        std::memcpy(entry.language, code.c_str(), code.size() + 1);
        ++names->count;
        return kDone;
      },
      ULONG_MAX);
  // Without full-name elements begin never runs, so names->names keeps what the caller put there;
  // readMediaNames passes a zeroed list.
  return status == kAbsent ? kDone : status;
}

// The new text is written only if clearing the old one succeeded.
int CHmnParser::setName(void* element, const char* name) const {
  const unsigned cleared = m_pXml->XdSetElementValue(element, "", 0);
  return static_cast<int>(cleared != kDone ? cleared : m_pXml->XdSetElementValue(element, name, 1));
}

int CHmnParser::WriteDataToFile(const char* path, const hmnData* data, unsigned int* flags) const {
  if (!path || !data || !flags || !m_pXml) return kBadArgument;
  COMLOG_D(0, "WriteHmnFile sequence start success");
  // Saved before the flags are zeroed, since the same variable carries the request in and the
  // result out. An exit before a successful save therefore reports that nothing was written.
  const unsigned int asked = *flags;
  *flags = 0;
  int result = kDone;
  {
    // Declared before the root and the node list, so it is destroyed after them and their handles
    // never outlive the document.
    ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmnBound);
    unsigned err = 0;
    ScopedNode root(m_pXml, doc.get() ? m_pXml->XdGetDocumentElement(doc.get(), &err) : nullptr);
    ScopedNodeList items(*this);
    if (!doc.get()) {
      result = static_cast<int>(doc.error());
      COMLOG_E(static_cast<unsigned>(result), "fail xmlparser CreateDocByFile");
    } else if (!root.get()) {
      result = static_cast<int>(err != 0 ? err : kFailure);
      COMLOG_E(static_cast<unsigned>(result), "fail xmlparser GetDocumentElement");
    } else if (unsigned status = GetNodesInElement(root.get(), "medianame_item", items.nodes, items.count);
               status != kDone) {
      result = static_cast<int>(status);
    } else {
      unsigned int written = 0;
      for (unsigned long i = 0; i < items.count; ++i) {
        std::string code;
        if (GetAttributeValue(items.nodes[i], "language", code) != kDone) continue;
        const int row = velmora::pipsmedia::hmnLanguageRow(code.c_str());
        // With 0x6 asked, "EN" (0x2) and "FR" (0x4) pass and "JP" (0x1) is skipped; a code outside
        // the table has no flag to test.
        if (row < 0 || !(asked & hmnLanguageTable[row].flag)) continue;
        const char* name = velmora::pipsmedia::hmnSlot(data, row);
        // A language that was asked for but has no name in the record keeps its text in the file,
        // and its bit stays clear in the result.
        if (!name) continue;
        if (int set = setName(items.nodes[i], name); set != kDone) {
          COMLOG_E(static_cast<unsigned>(set), "fail xmlparser SetElementValue");
          break;
        }
        // A leading "/" stays inside the item: its own short names, which would hide the new name.
        ScopedNodeList shorts(*this);
        if (GetNodesInElement(items.nodes[i], "/medianame_item_short", shorts.nodes, shorts.count) == kDone) {
          for (unsigned long s = 0; s < shorts.count; ++s) {
            if (m_pXml->XdRemoveElement(shorts.nodes[s]) != kDone) break;
          }
        }
        written |= static_cast<unsigned int>(hmnLanguageTable[row].flag);
      }
      // The flags receive the written set only after the save succeeds, because until then the
      // changes exist in memory alone.
      if (unsigned saved = m_pXml->XdSave(doc.get(), path); saved != kDone) {
        COMLOG_E(saved, "fail xmlparser Save");
        result = static_cast<int>(saved);
      } else {
        *flags = written;
      }
    }
  }
  COMLOG_D(0, "WriteHmnFile end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

// The output is set only on kDone, so callers start with a null handle and can wrap it in a
// ScopedNode whatever the status.
int CHmnParser::FindByLanguage(void* document, const char* elementName, const char* code,
                               void** element) const {
  if (!document || !elementName || !code || !element) return kBadArgument;
  ScopedNodeList found(*this);
  // The element name becomes part of the expression, so it must be a plain name; the callers here
  // pass constants.
  const std::string xpath = std::string("//") + elementName;
  if (unsigned status = GetNodes(document, xpath.c_str(), found.nodes, found.count); status != kDone) {
    return static_cast<int>(status);
  }
  // The code is compared here, never spliced into the expression.
  for (unsigned long i = 0; i < found.count; ++i) {
    std::string language;
    if (GetAttributeValue(found.nodes[i], "language", language) == kDone &&
        strcasecmp(language.c_str(), code) == 0) {
      *element = found.take(i);
      return kDone;
    }
  }
  // Reached when elements of that name exist but none carries the code; a missing or unreadable
  // language attribute counts as no match.
  return kAbsent;
}

// All or nothing for the file: the first entry that fails stops the loop and skips the save, so
// changes already made for earlier entries are dropped with the document. An empty list still
// saves the document.
int CHmnParser::ModifyMediaNames(const char* path, const sMediaNames* names) const {
  if (!path || !names || !m_pXml) {
    COMLOG_E(kBadArgument, "invalid param.");
    return kBadArgument;
  }
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmnBound);
  if (!doc.get()) {
    COMLOG_E(doc.error(), "fail xmlparser CreateDocByFile");
    return static_cast<int>(doc.error());
  }
  int status = kDone;
  for (uint64_t i = 0; i < names->count && names->names && status == kDone; ++i) {
    const MEDIA_NAME_ELEMENT& entry = names->names[i];
    // The length is bounded by the field because a code that fills it completely has no
    // terminator.
    const std::string code(entry.language, strnlen(entry.language, sizeof entry.language));
    // A null name is treated as empty text, which blanks the element.
    const char* name = entry.name ? entry.name : "";
    void* found = nullptr;
    status = FindByLanguage(doc.get(), "medianame_item", code.c_str(), &found);
    ScopedNode item(m_pXml, found);
    // A listed language that the document lacks counts as a failure here, whereas a missing short
    // name does not.
    if (status != kDone) {
      COMLOG_E(static_cast<unsigned>(status), "failed to get medianame_item element. xpath[%s]", kItems);
      break;
    }
    if (unsigned cleared = m_pXml->XdSetElementValue(item.get(), "", 0); cleared != kDone) {
      COMLOG_E(cleared, "failed to clear media name element.");
      status = static_cast<int>(cleared);
    } else if (unsigned set = m_pXml->XdSetElementValue(item.get(), name, 1); set != kDone) {
      COMLOG_E(set, "failed to set modified name to media name element.");
      status = static_cast<int>(set);
    } else {
      // The short name has to follow the full one, since readers prefer it and would otherwise
      // keep showing the old text.
      status = modifyShortName(doc.get(), m_pXml, code.c_str(), name, kShortNameBytes);
    }
  }
  if (status == kDone) {
    if (unsigned saved = m_pXml->XdSave(doc.get(), path); saved != kDone) {
      COMLOG_E(saved, "failed to save modified HMN data to file. filePath[%s]", path);
      status = static_cast<int>(saved);
    }
  }
  return status;
}

// The element is attached to the parent in memory only; saving is left to the caller. A creation
// that fails without an error code is reported as kFailure, so a null element never looks like
// success.
int CHmnParser::AppendMediaNameItem(void* parent, const char* name, const char* code) const {
  if (!parent || !name || !code || !m_pXml) return kBadArgument;
  unsigned err = 0;
  ScopedNode item(m_pXml, m_pXml->XdCreateElementWithValue(parent, "medianame_item", name, "", 1, &err));
  if (!item.get()) return static_cast<int>(err != 0 ? err : kFailure);
  return static_cast<int>(m_pXml->XdSetAttribute(item.get(), "language", code));
}

int modifyShortName(void* document, CXmlpxdWrapper* xml, const char* code, const char* name,
                    unsigned long maxBytes) {
  if (!document || !xml || !code || !name) {
    COMLOG_E(kFailure, "invalid parameter.");
    return kFailure;
  }
  CHmnParser parser(xml);
  void* found = nullptr;
  const int status = parser.FindByLanguage(document, "medianame_item_short", code, &found);
  ScopedNode element(xml, found);
  // Short names are optional, so there is nothing to replace and ModifyMediaNames may carry on.
  if (status == kAbsent) return kDone;
  if (status != kDone) {
    COMLOG_E(static_cast<unsigned>(status), "failed to get short name element. xpath[%s]", kShortItems);
    return status;
  }
  std::string shortName;
  try {
    // Works on a copy because the cut is made in place and the caller's text is const.
    shortName = name;
  } catch (const std::bad_alloc&) {
    COMLOG_E(kFailure, "memory shortage.");
    return kFailure;
  }
  // Cutting whole characters keeps the text valid UTF-8. With a limit of 80 and three-byte
  // characters, 26 of them (78 bytes) stay, as a 27th would end at byte 81. The string's own
  // size() does not change, so the text is read through c_str() afterwards.
  cutUtf8(shortName.data(), maxBytes);
  if (unsigned cleared = xml->XdSetElementValue(element.get(), "", 0); cleared != kDone) {
    COMLOG_E(cleared, "failed to clear media name short.");
    return static_cast<int>(cleared);
  }
  if (unsigned set = xml->XdSetElementValue(element.get(), shortName.c_str(), 1); set != kDone) {
    COMLOG_E(set, "failed to set modified name to media name short.");
    return static_cast<int>(set);
  }
  return kDone;
}
