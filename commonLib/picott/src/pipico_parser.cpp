/*
 * Searches and builds trees of name/value nodes held in plain C arrays. The tree look-ups ignore
 * the case of names and share one depth-first walk, which hands each node to a visitor that
 * decides how to go on. A parser look-up that runs out of memory gives an empty, null or zero
 * result instead of a partial one. The building half allocates with calloc and strdup, and
 * DeleteNode releases such arrays together with everything hung below them.
 */
#include "picott/pipico_parser.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "logsink/logsink.h"

namespace {

// A name searched for, with its length: names of another length cannot match whatever the case, and
// most names of an answer are told apart by their length alone, with no comparison.
class SoughtName {
 public:
  // The name must not be null and must outlive this object, since the pointer is kept and not the
  // text.
  explicit SoughtName(const char* name) : name_(name), length_(strlen(name)) {}
  bool matches(const tagXmlElemKeyValue* node) const {
    // Measuring stops one character past the sought length: against a sought name of 3 characters,
    // a name of 10 measures 4 and is rejected before strcasecmp runs.
    return node->pName != nullptr && strnlen(node->pName, length_ + 1) == length_ &&
           strcasecmp(node->pName, name_) == 0;
  }

 private:
  const char* name_;
  size_t length_;
};

// A null array counts as empty whatever childNum says, so the loops that use this count need no
// null check of their own.
uint32_t childCount(const tagXmlElemKeyValue* node) {
  return node->pChildren != nullptr ? node->childNum : 0;
}

uint32_t attrCount(const tagXmlElemKeyValue* node) { return node->pAttrs != nullptr ? node->attrNum : 0; }

// Nodes still to visit, last in first out. A walk keeps them in place unless the tree is unusually
// wide or deep, so a look-up costs no allocation.
class PendingNodes {
 public:
  explicit PendingNodes(const tagXmlElemKeyValue* root) { push(root); }
  bool empty() const { return inPlace_ == 0 && spilled_.empty(); }
  void push(const tagXmlElemKeyValue* node) {
    // Spilled nodes are newer than those in place: spilling starts only when place_ is full, and
    // pop empties spilled_ before it touches place_. That keeps the order last in, first out
    // across both stores.
    if (spilled_.empty() && inPlace_ < kInPlace)
      place_[inPlace_++] = node;
    else
      spilled_.push_back(node);
  }
  const tagXmlElemKeyValue* pop() {
    // The caller checks empty() first; popping with nothing left would take inPlace_ below zero.
    if (spilled_.empty()) return place_[--inPlace_];
    const tagXmlElemKeyValue* node = spilled_.back();
    spilled_.pop_back();
    return node;
  }

