// Command files: reading a request's service, operation and parameters, writing an empty one.

#include <new>
#include <string>

#include "logsink/logsink.h"
#include "qoltapi/qoltapi.h"
#include "velmora/qolt_transport.h"
#include "xmlSupport/escape.h"

namespace {

// Reads and writes command files through the XML plug-in, which is bound anew for each call. Each
// public function checks its arguments, fills an XmlSession with the entry points it needs, opens
// a document from a path or from memory and turns the outcome into a result code. The session's
// destructor closes the document and gives the plug-in back, so early returns and exceptions need
// no clean-up of their own.
constexpr const char kNamespaces[] = "xmlns:" QOLT_NS_COMMON_PREFIX "='" QOLT_NS_COMMON_URI
                                     "' "
                                     "xmlns:" QOLT_NS_VENDOR_PREFIX "='" QOLT_NS_VENDOR_URI "'";
// These paths are relative to the context that createDoc hands back. Their prefixes are resolved
// through kNamespaces, so a file that binds qolt to another URI matches nothing:
// readServiceOperation then gives 8, while readQoltXml gives 0 with no nodes.
constexpr const char kServiceXPath[] = "qolt:contents/qolt:param_set/@servicetype";
constexpr const char kOperationXPath[] = "qolt:contents/qolt:operation";
constexpr const char kParamsXPath[] = "qolt:contents/qolt:param_set/*";

// The plug-in and one open document, released in every case.
struct XmlSession {
  void* ref = nullptr;
  XpdXpCreateDocFn* createDoc = nullptr;
  XpdXpXPathSelectNodesFn* selectNodes = nullptr;
  XpdXpReadNodeFn* readNode = nullptr;
  XpdXpCloseDocFn* closeDoc = nullptr;
  XpdXpGetLastErrorFn* getLastError = nullptr;
  XpdXpSerializeDocFn* serializeDoc = nullptr;
  XpdXpListGetNextFn* listGetNext = nullptr;
  void* doc = nullptr;
  void* context = nullptr;

  XmlSession() = default;
  // Two copies would close the same document and release the same plug-in reference twice.
  XmlSession(const XmlSession&) = delete;
  XmlSession& operator=(const XmlSession&) = delete;
  ~XmlSession() {
    // The document goes first, because closeDoc is code inside the plug-in and must not be called
    // once the reference is given back.
    if (doc && closeDoc) closeDoc(doc);
    unloadXmlLib(ref);
  }
};

std::string textOf(const char* text) { return text ? text : ""; }

// A node_t copy of a node description and its subtree.
node_t copyNode(const xpnodeinfo_t& info) {
  node_t node(info.name, info.value);
  // The mark is kept beside the value because the value alone does not show it: a CDATA section
  // holding <job> reads as plain <job>.
  if (info.cdata != 0) node.setCData(true);
  const xpattrinfo_t* attrs = info.attrs;
  const uint64_t attrCount = info.attrCount;
  for (uint64_t i = 0; attrs && i < attrCount; ++i) node.addAttr(attrs[i].name, attrs[i].value);
  const xpnodeinfo_t* children = info.children;
  const uint64_t childCount = info.childCount;
  // Each level of nesting in the file costs one level of recursion here. A null child list is
  // skipped whatever its count says.
  for (uint64_t i = 0; children && i < childCount; ++i) node.addChild(copyNode(children[i]));
  return node;
}

unsigned writeErrorToResult(unsigned error) {
  switch (error) {
    case XPD_E_NO_MEMORY: return 7;
    case XPD_E_NO_FOLDER: return 31;
    case XPD_E_EXISTS: return 33;
    case XPD_E_PERMISSION: return 34;
    case XPD_E_NO_SPACE: return 35;
    default: return 1;
  }
}

// Opens path in the session; false (logged) when it cannot be read.
bool openFile(XmlSession& s, const char* path) {
  // A path with no buffer makes the plug-in read the file; generateSimpleQolt passes the reverse,
  // a buffer and no path.
  const unsigned e = s.createDoc(&s.doc, &s.context, path, nullptr, 0, nullptr);
  if (e == XPD_OK && s.doc) return true;
  COMLOG_E(e, "failed to read file %s.", path);
  // Cleared so that the destructor does not close a document that failed to open.
  s.doc = nullptr;
  return false;
}

}  // namespace

