/*
 * Binds the XML parser plug-in's C functions at run time and turns their error codes into the
 * console's own results. Reading goes from Load through an XPath selection, below the root or
 * below an element already selected, to a copy of the text. Node handles made inside a read are
 * deleted before it returns, except those that SelectElements passes to its caller. Documents made
 * with CreateNewDoc belong to the caller and are separate from the loaded one in m_xmlDoc. The
 * building calls do not load the plug-in, so LoadXmlLibrary, or a Load or Stream that succeeded,
 * must come first.
 */
#include "XMLParser/XmlParser.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "CommonUtil/CommonUtil.h"

namespace {

constexpr size_t kPathBufferSize = 1024;

}  // namespace

// Error lines carry the caller's LoggingInfo, when it gave one.
#define XML_LOG_E(code, ...) VELMORA_LOG_WITH(m_pLoggingInfo, ::velmora::logger::kError, (code), __VA_ARGS__)

// Whatever handles callers still hold must be given back before this: Free drops the delete
// functions with the plug-in. A CXmlNodeHandles must therefore be destroyed before the parser it
// refers to.
CXmlParser::~CXmlParser() { Free(); }

bool CXmlParser::Bound(unsigned* err) const {
  // The err pointer may be null, for callers such as Save that return the 2 themselves.
  if (IsFunctionLoaded()) return true;
  XML_LOG_E(0, "fail xml load");
  if (err) *err = 2;
  return false;
}

// A null pointer for %s is undefined behaviour in printf-style formatting, so optional arguments
// pass through here before they are logged.
const char* CXmlParser::Shown(const char* text) { return text ? text : "(null)"; }

// The order of the tests makes the ranges: 2 gives 3, 4 gives 5, and 7 falls through to 1.
unsigned CXmlParser::convertErrorCode(unsigned code) {
  if (code == 0) return 0;
  if (code <= 3) return 3;
  if (code == 4) return 5;
  return 1;
}

// Only the entry points that every plug-in must have are listed. The optional ones are left out,
// so each method that uses them has to test them itself.
bool CXmlParser::IsFunctionLoaded() const {
  return m_pFuncCreateDocByFile && m_pFuncDeleteDoc && m_pFuncGetElementValue && m_pFuncGetDocumentElement &&
         m_pFuncSelectNodes && m_pFuncSelectNodesInElement && m_pFuncGetElementText && m_pFuncDeleteNode &&
         m_pFuncGetAttributeValue && m_pFuncCreateNewDoc && m_pFuncSave && m_pFuncSetAttribute &&
         m_pFuncCreateElementWithValue;
}

unsigned CXmlParser::LoadXmlLibrary() {
  // A bundle loaded by an earlier call is kept, so Load and Stream can call this every time at
  // little cost.
  if (!m_pBundle) {
    char path[kPathBufferSize] = {};
    if (!CommonUtil::createFilePathFromModulePath(XMLPXD_BUNDLE_NAME, path, sizeof path)) {
      XML_LOG_E(0, "fail createFilePathFromModulePath");
      return 2;
    }
    m_pBundle = CommonUtil::LoadLibrary(path);
    if (!m_pBundle) {
      XML_LOG_E(0, "fail CFBundleLoadExecutable pluginPath = %s", path);
      return 2;
    }
  }
  // Works for every entry point, because the cast takes its function type from the member passed
  // in. An entry that is already bound is left as it is.
  auto bind = [this](auto*& entry, const char* name) {
    if (!entry)
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(
          CommonUtil::GetProcAddress(m_pBundle, name));
  };
  bind(m_pFuncCreateDocByFile, "CreateDocByFile");
  bind(m_pFuncDeleteDoc, "DeleteDoc");
  bind(m_pFuncGetElementValue, "GetElementValue");
  bind(m_pFuncGetDocumentElement, "GetDocumentElement");
  bind(m_pFuncSelectNodes, "SelectNodes");
  bind(m_pFuncSelectNodesInElement, "SelectNodesInElement");
  bind(m_pFuncGetElementText, "GetElementText");
  bind(m_pFuncDeleteNode, "DeleteNode");
  bind(m_pFuncGetAttributeValue, "GetAttributeValue");
  bind(m_pFuncCreateNewDoc, "CreateNewDoc");
  bind(m_pFuncSave, "Save");
  bind(m_pFuncSetAttribute, "SetAttribute");
  bind(m_pFuncCreateElementWithValue, "CreateElementWithValue");
  // A plug-in without this and the next four names is still accepted; GetChildren or Stream then
  // answers 2.
  bind(m_pFuncGetAllChildElements, "GetAllChildElements");
  bind(m_pFuncGetElementName, "GetElementName");
  bind(m_pFuncGetAttributes, "GetAttributes");
  bind(m_pFuncGetAttributeName, "GetAttributeName");
  bind(m_pFuncStreamDocumentFile, "StreamDocumentFile");
  if (!IsFunctionLoaded()) {
    XML_LOG_E(0, "fail function load");
    // Drops the partly bound set, so that the object is either fully usable or empty and a later
    // attempt starts afresh.
    Free();
    return 2;
  }
  return 0;
}

