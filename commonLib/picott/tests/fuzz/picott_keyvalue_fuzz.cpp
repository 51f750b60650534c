// Answer trees of any shape and content through the command layer's key/value readers.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "picott/picott_mng.h"
#include "picott/pipico_parser.h"

namespace {

// Aborting makes a broken rule visible to the fuzzer as a crash, and unlike assert it stays active
// when NDEBUG is defined.
void check(bool condition) {
  if (!condition) std::abort();
}

// Holds one name in two cases and an empty name, so that generated trees often contain real
// matches for the names searched later.
constexpr const char* kNames[] = {
    "qolt:jobID", "QOLT:JOBID", "qolt:status", "qolt:job_description", "state", "id", ""};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

// Choice 0 gives null where that is allowed, choice 1 a name from the table, and the rest up to 24
// arbitrary bytes. strdup stops at the first zero byte, so the text may be shorter than what was
// drawn.
char* makeText(FuzzedDataProvider& in, bool allowNull) {
  const int choice = in.ConsumeIntegralInRange<int>(0, 3);
  if (allowNull && choice == 0) return nullptr;
  std::string text = choice == 1 ? std::string(kNames[in.ConsumeIntegralInRange<size_t>(0, kNameCount - 1)])
                                 : in.ConsumeRandomLengthString(24);
  return strdup(text.c_str());
}

// One budget is passed by reference through the whole recursion. Depth alone wouldn't bound the
// tree, because each node can have four children at each level.
struct Budget {
  int nodes = 512;
};

tagXmlElemKeyValue* makeArray(FuzzedDataProvider& in, int depth, Budget& budget, uint32_t* count,
                              bool attributes);

// Attributes get a name and a value but no arrays of their own, and nodes at depth 0 become
// leaves.
void fillNode(FuzzedDataProvider& in, tagXmlElemKeyValue* node, int depth, Budget& budget, bool attribute) {
  node->pName = makeText(in, true);
  node->pValue = makeText(in, true);
  node->cdata = in.ConsumeBool();
  if (attribute || depth <= 0) return;
  node->pAttrs = makeArray(in, depth - 1, budget, &node->attrNum, true);
  node->pChildren = makeArray(in, depth - 1, budget, &node->childNum, false);
}

tagXmlElemKeyValue* makeArray(FuzzedDataProvider& in, int depth, Budget& budget, uint32_t* count,
                              bool attributes) {
  *count = 0;
  const uint32_t wanted = in.ConsumeIntegralInRange<uint32_t>(0, 4);
  // Null is returned with the count still 0, so pointer and count agree. An array that the budget
  // can't cover in full is not started.
  if (wanted == 0 || budget.nodes < static_cast<int>(wanted) || in.remaining_bytes() == 0) return nullptr;
  budget.nodes -= static_cast<int>(wanted);
  // Zeroed memory leaves null arrays and zero counts in nodes that fillNode returns from early.
  auto* array = static_cast<tagXmlElemKeyValue*>(calloc(wanted, sizeof(tagXmlElemKeyValue)));
  check(array != nullptr);
  *count = wanted;
  for (uint32_t i = 0; i < wanted; ++i) fillNode(in, &array[i], depth, budget, attributes);
  return array;
}

// One reading of each kind; which number type and flags come from the input (every reader
// logs, so looping over all of them would spend the run in the logging bridge).
void readAll(const tagXmlElemKeyValue* root, const char* name, bool attribute, bool required, int type) {
  char* text = nullptr;
  const unsigned code = CPicottMng::allocAndSetNodeValue(name, root, &text, attribute, required);
  // Only PIPICO_OK promises non-empty text. Other results may also hand out a string, so the free
  // below is unconditional.
  if (code == PIPICO_OK) check(text != nullptr && text[0] != '\0');
  free(text);
  uint32_t value = 0xA5A5A5A5u;
  CPicottMng::setNumericalNodeValue(name, root, &value, type, attribute, required);
  const XmlNodeList elements = CPipicoKeyValueParser::GetElement(root, name);
  check(elements.size() == CPipicoKeyValueParser::GetElementCount(root, name));
  for (const tagXmlElemKeyValue* node : elements) check(node->pName != nullptr);
  const XmlNodeList attributes = CPipicoKeyValueParser::GetAttribute(root, name);
  check(CPipicoKeyValueParser::GetAttributeCount(root, name) <= attributes.size());
  CPipicoKeyValueParser::IsBlankNode(root);
  const tagXmlElemKeyValue* firsts[kNameCount];
  CPipicoKeyValueParser::GetFirstElements(root, kNames, kNameCount, firsts);
  // The search for many names at once must agree with the single search for each name, including
  // the empty one.
  for (size_t i = 0; i < kNameCount; ++i)
    check(firsts[i] == CPipicoKeyValueParser::GetFirstElement(root, kNames[i]));
}

}  // namespace

// The input is spent on the tree first and then on the query, flags and number type, so short
// inputs still give small trees.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Budget budget;
  const int depth = in.ConsumeIntegralInRange<int>(0, 12);
  tagCmdSpec answer{};
  answer.pParamSet = makeArray(in, depth, budget, &answer.paramSetNum, false);
  const std::string query = in.ConsumeRandomLengthString(16);
  const char* names[] = {kNames[0], query.c_str()};
  const bool attribute = in.ConsumeBool(), required = in.ConsumeBool();
  const int type = in.ConsumeIntegralInRange<int>(-1, 4);

  for (const char* name : names) {
    for (uint32_t i = 0; i < answer.paramSetNum; ++i)
      readAll(&answer.pParamSet[i], name, attribute, required, type);
    const XmlNodeList all = CPicottMng::GetXmlElemKeyValueList(&answer, name);
    const tagXmlElemKeyValue* first = CPicottMng::GetFirstXmlElemKeyValue(&answer, name);
    // The first match and the full list come from separate calls and must agree, both on whether
    // there is a match and on which node leads.
    check((first == nullptr) == all.empty());
    if (first) check(first == all.front());
    bool found = false;
    const std::string value = CPicottMng::GetFirstElementValue(&answer, name, found);
    check(found == (first != nullptr));
    // A matching node may have no value at all, so the text is compared only when there is one.
    if (found && first->pValue) check(value == first->pValue);
  }

  // The parser's own builders over the same names and values.
  ppcKeyValueList list;
  for (uint32_t i = 0; i < answer.paramSetNum; ++i) {
    const tagXmlElemKeyValue& node = answer.pParamSet[i];
    // Names and values that are null become empty strings, since the list needs text.
    list.push_back({node.pName ? node.pName : "", {node.pValue ? node.pValue : "", node.cdata != 0}});
  }
  tagXmlElemKeyValue root{};
  // Attributes are added only after SetChild succeeded, because they go on the first child it
  // made.
  if (CPipicoKeyValueParser::SetChild(&root, list)) {
    check(root.childNum == list.size());
    check(CPipicoKeyValueParser::SetAttribute(&root.pChildren[0], list));
  }
  // The root itself is on the stack, so only its child array is released here; the generated tree
  // is released separately.
  CPipicoKeyValueParser::DeleteNode(root.pChildren, root.childNum);
  CPipicoKeyValueParser::DeleteNode(answer.pParamSet, answer.paramSetNum);
  return 0;
}
