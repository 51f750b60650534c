#pragma once
// The maintenance plug-in's exports bound by name from the fixture copy beside the fake
// transport, and scripts for the fake.

#include <gtest/gtest.h>

#include <string>

#include "bound_plugin.h"
#include "picott/fake_transport.h"
#include "velmora/maintenance_binding.h"

namespace velmora::pipsmaintenance::test {

using velmora::picott::test::json;

// The plug-in beside the test, with the fake transport beside it.
struct Plugin : velmora::test::BoundPlugin<velmora::MaintenanceBinding> {
  Plugin() {
    if (!load(VELMORA_TEST_PLUGINS_DIR "/" PM_BUNDLE_NAME))
      ADD_FAILURE() << "cannot load the plug-in: " << bundle.error();
  }
};

// Answers in the fake's PARAMS form.
inline json ok(json params = json::array()) {
  json all = json::array({json{{"name", "qolt:response"}, {"value", "OK"}}});
  for (const json& p : params) all.push_back(p);
  return json{{"params", all}};
}
inline json ng(const std::string& detail) {
  return json{{"params", json::array({json{{"name", "qolt:response"}, {"value", "NG"}},
                                      json{{"name", "qolt:response_detail"}, {"value", detail}}})}};
}
inline json node(const std::string& name, const std::string& value, json attrs = nullptr,
                 json children = nullptr) {
  json n{{"name", name}, {"value", value}};
  if (!attrs.is_null()) n["attrs"] = attrs;
  if (!children.is_null()) n["children"] = children;
  return n;
}
inline json answerStep(json answer) { return json{{"answers", json::array({answer})}}; }
inline json codeStep(unsigned code) { return json{{"code", code}}; }

// A capability answer with the given mismatch-mode text (none: no element).
inline json capabilityAnswer(const char* mismatchMode) {
  json params = json::array();
  if (mismatchMode != nullptr) params.push_back(node("qolt:mismatch_mode", mismatchMode));
  return ok(params);
}

inline json operations(const json& commands) {
  json ops = json::array();
  for (const json& c : commands) ops.push_back(c["operation"]);
  return ops;
}

inline const json* commandNamed(const json& commands, const std::string& operation) {
  for (const json& c : commands)
    if (c["operation"] == operation) return &c;
  return nullptr;
}

inline tag_JOB_TESTPRINT_PRAM_t calibrationRequest() {
  tag_JOB_TESTPRINT_PRAM_t p{};
  p.typeNo = PM_TESTPRINT_CALIBRATION;
  snprintf(p.papertype, sizeof(p.papertype), "%s", "glossy_photo");
  snprintf(p.customPapertype, sizeof(p.customPapertype), "%s", "CUSTOM_07");
  snprintf(p.inputbin, sizeof(p.inputbin), "%s", "roll1");
  p.tempBuffer = PM_TEMP_BUFFER_ON;
  return p;
}

class ExportTest : public ::testing::Test {
 protected:
  Plugin plugin;
  velmora::picott::test::FakeTransport fake;
  tagPipsConfig config = velmora::picott::test::makeConfig(PIPS_PORT_IPV4);
};

}  // namespace velmora::pipsmaintenance::test