unsigned CXmlParser::Load(const char* path) {
  if (!path || !*path) {
    XML_LOG_E(0, "invalid input path = %s", Shown(path));
    return 4;
  }
  if (LoadXmlLibrary() != 0) {
    XML_LOG_E(0, "fail xml load library = %s", path);
    return 2;
  }
  // The old document goes before the new file is read, so a Load that fails at this stage leaves
  // no document rather than the previous one.
  if (m_xmlDoc) {  // one document at a time
    m_pFuncDeleteDoc(m_xmlDoc);
    m_xmlDoc = nullptr;
  }
  unsigned err = 0;
  void* document = m_pFuncCreateDocByFile(path, &err);
  // Success needs both a zero code and a document; a null document without an error is reported as
  // 1 below.
  if (err == 0 && document) {
    m_xmlDoc = document;
    return 0;
  }
  XML_LOG_E(err, "fail m_pFuncCreateDocByFile = %s, m_xmlDoc = %p", path, document);
  // Must come before Free, which clears this function pointer and unloads the plug-in.
  if (document) m_pFuncDeleteDoc(document);
  // A failed Load unbinds the plug-in as well. Until the next LoadXmlLibrary, Load or Stream, the
  // building calls answer 2 and the delete calls do nothing, so documents and nodes still held
  // from this parser should be given back before Load is called.
  Free();
  return err == 0 ? 1 : convertErrorCode(err);
}

namespace {

// The caller's handler behind the plug-in's C callback: nothing is thrown back through the parser.
struct StreamTarget {
  // Only a reference: the target lives on Stream's stack and the handler belongs to Stream's
  // caller, so neither may be used after the plug-in's call returns.
  const CXmlParser::OnElement& onElement;
  bool failed = false;

  static void deliver(void* context, const XpdStreamedElement* element) {
    auto* target = static_cast<StreamTarget*>(context);
    // The callback returns nothing and so cannot ask the plug-in to stop. After a handler has
    // thrown once, the remaining elements are passed over here.
    if (target->failed || !element) return;
    // The frames above this one belong to the plug-in's C interface, which an exception must not
    // cross; the failure is kept in the flag and Stream reports it as 1.
    try {
      target->onElement(*element);
    } catch (...) {
      target->failed = true;
    }
  }
};

}  // namespace

unsigned CXmlParser::Stream(const char* path, uint32_t maxDepth, const OnElement& onElement) {
  // An empty handler is refused before any reading; calling it would throw std::bad_function_call
  // at the first element.
  if (!path || !*path || !onElement) {
    XML_LOG_E(0, "invalid input path = %s", Shown(path));
    return 4;
  }
  if (LoadXmlLibrary() != 0) {
    XML_LOG_E(0, "fail xml load library = %s", path);
    return 2;
  }
  // LoadXmlLibrary also succeeds without this optional entry point, so it needs a test of its own.
  if (!m_pFuncStreamDocumentFile) {
    XML_LOG_E(0, "fail xml load (StreamDocumentFile = %s)", path);
    return 2;
  }
  StreamTarget target{onElement};
  const unsigned err = m_pFuncStreamDocumentFile(path, maxDepth, &StreamTarget::deliver, &target);
  // The plug-in's own error takes precedence over a handler that threw. Neither case touches
  // m_xmlDoc, so a document loaded earlier stays readable after a Stream.
  if (err != 0) {
    XML_LOG_E(err, "fail m_pFuncStreamDocumentFile = %s", path);
    return convertErrorCode(err);
  }
  if (target.failed) {
    XML_LOG_E(0, "fail to read the streamed elements = %s", path);
    return 1;
  }
  return 0;
}

