// Writing the basic record back into an existing HMI document, which also serves as the template
// for the rebuilt print-colour-mode tree.

#include <map>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "hmi_param.h"
#include "hmi_parser.h"
#include "media_codes.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using velmora::pipsmedia::ScopedDocument;
using velmora::pipsmedia::ScopedNode;
using velmora::pipsmedia::ScopedNodeList;

using namespace velmora::pipsmedia::codes;

namespace {

// Writes an hmiData record into an existing HMI document, using the elements already there as
// templates. WriteDataToFile checks its arguments and logs, and writeDocument sets the flat medium
// fields, rebuilds the tree and saves last. The three upper levels share rebuildLevel, which
// clones a template per entry and calls the next level's writer on the clone through writeNext;
// the recursion ends in WritePrintQuality, which edits elements in place. Since all changes are
// made in memory, a failure before the save leaves the file as it was.
constexpr unsigned short kAllType = 0xFFFF;

// These overloads and those of writeNext give rebuildLevel one spelling for members that are named
// differently in each entry type.
uint16_t bitsOf(const printColorMode& e) { return e.borderless; }
uint16_t bitsOf(const borderlessPrint& e) { return e.purposes; }
uint16_t bitsOf(const printPurpose& e) { return e.qualities; }

unsigned writeNext(const CHmiParser& parser, void* clone, const printColorMode& e) {
  return parser.WriteBorderlessPrint(clone, e.pBorderless, e.borderlessCount);
}
unsigned writeNext(const CHmiParser& parser, void* clone, const borderlessPrint& e) {
  return parser.WritePrintPurpose(clone, e.pPurposes, e.purposeCount);
}
unsigned writeNext(const CHmiParser& parser, void* clone, const printPurpose& e) {
  return parser.WritePrintQuality(clone, e.pQualities, e.qualityCount);
}

// The listed elements by the value of their "type" in `types`; an element without "type" is left
// out, and of two of one type the later one is kept.
std::map<unsigned short, void*> indexByType(const CMediaFileParser& parser, const ScopedNodeList& elements,
                                            const CHmiParam& types) {
  // The map borrows the node handles, so it must not be used after the element list is gone.
  std::map<unsigned short, void*> index;
  for (unsigned long i = 0; i < elements.count; ++i) {
    std::string type;
    if (parser.GetAttributeValue(elements.nodes[i], "type", type) != kDone) continue;
    unsigned short value = 0;
    types.ConvertStringToInt(type, value, nullptr);
    // Assignment, unlike insert, replaces an earlier element of the same type.
    index[value] = elements.nodes[i];
  }
  return index;
}

// Handles to delete when they leave scope.
class HandleList {
 public:
  // The wrapper is borrowed and must outlive the list, whose destructor calls it.
  explicit HandleList(CXmlpxdWrapper* xml) : m_xml(xml) {}
  ~HandleList() {
    for (void* h : handles) m_xml->XdDeleteNode(h);
  }
  // A copy would delete the same handles a second time.
  HandleList(const HandleList&) = delete;
  HandleList& operator=(const HandleList&) = delete;
  std::vector<void*> handles;

 private:
  CXmlpxdWrapper* m_xml;
};

}  // namespace

// Joins the texts with commas, so "1", "2" and "5" give "1,2,5", which the reader splits again at
// the commas. An empty list or a null text is a failure, and the result is built in a local so
// that the caller's string changes only on success.
bool CHmiParser::ConnectStrings(const char** texts, unsigned int count, std::string& joined) {
  if (count == 0 || !texts) return false;
  std::string out;
  for (unsigned int i = 0; i < count; ++i) {
    if (!texts[i]) return false;
    if (i) out += ',';
    out += texts[i];
  }
  joined = std::move(out);
  return true;
}