 private:
  static constexpr size_t kInPlace = 64;
  const tagXmlElemKeyValue* place_[kInPlace];
  size_t inPlace_ = 0;
  std::vector<const tagXmlElemKeyValue*> spilled_;
};

enum class Walk { Descend, Skip, Stop };

// Depth-first walk with an explicit stack, so a deep answer tree cannot exhaust the call stack.
// visit(node) tells whether to go into the node's subtree, pass it by, or end the walk.
template <typename Visit>
void walkDepthFirst(const tagXmlElemKeyValue* root, Visit visit) {
  PendingNodes pending(root);
  while (!pending.empty()) {
    const tagXmlElemKeyValue* node = pending.pop();
    const Walk next = visit(node);
    if (next == Walk::Stop) return;
    if (next == Walk::Skip) continue;
    // The leading children without children of their own are visited here, in order: nothing
    // comes between them in the walk, and most nodes of an answer are such leaves.
    const uint32_t count = childCount(node);
    uint32_t first = 0;
    // Skip and Descend mean the same for a node without children, so only Stop needs handling
    // here.
    for (; first < count && childCount(&node->pChildren[first]) == 0; ++first)
      if (visit(&node->pChildren[first]) == Walk::Stop) return;
    // Pushing from last to first makes the pops come out in document order. With children A (a
    // leaf), B (with children) and C, A is visited above, then C and B are pushed, and B's whole
    // subtree is walked before C.
    for (uint32_t i = count; i > first; --i) pending.push(&node->pChildren[i - 1]);
  }
}

// GetAttribute's matches in a node, in its order: the node's attributes of that name, then the
// node itself; a node without attributes is passed by with its subtree (Skip).
template <typename Found>
Walk attributeMatches(const tagXmlElemKeyValue* n, const SoughtName& name, Found found) {
  const uint32_t attrs = attrCount(n);
  if (attrs == 0) return Walk::Skip;
  for (uint32_t i = 0; i < attrs; ++i) {
    // found returns false to end the walk, true to go on to further matches.
    if (name.matches(&n->pAttrs[i]) && !found(&n->pAttrs[i])) return Walk::Stop;
  }
  if (name.matches(n) && !found(n)) return Walk::Stop;
  return Walk::Descend;
}

// The walk, with running out of memory (a list of matches, or a stack spilled to the heap) logged:
// false then.
template <typename Visit>
bool walkOrLog(const tagXmlElemKeyValue* root, Visit visit) {
  try {
    walkDepthFirst(root, visit);
    return true;
  } catch (const std::bad_alloc&) {
    COMLOG_E(0, "Can not allocate memory.");
    return false;
  }
}

// Frees what the node owns but not the node itself, which is a slot in the array that DeleteNode
// frees. The two functions call each other, one level for each level of the tree.
void releaseNodeContents(tagXmlElemKeyValue* node) {
  free(node->pName);
  free(node->pValue);
  CPipicoKeyValueParser::DeleteNode(node->pChildren, node->childNum);
  CPipicoKeyValueParser::DeleteNode(node->pAttrs, node->attrNum);
  *node = tagXmlElemKeyValue{};
}

}  // namespace

// Matches come in document order and may include the starting node itself. A matching node is
// still descended into, so matches nested in one another are listed too. The pointers lead into
// the tree and are valid only as long as it is.
XmlNodeList CPipicoKeyValueParser::GetElement(const tagXmlElemKeyValue* node, const char* name) {
  XmlNodeList found;
  if (node == nullptr || name == nullptr) return found;
  const SoughtName sought(name);
  const bool walked = walkOrLog(node, [&](const tagXmlElemKeyValue* n) {
    if (sought.matches(n)) found.push_back(n);
    return Walk::Descend;
  });
  // A list cut short would look like a complete one to the caller, so it is dropped.
  if (!walked) found.clear();
  return found;
}

// Gives the node that GetElement would list first, but stops there and builds no list.
const tagXmlElemKeyValue* CPipicoKeyValueParser::GetFirstElement(const tagXmlElemKeyValue* node,
                                                                 const char* name) {
  const tagXmlElemKeyValue* first = nullptr;
  if (node == nullptr || name == nullptr) return nullptr;
  const SoughtName sought(name);
  const bool walked = walkOrLog(node, [&](const tagXmlElemKeyValue* n) {
    if (!sought.matches(n)) return Walk::Descend;
    first = n;
    return Walk::Stop;
  });
  return walked ? first : nullptr;
}

// Bit i of sought_ stands for names[i]. Null names get no bit, and names past kMaxNames are left
// out. The array and its strings are kept by pointer, so they must outlive the walk.
ElementNamesWalk::ElementNamesWalk(const char* const* names, size_t count)
    : names_(names), count_(names != nullptr ? std::min(count, kMaxNames) : 0) {
  for (size_t i = 0; i < count_; ++i) {
    if (names_[i] == nullptr) continue;
    lengths_[i] = strlen(names_[i]);
    longest_ = std::max(longest_, lengths_[i]);
    sought_ |= 1u << i;
  }
}

void ElementNamesWalk::seek(size_t index, bool sought) {
  // A null name must not get its bit set, because walk compares names_[i] wherever the bit is set.
  if (index >= count_ || names_[index] == nullptr) return;
  sought_ = sought ? sought_ | (1u << index) : sought_ & ~(1u << index);
}

