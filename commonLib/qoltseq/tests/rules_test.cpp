// Parameter nodes, the ordering rule and the operation table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qoltseq/node.h"
#include "qoltseq/qolt_optable.h"
#include "qoltseq/qolt_rules.h"

namespace velmora::qoltseq::test {

namespace {

// Checks how parameter nodes are placed in a list, how a node keeps its attributes and children,
// how a node tree becomes a C structure, and which name an operation has at each step. Lists are
// built through add_node alone, so an expected order depends on the order of the calls as well as
// on the table of known names. The table-driven test compares names only, through the helper here;
// the values of replaced or repeated nodes are covered by the separate test behind it.
std::vector<std::string> names(const std::vector<node_t>& list) {
  std::vector<std::string> out;
  for (const node_t& n : list) out.push_back(n.getName());
  return out;
}

struct AddCase {
  const char* label;
  std::vector<const char*> existing;
  const char* added;
  bool allowSameKey;
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const AddCase& c, std::ostream* os) { *os << c.label; }

class AddNodeOrder : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddNodeOrder, PlacesByKnownTagOrder) {
  const AddCase& c = GetParam();
  std::vector<node_t> list;
  // The starting list goes through the same rule as the node under test, so a case must list its
  // names in an order that add_node itself produces.
  for (const char* name : c.existing) ASSERT_TRUE(qolt_rules::add_node(&list, node_t(name, "v"), true, true));
  // Replacing is permitted here, so with allowSameKey false a repeated name takes over the old
  // entry and the call still succeeds.
  EXPECT_TRUE(qolt_rules::add_node(&list, node_t(c.added, "new"), true, c.allowSameKey));
  EXPECT_EQ(names(list), c.expected);
}

// Known names stand before unknown ones, and unknown ones keep their order of adding. In
// "behindNearestEarlier" the nearest earlier name present is qolt:jobID at index 0, so qolt:bidi
// lands at index 1 and pushes qolt:format and qolt:datasize back. Labels become part of the test
// names and must be unique and free of blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Table, AddNodeOrder,
                         ::testing::Values(AddCase{"between",
                                                   {"qolt:jobID", "vzq:nextpage"},
                                                   "qolt:papertype",
                                                   false,
                                                   {"qolt:jobID", "qolt:papertype", "vzq:nextpage"}},
                                           AddCase{"unknownLast",
                                                   {"qolt:jobID", "x:custom"},
                                                   "y:other",
                                                   false,
                                                   {"qolt:jobID", "x:custom", "y:other"}},
                                           AddCase{"firstTagFront",
                                                   {"qolt:format", "x:custom"},
                                                   "qolt:jobID",
                                                   false,
                                                   {"qolt:jobID", "qolt:format", "x:custom"}},
                                           AddCase{"knownBeforeUnknown",
                                                   {"x:custom", "y:other"},
                                                   "qolt:inputbin",
                                                   false,
                                                   {"qolt:inputbin", "x:custom", "y:other"}},
                                           AddCase{
                                               "behindNearestEarlier",
                                               {"qolt:jobID", "qolt:format", "qolt:datasize"},
                                               "qolt:bidi",
                                               false,
                                               {"qolt:jobID", "qolt:bidi", "qolt:format", "qolt:datasize"}},
                                           AddCase{"sameKnownReversed",
                                                   {"qolt:jobID", "qolt:papertype"},
                                                   "qolt:papertype",
                                                   true,
                                                   {"qolt:jobID", "qolt:papertype", "qolt:papertype"}},
                                           AddCase{"replaceKeepsOthers",
                                                   {"qolt:jobID", "qolt:format", "x:a"},
                                                   "qolt:format",
                                                   false,
                                                   {"qolt:jobID", "qolt:format", "x:a"}}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(AddNode, RepeatedNamesReplaceOrStack) {
  std::vector<node_t> list;
  ASSERT_TRUE(qolt_rules::add_node(&list, node_t("qolt:format", "a"), true, false));
  // The same name with replacing permitted overwrites the value in place, so the list stays at one
  // entry.
  ASSERT_TRUE(qolt_rules::add_node(&list, node_t("qolt:format", "b"), true, false));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].getValue(), "b");
  // With both flags false a repeated name is refused, and the value stored before has to survive
  // the refusal.
  EXPECT_FALSE(qolt_rules::add_node(&list, node_t("qolt:format", "c"), false, false));
  EXPECT_EQ(list[0].getValue(), "b");

