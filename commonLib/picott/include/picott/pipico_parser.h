#pragma once
// Stateless searches over XML node trees (answers of the transport, or trees built here).
// Names compare without regard to case; depth first = a node before its children, children in
// order. Counts that come with a null array are taken as 0.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "velmora/qolt_transport.h"

struct ppcValue_t {
  std::string value;
  bool cdata = false;
};

using ppcKeyValueList = std::vector<std::pair<std::string, ppcValue_t>>;
using XmlNodeList = std::vector<const tagXmlElemKeyValue*>;

// Element names sought together, each subtree walked once for all of them, in the order of the
// other searches here. matched(index, node) is told each node bearing a name still sought (for one
// node, in the order of the names) and answers whether that name is sought further; a walk ends
// once none is. The names are the caller's and outlive the walk.
class ElementNamesWalk {
 public:
  static constexpr size_t kMaxNames = 16;
  using Matched = std::function<bool(size_t index, const tagXmlElemKeyValue* node)>;

  // Names beyond kMaxNames, and null ones, are never sought.
  ElementNamesWalk(const char* const* names, size_t count);
  // names[index] is sought no further, or again.
  void seek(size_t index, bool sought);
  bool done() const { return sought_ == 0; }
  // One walk of node's subtree; false when memory ran out (logged).
  bool walk(const tagXmlElemKeyValue* node, const Matched& matched);

 private:
  const char* const* names_;
  size_t count_ = 0;
  size_t lengths_[kMaxNames] = {};
  uint32_t sought_ = 0;  // bit i: names_[i]
  size_t longest_ = 0;
};

class CPipicoKeyValueParser {
 public:
  // The node itself when its name matches, then the matches in each child's subtree.
  static XmlNodeList GetElement(const tagXmlElemKeyValue* node, const char* name);
  static size_t GetElementCount(const tagXmlElemKeyValue* node, const char* name);
  // The first node GetElement / GetAttribute would list, found without listing the others; null
  // when there is none.
  static const tagXmlElemKeyValue* GetFirstElement(const tagXmlElemKeyValue* node, const char* name);
  static const tagXmlElemKeyValue* GetFirstAttribute(const tagXmlElemKeyValue* node, const char* name);
  // found[i] = GetFirstElement(node, names[i]) for each of the count names (at most
  // ElementNamesWalk::kMaxNames), all in one walk.
  static void GetFirstElements(const tagXmlElemKeyValue* node, const char* const* names, size_t count,
                               const tagXmlElemKeyValue** found);

  // Nothing for a node without attributes (its subtree is not searched); otherwise the node's
  // attributes of that name, the node itself when its name matches, then each child's subtree.
  static XmlNodeList GetAttribute(const tagXmlElemKeyValue* node, const char* name);
  // Attributes of that name in the node and its subtree, same conditions, node itself not counted.
  static size_t GetAttributeCount(const tagXmlElemKeyValue* node, const char* name);

  // The node's own attribute of that name: its value ("" without one), or null; unlike
  // GetAttribute the children are never searched.
  static const char* GetOwnAttribute(const tagXmlElemKeyValue* node, const char* name);

  static bool IsBlankNode(const tagXmlElemKeyValue* node);

  // Builds an array of list.size() nodes (calloc/strdup); null for an empty list or on shortage.
  static tagXmlElemKeyValue* CreateNode(const ppcKeyValueList& list);
  static tagXmlElemKeyValue* CreateKeyValue(const ppcKeyValueList& list);
  // Attach a newly built array as children / attributes; false (nothing attached) on failure.
  static bool SetChild(tagXmlElemKeyValue* node, const ppcKeyValueList& list);
  static bool SetAttribute(tagXmlElemKeyValue* node, const ppcKeyValueList& list);
  // Releases names, values, attributes and children of count nodes, then the array.
  static void DeleteNode(tagXmlElemKeyValue* array, uint32_t count);
  static bool needCDATA(const char* name);
};
