// Document core life cycle and handle checks.

#include <libxml/parser.h>

#include <new>

#include "internal.h"
#include "xmlSupport/libxml_setup.h"

namespace velmora::xmlpxd {

DocCore::~DocCore() {
  // Detached subtrees first: freeing a node reads its document's dictionary. Only the tops are
  // freed (a parked node that was put back somewhere has a parent and goes with that tree);
  // the tops are all found before any is freed.
  std::vector<xmlNodePtr> tops;
  tops.reserve(detached.size());
  for (xmlNodePtr node : detached) {
    if (node->parent == nullptr) tops.push_back(node);
  }
  for (xmlNodePtr node : tops) xmlFreeNode(node);  // frees attributes too (xmlFreeProp)
  detached.clear();
  if (doc) xmlFreeDoc(doc);
}

void retain(DocCore* core) { core->refs.fetch_add(1, std::memory_order_relaxed); }

void release(DocCore* core) {
  if (core && core->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete core;
}

NodeHandle* newNodeHandle(DocCore* core, xmlNodePtr node) {
  auto* handle = new (std::nothrow) NodeHandle;
  if (!handle) return nullptr;
  handle->core = core;
  handle->node = node;
  retain(core);
  return handle;
}

namespace {

uint32_t magicOf(const void* handle) { return *static_cast<const uint32_t*>(handle); }

}  // namespace

bool documentOf(const void* handle, Target& out, unsigned& err) {
  if (!handle) {
    err = XPD_E_INVALID_ARG;
    return false;
  }
  if (magicOf(handle) != kDocMagic) {
    err = magicOf(handle) == kNodeMagic ? XPD_E_WRONG_NODE : XPD_E_INVALID_ARG;
    return false;
  }
  const auto* h = static_cast<const DocHandle*>(handle);
  out.core = h->core;
  out.node = reinterpret_cast<xmlNodePtr>(h->core->doc);
  out.isDocument = true;
  return true;
}

bool nodeOf(const void* handle, Target& out, unsigned& err) {
  if (!handle) {
    err = XPD_E_INVALID_ARG;
    return false;
  }
  if (magicOf(handle) != kNodeMagic) {
    err = magicOf(handle) == kDocMagic ? XPD_E_WRONG_NODE : XPD_E_INVALID_ARG;
    return false;
  }
  const auto* h = static_cast<const NodeHandle*>(handle);
  out.core = h->core;
  out.node = h->node;
  out.isDocument = false;
  return true;
}

bool anyOf(const void* handle, Target& out, unsigned& err) {
  if (handle && magicOf(handle) == kDocMagic) return documentOf(handle, out, err);
  return nodeOf(handle, out, err);
}

bool elementOf(const void* handle, Target& out, unsigned& err) {
  if (!nodeOf(handle, out, err)) return false;
  if (!out.isElement()) {
    err = XPD_E_WRONG_NODE;
    return false;
  }
  return true;
}

bool attributeOf(const void* handle, Target& out, unsigned& err) {
  if (!nodeOf(handle, out, err)) return false;
  if (!out.isAttribute()) {
    err = XPD_E_WRONG_NODE;
    return false;
  }
  return true;
}

void ensureLibxml() { velmora::xmlsupport::setUp(); }

}  // namespace velmora::xmlpxd
