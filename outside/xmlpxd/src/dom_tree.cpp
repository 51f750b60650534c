// Tree entry points: node handles, navigation, creating, cloning, moving and removing elements.

#include <libxml/tree.h>

#include "exports.h"

using namespace velmora::xmlpxd;

namespace {

// Turns a lookup's result into the caller's handle; a null node means "nothing there", so the
// navigation functions need no check of their own. Each success makes a new handle with its own
// reference to the core, to be given back through DeleteNode, even if the node already has
// handles.
void* handleOrFail(DocCore* core, xmlNodePtr node, unsigned* err) {
  if (!node) {
    setErr(err, XPD_E_NOT_FOUND);
    return nullptr;
  }
  NodeHandle* handle = newNodeHandle(core, node);
  setErr(err, handle ? XPD_OK : XPD_E_NO_MEMORY);
  return handle;
}

// The node passed in is itself a candidate, so a caller looking for the next element has to pass
// node->next.
xmlNodePtr firstElement(xmlNodePtr node) {
  while (node && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

// False for a detached node, which has no parent, and for the top of a parked subtree.
bool isDocumentElement(xmlNodePtr node) { return node->parent && node->parent->type == XML_DOCUMENT_NODE; }

// True when `ancestor` is node or one of its ancestors.
bool isSelfOrAncestor(xmlNodePtr ancestor, xmlNodePtr node) {
  for (xmlNodePtr p = node; p; p = p->parent) {
    if (p == ancestor) return true;
  }
  return false;
}

// A child that may be put below `parent`: an element of the same document that is neither the
// document element nor parent itself or one of its ancestors.
bool canPlace(const Target& parent, const Target& child) {
  // The cores must match because a node is freed along with its own document and uses that
  // document's dictionary. Putting an element below itself or its own descendant would turn the
  // tree into a ring, on which the walks here would not end.
  return parent.core == child.core && !isDocumentElement(child.node) &&
         !isSelfOrAncestor(child.node, parent.node);
}

// Makes sure every namespace used in the moved subtree is declared in scope at its new place.
void reconcile(DocCore* core, xmlNodePtr moved) {
  xmlReconciliateNs(core->doc, moved);
  core->touched();
}

std::vector<xmlNodePtr> descendantsNamed(xmlNodePtr top, std::string_view name) {
  std::vector<xmlNodePtr> out;
  // Walks in document order without recursion, so deep nesting costs no stack. With a(b) and c
  // below top: a, then its child b; b has no next, so the walk climbs to a and goes on to c; c has
  // no next either, and climbing reaches top, which ends it before top's own siblings. Only
  // elements are entered, which keeps the walk out of the entity declarations that entity
  // references point to.
  xmlNodePtr cur = top->children;
  while (cur) {
    if (cur->type == XML_ELEMENT_NODE) {
      if (nameEquals(cur, name)) out.push_back(cur);
      if (cur->children) {
        cur = cur->children;
        continue;
      }
    }
    while (cur && !cur->next) {
      cur = cur->parent;
      if (cur == top) return out;
    }
    if (cur) cur = cur->next;
  }
  return out;
}

void* createChild(void* parent, const char* qualifiedName, const char* value, const char* namespaceURI,
                  int isCData, unsigned* err) {
  Target p;
  unsigned e = XPD_OK;
  if (!elementOf(parent, p, e)) {
    setErr(err, e);
    return nullptr;
  }
  if (value && *value && !isXmlText(value)) {
    setErr(err, XPD_E_INVALID_ARG);
    return nullptr;
  }
  xmlNodePtr element = newElementFor(p.node, qualifiedName, namespaceURI, e);
  if (!element) {
    setErr(err, e);
    return nullptr;
  }
  xmlAddChild(p.node, element);
  p.core->touched();
  // A null or empty value leaves the new element without children.
  if (value && *value) {
    e = replaceElementValue(element, value, isCData != 0);
    if (e != XPD_OK) {
      // No handle to the element has been given out yet, so it can be freed outright instead of
      // being parked.
      xmlUnlinkNode(element);
      xmlFreeNode(element);
      setErr(err, e);
      return nullptr;
    }
  }
  return handleOrFail(p.core, element, err);
}

}  // namespace

extern "C" {

XPD_API int DeleteNode(void* node) {
  if (!node || *static_cast<uint32_t*>(node) != kNodeMagic) return 0;
  auto* handle = static_cast<NodeHandle*>(node);
  handle->magic = kDeadMagic;
  // Only the handle goes; the node stays in its tree, and RemoveElement is what takes it out. If
  // this was the last reference to the core, the whole document is freed here.
  release(handle->core);
  delete handle;
  return 1;
}

XPD_API void* GetDocumentElement(const void* doc, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target t;
    unsigned e = XPD_OK;
    if (!documentOf(doc, t, e)) {
      setErr(err, e);
      return nullptr;
    }
    return handleOrFail(t.core, xmlDocGetRootElement(t.core->doc), err);
  });
}

XPD_API void* CreateElement(void* parent, const char* qualifiedName, const char* namespaceURI,
                            unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr),
                 [&] { return createChild(parent, qualifiedName, nullptr, namespaceURI, 0, err); });
}

