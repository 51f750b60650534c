// Scriptable fake of the transport plug-in for the tests of the binding and what sits on it:
// records every call and answers from a script (see fake_transport_control.h).

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "picott/fake_transport_answers.h"
#include "picott/fake_transport_control.h"
#include "velmora/qolt_transport.h"

using json = nlohmann::ordered_json;
using velmora::picott::test::fillAnswer;
using velmora::picott::test::releaseAnswer;

namespace {

// One scripted reply of SendCommand. The bare member defaults carry no answer; parseStep therefore
// starts from defaultStep, which adds the OK answer.
struct Step {
  unsigned times = 1;
  unsigned code = 0;
  bool bidi = true;
  json answers = json::array();
  json callbacks = json::array();
  unsigned stopCode = PICOTT_E_CANCELLED;
};

// What an HPICOTT points to here. Ids start at 1, so 0 in a recorded command means that no handle
// was passed.
struct Handle {
  int id;
  unsigned portType;
};

// The plug-in's whole state, shared by the exported functions and guarded by mutex. The script and
// the record can be replaced, while nextHandle, openHandles and outstanding follow objects that
// callers still hold and so outlast a reset.
struct State {
  std::mutex mutex;
  bool initFails = false;
  std::deque<Step> steps;
  Step fallback;
  unsigned xmlCode = 0;
  json xmlSize;  // size reported by the size query instead of the real one (when a number)
  json record;
  // Owns the text that fakePicottRecord returns, which is why the pointer holds only until the
  // next call.
  std::string recordText;
  // Addresses of answer arrays handed out and not yet given back.
  std::set<const void*> outstanding;
  int nextHandle = 1;
  int openHandles = 0;
};

State& state() {
  static State s;
  return s;
}

Step defaultStep() {
  Step step;
  step.answers = json::array({json{{"params", json{{"qolt:response", "OK"}}}}});
  return step;
}

// The record starts out as null, and the exported functions append to its lists by key. Those that
// write to it therefore call this first if no reset has come before.
void resetRecord(State& s) {
  s.record = json{{"initialize", json::array()},
                  {"commands", json::array()},
                  {"callbackResults", json::array()},
                  {"terminated", 0},
                  {"openHandles", 0},
                  {"outstandingAnswers", 0},
                  {"badFrees", 0},
                  {"frees", 0},
                  {"xmlCalls", 0}};
}

// Fields left out take their defaults. Leaving out "answers" keeps the single OK answer, whereas
// an empty list there means success with no answer at all.
Step parseStep(const json& j) {
  Step step = defaultStep();
  step.times = j.value("times", 1u);
  step.code = j.value("code", 0u);
  step.bidi = j.value("bidi", true);
  if (j.contains("answers")) step.answers = j["answers"];
  if (j.contains("callbacks")) step.callbacks = j["callbacks"];
  step.stopCode = j.value("stopCode", static_cast<unsigned>(PICOTT_E_CANCELLED));
  return step;
}

// ---- recording requests ----

json nodesToJson(const tagXmlElemKeyValue* nodes, uint32_t count) {
  json list = json::array();
  for (uint32_t i = 0; nodes != nullptr && i < count; ++i) {
    const tagXmlElemKeyValue& n = nodes[i];
    json node{{"name", n.pName ? n.pName : ""}, {"value", n.pValue ? n.pValue : ""}, {"cdata", n.cdata != 0}};
    if (n.attrNum > 0) {
      // Attributes are stored as a list of name and value pairs, not as an object, so their order
      // and repeated names stay visible to a test.
      json attrs = json::array();
      for (uint32_t a = 0; a < n.attrNum; ++a) {
        attrs.push_back(json::array(
            {n.pAttrs[a].pName ? n.pAttrs[a].pName : "", n.pAttrs[a].pValue ? n.pAttrs[a].pValue : ""}));
      }
      node["attrs"] = attrs;
    }
    if (n.childNum > 0) node["children"] = nodesToJson(n.pChildren, n.childNum);
    list.push_back(node);
  }
  return list;
}

// The address is read up to the size of its field, since it may fill the field without a
// terminator. For the cancel check only its presence is recorded.
json connectionToJson(const tagConnectInfo* c) {
  if (c == nullptr) return nullptr;
  return json{{"connType", c->connType},
              {"address", std::string(c->address, strnlen(c->address, sizeof(c->address)))},
              {"nicIndex", c->nicIndex},
              {"locationId", c->locationId},
              {"cancelCheck", c->pfnCancelCheck != nullptr}};
}

// Renders the operation and the top-level parameters, leaving out attributes and children. It runs
// once for the size query and again for the copy, so the result must depend on the record alone or
// the two sizes would differ.
std::string xmlOf(const tagCmdSpec* record) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\" ?><cmd><qolt:operation>";
  xml += record->operation;
  xml += "</qolt:operation>";
  for (uint32_t i = 0; record->pParamSet != nullptr && i < record->paramSetNum; ++i) {
    const tagXmlElemKeyValue& n = record->pParamSet[i];
    xml += std::string("<") + (n.pName ? n.pName : "") + ">" + (n.pValue ? n.pValue : "") + "</" +
           (n.pName ? n.pName : "") + ">";
  }
  return xml + "</cmd>";
}

}  // namespace