template <class Use>
unsigned CXmlParser::WithDocumentRoot(const char* xpath, Use use) const {
  // The missing document is tested before the XPath, so a null XPath with nothing loaded gives 2
  // and not 4.
  if (!m_pBundle || !m_xmlDoc || !IsFunctionLoaded()) {
    XML_LOG_E(0, "fail xml load (m_xmlDoc = %p)", m_xmlDoc);
    return 2;
  }
  if (!xpath) return 4;
  unsigned err = 0;
  void* root = m_pFuncGetDocumentElement(m_xmlDoc, &err);
  if (err != 0 || !root) {
    XML_LOG_E(err, "fail m_pFuncGetDocumentElement (rootNode = %p)", root);
    // A root handed out together with an error is still a handle that has to be given back.
    if (root) m_pFuncDeleteNode(root);
    return err ? convertErrorCode(err) : 1;
  }
  // The root is valid only during this call, so use must not keep it; nodes selected below it have
  // handles of their own.
  const unsigned result = use(root);
  m_pFuncDeleteNode(root);
  return result;
}

unsigned CXmlParser::ReadFirst(Reader reader, const char* xpath, std::string& out) const {
  return WithDocumentRoot(xpath, [&](void* root) { return ReadFirstIn(reader, root, xpath, out); });
}

// Asks twice: first without a buffer for the number, then with room for exactly that many. With 2
// handles already in nodes and 3 found, the vector grows to 5 and the new ones go into places 2 to
// 4. The caller must delete whatever was appended even when the result is not 0, since the second
// call can fail after writing some handles.
unsigned CXmlParser::SelectIn(const void* context, const char* xpath, std::vector<void*>& nodes) const {
  unsigned long count = 0;
  unsigned err = m_pFuncSelectNodesInElement(context, xpath, nullptr, 0, &count);
  if (err != 0) {
    XML_LOG_E(err, "fail m_pFuncSelectNodesInElement (xpath = %s)", xpath);
    return convertErrorCode(err);
  }
  // Finding nothing is an ordinary answer for an optional field, so it is not logged.
  if (count == 0) return 5;
  const size_t first = nodes.size();
  try {
    nodes.resize(first + count, nullptr);
  } catch (...) {
    XML_LOG_E(0, "fail new PNODE[]. numElements[%u]", static_cast<unsigned>(count));
    nodes.resize(first);
    return 1;
  }
  unsigned long written = 0;
  err = m_pFuncSelectNodesInElement(context, xpath, nodes.data() + first, count, &written);
  // Cuts off places that were not filled, so that no null handle reaches the caller. If 2 of the 3
  // above are written, the vector ends at 4.
  if (written < count) nodes.resize(first + written);
  if (err != 0 || written == 0) {
    XML_LOG_E(err, "fail m_pFuncSelectNodesInElement (xpath = %s)", xpath);
    return err ? convertErrorCode(err) : 5;
  }
  return 0;
}