  // Same known name allowed twice: the newer goes directly behind the nearest earlier known name.
  std::vector<node_t> papers;
  qolt_rules::add_node(&papers, node_t("qolt:jobID", "1"), true, false);
  qolt_rules::add_node(&papers, node_t("qolt:papertype", "first"), true, true);
  qolt_rules::add_node(&papers, node_t("qolt:papertype", "second"), true, true);
  ASSERT_EQ(papers.size(), 3u);
  EXPECT_EQ(papers[1].getValue(), "second");
  EXPECT_EQ(papers[2].getValue(), "first");

  // Unknown names allowed twice keep the order of adding.
  std::vector<node_t> infos;
  // The prefix alone does not make a name known: qolt:jobinfo is treated like x:custom, so the
  // second one is appended and not put in front.
  qolt_rules::add_node(&infos, node_t("qolt:jobinfo", "1"), true, true);
  qolt_rules::add_node(&infos, node_t("qolt:jobinfo", "2"), true, true);
  EXPECT_EQ(infos[0].getValue(), "1");
  EXPECT_EQ(infos[1].getValue(), "2");
}

TEST(AddNode, RefusesNullListAndEmptyName) {
  std::vector<node_t> list;
  EXPECT_FALSE(qolt_rules::add_node(nullptr, node_t("qolt:format", "a"), true, false));
  EXPECT_FALSE(qolt_rules::add_node(&list, node_t("", "a"), true, false));
  // A node can be built with a null name; add_node then refuses it just as it refuses an empty
  // one, and the list stays untouched.
  EXPECT_FALSE(qolt_rules::add_node(&list, node_t(nullptr, "a"), true, false));
  EXPECT_TRUE(list.empty());
}

TEST(Node, AttributesSortedReplacedAndBounded) {
  node_t node("qolt:jobinfo", "x");
  // Attributes are kept sorted by name and hold one value per name. The calls run zeta=1, alpha=2,
  // zeta=3, which leaves alpha=2 at index 0 and zeta=3 at index 1; an empty or null name adds
  // nothing.
  node.addAttr("zeta", "1").addAttr("alpha", "2").addAttr("zeta", "3").addAttr("", "ignored");
  node.addAttr(nullptr, "ignored");
  ASSERT_EQ(node.getAttrCount(), 2u);
  EXPECT_EQ(node.getAttr(0), std::make_pair(std::string("alpha"), std::string("2")));
  EXPECT_EQ(node.getAttr(1), std::make_pair(std::string("zeta"), std::string("3")));
  // An index equal to the count gives a pair of empty strings, while a child index past the end
  // gives null, so callers have to tell the two apart.
  EXPECT_EQ(node.getAttr(2), std::make_pair(std::string(), std::string()));
  node.addChild(node_t("child", "c"));
  EXPECT_EQ(node.getChild(0)->getValue(), "c");
  EXPECT_EQ(node.getChild(1), nullptr);

  node_t copy = node;  // deep copy
  // Added after the copy was taken: the original now has two children and the copy must still have
  // one.
  node.addChild(node_t("second", ""));
  EXPECT_EQ(copy.getChildCount(), 1u);
  EXPECT_FALSE(copy.isCData());
}

