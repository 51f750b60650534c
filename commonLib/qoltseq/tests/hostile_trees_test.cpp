// Hostile answer trees through the binding's readers and the response filter.

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "picott/picott_mng.h"
#include "picott/pipico_parser.h"
#include "qoltseq/response_filter.h"

namespace velmora::qoltseq::test {

// Answer trees as a careless transport might build them: null names and values, null arrays with
// non-zero counts, deep chains. Every reader and filter query must answer without touching memory
// outside the tree.
namespace hostile {

const char* const kNames[] = {nullptr, "", "qolt:response", "QOLT:JOBID", "qolt:datasize", "x"};
const char* const kValues[] = {nullptr, "", "OK", "ng", "42", "1A", "-7", "99999999999"};

template <size_t N>
const char* pick(std::mt19937& rng, const char* const (&table)[N]) {
  return table[rng() % N];
}

// Nodes live in one arena so the test frees them in one go, and can tell whether a node a reader
// hands back is one of the tree's; strings are static.
struct Arena {
  std::vector<std::pair<std::unique_ptr<tagXmlElemKeyValue[]>, uint32_t>> blocks;
  tagXmlElemKeyValue* make(uint32_t count) {
    blocks.emplace_back(new tagXmlElemKeyValue[count](), count);
    return blocks.back().first.get();
  }
  bool holds(const tagXmlElemKeyValue* node) const {
    for (const auto& [block, count] : blocks)
      if (node >= block.get() && node < block.get() + count) return true;
    return false;
  }
};

// A text a reader hands back is one of the tree's values (or a copy of one).
bool isTreeValue(const char* text) {
  if (text == nullptr) return false;
  for (const char* value : kValues)
    if (value != nullptr && std::strcmp(value, text) == 0) return true;
  return false;
}

void fill(tagXmlElemKeyValue& node, std::mt19937& rng, Arena& arena, int depth) {
  node.pName = const_cast<char*>(pick(rng, kNames));
  node.pValue = const_cast<char*>(pick(rng, kValues));
  node.cdata = rng() % 2;
  const uint32_t children = depth > 0 ? rng() % 4 : 0;
  if (rng() % 5 == 0) {
    node.childNum = rng() % 7;  // count without an array
  } else if (children > 0) {
    node.pChildren = arena.make(children);
    node.childNum = children;
    for (uint32_t i = 0; i < children; ++i) fill(node.pChildren[i], rng, arena, depth - 1);
  }
  if (rng() % 5 == 0) {
    node.attrNum = rng() % 7;
  } else if (const uint32_t attrs = rng() % 3; attrs > 0) {
    node.pAttrs = arena.make(attrs);
    node.attrNum = attrs;
    for (uint32_t i = 0; i < attrs; ++i) {
      node.pAttrs[i].pName = const_cast<char*>(pick(rng, kNames));
      node.pAttrs[i].pValue = const_cast<char*>(pick(rng, kValues));
    }
  }
}

}  // namespace hostile

TEST(HostileTrees, ReadersAndQueriesStayInsideTheTree) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 2000; ++round) {
    hostile::Arena arena;
    tagCmdSpec answer{};
    const uint32_t top = rng() % 4;
    if (top > 0) {
      answer.pParamSet = arena.make(top);
      answer.paramSetNum = top;
      for (uint32_t i = 0; i < top; ++i) hostile::fill(answer.pParamSet[i], rng, arena, 4);
    } else {
      answer.paramSetNum = rng() % 3;  // a count without an array
    }
    const char* name = hostile::pick(rng, hostile::kNames);
    const char* query = name != nullptr ? name : "qolt:response";

    // Every node a reader hands back is one of the tree's and bears the asked name; every text is
    // one of its values; every code is one the reader documents.
    auto inTreeAndNamed = [&](const std::vector<const tagXmlElemKeyValue*>& nodes, bool attributes) {
      for (const tagXmlElemKeyValue* n : nodes) {
        ASSERT_TRUE(arena.holds(n));
        if (!attributes) {
          ASSERT_TRUE(n->pName != nullptr && strcasecmp(n->pName, name) == 0);
        }
      }
    };
    for (uint32_t i = 0; answer.pParamSet != nullptr && i < answer.paramSetNum; ++i) {
      const tagXmlElemKeyValue* node = &answer.pParamSet[i];
      const XmlNodeList elements = CPipicoKeyValueParser::GetElement(node, name);
      const XmlNodeList attributes = CPipicoKeyValueParser::GetAttribute(node, name);
      inTreeAndNamed(elements, false);
      inTreeAndNamed(attributes, true);
      EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(node, name), elements.empty() ? nullptr : elements[0]);
      EXPECT_EQ(CPipicoKeyValueParser::GetFirstAttribute(node, name),
                attributes.empty() ? nullptr : attributes[0]);
      EXPECT_LE(CPipicoKeyValueParser::GetAttributeCount(node, name), 4u * 2000u);
      char* text = nullptr;
      const unsigned read = CPicottMng::allocAndSetNodeValue(query, node, &text, rng() % 2, rng() % 2);
      ASSERT_TRUE(read == 0 || read == 3 || read == 4 || read == 6) << read;
      if (read == 0 || read == 6) {
        ASSERT_TRUE(hostile::isTreeValue(text));
        EXPECT_EQ(read == 6, text[0] == '\0');
      } else {
        EXPECT_EQ(text, nullptr);
      }
      free(text);
      uint32_t number = 0;
      const int type = static_cast<int>(rng() % 5);
      const unsigned converted =
          CPicottMng::setNumericalNodeValue(query, node, &number, type, rng() % 2, rng() % 2);
      ASSERT_TRUE(converted == 0 || converted == 4 || (converted == 5 && type == 4)) << converted;
    }
    if (name == nullptr) {
      EXPECT_TRUE(CPicottMng::GetXmlElemKeyValueList(&answer, name).empty());
    } else {
      inTreeAndNamed(CPicottMng::GetXmlElemKeyValueList(&answer, name), false);
    }
    bool found = false;
    const std::string first = CPicottMng::GetFirstElementValue(&answer, name, found);
    if (found) {
      EXPECT_TRUE(first.empty() || hostile::isTreeValue(first.c_str())) << first;
    }

    CResponseFilter filter;
    filter.linkResponse(&answer, 1, nullptr);
    EXPECT_LE(filter.getResult(), 3u);
    const unsigned detail = filter.getDetailError();
    EXPECT_TRUE(detail == 1 || (detail >= 15 && detail <= 29)) << detail;
    const char* jobId = filter.getJobId();
    EXPECT_TRUE(jobId == nullptr || jobId[0] == '\0' || hostile::isTreeValue(jobId));
    const char* value =
        filter.getValueOf(query, hostile::pick(rng, hostile::kNames), hostile::pick(rng, hostile::kValues));
    EXPECT_TRUE(value == nullptr || value[0] == '\0' || hostile::isTreeValue(value));
    for (const auto& [child, parent] : filter.buildReverseNodeMap()) {
      EXPECT_TRUE(arena.holds(child));
      EXPECT_TRUE(parent == nullptr || arena.holds(parent));
    }
    ParamPairList pairs;
    EXPECT_LE(filter.retrieveParamSet(&pairs, 0), static_cast<size_t>(top));
    size_t size = 7;
    free(filter.getJoinedAppData(&size));
    EXPECT_EQ(size, 0u);
    filter.unlinkResponse();
  }
}

}  // namespace velmora::qoltseq::test