// Selects all matches, copies the first one's text or attribute value and deletes every handle. It
// checks neither the loaded state nor its arguments: the callers have done that.
unsigned CXmlParser::ReadFirstIn(Reader reader, const void* context, const char* xpath,
                                 std::string& out) const {
  std::vector<void*> nodes;
  unsigned result = SelectIn(context, xpath, nodes);
  unsigned err = 0;
  if (result == 0) {
    // Both entry points have the same signature, so one path serves text and attributes alike.
    auto* read = reader == Reader::Text ? m_pFuncGetElementText : m_pFuncGetAttributeValue;
    const char* failure =
        reader == Reader::Text ? "fail m_pFuncGetElementText" : "fail m_pFuncGetAttributeValue";
    const unsigned long length = read(nodes[0], nullptr, 0, &err);
    // The length does not include the terminating zero, hence one more. After an error nothing is
    // allocated, and a null from the nothrow new is told apart from that case by testing err
    // first.
    std::unique_ptr<char[]> text(err == 0 ? new (std::nothrow) char[length + 1] : nullptr);
    if (err != 0) {
      XML_LOG_E(err, "%s", failure);
      result = convertErrorCode(err);
    } else if (!text) {
      XML_LOG_E(0, "fail new char_t[]. needSize[%u]", static_cast<unsigned>(length + 1));
      result = 1;
    } else {
      read(nodes[0], text.get(), length + 1, &err);
      if (err != 0) {
        XML_LOG_E(err, "%s", failure);
        result = convertErrorCode(err);
      } else {
        try {
          // The only write to out, reached after every step has succeeded; this is what keeps the
          // caller's text unchanged on failure.
          out.assign(text.get(), length);
        } catch (...) {
          result = 1;
        }
      }
    }
  }
  // The selection made a handle for each match, not just for the one read, and this also gives
  // back those left by a selection that failed midway.
  for (void* node : nodes) m_pFuncDeleteNode(node);
  return result;
}

// The handles are appended and become the caller's to delete, including any present when the
// result is not 0. The root is already deleted on return; the selected elements do not depend on
// its handle.
unsigned CXmlParser::SelectElements(const char* xpath, std::vector<void*>& elements) const {
  return WithDocumentRoot(xpath, [&](void* root) { return SelectIn(root, xpath, elements); });
}

unsigned CXmlParser::GetElementTextIn(const void* element, const char* xpath, std::string& out) const {
  // Requires a loaded document, not merely a bound plug-in: an element of a document made with
  // CreateNewDoc gives 2 here while nothing has been loaded.
  if (!m_pBundle || !m_xmlDoc || !IsFunctionLoaded()) return 2;
  if (!element || !xpath) return 4;
  return ReadFirstIn(Reader::Text, element, xpath, out);
}

unsigned CXmlParser::GetAttributeValueIn(const void* element, const char* xpath, std::string& out) const {
  if (!m_pBundle || !m_xmlDoc || !IsFunctionLoaded()) return 2;
  if (!element || !xpath) return 4;
  return ReadFirstIn(Reader::Attribute, element, xpath, out);
}

unsigned CXmlParser::GetElementText(const char* xpath, std::string& out) const {
  return ReadFirst(Reader::Text, xpath, out);
}

unsigned CXmlParser::GetAttributeValue(const char* xpath, std::string& out) const {
  return ReadFirst(Reader::Attribute, xpath, out);
}

// Asks for the number alone, so there are no handles to give back. Unlike the text readers it sets
// count to 0 when the plug-in reports an error, but leaves it alone when nothing is loaded.
unsigned CXmlParser::GetNodeCount(const char* xpath, unsigned long& count) const {
  if (!m_pBundle || !m_xmlDoc || !IsFunctionLoaded()) {
    XML_LOG_E(0, "fail xml load (m_xmlDoc = %p)", m_xmlDoc);
    return 2;
  }
  unsigned long found = 0;
  const unsigned err = m_pFuncSelectNodes(m_xmlDoc, xpath, nullptr, 0, &found);
  if (err != 0) {
    XML_LOG_E(err, "fail m_pFuncSelectNodesInElement (xpath = %s)", Shown(xpath));
    count = 0;
    return convertErrorCode(err);
  }
  count = found;
  return 0;
}

void* CXmlParser::CreateNewDoc(const char* rootName, const char* version, const char* encoding,
                               unsigned* err) {
  // The code can only be returned through err, so a null err is itself a bad argument; it is
  // logged and nothing is created.
  if (!rootName || !version || !encoding || !err) {
    if (err) *err = 4;
    XML_LOG_E(0, "invalid param (pszRootName = %s, pszVersion = %s, pszEncoding = %s, pErrCode = %p)",
              Shown(rootName), Shown(version), Shown(encoding), static_cast<void*>(err));
    return nullptr;
  }
  if (!Bound(err)) return nullptr;
  unsigned code = 0;
  // The document is not stored in m_xmlDoc: the readers do not see it, Free does not delete it,
  // and the caller ends it with DeleteDoc.
  void* document = m_pFuncCreateNewDoc(rootName, version, encoding, &code);
  *err = convertErrorCode(code);
  return document;
}

