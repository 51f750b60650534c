#pragma once
// For tests of code over the transport binding and the command layer (target picott_testing):
// the scriptable fake transport "qelbclpicott.plugin" (plug-in target qelbclpicott_fake, put
// among a test's PLUGINS) driven through its side channel, answer trees built from JSON, and
// connection records.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "picott/fake_transport_answers.h"
#include "picott/fake_transport_control.h"
#include "platform/bundle.h"
#include "velmora/binding_table.h"
#include "velmora/pips_config.h"
#include "velmora/qolt_transport.h"

#define VELMORA_FAKE_TRANSPORT_CONTROLS(X) X(fakePicottSetScript) X(fakePicottRecord) X(fakePicottReset)

namespace velmora::picott::test {

using json = nlohmann::ordered_json;

VELMORA_BINDING_TABLE(FakeTransportControls, VELMORA_FAKE_TRANSPORT_CONTROLS);

// The fake transport, loaded by path: the layer's own load of the same file shares its state. By
// default the one beside the test (a test with qelbclpicott_fake among its PLUGINS).
class FakeTransport {
 public:
  explicit FakeTransport(const std::string& path = VELMORA_TEST_PLUGINS_DIR "/" PICOTT_BUNDLE_NAME) {
    velmora::platform::Bundle bundle(path);
    if (!bundle.bindAll(controls_)) {
      ADD_FAILURE() << "cannot load the fake transport: " << bundle.error();
      return;
    }
    controls_.fakePicottReset();
  }
  void script(const json& s) { ASSERT_EQ(controls_.fakePicottSetScript(s.dump().c_str()), 0); }
  json record() const { return json::parse(controls_.fakePicottRecord()); }
  json commands() const { return record()["commands"]; }

 private:
  FakeTransportControls controls_;
};

// Value of the first top-level parameter of that name in a recorded command, or null.
inline json paramOf(const json& command, const std::string& name) {
  for (const json& p : command["params"]) {
    if (p["name"] == name) return p["value"];
  }
  return nullptr;
}

inline std::vector<std::string> paramNames(const json& command) {
  std::vector<std::string> names;
  for (const json& p : command["params"]) names.push_back(p["name"]);
  return names;
}

// Answer records built from JSON in the fake's PARAMS form; freed by the destructor.
class AnswerSet {
 public:
  explicit AnswerSet(const json& answers) {
    count_ = answers.size();
    array_ = static_cast<tagCmdSpec*>(calloc(count_ ? count_ : 1, sizeof(tagCmdSpec)));
    for (size_t i = 0; i < count_; ++i) velmora::picott::test::fillAnswer(&array_[i], answers[i]);
  }
  ~AnswerSet() {
    for (size_t i = 0; i < count_; ++i) velmora::picott::test::releaseAnswer(&array_[i]);
    free(array_);
  }
  AnswerSet(const AnswerSet&) = delete;
  AnswerSet& operator=(const AnswerSet&) = delete;
  tagCmdSpec* get() { return array_; }
  size_t size() const { return count_; }

 private:
  tagCmdSpec* array_ = nullptr;
  size_t count_ = 0;
};

inline tagPipsConfig makeConfig(uint32_t portType, const char* name = "127.0.0.5") {
  tagPipsConfig config{};
  config.portType = portType;
  snprintf(config.portName, sizeof(config.portName), "%s", name);
  return config;
}

// An OK answer with extra top-level parameters.
inline json okAnswer(json extra = json::object()) {
  json params{{"qolt:response", "OK"}};
  for (auto it = extra.begin(); it != extra.end(); ++it) params[it.key()] = it.value();
  return json{{"params", params}};
}

inline json step(json answers, unsigned times = 1) { return json{{"answers", answers}, {"times", times}}; }

inline json codeStep(unsigned code, unsigned times = 1) { return json{{"code", code}, {"times", times}}; }

}  // namespace velmora::picott::test
