/*
 * Lets tests steer and observe a fake transport, and builds the C records the command layer works
 * on. A test composes steps with okAnswer, step and codeStep, hands them over through
 * FakeTransport::script, runs the code under test and then reads back what was sent as JSON.
 * AnswerSet turns the same parameter form into heap-allocated answer trees and frees them itself.
 * The script and the record live in the loaded library, not in the FakeTransport object, so two
 * objects alive at once would share them and constructing one wipes what came before.
 */
#pragma once
// Shared helpers of the command layer's tests: the fake transport's side channel, answer trees
// built from JSON, and connection records.

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velmora/pips_config.h"
#include "velmora/qolt_transport.h"

namespace qolt_test {

using json = nlohmann::ordered_json;

// The fake transport, loaded by path: the layer's own load of the same file shares its state.
class FakeTransport {
 public:
  FakeTransport() {
    // RTLD_NODELETE keeps the library mapped after dlclose, so its state survives from one test to
    // the next and has to be reset below. RTLD_LOCAL keeps its symbols out of the global scope;
    // they are reached through dlsym alone.
    handle_ = dlopen(FAKE_PICOTT_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_ == nullptr) {
      // ADD_FAILURE followed by a return, since a fatal assertion can't be used in a constructor.
      ADD_FAILURE() << "cannot load the fake transport: " << dlerror();
      return;
    }
    setScript_ = reinterpret_cast<int (*)(const char*)>(dlsym(handle_, "fakePicottSetScript"));
    record_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "fakePicottRecord"));
    reset_ = reinterpret_cast<void (*)()>(dlsym(handle_, "fakePicottReset"));
    if (reset_) reset_();
  }
  ~FakeTransport() {
    if (handle_) dlclose(handle_);
  }
  // A failed assertion here leaves only this function; the calling test carries on.
  void script(const json& s) { ASSERT_EQ(setScript_(s.dump().c_str()), 0); }
  json record() const { return json::parse(record_()); }
  json commands() const { return record()["commands"]; }

 private:
  void* handle_ = nullptr;
  int (*setScript_)(const char*) = nullptr;
  const char* (*record_)() = nullptr;
  void (*reset_)() = nullptr;
};

// Value of the first top-level parameter of that name in a recorded command, or null.
inline json paramOf(const json& command, const std::string& name) {
  for (const json& p : command["params"]) {
    if (p["name"] == name) return p["value"];
  }
  // Becomes a JSON null, which callers test with is_null.
  return nullptr;
}

// Keeps the order in which the parameters were sent, and duplicates too, so tests can compare the
// whole sequence.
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
    // Room for at least one record, so that an empty set still has a non-null array. The zeroed
    // memory matters: an answer without params or appData keeps null pointers and zero counts,
    // which the destructor relies on.
    array_ = static_cast<tagCmdSpec*>(calloc(count_ ? count_ : 1, sizeof(tagCmdSpec)));
    for (size_t i = 0; i < count_; ++i) {
      const json& a = answers[i];
      if (a.contains("params")) array_[i].pParamSet = build(a["params"], &array_[i].paramSetNum);
      if (a.contains("appData")) {
        const std::string d = a["appData"];
        // The extra byte keeps the allocation non-empty for empty data and isn't counted: "abc"
        // takes 4 bytes and reports a size of 3.
        array_[i].pAppData = static_cast<unsigned char*>(malloc(d.size() + 1));
        memcpy(array_[i].pAppData, d.data(), d.size());
        array_[i].appDataSize = static_cast<uint32_t>(d.size());
      }
    }
  }
  ~AnswerSet() {
    for (size_t i = 0; i < count_; ++i) {
      release(array_[i].pParamSet, array_[i].paramSetNum);
      free(array_[i].pAppData);
    }
    free(array_);
  }
  AnswerSet(const AnswerSet&) = delete;
  AnswerSet& operator=(const AnswerSet&) = delete;
  tagCmdSpec* get() { return array_; }
  size_t size() const { return count_; }

  // Takes two forms. An object gives one node per key, in the order written; an array of objects
  // with a "name" each is needed when a name occurs more than once. Empty input gives null and a
  // count of 0.
  static tagXmlElemKeyValue* build(const json& params, uint32_t* count) {
    *count = 0;
    if (params.empty()) return nullptr;
    auto* nodes = static_cast<tagXmlElemKeyValue*>(calloc(params.size(), sizeof(tagXmlElemKeyValue)));
    uint32_t i = 0;
    if (params.is_object()) {
      for (auto it = params.begin(); it != params.end(); ++it) fill(&nodes[i++], it.key(), it.value());
    } else {
      for (const json& n : params) fill(&nodes[i++], n.value("name", ""), n);
    }
    *count = i;
    return nodes;
  }
  // Frees the tree from the leaves up. Children and attributes are nodes of the same type, so one
  // function serves both, and a null array ends the recursion whatever its count.
  static void release(tagXmlElemKeyValue* nodes, uint32_t count) {
    if (!nodes) return;
    for (uint32_t i = 0; i < count; ++i) {
      free(nodes[i].pName);
      free(nodes[i].pValue);
      release(nodes[i].pChildren, nodes[i].childNum);
      release(nodes[i].pAttrs, nodes[i].attrNum);
    }
    free(nodes);
  }

 private:
  // A string sets just the value; an object may carry value, attrs and children, where a missing
  // value becomes an empty string, not null. Any other JSON type, such as a number, makes value()
  // throw, and attribute values must be strings too.
  static void fill(tagXmlElemKeyValue* node, const std::string& name, const json& spec) {
    node->pName = strdup(name.c_str());
    if (spec.is_string()) {
      node->pValue = strdup(spec.get<std::string>().c_str());
      return;
    }
    node->pValue = strdup(spec.value("value", "").c_str());
    if (spec.contains("attrs")) {
      const json& attrs = spec["attrs"];
      node->pAttrs = static_cast<tagXmlElemKeyValue*>(calloc(attrs.size() + 1, sizeof(tagXmlElemKeyValue)));
      uint32_t i = 0;
      for (auto it = attrs.begin(); it != attrs.end(); ++it, ++i) {
        node->pAttrs[i].pName = strdup(it.key().c_str());
        node->pAttrs[i].pValue = strdup(it.value().get<std::string>().c_str());
      }
      node->attrNum = i;
    }
    // build calls fill again for each child, so trees can nest to any depth.
    if (spec.contains("children")) node->pChildren = build(spec["children"], &node->childNum);
  }

  tagCmdSpec* array_ = nullptr;
  size_t count_ = 0;
};

inline tagPipsConfig makeConfig(uint32_t portType, const char* name = "127.0.0.5") {
  tagPipsConfig config{};
  config.portType = portType;
  // Cuts a name that is too long for the field and still terminates it.
  snprintf(config.portName, sizeof(config.portName), "%s", name);
  return config;
}

// An OK answer with extra top-level parameters.
inline json okAnswer(json extra = json::object()) {
  json params{{"qolt:response", "OK"}};
  // An extra parameter with the key qolt:response replaces the "OK" in place, so the result
  // element stays first.
  for (auto it = extra.begin(); it != extra.end(); ++it) params[it.key()] = it.value();
  return json{{"params", params}};
}

inline json step(json answers, unsigned times = 1) {
  return json{{"answers", answers}, {"times", times}};
}

inline json codeStep(unsigned code, unsigned times = 1) {
  return json{{"code", code}, {"times", times}};
}

}  // namespace qolt_test
