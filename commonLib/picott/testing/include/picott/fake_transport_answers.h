#pragma once
// Answer records built from JSON in the fake transport's PARAMS form (see fake_transport_control.h),
// all with malloc/strdup so that the fake and the tests free them alike. Shared by the fake
// transport and by tests that hand answers to the command layer directly.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "velmora/qolt_transport.h"

namespace velmora::picott::test {

using json = nlohmann::ordered_json;

inline void freeNodes(tagXmlElemKeyValue* nodes, uint32_t count) {
  if (nodes == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    free(nodes[i].pName);
    free(nodes[i].pValue);
    freeNodes(nodes[i].pChildren, nodes[i].childNum);
    freeNodes(nodes[i].pAttrs, nodes[i].attrNum);
  }
  free(nodes);
}

inline void fillNode(tagXmlElemKeyValue* node, const std::string& name, const json& desc);

// A node array for PARAMS (object or array form); null with count 0 for nothing.
inline tagXmlElemKeyValue* buildNodes(const json& params, uint32_t* count) {
  *count = 0;
  if (params.is_null() || params.empty()) return nullptr;
  auto* nodes = static_cast<tagXmlElemKeyValue*>(calloc(params.size(), sizeof(tagXmlElemKeyValue)));
  uint32_t i = 0;
  if (params.is_object()) {
    for (auto it = params.begin(); it != params.end(); ++it) fillNode(&nodes[i++], it.key(), it.value());
  } else {
    for (const json& n : params) fillNode(&nodes[i++], n.value("name", ""), n);
  }
  *count = i;
  return nodes;
}

// A text node, or one with "value" (absent: "", unless "nullValue" asks for a null value),
// "attrs" and "children".
inline void fillNode(tagXmlElemKeyValue* node, const std::string& name, const json& desc) {
  node->pName = strdup(name.c_str());
  if (desc.is_string()) {
    node->pValue = strdup(desc.get<std::string>().c_str());
    return;
  }
  if (desc.contains("value") && desc["value"].is_string()) {
    node->pValue = strdup(desc["value"].get<std::string>().c_str());
  } else if (!desc.value("nullValue", false)) {
    node->pValue = strdup("");
  }
  if (desc.contains("attrs")) {
    const json& attrs = desc["attrs"];
    node->pAttrs = static_cast<tagXmlElemKeyValue*>(calloc(attrs.size() + 1, sizeof(tagXmlElemKeyValue)));
    uint32_t i = 0;
    for (auto it = attrs.begin(); it != attrs.end(); ++it, ++i) {
      node->pAttrs[i].pName = strdup(it.key().c_str());
      node->pAttrs[i].pValue = strdup(it.value().get<std::string>().c_str());
    }
    node->attrNum = i;
  }
  if (desc.contains("children")) node->pChildren = buildNodes(desc["children"], &node->childNum);
}

// One answer record: {"service", "operation", "params", "appData"}, each optional.
inline void fillAnswer(tagCmdSpec* answer, const json& desc) {
  *answer = tagCmdSpec{};
  snprintf(answer->service, sizeof(answer->service), "%s", desc.value("service", "").c_str());
  snprintf(answer->operation, sizeof(answer->operation), "%s", desc.value("operation", "").c_str());
  if (desc.contains("params")) answer->pParamSet = buildNodes(desc["params"], &answer->paramSetNum);
  if (desc.contains("appData")) {
    const std::string data = desc["appData"].get<std::string>();
    answer->pAppData = static_cast<unsigned char*>(malloc(data.size() + 1));
    memcpy(answer->pAppData, data.data(), data.size());
    answer->appDataSize = static_cast<uint32_t>(data.size());
  }
}

inline void releaseAnswer(tagCmdSpec* answer) {
  freeNodes(answer->pParamSet, answer->paramSetNum);
  free(answer->pAppData);
}

}  // namespace velmora::picott::test
