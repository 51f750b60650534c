#pragma once
// Internals of the XML parser plug-in: the shared document core that node handles keep alive,
// the handle wrappers, and the helpers the entry points share.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qoltwire/libxml_quiet.h"
#include "velmora/xmlpxd_api.h"

namespace velmora::xmlpxd {

// ---- Document core and handles ----------------------------------------------------------------

// One libxml2 document with everything that must live as long as any handle of it. Nodes taken out
// of the tree are parked in `detached` rather than freed, so a handle never points at freed memory;
// they are freed together with the document when the last reference goes.
struct DocCore {
  std::atomic<long> refs{1};
  xmlDocPtr doc = nullptr;
  std::unordered_set<xmlNodePtr> detached;
  std::vector<unsigned char> appData;
  // Namespace declarations of the tree in document order (prefix, URI), rebuilt after a change.
  std::vector<std::pair<std::string, std::string>> nsDecls;
  bool nsDeclsValid = false;

  explicit DocCore(xmlDocPtr d) : doc(d) {}
  ~DocCore();
  DocCore(const DocCore&) = delete;
  DocCore& operator=(const DocCore&) = delete;

  void touched() { nsDeclsValid = false; }
  void park(xmlNodePtr node) { detached.insert(node); }
  void unpark(xmlNodePtr node) { detached.erase(node); }
};

void retain(DocCore* core);
void release(DocCore* core);

constexpr uint32_t kDocMagic = 0x58504444u;   // "XPDD"
constexpr uint32_t kNodeMagic = 0x5850444Eu;  // "XPDN"
constexpr uint32_t kDeadMagic = 0xDEADDEADu;

struct DocHandle {
  uint32_t magic = kDocMagic;
  DocCore* core = nullptr;
};

// An element or attribute (xmlAttr shares xmlNode's leading layout and is stored as xmlNodePtr).
struct NodeHandle {
  uint32_t magic = kNodeMagic;
  DocCore* core = nullptr;
  xmlNodePtr node = nullptr;
};

// A handle the caller gave us, checked. `node` is the document node for a document handle.
struct Target {
  DocCore* core = nullptr;
  xmlNodePtr node = nullptr;
  bool isDocument = false;
  bool isElement() const { return node && node->type == XML_ELEMENT_NODE; }
  bool isAttribute() const { return node && node->type == XML_ATTRIBUTE_NODE; }
};

// Checks a handle: documents only / nodes only / either. Sets err and returns false when it is
// null (XPD_E_INVALID_ARG) or of another kind (XPD_E_WRONG_NODE).
bool documentOf(const void* handle, Target& out, unsigned& err);
bool nodeOf(const void* handle, Target& out, unsigned& err);
bool anyOf(const void* handle, Target& out, unsigned& err);
bool elementOf(const void* handle, Target& out, unsigned& err);
bool attributeOf(const void* handle, Target& out, unsigned& err);

// A new node handle (retains the core); null when out of memory.
NodeHandle* newNodeHandle(DocCore* core, xmlNodePtr node);

// ---- Texts ------------------------------------------------------------------------------------

// Valid UTF-8 holding only characters XML 1.0 allows.
bool isXmlText(const char* text);
// True when the document's encoding can hold text as it stands. Text content and attribute values
// fall back to character references, but names and CDATA cannot: a name the encoding lacks would
// be saved as a file that no longer parses, a CDATA character as other text.
bool isEncodableIn(xmlDocPtr doc, const char* text);
// True for an encoding libxml2 can both write and read (some of its encoders are output-only).
bool isReadableEncoding(const char* name);
// "prefix:local" or "local".
std::string qualifiedName(xmlNodePtr node);
// Own direct text and CDATA children of an element; an attribute's value for an attribute.
std::string elementValue(xmlNodePtr node);
// All descendant text and CDATA of an element, in document order; an attribute's value.
std::string elementText(xmlNodePtr node);
bool hasCDataChild(xmlNodePtr node);
// The same three texts for delivery: the document's own text where it holds it whole (a name
// without prefix, a value of one text or CDATA node), else built in scratch. Valid while the node
// and scratch are unchanged.
std::string_view qualifiedNameView(xmlNodePtr node, std::string& scratch);
std::string_view elementValueView(xmlNodePtr node, std::string& scratch);
std::string_view elementTextView(xmlNodePtr node, std::string& scratch);

// Two-call delivery of a text (see the header's rules).
uint64_t deliverText(std::string_view text, char* buffer, uint64_t size, unsigned& err);
// Frees the first count handles of out (a delivery that ran out of memory) and clears them.
void dropHandles(void** out, uint64_t count);
// Two-call delivery of a list of nodes as new handles; on failure no handle is left behind.
uint64_t deliverNodes(DocCore* core, const std::vector<xmlNodePtr>& nodes, void** out, uint64_t capacity,
                      uint64_t* written, unsigned& err);
// The same for the nodes from first on, each found from the one before by next (null after the
// last), without gathering them first.
template <class Next>
uint64_t deliverWalk(DocCore* core, xmlNodePtr first, Next next, void** out, uint64_t capacity,
                     uint64_t* written, unsigned& err) {
  err = XPD_OK;
  if (written) *written = 0;
  uint64_t total = 0;
  const bool filling = out && capacity != 0;
  for (xmlNodePtr node = first; node; node = next(node), ++total) {
    if (!filling || total >= capacity) continue;
    out[total] = newNodeHandle(core, node);
    if (out[total]) continue;
    dropHandles(out, total);
    err = XPD_E_NO_MEMORY;
    for (xmlNodePtr rest = next(node); rest; rest = next(rest)) ++total;
    return total + 1;
  }
  if (written && filling) *written = total < capacity ? total : capacity;
  return total;
}
// Two-call delivery of bytes (no terminator; a short buffer gets XPD_E_BUFFER_TOO_SMALL).
uint64_t deliverBytes(const void* data, size_t length, void* buffer, uint64_t size, unsigned& err);

// ---- Names ------------------------------------------------------------------------------------

struct QName {
  std::string prefix;  // empty when none
  std::string local;
};
// Splits a valid XML qualified name; false for anything else.
bool splitQualifiedName(const char* text, QName& out);
// True when the node's name as written ("prefix:local") equals qname.
bool nameEquals(xmlNodePtr node, std::string_view qname);
// A new element named qname for a place below parent (see the header's Names rules), not yet
// linked; null with err on failure.
xmlNodePtr newElementFor(xmlNodePtr parent, const char* qname, const char* namespaceURI, unsigned& err);
// Replaces the element's direct text and CDATA children with value (text or CDATA sections).
unsigned replaceElementValue(xmlNodePtr element, const char* value, bool cdata);
// Replaces an attribute's value with literal text.
unsigned replaceAttributeValue(xmlNodePtr attribute, const char* value);

// ---- Parsing and saving -----------------------------------------------------------------------

// No entity substitution (no XML_PARSE_NOENT), no DTD loading or defaulted attributes, no network,
// libxml2's default size and depth limits (no XML_PARSE_HUGE); errors are reported, not printed.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
// Makes a parse that uses sax stop at any entity declaration and keep its errors quiet;
// entityDeclarationRefused then tells (once) whether it stopped for that, on the parsing thread.
void refuseEntityDeclarations(xmlSAXHandler& sax);
bool entityDeclarationRefused();
// Parses hostile bytes with the safe options; null with err on failure.
xmlDocPtr parseBytes(const void* data, uint64_t length, unsigned& err);
// Opens a regular file of at most XPD_MAX_DOCUMENT_BYTES for reading (fd is the caller's to close)
// and tells its size; error code.
unsigned openDocumentFile(const char* path, int& fd, uint64_t* size = nullptr);
// Reads a regular file of at most XPD_MAX_DOCUMENT_BYTES whole; error code.
unsigned readDocumentFile(const char* path, std::string& data);
// Reads a regular file of at most XPD_MAX_DOCUMENT_BYTES and parses it.
xmlDocPtr parseFile(const char* path, unsigned& err);
// Hands the elements of hostile bytes down to maxDepth to onElement as the parser meets them, with
// the safe options of parseBytes and without building a tree; error code of the whole read.
unsigned streamBytes(const void* data, uint64_t length, uint32_t maxDepth, XpdStreamElementFn* onElement,
                     void* context);
// The same for a file as openDocumentFile opens it, read in chunks.
unsigned streamFile(const char* path, uint32_t maxDepth, XpdStreamElementFn* onElement, void* context);

// The document as text in its own encoding (UTF-8 when it names none).
bool serialize(xmlDocPtr doc, std::string& out, unsigned& err);
// Writes data to a temporary file beside path and renames it there; with replace false an
// existing file is never replaced (XPD_E_EXISTS).
unsigned writeFileAtomically(const char* path, const std::string& data, bool replace);

// ---- XPath ------------------------------------------------------------------------------------

struct ExtraNamespaces {
  std::vector<std::pair<std::string, std::string>> decls;
};
// Parses "xmlns:p='u' xmlns:q=\"v\"" (default declarations are skipped); false when malformed.
bool parseNamespaceDeclarations(const char* text, ExtraNamespaces& out);

// Namespace declarations of a tree in document order.
std::vector<std::pair<std::string, std::string>> collectNamespaces(xmlDocPtr doc);

// Evaluates xpath from context (the document node or an element/attribute) and returns its element
// and attribute nodes in document order. docDecls: the document's declarations (collectNamespaces).
unsigned selectNodes(xmlDocPtr doc, xmlNodePtr context, const char* xpath,
                     const std::vector<std::pair<std::string, std::string>>& docDecls,
                     const ExtraNamespaces* extra, std::vector<xmlNodePtr>& out);

// The document's declarations, rebuilt when the tree changed since the last query.
const std::vector<std::pair<std::string, std::string>>& documentNamespaces(DocCore& core);

// ---- Misc -------------------------------------------------------------------------------------

// libxml2 set-up, once per process.
void ensureLibxml();

using QuietErrors = velmora::QuietLibxmlErrors;

inline void setErr(unsigned* err, unsigned code) {
  if (err) *err = code;
}

}  // namespace velmora::xmlpxd
