#pragma once
// Parameter ordering and conversion of parameter nodes into transport XML nodes.

#include <vector>

#include "qoltseq/node.h"
#include "velmora/qolt_transport.h"

namespace qolt_rules {

// Inserts a copy of node. Known names (KNOWN_TAGS_ORDER) stand in table order before all others,
// which keep the order of adding. Unless allowSameKey, nodes of the same name are replaced
// (replace) or the node is refused. False for a null list, an empty name, a refusal or shortage.
bool add_node(std::vector<node_t>* list, const node_t& node, bool replace, bool allowSameKey);

}  // namespace qolt_rules

// Fills out from node (calloc/strdup); returns out, or null after releasing what was built.
tagXmlElemKeyValue* XmlElemKeyValue_from(const node_t& node, tagXmlElemKeyValue* out);

// Frees the node's texts, children and attributes (not the node record itself) and zeroes it.
void cleanup_XmlElemKeyValue(tagXmlElemKeyValue* node);