// Rebuilds the children `names.childName` of `parent`, one deep clone of a typed template child
// per entry, in entry order; the originals go. Nothing is appended unless every entry was built.
template <class Entry>
unsigned CHmiParser::rebuildLevel(void* parent, const Entry* entries, unsigned long count,
                                  const LevelNames& names) const {
  ScopedNodeList originals(*this);
  if (unsigned status = GetNodesInElement(parent, names.childName, originals.nodes, originals.count);
      status != kDone) {
    return status;
  }
  // The originals serve as templates, which is why they may be removed only after the last clone
  // has been made.
  const std::map<unsigned short, void*> templates = indexByType(*this, originals, names.typeMap);
  HandleList clones(m_pXml);
  for (unsigned long i = 0; i < count; ++i) {
    const Entry& entry = entries[i];
    auto found = templates.find(entry.type);
    // An exact type wins. Without one, the template whose type converts to 0xFFFF stands in for
    // any type, and its clone gets the entry's own type below.
    if (found == templates.end()) found = templates.find(kAllType);
    if (found == templates.end()) return kAbsent;
    unsigned err = 0;
    void* clone = m_pXml->XdCloneElement(found->second, 1, &err);
    // A null clone with err still 0 must not be returned as it is, since the caller could not tell
    // it from a status.
    if (!clone) return err != 0 ? err : kFailure;
    // Registered at once, so each later return still deletes the handle.
    clones.handles.push_back(clone);
    std::string text;
    names.typeMap.ConvertIntToString(entry.type, text);
    if (m_pXml->XdSetAttribute(clone, "type", text.c_str()) != kDone) return kFailure;
    // Skipping the rest leaves both the list text and the cloned quality elements as they were in
    // the template. This is the counterpart of reading a purpose without qualities, which stores
    // zero bits.
    if (names.listOptional && bitsOf(entry) == 0) continue;  // keeps the template's qualities
    names.listMap.ConvertIntToString(bitsOf(entry), text);
    // kAbsent is accepted: a template without this element simply gets no list.
    if (unsigned set = SetElementValueInElementByXPath(clone, names.availableName, text, 0);
        set != kDone && set != kAbsent) {
      return kFailure;
    }
    // The lower level works on the clone before it is attached, so its own templates are the
    // children copied with it. Only kDone continues here; a kAbsent from below ends the rebuild.
    if (unsigned next = writeNext(*this, clone, entry); next != kDone) return next;
  }
  // With a count of 0 no clone exists, so this removes the old children and the level ends up
  // empty.
  for (unsigned long i = 0; i < originals.count; ++i) {
    if (unsigned removed = m_pXml->XdRemoveElement(originals.nodes[i]); removed != kDone) return removed;
  }
  for (void* clone : clones.handles) {
    unsigned err = 0;
    // The handle returned by the append has its own owner for this round, apart from the clone's
    // handle held in the list.
    ScopedNode appended(m_pXml, m_pXml->XdAppendChild(parent, clone, &err));
    if (!appended.get()) return err != 0 ? err : kFailure;
  }
  return kDone;
}

unsigned CHmiParser::WritePrintColorMode(void* parent, const printColorMode* entries,
                                         unsigned long count) const {
  const CPrintColorModeParam types;
  const CBorderlessPrintParam list;
  // The child name is this level's own element, because the writer starts from the parent. The
  // parser of the same level names the next level's element instead.
  return rebuildLevel(parent, entries, count,
                      {types, "availableborderlessprint", list, "printcolormode", false});
}

unsigned CHmiParser::WriteBorderlessPrint(void* parent, const borderlessPrint* entries,
                                          unsigned long count) const {
  const CBorderlessPrintParam types;
  const CPrintPurposeParam list;
  return rebuildLevel(parent, entries, count,
                      {types, "availableprint_purpose", list, "borderlessprint", false});
}

unsigned CHmiParser::WritePrintPurpose(void* parent, const printPurpose* entries, unsigned long count) const {
  const CPrintPurposeParam types;
  const CPrintQualityParam list;
  return rebuildLevel(parent, entries, count,
                      {types, "availableprintquality_rgb", list, "print_purpose", true});
}

// Updates the existing print qualities in place (no "all" template at this level). The result is
// that of the last entry's ICC profile: 4 when its element is absent.
unsigned CHmiParser::WritePrintQuality(void* parent, const printQuality* entries, unsigned long count) const {
  const CPrintQualityParam types;
  const CResolutionParam resolutions;
  ScopedNodeList children(*this);
  if (unsigned status = GetNodesInElement(parent, "printquality_rgb", children.nodes, children.count);
      status != kDone) {
    return status;
  }
  const std::map<unsigned short, void*> byType = indexByType(*this, children, types);
  auto accepted = [](unsigned status) { return status == kDone || status == kAbsent; };
  unsigned result = kDone;
  for (unsigned long i = 0; i < count; ++i) {
    const printQuality& entry = entries[i];
    auto found = byType.find(entry.type);
    // Without a fallback, an entry whose type is not in the document ends the write. The reverse
    // is harmless: elements with no matching entry are left unchanged.
    if (found == byType.end()) return kAbsent;
    void* element = found->second;
    std::string text;
    resolutions.ConvertIntToString(entry.resolutions, text);
    if (!accepted(SetElementValueInElementByXPath(element, "availableresolution", text, 0))) return kFailure;
    // A leading "/" stays inside the element: this sets the quality element's own "default".
    resolutions.ConvertIntToString(entry.defaultResolution, text);
    if (!accepted(SetAttributeValueInElementByXPath(element, "/@default", text))) return kFailure;
    // An empty profile passes, a null one does not; the reader stores an empty string when the
    // document has none.
    if (!entry.pOutputIcc) return kFailure;
    // The old content is cleared before the profile is set in the next call, which passes 1 as its
    // last argument where the other sets pass 0.
    if (!accepted(SetElementValueInElementByXPath(element, "output_icc", std::string(), 0))) return kFailure;
    result = SetElementValueInElementByXPath(element, "output_icc", entry.pOutputIcc, 1);
    if (!accepted(result)) return kFailure;
  }
  return result;
}

