// Request-file ("xp") entry points: a read-mostly view where every handle and node description
// belongs to the document.

#include <libxml/tree.h>

#include <cstring>
#include <deque>
#include <unordered_map>

#include "exports.h"

using namespace velmora::xmlpxd;

namespace {

// Both handle structs start with their magic, so a void* from the caller can be told apart by its
// first four bytes.
constexpr uint32_t kXpDocMagic = 0x58505844u;   // "XPXD"
constexpr uint32_t kXpNodeMagic = 0x5850584Eu;  // "XPXN"
// Deeper than the parser ever builds; a guard for the recursive description only.
constexpr int kMaxDescribeDepth = 1024;

struct XpDoc;
struct XpSelection;

// A node handle is a place in a selection, not a node. The same XML node found by two queries has
// two handles, each with its own neighbours.
struct XpNode {
  uint32_t magic = kXpNodeMagic;
  XpDoc* doc = nullptr;
  XpSelection* selection = nullptr;
  size_t index = 0;
};

// The two vectors run in parallel: positions[i] stands for nodes[i]. Neither may grow once
// newSelection has filled it, because callers hold addresses into positions.
struct XpSelection {
  std::vector<xmlNodePtr> nodes;
  std::vector<XpNode> positions;
};

// Owns whatever the xp calls hand out, so handles, names and descriptions stay valid until
// xpCloseDoc. Each query adds a selection that is kept until then.
struct XpDoc {
  uint32_t magic = kXpDocMagic;
  DocCore* core = nullptr;
  unsigned lastError = XPD_OK;
  std::deque<XpSelection> selections;  // a deque keeps positions at fixed addresses
  std::unordered_map<xmlNodePtr, const xpnodeinfo_t*> described;
  std::deque<std::string> texts;
  std::deque<std::vector<xpnodeinfo_t>> nodeArrays;
  std::deque<std::vector<xpattrinfo_t>> attrArrays;
  std::deque<xpnodeinfo_t> tops;
  std::string serialized;

  ~XpDoc() { release(core); }

  // Returns a pointer that survives later calls, since push_back on a deque does not move the
  // strings already in it.
  const char* keep(std::string text) {
    texts.push_back(std::move(text));
    return texts.back().c_str();
  }

  XpNode* newSelection(std::vector<xmlNodePtr> nodes) {
    XpSelection& s = selections.emplace_back();
    s.nodes = std::move(nodes);
    // Sized once before any address is taken; growing it later would move the positions and leave
    // their handles dangling.
    s.positions.resize(s.nodes.size());
    for (size_t i = 0; i < s.nodes.size(); ++i) {
      s.positions[i].doc = this;
      s.positions[i].selection = &s;
      s.positions[i].index = i;
    }
    return s.positions.empty() ? nullptr : &s.positions[0];
  }
};

XpDoc* xpDocOf(void* handle) {
  return handle && *static_cast<uint32_t*>(handle) == kXpDocMagic ? static_cast<XpDoc*>(handle) : nullptr;
}

XpNode* xpNodeOf(void* handle) {
  return handle && *static_cast<uint32_t*>(handle) == kXpNodeMagic ? static_cast<XpNode*>(handle) : nullptr;
}

xmlNodePtr nodeAt(const XpNode* n) { return n->selection->nodes[n->index]; }

// Fills out with the node's whole element subtree. Strings and arrays go into doc's deques and out
// just points at them, so a refusal halfway leaves unused pieces there until the document closes.
bool describe(XpDoc& doc, xmlNodePtr node, xpnodeinfo_t& out, int depth) {
  if (depth > kMaxDescribeDepth) return false;
  std::memset(&out, 0, sizeof out);
  out.name = doc.keep(qualifiedName(node));
  out.value = doc.keep(elementValue(node));
  if (node->type != XML_ELEMENT_NODE) return true;
  out.cdata = hasCDataChild(node) ? 1 : 0;

  auto& attrs = doc.attrArrays.emplace_back();
  for (xmlAttrPtr a = node->properties; a; a = a->next) {
    auto* an = reinterpret_cast<xmlNodePtr>(a);
    attrs.push_back({doc.keep(qualifiedName(an)), doc.keep(elementValue(an))});
  }
  out.attrCount = attrs.size();
  // Taken after the last push_back, because growth may move the array.
  out.attrs = attrs.empty() ? nullptr : attrs.data();

  size_t n = 0;
  for (xmlNodePtr c = node->children; c; c = c->next) n += c->type == XML_ELEMENT_NODE;
  // Allocated at its final size, so children[i] stays put while the recursion adds further arrays
  // to the same deque.
  auto& children = doc.nodeArrays.emplace_back(n);
  size_t i = 0;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE && !describe(doc, c, children[i++], depth + 1)) return false;
  }
  out.childCount = n;
  out.children = n ? children.data() : nullptr;
  return true;
}

}  // namespace