XPD_API void* CreateElementWithValue(void* parent, const char* qualifiedName, const char* value,
                                     const char* namespaceURI, int isCData, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr),
                 [&] { return createChild(parent, qualifiedName, value, namespaceURI, isCData, err); });
}

XPD_API uint64_t GetElementsByElementName(const void* node, const char* name, void** nodes, uint64_t capacity,
                                          uint64_t* written, unsigned* err) {
  // Set before the work starts, so it reads 0 after a failure too, an exception included.
  if (written) *written = 0;
  return guarded(err, uint64_t{0}, [&]() -> uint64_t {
    Target t;
    unsigned e = XPD_OK;
    if (!anyOf(node, t, e) || (!t.isDocument && !t.isElement()) || !name) {
      // A failed handle check has set e and takes precedence. If e is still XPD_OK, either the
      // name is null or the handle is an attribute's. The null test must come before
      // descendantsNamed, which makes a string_view of the name.
      setErr(err, e != XPD_OK ? e : (!name ? XPD_E_INVALID_ARG : XPD_E_WRONG_NODE));
      return 0;
    }
    uint64_t n = deliverNodes(t.core, descendantsNamed(t.node, name), nodes, capacity, written, e);
    setErr(err, e);
    return n;
  });
}

XPD_API uint64_t GetAllChildElements(const void* element, void** nodes, uint64_t capacity, uint64_t* written,
                                     unsigned* err) {
  if (written) *written = 0;
  return guarded(err, uint64_t{0}, [&]() -> uint64_t {
    Target t;
    unsigned e = XPD_OK;
    if (!anyOf(element, t, e) || (!t.isDocument && !t.isElement())) {
      setErr(err, e != XPD_OK ? e : XPD_E_WRONG_NODE);
      return 0;
    }
    // A caller listing the children mostly reads their texts and attributes next: those nodes
    // are fetched from memory while the walk goes on instead of one by one afterwards.
    auto next = [](xmlNodePtr c) {
      // A prefetch of a null or stale address does not fault, so a childless element needs no test
      // here.
      __builtin_prefetch(c->children);
      if (c->properties) __builtin_prefetch(c->properties);
      return firstElement(c->next);
    };
    uint64_t n = deliverWalk(t.core, firstElement(t.node->children), next, nodes, capacity, written, e);
    setErr(err, e);
    return n;
  });
}

XPD_API void* GetFirstChild(const void* node, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target t;
    unsigned e = XPD_OK;
    if (!anyOf(node, t, e)) {
      setErr(err, e);
      return nullptr;
    }
    // An attribute's children are its value's text nodes, so it has no child element to report.
    // For a document handle this finds the document element.
    xmlNodePtr first = t.isAttribute() ? nullptr : firstElement(t.node->children);
    return handleOrFail(t.core, first, err);
  });
}

XPD_API void* GetNextSibling(const void* node, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(node, t, e)) {
      setErr(err, e);
      return nullptr;
    }
    return handleOrFail(t.core, firstElement(t.node->next), err);
  });
}