// Works on the document passed in, not on the loaded one. The caller gives the returned handle
// back with DeleteNode, for which CXmlNodeHandles can be used.
void* CXmlParser::GetDocumentElement(void* document, unsigned* err) {
  if (!document || !err) {
    if (err) *err = 4;
    XML_LOG_E(0, "invalid param (document = %p, pErrCode = %p)", document, static_cast<void*>(err));
    return nullptr;
  }
  if (!Bound(err)) return nullptr;
  unsigned code = 0;
  void* element = m_pFuncGetDocumentElement(document, &code);
  *err = convertErrorCode(code);
  return element;
}

void* CXmlParser::CreateElementWithValue(void* parent, const char* name, const char* value,
                                         const char* namespaceURI, int isCDATA, unsigned* err) {
  // Value and namespace may be null and are passed on as they are; only the parent, the name and
  // err are required.
  if (!parent || !name || !err) {
    if (err) *err = 4;
    XML_LOG_E(0,
              "invalid param (element = %p, pElementName = %s, pElementValue = %s, pNamespaceURI = %s, "
              "valueIsCDATA = %d, pErrCode = %p)",
              parent, Shown(name), Shown(value), Shown(namespaceURI), isCDATA, static_cast<void*>(err));
    return nullptr;
  }
  if (!Bound(err)) return nullptr;
  unsigned code = 0;
  void* element = m_pFuncCreateElementWithValue(parent, name, value, namespaceURI, isCDATA, &code);
  *err = convertErrorCode(code);
  return element;
}

void* CXmlParser::AddSimpleNode(void* parent, const char* elementName, const char* elementValue,
                                const char* attributeName, const char* attributeValue, unsigned* err,
                                const char* namespaceURI, int isCDATA) {
  if (!parent || !err || !elementName || !*elementName) {
    if (err) *err = 4;
    XML_LOG_E(0,
              "invalid param (element = %p, pElementName = %s, pElementValue = %s, pAttributeName = %s, "
              "pAttributeValue = %s, pErrCode = %p)",
              parent, Shown(elementName), Shown(elementValue), Shown(attributeName), Shown(attributeValue),
              static_cast<void*>(err));
    return nullptr;
  }
  if (!Bound(err)) return nullptr;
  unsigned code = 0;
  void* element =
      m_pFuncCreateElementWithValue(parent, elementName, elementValue, namespaceURI, isCDATA, &code);
  // The plug-in's return value is passed on even with an error, so the caller judges success by
  // *err and not by the pointer alone.
  if (code != 0) {
    XML_LOG_E(code, "fail m_pFuncCreateElementWithValue (pElementName = %s, pElementValue = %s)", elementName,
              Shown(elementValue));
    *err = convertErrorCode(code);
    return element;
  }
  *err = 0;
  // The attribute is optional: without a name the element is complete as it stands.
  if (!attributeName || !*attributeName) return element;
  // An attribute named without a value is written with an empty one.
  code = m_pFuncSetAttribute(element, attributeName, attributeValue ? attributeValue : "");
  if (code != 0) {
    XML_LOG_E(code, "fail m_pFuncSetAttribute (pAttributeName = %s, pAttributeValue = %s)", attributeName,
              Shown(attributeValue));
    *err = convertErrorCode(code);
  }
  // When only the attribute failed, the element has already been created and is returned along
  // with the error, so its handle still has to be given back.
  return element;
}

unsigned CXmlParser::SetAttribute(void* element, const char* name, const char* value) {
  if (!element || !name) return 4;
  // There is no err to fill, so Bound only tests and logs.
  if (!Bound(nullptr)) return 2;
  return convertErrorCode(m_pFuncSetAttribute(element, name, value ? value : ""));
}

unsigned CXmlParser::Save(void* document, const char* path) {
  if (!document || !path) {
    XML_LOG_E(0, "invalid input path = %s (document = %p)", Shown(path), document);
    return 4;
  }
  if (!Bound(nullptr)) return 2;
  return convertErrorCode(m_pFuncSave(document, path));
}

