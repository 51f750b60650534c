// Selections, reads and writes of media XML documents.

#include "media_file_parser.h"

#include <strings.h>
#include <sys/stat.h>

#include <new>

#include "comlog/comlog.h"
#include "media_codes.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

using namespace velmora::pipsmedia::codes;

// Selects nodes in XML documents by path and reads or changes what matches. The by-path methods go
// through select, which first asks for the number of matches, then fills an array that its caller
// owns and must give back through ReleaseNodes. readFirst uses the first match; changeEach goes
// through the matches until a change fails. Codes from the wrapper are passed on, and no match is
// kAbsent. ScopedNode and ScopedDocument tie handles to a scope, and ScopedDocument turns down
// files over a size bound before parsing.
unsigned CMediaFileParser::select(const void* context, const char* xpath, bool relative, void**& nodes,
                                  unsigned long& count) const {
  if (!context || !xpath || !m_pXml) return kBadArgument;
  auto run = [&](void** array, unsigned long capacity, unsigned long* n) {
    return relative ? m_pXml->SelectNodesInElement(context, xpath, array, capacity, n)
                    : m_pXml->XdSelectNodes(context, xpath, array, capacity, n);
  };
  // A null array with capacity 0 makes this a counting pass.
  unsigned long total = 0;
  if (unsigned code = run(nullptr, 0, &total); code != kDone) return code;
  if (total == 0) return kAbsent;
  // The trailing parentheses set the slots to null, so ReleaseNodes can skip those the second pass
  // did not fill.
  void** array = new (std::nothrow) void*[total]();
  if (!array) return kFailure;
  unsigned long written = 0;
  const unsigned code = run(array, total, &written);
  // Matches that were counted but not delivered are a failure, not kAbsent. The whole array is
  // released, and the caller's nodes and count stay unchanged.
  if (code != kDone || written == 0) {
    ReleaseNodes(array, total);
    return code != kDone ? code : kFailure;
  }
  nodes = array;
  // Keeps the count within the array: if 3 were counted and the second pass reports 5, the caller
  // gets 3.
  count = written < total ? written : total;
  return kDone;
}

unsigned CMediaFileParser::GetNodes(const void* context, const char* xpath, void**& nodes,
                                    unsigned long& count) const {
  return select(context, xpath, false, nodes, count);
}

unsigned CMediaFileParser::GetNodesInElement(const void* element, const char* path, void**& nodes,
                                             unsigned long& count) const {
  return select(element, path, true, nodes, count);
}

// Frees the node handles, then the array, and clears the caller's pointer, so a second call with
// the same count returns kBadArgument instead of freeing twice. A count of 0 succeeds without
// looking at nodes.
unsigned CMediaFileParser::ReleaseNodes(void**& nodes, unsigned long count) const {
  if (count == 0) return kDone;
  if (!nodes) return kBadArgument;
  for (unsigned long i = 0; i < count; ++i) {
    if (nodes[i] && m_pXml) m_pXml->XdDeleteNode(nodes[i]);
    nodes[i] = nullptr;
  }
  delete[] nodes;
  nodes = nullptr;
  return kDone;
}

// Relies on the caller having checked m_pXml, as select and GetAttributeValue do. On failure value
// is not replaced.
unsigned CMediaFileParser::readNode(const void* node, Read what, std::string& value) const {
  char* text = nullptr;
  const int code = what == Read::ElementText ? m_pXml->GetElementValueString(node, &text)
                                             : m_pXml->GetAttributeValueString(node, &text);
  if (code != 0) return static_cast<unsigned>(code);
  // The copy can run out of memory. Catching that here releases the wrapper's text and turns the
  // exception into a status code.
  try {
    value.assign(text);
  } catch (const std::bad_alloc&) {
    delete[] text;
    return kFailure;
  }
  delete[] text;
  return kDone;
}