// False is returned only when memory ran out; a null node or nothing left to seek counts as a
// finished walk. Matches found before a failure have already been passed to matched, so the caller
// has to discard them itself.
bool ElementNamesWalk::walk(const tagXmlElemKeyValue* node, const Matched& matched) {
  if (node == nullptr || done()) return true;
  // A node's name is measured once, against the longest name sought; only names of its length are
  // compared.
  return walkOrLog(node, [&](const tagXmlElemKeyValue* n) {
    if (n->pName == nullptr) return Walk::Descend;
    // With names of 3 and 6 characters the measure is capped at 7, so a name of 20 characters
    // measures 7 and equals neither length.
    const size_t length = strnlen(n->pName, longest_ + 1);
    for (size_t i = 0; i < count_; ++i) {
      if (!(sought_ & (1u << i)) || lengths_[i] != length || strcasecmp(n->pName, names_[i]) != 0) continue;
      // matched returns false when it wants no more of this name. The loop then goes on, so a name
      // listed twice is reported under both indexes for the same node.
      if (!matched(i, n)) seek(i, false);
      if (done()) return Walk::Stop;
    }
    return Walk::Descend;
  });
}

// Finds the first match of several names in a single walk; found must have room for count entries.
// Returning false after a match drops that name, which keeps a later node from overwriting it. A
// name without a match stays null.
void CPipicoKeyValueParser::GetFirstElements(const tagXmlElemKeyValue* node, const char* const* names,
                                             size_t count, const tagXmlElemKeyValue** found) {
  if (found == nullptr) return;
  std::fill(found, found + count, nullptr);
  ElementNamesWalk sought(names, count);
  const bool walked = sought.walk(node, [&](size_t index, const tagXmlElemKeyValue* match) {
    found[index] = match;
    return false;
  });
  if (!walked) std::fill(found, found + count, nullptr);
}

size_t CPipicoKeyValueParser::GetElementCount(const tagXmlElemKeyValue* node, const char* name) {
  return GetElement(node, name).size();
}

// Because nodes without attributes are passed by with their subtree, a starting node that has none
// gives an empty list whatever lies below it.
XmlNodeList CPipicoKeyValueParser::GetAttribute(const tagXmlElemKeyValue* node, const char* name) {
  XmlNodeList found;
  if (node == nullptr || name == nullptr) return found;
  const SoughtName sought(name);
  const bool walked = walkOrLog(node, [&](const tagXmlElemKeyValue* n) {
    return attributeMatches(n, sought, [&](const tagXmlElemKeyValue* match) {
      found.push_back(match);
      return true;
    });
  });
  if (!walked) found.clear();
  return found;
}

const tagXmlElemKeyValue* CPipicoKeyValueParser::GetFirstAttribute(const tagXmlElemKeyValue* node,
                                                                   const char* name) {
  const tagXmlElemKeyValue* first = nullptr;
  if (node == nullptr || name == nullptr) return nullptr;
  const SoughtName sought(name);
  const bool walked = walkOrLog(node, [&](const tagXmlElemKeyValue* n) {
    return attributeMatches(n, sought, [&](const tagXmlElemKeyValue* match) {
      first = match;
      return false;
    });
  });
  return walked ? first : nullptr;
}

// Counts matching attributes only, not nodes that bear the name themselves, so the result can be
// smaller than the size of GetAttribute's list.
size_t CPipicoKeyValueParser::GetAttributeCount(const tagXmlElemKeyValue* node, const char* name) {
  size_t count = 0;
  if (node == nullptr || name == nullptr) return 0;
  const SoughtName sought(name);
  const bool walked = walkOrLog(node, [&](const tagXmlElemKeyValue* n) {
    const uint32_t attrs = attrCount(n);
    if (attrs == 0) return Walk::Skip;
    for (uint32_t i = 0; i < attrs; ++i) count += sought.matches(&n->pAttrs[i]) ? 1 : 0;
    return Walk::Descend;
  });
  return walked ? count : 0;
}