// Before binding and after Free this deletes nothing and answers false, so documents must be given
// back while the plug-in is still bound.
bool CXmlParser::DeleteDoc(void* document) { return m_pFuncDeleteDoc && m_pFuncDeleteDoc(document) != 0; }

bool CXmlParser::DeleteNode(void* node) const { return m_pFuncDeleteNode && m_pFuncDeleteNode(node) != 0; }

void CXmlParser::Free() {
  // The document goes first, while its delete function is still bound and its code still loaded.
  if (m_xmlDoc && m_pFuncDeleteDoc) m_pFuncDeleteDoc(m_xmlDoc);
  m_xmlDoc = nullptr;
  CommonUtil::FreeLibrary(m_pBundle);
  m_pBundle = nullptr;
  // The entries would point into unloaded code. Null values make IsFunctionLoaded answer false and
  // let LoadXmlLibrary bind them again, since it fills only empty ones.
  m_pFuncCreateDocByFile = nullptr;
  m_pFuncDeleteDoc = nullptr;
  m_pFuncGetElementValue = nullptr;
  m_pFuncGetDocumentElement = nullptr;
  m_pFuncSelectNodes = nullptr;
  m_pFuncSelectNodesInElement = nullptr;
  m_pFuncGetElementText = nullptr;
  m_pFuncDeleteNode = nullptr;
  m_pFuncGetAttributeValue = nullptr;
  m_pFuncCreateNewDoc = nullptr;
  m_pFuncSave = nullptr;
  m_pFuncSetAttribute = nullptr;
  m_pFuncCreateElementWithValue = nullptr;
  m_pFuncGetAllChildElements = nullptr;
  m_pFuncGetElementName = nullptr;
  m_pFuncGetAttributes = nullptr;
  m_pFuncGetAttributeName = nullptr;
  m_pFuncStreamDocumentFile = nullptr;
}

namespace {

// Texts and listings of a record's children are short: each is fetched in one call into room at
// hand, and asked again at its full size only when longer (the plug-in answers the full length or
// count either way).
constexpr size_t kTextRoom = 256;
// Counted in handles: an element with up to 16 children or attributes is listed in one call.
constexpr size_t kListRoom = 16;

// A text of the plug-in (two-call style); false on any error.
template <class Fn>
bool fetchText(Fn* read, const void* node, std::string& out) {
  char room[kTextRoom];
  unsigned err = 0;
  const uint64_t length = read(node, room, sizeof room, &err);
  // Strictly less, because the terminating zero needs a place too: 255 characters fit in the room,
  // 256 lead to the second call.
  if (err == 0 && length < sizeof room) {
    out.assign(room, length);
    return true;
  }
  // A buffer that is too small is the expected reason to go on, as the length returned is still
  // the full one; every other error ends here.
  if (err != 0 && err != XPD_E_BUFFER_TOO_SMALL) return false;
  try {
    // One place more than the text, for the zero that the plug-in writes; the resize after the
    // read takes it off again. From here on out is changed even if the read then fails.
    out.assign(length + 1, '\0');
  } catch (...) {
    return false;
  }
  // The first call may have left the too-small code here, and it must not be taken for the result
  // of the second.
  err = 0;
  read(node, out.data(), length + 1, &err);
  if (err != 0) return false;
  out.resize(length);
  return true;
}

// The handles a listing entry point hands out (two-call style), appended; drop gives back the
// ones of a first call that did not hold them all.
template <class Fn>
bool listed(Fn* list, XpdDeleteNodeFn* drop, const void* node, std::vector<void*>& out) {
  void* room[kListRoom];
  uint64_t written = 0;
  unsigned err = 0;
  const uint64_t count = list(node, room, kListRoom, &written, &err);
  // Keeps the copy and the loop below within room, whatever number was reported.
  written = std::min<uint64_t>(written, kListRoom);
  // Nothing found with a count of 0 is an empty list and a success. With 3 handles the first call
  // is enough; with 20 it is not, so the up to 16 received are dropped and all 20 are asked for
  // again.
  const bool fits = count <= kListRoom && (err == 0 || (err == XPD_E_NOT_FOUND && count == 0));
  if (fits) {
    try {
      out.insert(out.end(), room, room + written);
      return true;
    } catch (...) {
    }
  }
  // Reached when the list was too long, the call failed or the copy into out ran out of memory. In
  // each case the handles in room have no other owner.
  for (uint64_t i = 0; i < written; ++i) drop(room[i]);
  // If the list did fit, only the copy can have failed, and asking again would not help.
  if (fits || (err != 0 && err != XPD_E_NOT_FOUND)) return false;
  const size_t first = out.size();
  try {
    out.resize(first + count, nullptr);
  } catch (...) {
    out.resize(first);
    return false;
  }
  written = 0;
  list(node, out.data() + first, count, &written, &err);
  // Handles received before an error stay in out, so the caller deletes its list on failure as
  // well.
  out.resize(first + std::min<uint64_t>(written, count));
  return err == 0;
}

}  // namespace