unsigned CMediaFileParser::readFirst(const void* context, const char* xpath, bool relative, Read what,
                                     std::string& value) const {
  void** nodes = nullptr;
  unsigned long count = 0;
  unsigned code = select(context, xpath, relative, nodes, count);
  if (code != kDone) return code;
  // Slot 0 exists because select succeeds only with at least one node. The read's code is kept and
  // returned after the release.
  code = readNode(nodes[0], what, value);
  ReleaseNodes(nodes, count);
  return code;
}

unsigned CMediaFileParser::GetElementValueByXPath(const void* context, const char* xpath,
                                                  std::string& value) const {
  return readFirst(context, xpath, false, Read::ElementText, value);
}

unsigned CMediaFileParser::GetAttributeValueByXPath(const void* context, const char* xpath,
                                                    std::string& value) const {
  return readFirst(context, xpath, false, Read::AttributeValue, value);
}

// The InElement forms pass true for relative, which sends the path to SelectNodesInElement instead
// of XdSelectNodes.
unsigned CMediaFileParser::GetElementValueInElementByXPath(const void* element, const char* path,
                                                           std::string& value) const {
  return readFirst(element, path, true, Read::ElementText, value);
}

unsigned CMediaFileParser::GetAttributeValueInElementByXPath(const void* element, const char* path,
                                                             std::string& value) const {
  return readFirst(element, path, true, Read::AttributeValue, value);
}

// Walks the attributes instead of using a path because the name is compared ignoring ASCII case:
// "Width" finds "width", which an XPath name test would not.
unsigned CMediaFileParser::GetAttributeValue(const void* element, const char* name,
                                             std::string& value) const {
  if (!element || !name || !m_pXml) return kBadArgument;
  void** attributes = nullptr;
  size_t count = 0;
  if (int code = m_pXml->GetAttributesNode(element, &attributes, &count); code != 0) {
    return static_cast<unsigned>(code);
  }
  // Also steers the loop: kAbsent means keep looking, and a match replaces it with the code of
  // reading the value.
  unsigned result = kAbsent;
  for (size_t i = 0; i < count && result == kAbsent; ++i) {
    char* attributeName = nullptr;
    if (int code = m_pXml->GetAttributeNameString(attributes[i], &attributeName); code != 0) {
      result = static_cast<unsigned>(code);
      break;
    }
    const bool match = strcasecmp(attributeName, name) == 0;
    delete[] attributeName;
    if (match) result = readNode(attributes[i], Read::AttributeValue, value);
  }
  // Each attribute handle is released, including those after the match that the loop did not
  // reach.
  for (size_t i = 0; i < count; ++i) m_pXml->XdDeleteNode(attributes[i]);
  delete[] attributes;
  return result;
}

// Returns the text of the first element whose named attribute has the given value, ignoring case.
// An element whose attribute is missing or unreadable is passed over. The text in *value is the
// caller's to release with delete[], as readNode does with the same call's result.
unsigned CMediaFileParser::GetElementValueInElements(void** elements, unsigned long count,
                                                     const char* attributeName, const char* attributeValue,
                                                     char** value) const {
  if (!elements || !attributeName || !attributeValue || !value || !m_pXml) return kBadArgument;
  for (unsigned long i = 0; i < count; ++i) {
    std::string found;
    if (GetAttributeValue(elements[i], attributeName, found) == kDone &&
        strcasecmp(found.c_str(), attributeValue) == 0) {
      return static_cast<unsigned>(m_pXml->GetElementValueString(elements[i], value));
    }
  }
  return kAbsent;
}

// Stops at the first change that fails and undoes nothing: if the second of three nodes fails, the
// first stays changed and the third is untouched. No match returns kAbsent.
template <class Change>
unsigned CMediaFileParser::changeEach(const void* context, const char* xpath, bool relative,
                                      Change change) const {
  void** nodes = nullptr;
  unsigned long count = 0;
  unsigned code = select(context, xpath, relative, nodes, count);
  if (code != kDone) return code;
  for (unsigned long i = 0; i < count && code == kDone; ++i) code = change(nodes[i]);
  ReleaseNodes(nodes, count);
  return code;
}

