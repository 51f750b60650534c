/*
 * Keeps parameter lists in the order of the known-tag table and converts their nodes into plain C
 * records. add_node settles duplicates first and then inserts at the position the table asks for.
 * XmlElemKeyValue_from and cleanup_XmlElemKeyValue belong together: the first builds a deep copy
 * with C allocations, the second frees it, also when the conversion stops halfway.
 */
#include "qoltseq/qolt_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "logsink/logsink.h"
#include "qoltseq/qolt_optable.h"

namespace {

// Index of name in KNOWN_TAGS_ORDER, or -1.
int knownTagIndex(const std::string& name) {
  for (unsigned i = 0; i < KNOWN_TAGS_ORDER_COUNT && KNOWN_TAGS_ORDER[i] != nullptr; ++i) {
    if (name == KNOWN_TAGS_ORDER[i]) return static_cast<int>(i);
  }
  return -1;
}

// Walks back through the table from the tag's own index and returns the place behind the first
// earlier tag found in the list. With qolt:jobID and qolt:papersize present, qolt:format lands
// right after qolt:jobID. Unknown names go to the end, and a known tag without a predecessor goes
// to the front.
std::vector<node_t>::iterator insertPosition(std::vector<node_t>& list, const std::string& name) {
  const int index = knownTagIndex(name);
  if (index < 0) return list.end();
  for (int earlier = index - 1; earlier >= 0; --earlier) {
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const node_t& n) { return n.getName() == KNOWN_TAGS_ORDER[earlier]; });
    if (found != list.end()) return std::next(found);
  }
  return list.begin();
}

}  // namespace

namespace qolt_rules {

// The replace flag matters only when allowSameKey is false; a duplicate is then either refused or
// replaced.
bool add_node(std::vector<node_t>* list, const node_t& node, bool replace, bool allowSameKey) {
  if (list == nullptr || node.getName().empty()) return false;
  try {
    if (!allowSameKey) {
      auto sameName = [&](const node_t& n) { return n.getName() == node.getName(); };
      if (std::any_of(list->begin(), list->end(), sameName)) {
        if (!replace) return false;
        list->erase(std::remove_if(list->begin(), list->end(), sameName), list->end());
      }
    }
    // The position is computed only now, because the erase above invalidates iterators.
    list->insert(insertPosition(*list, node.getName()), node);
    return true;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "memory shortage in qolt_rules::add_node.");
    return false;
  }
}

}  // namespace qolt_rules

// Children and attributes are elements of one array each, so their contents are cleaned
// recursively while the array is freed once. The record itself stays with the caller and is
// zeroed, which makes a repeated call harmless.
void cleanup_XmlElemKeyValue(tagXmlElemKeyValue* node) {
  if (node == nullptr) return;
  free(node->pName);
  free(node->pValue);
  if (node->pChildren != nullptr) {
    for (uint32_t i = 0; i < node->childNum; ++i) cleanup_XmlElemKeyValue(&node->pChildren[i]);
    free(node->pChildren);
  }
  if (node->pAttrs != nullptr) {
    for (uint32_t i = 0; i < node->attrNum; ++i) cleanup_XmlElemKeyValue(&node->pAttrs[i]);
    free(node->pAttrs);
  }
  *node = tagXmlElemKeyValue{};
}

// Overwrites out without freeing it, so it must not own anything yet. On success the caller owns
// the copy and releases it with cleanup_XmlElemKeyValue.
tagXmlElemKeyValue* XmlElemKeyValue_from(const node_t& node, tagXmlElemKeyValue* out) {
  if (out == nullptr) return nullptr;
  *out = tagXmlElemKeyValue{};
  out->pName = strdup(node.getName().c_str());
  out->pValue = strdup(node.getValue().c_str());
  out->cdata = node.isCData() ? 1 : 0;
  bool ok = out->pName != nullptr && out->pValue != nullptr;

  const size_t children = node.getChildCount();
  if (ok && children > 0) {
    // calloc leaves unfilled elements with null pointers, which the cleanup after a partial
    // failure relies on.
    out->pChildren = static_cast<tagXmlElemKeyValue*>(calloc(children, sizeof(tagXmlElemKeyValue)));
    ok = out->pChildren != nullptr && children <= UINT32_MAX;
    if (ok) out->childNum = static_cast<uint32_t>(children);
    for (size_t i = 0; ok && i < children; ++i) {
      ok = XmlElemKeyValue_from(*node.getChild(i), &out->pChildren[i]) != nullptr;
    }
  }
  const size_t attrs = node.getAttrCount();
  if (ok && attrs > 0) {
    out->pAttrs = static_cast<tagXmlElemKeyValue*>(calloc(attrs, sizeof(tagXmlElemKeyValue)));
    ok = out->pAttrs != nullptr && attrs <= UINT32_MAX;
    if (ok) out->attrNum = static_cast<uint32_t>(attrs);
    for (size_t i = 0; ok && i < attrs; ++i) {
      // getAttr builds strings and can throw; catching it here leads to the common cleanup below.
      try {
        const auto attr = node.getAttr(i);
        out->pAttrs[i].pName = strdup(attr.first.c_str());
        out->pAttrs[i].pValue = strdup(attr.second.c_str());
        ok = out->pAttrs[i].pName != nullptr && out->pAttrs[i].pValue != nullptr;
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    }
  }
  if (!ok) {
    COMLOG_E(0, "memory shortage in XmlElemKeyValue_from.");
    cleanup_XmlElemKeyValue(out);
    return nullptr;
  }
  return out;
}