extern "C" {

// Clears the script and the record. Handles still open and answers not yet freed stay counted, so
// leftovers of an earlier test show up in the next record.
__attribute__((visibility("default"))) void fakePicottReset() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.initFails = false;
  s.steps.clear();
  s.fallback = defaultStep();
  s.xmlCode = 0;
  s.xmlSize = json();
  resetRecord(s);
}

__attribute__((visibility("default"))) int fakePicottSetScript(const char* text) {
  State& s = state();
  // With exceptions turned off, a parse error comes back as a discarded value. Null text is parsed
  // as an empty string and fails the same way. This happens before the lock and before the first
  // change, so an unparsable script leaves the previous one in force.
  json script = json::parse(text ? text : "", nullptr, false);
  if (script.is_discarded() || !script.is_object()) return -1;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.initFails = script.value("initFails", false);
  s.steps.clear();
  for (const json& step : script.value("steps", json::array())) s.steps.push_back(parseStep(step));
  s.fallback = script.contains("default") ? parseStep(script["default"]) : defaultStep();
  s.xmlCode = script.value("xmlCode", 0u);
  s.xmlSize = script.contains("xmlSize") ? script["xmlSize"] : json();
  // A new script keeps the calls recorded so far; only fakePicottReset starts the record afresh.
  if (s.record.is_null()) resetRecord(s);
  return 0;
}

__attribute__((visibility("default"))) const char* fakePicottRecord() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.record.is_null()) resetRecord(s);
  // These two figures are copied from the live state at the time of asking, whereas the other
  // counters are updated in the record as calls come in.
  s.record["openHandles"] = s.openHandles;
  s.record["outstandingAnswers"] = s.outstanding.size();
  s.recordText = s.record.dump();
  return s.recordText.c_str();
}

__attribute__((visibility("default"))) HPICOTT Initialize(const tagConnectInfo* connection, unsigned portType,
                                                          const char* service, const char* operation) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.record.is_null()) resetRecord(s);
  s.record["initialize"].push_back(json{{"connection", connectionToJson(connection)},
                                        {"portType", portType},
                                        {"service", service ? service : ""},
                                        {"operation", operation ? operation : ""}});
  // The scripted failure comes after recording, so a test also sees the attempt that failed.
  if (s.initFails) return nullptr;
  ++s.openHandles;
  // Ids are not reused after Terminate, which lets a test tell which handle a command went
  // through.
  return new Handle{s.nextHandle++, portType};
}