unsigned CMediaFileParser::SetElementValueByXPath(void* context, const char* xpath, const char* value,
                                                  int cdata) const {
  // A null value has to be caught here because select does not see it. A null m_pXml is caught by
  // select before the lambda can use it.
  if (!context || !xpath || !value) return kBadArgument;
  return changeEach(context, xpath, false,
                    [&](void* node) { return m_pXml->XdSetElementValue(node, value, cdata); });
}

unsigned CMediaFileParser::SetAttributeValueByXPath(void* context, const char* xpath,
                                                    const char* value) const {
  if (!context || !xpath || !value) return kBadArgument;
  return changeEach(context, xpath, false,
                    [&](void* node) { return m_pXml->XdPutAttributeValue(node, value); });
}

unsigned CMediaFileParser::SetElementValueInElementByXPath(const void* element, const char* path,
                                                           const std::string& value, int cdata) const {
  return changeEach(element, path, true,
                    [&](void* node) { return m_pXml->XdSetElementValue(node, value.c_str(), cdata); });
}

unsigned CMediaFileParser::SetAttributeValueInElementByXPath(const void* element, const char* path,
                                                             const std::string& value) const {
  return changeEach(element, path, true,
                    [&](void* node) { return m_pXml->XdPutAttributeValue(node, value.c_str()); });
}

unsigned CMediaFileParser::RemoveAllChildElements(void* element) const {
  if (!element || !m_pXml) return kBadArgument;
  void** children = nullptr;
  size_t count = 0;
  if (int code = m_pXml->GetAllChildElementsNode(element, &children, &count); code != 0) {
    return static_cast<unsigned>(code);
  }
  unsigned result = kDone;
  // Removal stops at the first failure. The handles are released in a loop of their own, so those
  // of children not removed are freed as well.
  for (size_t i = 0; i < count && result == kDone; ++i) result = m_pXml->XdRemoveElement(children[i]);
  for (size_t i = 0; i < count; ++i) m_pXml->XdDeleteNode(children[i]);
  delete[] children;
  return result;
}

namespace velmora::pipsmedia {

ScopedNode::~ScopedNode() { reset(nullptr); }

// Deletes the held node before taking the new one, so it must not be given the node it already
// holds.
void ScopedNode::reset(void* node) {
  if (m_node && m_xml) m_xml->XdDeleteNode(m_node);
  m_node = node;
}

// The bound itself is allowed: with maxItems 100, a list of 100 passes and one of 101 is logged
// and refused.
bool withinItemBound(const FileBound& bound, const char* path, unsigned long count) {
  if (count <= bound.maxItems) return true;
  COMLOG_E(kInvalid, "%s [%s] lists %lu items, more than such a file holds.", bound.kind, path, count);
  return false;
}

// Ends with either a document or a nonzero error, so a caller can test either one.
ScopedDocument::ScopedDocument(CXmlpxdWrapper* xml, const char* path, const FileBound& bound) : m_xml(xml) {
  if (!xml || !path) {
    m_error = kBadArgument;
    return;
  }
  struct stat st {};
  // The size is checked before the parser loads the file. If stat fails, nothing is decided here
  // and the parser's own error is reported.
  if (stat(path, &st) == 0 && st.st_size > bound.maxBytes) {
    COMLOG_E(kNoDocument, "%s [%s] of %lld bytes is larger than such a file is.", bound.kind, path,
             static_cast<long long>(st.st_size));
    m_error = kNoDocument;
    // Tells a file turned down for its size from one the parser could not read.
    m_refused = true;
    return;
  }
  unsigned err = 0;
  m_doc = xml->XdCreateDocByFile(path, &err);
  // A document that comes with an error code is not kept.
  if (m_doc && err != 0) {
    xml->XdDeleteDoc(m_doc);
    m_doc = nullptr;
  }
  // The parser may give no document and no code; kFailure then keeps the error nonzero.
  if (!m_doc) m_error = err != 0 ? err : kFailure;
}

ScopedDocument::~ScopedDocument() {
  // m_xml needs no check: a document is held only if the constructor got past its null test.
  if (m_doc) m_xml->XdDeleteDoc(m_doc);
}

}  // namespace velmora::pipsmedia