XPD_API void* GetParentNode(const void* node, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target t;
    unsigned e = XPD_OK;
    if (!nodeOf(node, t, e)) {
      setErr(err, e);
      return nullptr;
    }
    xmlNodePtr parent = t.node->parent;
    // The document element's parent is the document, which is no element: the caller gets
    // XPD_E_NOT_FOUND, the same as for a detached node.
    if (parent && parent->type != XML_ELEMENT_NODE) parent = nullptr;
    return handleOrFail(t.core, parent, err);
  });
}

XPD_API void* CloneElement(const void* element, int deep, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(element, t, e)) {
      setErr(err, e);
      return nullptr;
    }
    // 1: with descendants; 2: with attributes and namespaces only.
    xmlNodePtr copy = xmlDocCopyNode(t.node, t.core->doc, deep ? 1 : 2);
    if (!copy) {
      setErr(err, XPD_E_NO_MEMORY);
      return nullptr;
    }
    // The copy has no parent, so nothing would free it until the core has it on its detached list.
    // If parking throws, it is freed here and the exception goes on to guarded, which turns it
    // into an error code.
    try {
      t.core->park(copy);
    } catch (...) {
      xmlFreeNode(copy);
      throw;
    }
    return handleOrFail(t.core, copy, err);
  });
}

XPD_API void* AppendChild(void* parent, void* child, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target p, c;
    unsigned e = XPD_OK;
    if (!elementOf(parent, p, e) || !elementOf(child, c, e)) {
      setErr(err, e);
      return nullptr;
    }
    if (!canPlace(p, c)) {
      setErr(err, XPD_E_INVALID_ARG);
      return nullptr;
    }
    xmlUnlinkNode(c.node);
    xmlAddChild(p.node, c.node);
    // Done for a child moved within the tree as well as for a parked one. From here on the
    // parent's tree owns the node.
    c.core->unpark(c.node);
    reconcile(p.core, c.node);
    return handleOrFail(p.core, c.node, err);
  });
}

XPD_API unsigned RemoveElement(void* element) {
  return guardedCode([&]() -> unsigned {
    Target t;
    unsigned e = XPD_OK;
    if (!elementOf(element, t, e)) return e;
    // Taking the document element out would leave a document without a root; it can be neither
    // removed nor moved.
    if (isDocumentElement(t.node)) return XPD_E_INVALID_ARG;
    if (!t.node->parent) return XPD_OK;  // already out of the tree
    t.core->park(t.node);                // may throw before anything changed
    xmlUnlinkNode(t.node);
    t.core->touched();
    return XPD_OK;
  });
}

XPD_API void* ReplaceChild(void* parent, void* newChild, void* oldChild, unsigned* err) {
  return guarded(err, static_cast<void*>(nullptr), [&]() -> void* {
    Target p, n, o;
    unsigned e = XPD_OK;
    if (!elementOf(parent, p, e) || !elementOf(newChild, n, e) || !elementOf(oldChild, o, e)) {
      setErr(err, e);
      return nullptr;
    }
    // oldChild must be a direct child of parent; a deeper descendant counts as not found.
    if (o.core != p.core || o.node->parent != p.node) {
      setErr(err, XPD_E_NOT_FOUND);
      return nullptr;
    }
    // Replacing a node by itself changes nothing and just returns a handle. Otherwise, with
    // children a and b, replacing a by b parks a, unlinks b, and puts b in a's place: the parent
    // ends up with b alone, and a stays alive under the core.
    if (n.node != o.node) {
      if (!canPlace(p, n)) {
        setErr(err, XPD_E_INVALID_ARG);
        return nullptr;
      }
      p.core->park(o.node);  // may throw before anything changed
      xmlUnlinkNode(n.node);
      xmlReplaceNode(o.node, n.node);
      p.core->unpark(n.node);
      reconcile(p.core, n.node);
    }
    // The replaced child is returned, not the new one; it can be put back with AppendChild.
    return handleOrFail(p.core, o.node, err);
  });
}

}  // extern "C"