__attribute__((visibility("default"))) unsigned Terminate(HPICOTT handle) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.record.is_null()) resetRecord(s);
  s.record["terminated"] = s.record["terminated"].get<int>() + 1;
  // A null handle still counts as a call in "terminated" but does not lower openHandles.
  if (handle != nullptr) {
    --s.openHandles;
    delete static_cast<Handle*>(handle);
  }
  return 0;
}

// Records the request, checks the arguments, picks a step, runs its callbacks and then hands out
// its answers. Because recording comes first, a command that is then refused still appears in the
// record.
__attribute__((visibility("default"))) unsigned SendCommand(
    const tagConnectInfo* connection, const tagCommRetry* retry, const tagCommRetry* retryExt,
    const tagCmdSpec* request, const tagXmlNameSpace* namespaces, unsigned long namespaceCount,
    tagCmdSpec** answers, unsigned* answerCount, bool* bidirectional, HPICOTT handle,
    const tagPICOTT_CALLBACK_INFO* callbacks, unsigned callbackCount) {
  State& s = state();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.record.is_null()) resetRecord(s);
  json entry{{"connection", connectionToJson(connection)}};
  if (request != nullptr) {
    entry["service"] = std::string(request->service, strnlen(request->service, 256));
    entry["operation"] = std::string(request->operation, strnlen(request->operation, 256));
    entry["params"] = nodesToJson(request->pParamSet, request->paramSetNum);
    entry["appData"] = request->pAppData ? std::string(reinterpret_cast<const char*>(request->pAppData),
                                                       request->appDataSize)
                                         : std::string();
    entry["appDataPath"] = std::string(request->appDataPath, strnlen(request->appDataPath, 512));
    entry["appDataChunkSize"] = request->appDataChunkSize;
  }
  if (retry) entry["retry"] = json::array({retry->retryCount, retry->retryInterval});
  if (retryExt) entry["retryExt"] = json::array({retryExt->retryCount, retryExt->retryInterval});
  entry["namespaceCount"] = namespaceCount;
  if (namespaces != nullptr && namespaceCount > 0) {
    // Only the first namespace is recorded in detail; namespaceCount tells how many were passed.
    entry["nsPrefix"] = namespaces[0].pPrefix ? namespaces[0].pPrefix : "";
    entry["nsUri"] = namespaces[0].pUri ? namespaces[0].pUri : "";
  }
  entry["handle"] = handle ? static_cast<Handle*>(handle)->id : 0;
  entry["portType"] = handle ? static_cast<Handle*>(handle)->portType : 0;
  json kinds = json::array();
  for (unsigned i = 0; callbacks != nullptr && i < callbackCount; ++i) kinds.push_back(callbacks[i].kind);
  entry["callbackKinds"] = kinds;
  s.record["commands"].push_back(entry);

  // Cleared before the first return, so a caller finds null and 0 after each kind of failure.
  if (answers) *answers = nullptr;
  if (answerCount) *answerCount = 0;
  // Refused before a step is taken, so a bad call does not use up the script.
  if (handle == nullptr || answers == nullptr || answerCount == nullptr) return PICOTT_E_PARAMETER;

  // A copy is needed: the queue's front may be popped just below, and the step is still read after
  // the lock is released.
  Step step = s.fallback;
  if (!s.steps.empty()) {
    step = s.steps.front();
    // The count goes down in the queue, not in the copy. With "times" 2, the first command leaves
    // 1, and the second reaches 0 and removes the step.
    if (--s.steps.front().times == 0) s.steps.pop_front();
  }
  if (bidirectional) *bidirectional = step.bidi;

  // Callbacks run without the lock: they may sleep, and they call back into nothing here.
  lock.unlock();
  for (const json& cb : step.callbacks) {
    const unsigned kind = cb.value("kind", 0u);
    for (unsigned i = 0; callbacks != nullptr && i < callbackCount; ++i) {
      // A scripted callback goes to each registered entry of its kind, in the order they were
      // passed; kinds nobody registered are passed over silently.
      if (callbacks[i].kind != kind || callbacks[i].pfnCallback == nullptr) continue;
      // This answer lives only for the duration of the call and is released right after it, so the
      // callback must copy what it wants to keep.
      tagCmdSpec partial{};
      const bool withAnswer = cb.contains("answer") && !cb["answer"].is_null();
      if (withAnswer) fillAnswer(&partial, cb["answer"]);
      const unsigned result =
          callbacks[i].pfnCallback(withAnswer ? &partial : nullptr, callbacks[i].pArg1, callbacks[i].pArg2);
      if (withAnswer) releaseAnswer(&partial);
      json outcome{{"kind", kind}, {"result", result}};
      if (kind == PICOTT_CALLBACK_DATASIZE && callbacks[i].pArg2 != nullptr) {
        // Read after the callback has returned, so the record shows the value left behind its
        // second argument.
        outcome["size"] = *static_cast<uint32_t*>(callbacks[i].pArg2);
      }
      {
        // Locked just for the append, and released again before the next callback runs.
        std::lock_guard<std::mutex> again(s.mutex);
        s.record["callbackResults"].push_back(outcome);
      }
      // The first non-zero result ends the command: later callbacks are not run, and the answer
      // pointer and count stay null and 0. The lock is not held at this point, so there is nothing
      // to release.
      if (result != 0) return step.stopCode;
    }
  }
  // Taken again because outstanding is changed below.
  lock.lock();

  // A non-zero code hands out no answers even if the step lists some.
  if (step.code != 0 || step.answers.empty()) return step.code;
  auto* array = static_cast<tagCmdSpec*>(calloc(step.answers.size(), sizeof(tagCmdSpec)));
  for (size_t i = 0; i < step.answers.size(); ++i) fillAnswer(&array[i], step.answers[i]);
  *answers = array;
  *answerCount = static_cast<unsigned>(step.answers.size());
  // freeCommandResponse accepts only addresses noted here.
  s.outstanding.insert(array);
  return 0;
}