// Looks at this node's attributes alone, without a walk, and takes the first of several with the
// same name. Null means there is no such attribute; one with a null value gives an empty string,
// so the caller can tell the cases apart.
const char* CPipicoKeyValueParser::GetOwnAttribute(const tagXmlElemKeyValue* node, const char* name) {
  if (node == nullptr || node->pAttrs == nullptr || name == nullptr) return nullptr;
  for (uint32_t i = 0; i < node->attrNum; ++i) {
    const tagXmlElemKeyValue& attr = node->pAttrs[i];
    if (attr.pName != nullptr && strcasecmp(attr.pName, name) == 0)
      return attr.pValue != nullptr ? attr.pValue : "";
  }
  return nullptr;
}

// Judges structure only: a node with a name and a value is still blank if it has neither children
// nor attributes.
bool CPipicoKeyValueParser::IsBlankNode(const tagXmlElemKeyValue* node) {
  if (node == nullptr) return true;
  return node->pChildren == nullptr && node->childNum == 0 && node->pAttrs == nullptr && node->attrNum == 0;
}

// Copies the list into a new array that the caller owns and gives back through DeleteNode with the
// same count. An empty list gives null, as a failure does.
tagXmlElemKeyValue* CPipicoKeyValueParser::CreateNode(const ppcKeyValueList& list) {
  if (list.empty() || list.size() > UINT32_MAX) return nullptr;
  // The zeroed memory matters on failure: DeleteNode below runs over the whole array, and entries
  // not yet filled must hold null pointers and zero counts.
  auto* array = static_cast<tagXmlElemKeyValue*>(calloc(list.size(), sizeof(tagXmlElemKeyValue)));
  if (array == nullptr) {
    COMLOG_E(0, "Can not allocate memory.");
    return nullptr;
  }
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& [name, value] = list[i];
    array[i].pName = strdup(name.c_str());
    array[i].pValue = strdup(value.value.c_str());
    if (array[i].pName == nullptr || array[i].pValue == nullptr) {
      COMLOG_E(0, "Can not allocate memory. keyName[0x%x] keyValue[0x%x]",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(array[i].pName)),
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(array[i].pValue)));
      DeleteNode(array, static_cast<uint32_t>(list.size()));
      return nullptr;
    }
    // Either the caller's flag or the name is enough to mark the value as CDATA.
    array[i].cdata = (value.cdata || needCDATA(name.c_str())) ? 1 : 0;
  }
  return array;
}

tagXmlElemKeyValue* CPipicoKeyValueParser::CreateKeyValue(const ppcKeyValueList& list) {
  return CreateNode(list);
}

// On success the node owns the new array, and it is released along with the node. The array is
// built first, so an empty list or a failed allocation returns false and leaves the node as it
// was.
bool CPipicoKeyValueParser::SetChild(tagXmlElemKeyValue* node, const ppcKeyValueList& list) {
  if (node == nullptr) return false;
  tagXmlElemKeyValue* children = CreateNode(list);
  if (children == nullptr) return false;
  node->pChildren = children;
  node->childNum = static_cast<uint32_t>(list.size());
  return true;
}

bool CPipicoKeyValueParser::SetAttribute(tagXmlElemKeyValue* node, const ppcKeyValueList& list) {
  if (node == nullptr) return false;
  tagXmlElemKeyValue* attrs = CreateNode(list);
  if (attrs == nullptr) return false;
  node->pAttrs = attrs;
  node->attrNum = static_cast<uint32_t>(list.size());
  return true;
}

// count must be the number of entries the array was created with: a smaller one leaks the rest, a
// larger one reads past the end.
void CPipicoKeyValueParser::DeleteNode(tagXmlElemKeyValue* array, uint32_t count) {
  if (array == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) releaseNodeContents(&array[i]);
  free(array);
}

// This comparison is exact, unlike the look-ups, which ignore case.
bool CPipicoKeyValueParser::needCDATA(const char* name) {
  return name != nullptr && strcmp(name, "qolt:job_description") == 0;
}