// The result is logged on failure as well as success, but a call refused for its arguments logs
// nothing.
unsigned CHmiParser::WriteDataToFile(const char* path, const hmiData* data) const {
  if (!path || !data || !m_pXml) return kParameterError;
  COMLOG_D(0, "WriteHmiFile sequence start success");
  const unsigned result = writeDocument(path, *data);
  COMLOG_D(0, "WriteHmiFile end (result = %lu)", static_cast<unsigned long>(result));
  return result;
}

// The document is changed in memory and saved only when every step succeeded.
unsigned CHmiParser::writeDocument(const char* path, const hmiData& data) const {
  ScopedDocument doc(m_pXml, path, velmora::pipsmedia::kHmiBound);
  if (!doc.get()) {
    COMLOG_E(doc.error(), "fail xmlparser CreateDocByFile");
    return doc.refused() ? kNoDocument : kFailure;
  }
  uint64_t mediums = 0;
  // The first query passes no buffer and only counts. Anything but exactly one medium is refused
  // before a change is made, so the paths below have a single target.
  if (m_pXml->XdSelectNodes(doc.get(), "/medium", nullptr, 0, &mediums) != kDone || mediums != 1) {
    COMLOG_E(kInvalid, "fail SelectNodes get count %s", "medium");
    return kInvalid;
  }
  void* node = nullptr;
  if (m_pXml->XdSelectNodes(doc.get(), "/medium", &node, 1, &mediums) != kDone || !node) {
    COMLOG_E(kFailure, "fail SelectNodes get %s", "medium");
    return kFailure;
  }
  // Declared after the document, so it is destroyed before it.
  ScopedNode medium(m_pXml, node);

  // A set that finds its target absent changes nothing; any other failure ends the write.
  auto setText = [&](const char* xpath, const char* value, const char* element) {
    const unsigned status = SetElementValueByXPath(doc.get(), xpath, value, 0);
    if (status == kDone || status == kAbsent) return true;
    COMLOG_E(kFailure, "fail SetElementValueByXPath %s", element);
    return false;
  };
  if (!setText("/medium/format_version", data.pFormatVersion, "format_version")) return kFailure;

  char category[16] = {};
  // Pads to two digits: 7 is written as "07", while 255 stays "255". An unsigned char needs at
  // most three digits, so the buffer has ample room.
  if (snprintfMac(category, sizeof category, "%02u", static_cast<unsigned>(data.mediumCategory)) < 0) {
    COMLOG_E(kFailure, "Failed to convert to string(%u)", static_cast<unsigned>(data.mediumCategory));
    return kFailure;
  }
  if (!setText("/medium/medium_category", category, "medium_category")) return kFailure;

  std::string bins;
  // The cast only adds const to the texts, which ConnectStrings reads without changing. A record
  // with no input bins fails here.
  if (!ConnectStrings(const_cast<const char**>(data.ppInputBinIds), data.inputBinIdCount, bins)) {
    COMLOG_E(kFailure, "fail parse %s", "availableinputbinid");
    return kFailure;
  }
  if (!setText("/medium/availableinputbinid", bins.c_str(), "availableinputbinid")) return kFailure;
  const unsigned defaultSet =
      SetAttributeValueByXPath(doc.get(), "/medium/availableinputbinid/@default", data.pDefaultInputBinId);
  if (defaultSet != kDone && defaultSet != kAbsent) {
    COMLOG_E(kFailure, "fail SetAttributeValueByXPath %s - %s", "availableinputbinid", "default");
    return kFailure;
  }

  std::string modes;
  CPrintColorModeParam().ConvertIntToString(data.printColorModes, modes);
  if (!setText("/medium/availableprintcolormode", modes.c_str(), "availableprintcolormode")) return kFailure;

  // Every status except kDone becomes kFailure, so the detailed code from the tree does not reach
  // the caller.
  if (WritePrintColorMode(medium.get(), data.pPrintColorModes, data.printColorModeCount) != kDone)
    return kFailure;
  // The save goes to the path the document was loaded from, replacing the template with the
  // result.
  return m_pXml->XdSave(doc.get(), path) == kDone ? kDone : kFailure;
}