__attribute__((visibility("default"))) void freeCommandResponse(tagCmdSpec* answers, unsigned count) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.record.is_null()) resetRecord(s);
  s.record["frees"] = s.record["frees"].get<int>() + 1;
  if (answers == nullptr) return;
  // An address not in the set is counted as a bad free and left untouched. A second free of the
  // same array ends up here too, since the first one removed its address.
  if (s.outstanding.erase(answers) == 0) {
    s.record["badFrees"] = s.record["badFrees"].get<int>() + 1;
    return;
  }
  // count must be the one SendCommand reported, as the array does not carry its own length.
  for (unsigned i = 0; i < count; ++i) releaseAnswer(&answers[i]);
  free(answers);
}

__attribute__((visibility("default"))) unsigned CreateXMLfromCmdSpec(const tagCmdSpec* record, char* buffer,
                                                                     unsigned long bufferSize,
                                                                     unsigned long* sizeOut,
                                                                     const tagXmlNameSpace*, unsigned long) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.record.is_null()) resetRecord(s);
  s.record["xmlCalls"] = s.record["xmlCalls"].get<int>() + 1;
  // A scripted code takes precedence over the argument checks, though the call has already been
  // counted.
  if (s.xmlCode != 0) return s.xmlCode;
  if (record == nullptr || sizeOut == nullptr) return PICOTT_E_PARAMETER;
  const std::string xml = xmlOf(record);
  // Callers ask twice: a null buffer gets the size, then a buffer of that size gets the text. A
  // scripted "xmlSize" changes only the first answer.
  if (buffer == nullptr) {
    *sizeOut = s.xmlSize.is_number() ? s.xmlSize.get<unsigned long>() : xml.size();
    return 0;
  }
  // The size leaves out a terminator and none is written, so a buffer of exactly that many bytes
  // is enough.
  if (bufferSize < xml.size()) return PICOTT_E_PARAMETER;
  memcpy(buffer, xml.data(), xml.size());
  *sizeOut = xml.size();
  return 0;
}

}  // extern "C"