unsigned readServiceOperation(const char* path, std::string* service, std::string* operation) {
  if (!path || !service || !operation) {
    COMLOG_E(0, "invalid parameter.");
    return 1;
  }
  try {
    XmlSession s;
    s.ref = loadXmlLib(&s.createDoc, &s.selectNodes, &s.readNode, &s.closeDoc, nullptr, nullptr, nullptr);
    if (!s.ref) return 1;
    if (!openFile(s, path)) return 1;
    void* serviceNode = s.selectNodes(s.context, kServiceXPath, kNamespaces);
    void* operationNode = s.selectNodes(s.context, kOperationXPath, kNamespaces);
    // A missing node has its own result, 8, so that callers can tell a readable but incomplete
    // file from one that cannot be read.
    if (!serviceNode || !operationNode) {
      COMLOG_E(0, "failed to find nodes:service(%p):operation(%p).", serviceNode, operationNode);
      return 8;
    }
    const xpnodeinfo_t* serviceInfo = nullptr;
    const xpnodeinfo_t* operationInfo = nullptr;
    // Both nodes are read before either output is assigned, so a failed read leaves both strings
    // as they were.
    if (s.readNode(serviceNode, &serviceInfo) != XPD_OK || !serviceInfo ||
        s.readNode(operationNode, &operationInfo) != XPD_OK || !operationInfo) {
      COMLOG_E(0, "failed to read node contents.");
      return 1;
    }
    *service = textOf(serviceInfo->value);
    *operation = textOf(operationInfo->value);
    return 0;
  } catch (...) {
    COMLOG_E(0, "memory shortage in readServiceOperation.");
    return 1;
  }
}

unsigned readQoltXml(const char* path, std::vector<node_t>* nodes) {
  if (!path || !nodes) {
    COMLOG_E(0, "invalid parameter.");
    return 1;
  }
  try {
    XmlSession s;
    s.ref =
        loadXmlLib(&s.createDoc, &s.selectNodes, &s.readNode, &s.closeDoc, nullptr, nullptr, &s.listGetNext);
    if (!s.ref) return 1;
    if (!openFile(s, path)) return 1;
    // Collected first, so a failure part-way leaves the caller's list as it was.
    std::vector<node_t> read;
    // An empty parameter set selects null at once, so the loop body does not run and the call
    // still gives 0.
    for (void* n = s.selectNodes(s.context, kParamsXPath, kNamespaces); n; n = s.listGetNext(n)) {
      const xpnodeinfo_t* info = nullptr;
      if (s.readNode(n, &info) != XPD_OK || !info) {
        COMLOG_E(0, "failed to read node contents.");
        return 1;
      }
      read.push_back(copyNode(*info));
    }
    nodes->insert(nodes->end(), read.begin(), read.end());
    return 0;
  } catch (...) {
    COMLOG_E(0, "memory shortage in readQoltXml.");
    return 1;
  }
}

unsigned generateSimpleQolt(const char* service, const char* operation, const char* path) {
  if (!service || !operation || !path) {
    COMLOG_E(0, "invalid parameter.");
    return 1;
  }
  try {
    // Service and operation are escaped: they are texts, never markup.
    const std::string text =
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\" ?>") +
        "<cmd xmlns:" QOLT_NS_COMMON_PREFIX "=\"" QOLT_NS_COMMON_URI "\" xmlns:" QOLT_NS_VENDOR_PREFIX
        "=\"" QOLT_NS_VENDOR_URI
        "\">"
        "<qolt:contents><qolt:operation>" +
        velmora::xmlsupport::escaped(operation, velmora::xmlsupport::XmlPlace::kContent) +
        "</qolt:operation><qolt:param_set servicetype=\"" +
        velmora::xmlsupport::escaped(service, velmora::xmlsupport::XmlPlace::kAttribute) +
        "\"></qolt:param_set></qolt:contents></cmd>";
    XmlSession s;
    s.ref =
        loadXmlLib(&s.createDoc, nullptr, nullptr, &s.closeDoc, &s.getLastError, &s.serializeDoc, nullptr);
    if (!s.ref) return 1;
    const unsigned created =
        s.createDoc(&s.doc, &s.context, nullptr, reinterpret_cast<const unsigned char*>(text.data()),
                    text.size(), nullptr);
    if (created != XPD_OK || !s.doc) {
      COMLOG_E(created, "failed to create xml doc.");
      s.doc = nullptr;
      return 1;
    }
    // There is no check for an existing file here: the rule that none is replaced rests on the
    // plug-in refusing the write, which becomes 33 below.
    if (s.serializeDoc(s.doc, path, nullptr, nullptr, XP_SERIALIZE_FILE) == XPD_OK) return 0;
    // The cause is fetched before returning, while the session still holds the document open.
    const unsigned error = s.getLastError(s.doc);
    COMLOG_E(error, "failed to write file %s.", path);
    return writeErrorToResult(error);
  } catch (...) {
    COMLOG_E(0, "memory shortage in generateSimpleQolt.");
    // An exception gives 7 here, whereas the two reading functions give 1 for it.
    return 7;
  }
}