unsigned CXmlParser::GetChildren(const void* element, std::vector<Child>& children,
                                 const char* attributesOf) const {
  if (!m_pBundle || !m_xmlDoc || !IsFunctionLoaded()) return 2;
  // These entry points are optional. The answer 2 tells the caller to fall back to reading by
  // XPath, and it comes before children is touched.
  if (!m_pFuncGetAllChildElements || !m_pFuncGetElementName || !m_pFuncGetAttributes ||
      !m_pFuncGetAttributeName)
    return 2;
  if (!element) return 4;
  // A scratch list kept between calls for its storage. Because this const method writes to it, two
  // calls on one parser must not overlap.
  std::vector<void*>& nodes = m_childHandles;
  nodes.clear();
  unsigned result = listed(m_pFuncGetAllChildElements, m_pFuncDeleteNode, element, nodes) ? 0 : 1;
  // The entries already there are written over, so that their texts keep their storage.
  if (result == 0 && children.size() < nodes.size()) children.resize(nodes.size());
  // The names first: the plug-in's walk over the children has meanwhile brought in their texts.
  for (size_t i = 0; result == 0 && i < nodes.size(); ++i)
    if (!fetchText(m_pFuncGetElementName, nodes[i], children[i].name)) result = 1;
  for (size_t i = 0; result == 0 && i < nodes.size(); ++i) {
    Child& child = children[i];
    // Also a member kept for its storage; it is emptied for each child, after the previous child's
    // handles have been deleted.
    std::vector<void*>& attributes = m_attributeHandles;
    attributes.clear();
    // The comparison relies on the names read in the loop before. When attributesOf excludes a
    // child, its list stays empty and the resize below clears the pairs left from an earlier
    // record.
    if (!fetchText(m_pFuncGetElementText, nodes[i], child.text) ||
        ((!attributesOf || child.name == attributesOf) &&
         !listed(m_pFuncGetAttributes, m_pFuncDeleteNode, nodes[i], attributes))) {
      result = 1;
    }
    // Counts the pairs read in full and is also the place where the next one is written.
    size_t pairs = 0;
    for (void* attribute : attributes) {
      // A place is added only when the earlier record had fewer attributes; otherwise the old
      // strings are written over.
      if (result == 0 && pairs == child.attributes.size()) child.attributes.emplace_back();
      if (result == 0 && fetchText(m_pFuncGetAttributeName, attribute, child.attributes[pairs].first) &&
          fetchText(m_pFuncGetAttributeValue, attribute, child.attributes[pairs].second))
        ++pairs;
      else
        result = 1;
      // Runs for every attribute, also after a failure: the remaining ones are then no longer
      // read, only given back.
      m_pFuncDeleteNode(attribute);
    }
    attributes.clear();
    // Removes what an earlier record left behind: 5 old pairs and 2 new ones leave 2.
    child.attributes.resize(pairs);
  }
  // A vector that held 8 children and now received 5 is cut to 5. After a failure it is emptied,
  // so the caller never sees a mixture of two records.
  children.resize(result == 0 ? nodes.size() : 0);
  // Also covers a listing that failed partway, whose handles are still in this list.
  for (void* node : nodes) m_pFuncDeleteNode(node);
  nodes.clear();
  if (result != 0) XML_LOG_E(0, "fail to read the child elements");
  return result;
}
