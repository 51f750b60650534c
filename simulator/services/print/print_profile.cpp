/*
 * Reads loosely typed profile JSON and builds answer nodes from it. The readers replace missing or
 * wrongly typed values with a fallback, an empty string or an empty list, so that callers can loop
 * and convert without checking each value. The node builders rest on those readers and keep no
 * state of their own.
 */
#include "print_profile.h"

#include <algorithm>
#include <cstdint>

namespace velmora::simulator::print {

// A float gets six decimals from std::to_string, so 1.5 becomes "1.500000"; a profile that needs
// another form has to give a string. Null, arrays and objects give an empty string.
std::string text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_float()) return std::to_string(value.get<double>());
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return {};
}

// Values too large for the result are capped, not wrapped: 5000000000 gives 4294967295. Negative
// numbers, floats and numeric strings such as "3" give the fallback.
unsigned unsignedValue(const nlohmann::json& object, const char* key, unsigned fallback) {
  if (!object.is_object() || !object.contains(key)) return fallback;
  const nlohmann::json& value = object[key];
  if (value.is_number_unsigned())
    return static_cast<unsigned>(std::min<uint64_t>(value.get<uint64_t>(), UINT32_MAX));
  if (value.is_number_integer() && value.get<int64_t>() >= 0)
    return static_cast<unsigned>(std::min<int64_t>(value.get<int64_t>(), UINT32_MAX));
  return fallback;
}

bool boolValue(const nlohmann::json& object, const char* key, bool fallback) {
  if (!object.is_object() || !object.contains(key) || !object[key].is_boolean()) return fallback;
  return object[key].get<bool>();
}

// The result refers either into state or to one shared empty array, so state must outlive it; do
// not pass a temporary.
const nlohmann::json& list(const nlohmann::json& state, const char* key) {
  static const nlohmann::json empty = nlohmann::json::array();
  if (!state.is_object()) return empty;
  auto it = state.find(key);
  return (it != state.end() && it->is_array()) ? *it : empty;
}

Node element(const std::string& name, const std::string& value) { return Node(name, value); }

Node attributed(const std::string& name, const std::string& attribute, const std::string& attrValue,
                const std::string& value) {
  Node node(name, value);
  node.attributes.emplace_back(attribute, attrValue);
  return node;
}

void addKeyChildren(Node& parent, const nlohmann::json& object, const std::vector<std::string>& skip) {
  if (!object.is_object()) return;
  for (const auto& [key, value] : object.items()) {
    if (std::find(skip.begin(), skip.end(), key) != skip.end()) continue;
    // Nested values have no single text form, so callers add them themselves.
    if (value.is_array() || value.is_object()) continue;
    // A key that already has a prefix keeps it: "level" becomes "qolt:level", while "vzq:tca"
    // stays as it is.
    parent.children.emplace_back(key.find(':') == std::string::npos ? "qolt:" + key : key, text(value));
  }
}

// Recurses through "children" to any depth. The argument must be an object because value() throws
// otherwise, which is why both callers test is_object() first.
Node rawNode(const nlohmann::json& node) {
  std::string name = text(node.value("name", nlohmann::json()));
  Node out(name.empty() ? "qolt:unnamed" : name, text(node.value("value", nlohmann::json())));
  if (node.contains("attrs") && node["attrs"].is_object()) {
    for (const auto& [attribute, value] : node["attrs"].items())
      out.attributes.emplace_back(attribute, text(value));
  }
  for (const nlohmann::json& child : list(node, "children")) {
    if (child.is_object()) out.children.push_back(rawNode(child));
  }
  return out;
}

void appendRawNodes(std::vector<Node>& params, const nlohmann::json& nodes) {
  if (!nodes.is_array()) return;
  for (const nlohmann::json& node : nodes) {
    if (node.is_object()) params.push_back(rawNode(node));
  }
}

std::string joinedNames(const nlohmann::json& entries, const char* key) {
  std::string joined;
  for (const nlohmann::json& entry : entries) {
    // Entries without the key leave no gap: names A4, none, A3 give "A4,A3".
    if (!entry.is_object() || !entry.contains(key)) continue;
    if (!joined.empty()) joined += ',';
    joined += text(entry[key]);
  }
  return joined;
}

}  // namespace velmora::simulator::print