extern "C" {

XPD_API unsigned xpCreateDoc(void** doc, void** context, const char* path, const unsigned char* bytes,
                             unsigned long size, const char* /*reserved*/) {
  return guardedCode([&]() -> unsigned {
    if (!doc || !context) return XPD_E_INVALID_ARG;
    *doc = nullptr;
    *context = nullptr;
    // Exactly one source must be given: two nulls or two pointers make the comparison true and are
    // refused.
    if ((path == nullptr) == (bytes == nullptr)) return XPD_E_INVALID_ARG;
    unsigned e = XPD_OK;
    xmlDocPtr parsed = path ? parseFile(path, e) : parseBytes(bytes, size, e);
    if (!parsed) return e;
    auto* core = new (std::nothrow) DocCore(parsed);
    if (!core) {
      xmlFreeDoc(parsed);
      return XPD_E_NO_MEMORY;
    }
    auto* d = new (std::nothrow) XpDoc;
    if (!d) {
      release(core);
      return XPD_E_NO_MEMORY;
    }
    d->core = core;
    // Caught here so that d is deleted; its destructor also releases core. Both outputs are still
    // null at this point.
    try {
      *context = d->newSelection({xmlDocGetRootElement(parsed)});
    } catch (...) {
      delete d;
      return XPD_E_NO_MEMORY;
    }
    *doc = d;
    return XPD_OK;
  });
}

// Returns the first match as a handle, and xpListGetNext walks the rest. No match gives null with
// XPD_E_NOT_FOUND as the last error, while a bad context handle has no document to record an error
// in.
XPD_API void* xpXPathSelectNodes(void* context, const char* xpath, const char* namespaces) {
  XpNode* ctx = xpNodeOf(context);
  if (!ctx) return nullptr;
  XpDoc& doc = *ctx->doc;
  unsigned code = XPD_OK;
  void* first = nullptr;
  code = guardedCode([&]() -> unsigned {
    ExtraNamespaces extra;
    if (!xpath || !parseNamespaceDeclarations(namespaces, extra)) return XPD_E_INVALID_ARG;
    std::vector<xmlNodePtr> found;
    unsigned e = selectNodes(doc.core->doc, nodeAt(ctx), xpath, documentNamespaces(*doc.core), &extra, found);
    if (e != XPD_OK) return e;
    if (found.empty()) return XPD_E_NOT_FOUND;
    first = doc.newSelection(std::move(found));
    return XPD_OK;
  });
  doc.lastError = code;
  return code == XPD_OK ? first : nullptr;
}

XPD_API unsigned xpReadNode(void* node, const xpnodeinfo_t** info) {
  XpNode* n = xpNodeOf(node);
  if (!n || !info) return XPD_E_INVALID_ARG;
  *info = nullptr;
  XpDoc& doc = *n->doc;
  unsigned code = guardedCode([&]() -> unsigned {
    xmlNodePtr target = nodeAt(n);
    if (auto it = doc.described.find(target); it != doc.described.end()) {
      *info = it->second;
      return XPD_OK;
    }
    // Placed in the deque before it is filled, so the address cached in described stays valid. The
    // cache is keyed by the node asked for; its children are not entered, and reading one directly
    // builds its own description.
    xpnodeinfo_t& top = doc.tops.emplace_back();
    if (!describe(doc, target, top, 0)) return XPD_E_REFUSED;
    doc.described.emplace(target, &top);
    *info = &top;
    return XPD_OK;
  });
  doc.lastError = code;
  return code;
}

XPD_API void xpCloseDoc(void* doc) {
  if (XpDoc* d = xpDocOf(doc)) {
    // Cleared before the delete, so the handle stops counting as a document before its contents
    // are torn down.
    d->magic = kDeadMagic;
    delete d;
  }
}

XPD_API unsigned xpGetLastError(void* doc) {
  XpDoc* d = xpDocOf(doc);
  return d ? d->lastError : XPD_E_INVALID_ARG;
}

XPD_API unsigned xpSerializeDoc(void* doc, const char* path, const unsigned char** bytes, unsigned long* size,
                                unsigned flags) {
  XpDoc* d = xpDocOf(doc);
  if (!d) return XPD_E_INVALID_ARG;
  unsigned code = guardedCode([&]() -> unsigned {
    std::string text;
    unsigned e = XPD_OK;
    // flags is compared as a whole value, so the modes cannot be combined, and each mode refuses
    // the arguments of the other.
    if (flags == XP_SERIALIZE_FILE) {
      if (!path || !*path || bytes || size) return XPD_E_INVALID_ARG;
      if (!serialize(d->core->doc, text, e)) return e;
      return writeFileAtomically(path, text, false);
    }
    if (flags == XP_SERIALIZE_MEMORY) {
      if (path || !bytes || !size) return XPD_E_INVALID_ARG;
      if (!serialize(d->core->doc, text, e)) return e;
      // The caller's bytes live in the document until the next successful memory serialization or
      // xpCloseDoc. A failed serialize returns earlier and leaves the previous bytes alone.
      d->serialized.swap(text);
      *bytes = reinterpret_cast<const unsigned char*>(d->serialized.data());
      *size = d->serialized.size();
      return XPD_OK;
    }
    return XPD_E_INVALID_ARG;
  });
  d->lastError = code;
  return code;
}

XPD_API void* xpListGetNext(void* node) {
  XpNode* n = xpNodeOf(node);
  // Compares index + 1 with the size, so the last position, and the sole one of a one-node
  // selection, has no next.
  if (!n || n->index + 1 >= n->selection->positions.size()) return nullptr;
  return &n->selection->positions[n->index + 1];
}

// Counts the whole selection whichever position is passed: the third of five still gives 5.
XPD_API uint64_t xpListGetCount(void* node) {
  XpNode* n = xpNodeOf(node);
  return n ? n->selection->nodes.size() : 0;
}

}  // extern "C"