TEST(XmlElemKeyValue, ConvertsTreeAndCleansUp) {
  node_t root("qolt:jobinfo", "root");
  root.setCData(true);
  root.addAttr("b", "2").addAttr("a", "1");
  node_t child("qolt:item", "leaf");
  // The third level is there to show that the conversion descends through the whole tree and not
  // just to the direct children.
  child.addChild(node_t("qolt:deep", "d"));
  root.addChild(child);

  tagXmlElemKeyValue out{};
  // The result is the pointer passed in, so the caller provides the structure itself and the
  // conversion fills it.
  ASSERT_EQ(XmlElemKeyValue_from(root, &out), &out);
  EXPECT_STREQ(out.pName, "qolt:jobinfo");
  EXPECT_STREQ(out.pValue, "root");
  // The unary plus makes a temporary: the comparison macros take references, and a reference
  // cannot be bound to a packed field.
  EXPECT_EQ(+out.cdata, 1u);
  ASSERT_EQ(+out.attrNum, 2u);
  // The attributes arrive in the node's sorted order, not in the order of adding: b was added
  // first but a is at index 0.
  EXPECT_STREQ(out.pAttrs[0].pName, "a");
  EXPECT_STREQ(out.pAttrs[1].pValue, "2");
  ASSERT_EQ(+out.childNum, 1u);
  ASSERT_EQ(+out.pChildren[0].childNum, 1u);
  EXPECT_STREQ(out.pChildren[0].pChildren[0].pValue, "d");
  // The structure lives on the stack, so the cleanup may release only what hangs from it; it also
  // resets the name and the child count, leaving no stale pointer to follow.
  cleanup_XmlElemKeyValue(&out);
  const char* name = out.pName;  // packed fields: copy before comparing
  const uint32_t children = out.childNum;
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(children, 0u);
}

TEST(OperationTable, NamesByTypeAndStep) {
  EXPECT_STREQ(qoltOperationString(QOLTOP_RESOURCE_SEND, QOLTSEQ_STEP_BODY), "SendData");
  EXPECT_STREQ(qoltOperationString(QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_START), "StartResource");
  EXPECT_STREQ(qoltOperationString(QOLTOP_NONE, QOLTSEQ_STEP_START), "");
  EXPECT_STREQ(qoltOperationString(QOLTOP_GET_CAPABILITY, QOLTSEQ_STEP_END), "GetCapability");
  EXPECT_STREQ(qoltOperationString(QOLTOP_TEST_PRINT, QOLTSEQ_STEP_END), "EndJob");
  EXPECT_STREQ(qoltOperationString(QOLTOP_REMOVE_PAPER, QOLTSEQ_STEP_BODY), "RemovePaper");
  // A step outside the enumeration falls back to the name of the start step.
  EXPECT_STREQ(qoltOperationString(QOLTOP_TEST_PRINT, static_cast<E_QOLTSEQ_STEP>(7)), "StartJob");
  // An unknown type gives an empty string and not null, so the result can be compared or printed
  // without a check.
  EXPECT_STREQ(qoltOperationString(static_cast<E_QOLTOP_TYPE>(99), QOLTSEQ_STEP_START), "");
  // The last row is the end marker, so new operations have to be entered before it.
  EXPECT_EQ(QOLT_OP_STRINGS[QOLT_OP_STRINGS_COUNT - 1].type, QOLTOP_NONE);
}

TEST(OperationTable, ExportedTables) {
  EXPECT_STREQ(KNOWN_TAGS_ORDER[0], "qolt:jobID");
  EXPECT_STREQ(KNOWN_TAGS_ORDER[19], "qolt:inputbin");
  // A null pointer ends the list directly behind index 19; a tag added to the table shifts both
  // indexes checked here.
  EXPECT_EQ(KNOWN_TAGS_ORDER[20], nullptr);
  EXPECT_EQ(RESERVED_JOBIDS[0], 12345678u);
}

}  // namespace

}  // namespace velmora::qoltseq::test
