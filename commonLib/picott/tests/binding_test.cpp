// Transport binding, code maps, tree searches and key/value readers.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "comlog/log_capture.h"
#include "picott/fake_transport.h"
#include "picott/picott_mng.h"
#include "picott/pipico_error.h"
#include "picott/pipico_parser.h"

namespace velmora::picott::test {

namespace {

// The array index is the transport code, so the loop bound of 14 has to follow the table's length.
// Every listed code must also come back as known, even code 1, whose result 1 is the same number
// that unknown codes get.
TEST(CodeMaps, TransportCodes) {
  const unsigned expected[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 27, 30, 32, 36};
  for (unsigned code = 0; code < 14; ++code) {
    // Starts as the opposite of the expected answer, so a conversion that never writes the flag
    // fails the test.
    bool known = false;
    EXPECT_EQ(pipico::errorCodeConvertPicott2Pips(code, &known), expected[code]) << code;
    EXPECT_TRUE(known);
  }
  // The first code past the table, one well past it and the largest unsigned value all become 1,
  // and only the flag tells them from a genuine code 1.
  for (unsigned code : {14u, 100u, 0xFFFFFFFFu}) {
    bool known = true;
    EXPECT_EQ(pipico::errorCodeConvertPicott2Pips(code, &known), 1u);
    EXPECT_FALSE(known);
  }
  // The flag argument may be left out; code 12 still gives expected[12], which is 32.
  EXPECT_EQ(pipico::errorCodeConvertPicott2Pips(12), 32u);
}

// The key/value layer numbers its errors differently from the transport, so the two maps can't be
// swapped: code 3 becomes 10 here but stays 3 in the transport map.
TEST(CodeMaps, KeyValueCodes) {
  const unsigned expected[] = {0, 2, 7, 10, 8, 6, 11};
  for (unsigned code = 0; code < 7; ++code) {
    bool known = false;
    EXPECT_EQ(pipico::errorCodeConvertPipico2Pips(code, &known), expected[code]) << code;
    EXPECT_TRUE(known);
  }
  bool known = true;
  // Seven is the first code past the table and falls back to 1, with the flag cleared.
  EXPECT_EQ(pipico::errorCodeConvertPipico2Pips(7, &known), 1u);
  EXPECT_FALSE(known);
}

// <qolt:status a="1"><qolt:job jobID="7"><qolt:STATUS>deep</qolt:STATUS></qolt:job>
//   <plain><qolt:job jobID="8"/></plain></qolt:status>
json statusTree() {
  // The outer array is a parameter list holding one root, which is why the tests take
  // pParamSet[0]. The status name occurs at the root and two levels down in another case, and the
  // second jobID lies below an element without attributes.
  return json::array(
      {{{"name", "qolt:status"},
        {"value", "top"},
        {"attrs", {{"a", "1"}}},
        {"children", json::array({
                         {{"name", "qolt:job"},
                          {"attrs", {{"jobID", "7"}}},
                          {"children", json::array({{{"name", "qolt:STATUS"}, {"value", "deep"}}})}},
                         {{"name", "plain"},
                          {"children", json::array({{{"name", "qolt:job"}, {"attrs", {{"jobID", "8"}}}}})}},
                     })}}});
}

// The start node takes part in its own search: the root's text "top" comes first, then "deep" from
// two levels below. A null root or a null name gives an empty list.
TEST(Parser, GetElementIgnoresCaseDepthFirst) {
  AnswerSet set(json::array({{{"params", statusTree()}}}));
  const tagXmlElemKeyValue* root = &set.get()[0].pParamSet[0];
  const XmlNodeList found = CPipicoKeyValueParser::GetElement(root, "QOLT:STATUS");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_STREQ(found[0]->pValue, "top");
  EXPECT_STREQ(found[1]->pValue, "deep");
  EXPECT_EQ(CPipicoKeyValueParser::GetElementCount(root, "qolt:job"), 2u);
  EXPECT_TRUE(CPipicoKeyValueParser::GetElement(nullptr, "x").empty());
  EXPECT_TRUE(CPipicoKeyValueParser::GetElement(root, nullptr).empty());
}

TEST(Parser, GetAttributeStopsAtNodesWithoutAttributes) {
  AnswerSet set(json::array({{{"params", statusTree()}}}));
  const tagXmlElemKeyValue* root = &set.get()[0].pParamSet[0];
  // The "plain" element has no attributes: its child's jobID is not found.
  const XmlNodeList ids = CPipicoKeyValueParser::GetAttribute(root, "jobid");
  // Job 7 is reached because the root and the first qolt:job both carry attributes; job 8 stays
  // hidden behind "plain", so one match is left of the two in the tree.
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_STREQ(ids[0]->pValue, "7");
  EXPECT_EQ(CPipicoKeyValueParser::GetAttributeCount(root, "jobID"), 1u);
  // Starting at "plain" itself changes nothing: the start node has no attributes, so the walk ends
  // before it reaches the child with jobID 8.
  const tagXmlElemKeyValue* plain = &root->pChildren[1];
  EXPECT_TRUE(CPipicoKeyValueParser::GetAttribute(plain, "jobID").empty());
  EXPECT_FALSE(CPipicoKeyValueParser::IsBlankNode(root));
  // This node holds the text "deep" and still counts as blank, because it has neither attributes
  // nor children; text alone doesn't make a node non-blank.
  EXPECT_TRUE(CPipicoKeyValueParser::IsBlankNode(&root->pChildren[0].pChildren[0]));
  EXPECT_TRUE(CPipicoKeyValueParser::IsBlankNode(nullptr));
}

// A root over 300 rows, wider than a walk keeps in place, and three leaves below row 150.
struct WideTree {
  std::vector<tagXmlElemKeyValue> leaves = std::vector<tagXmlElemKeyValue>(3);
  std::vector<tagXmlElemKeyValue> rows = std::vector<tagXmlElemKeyValue>(300);
  tagXmlElemKeyValue root{};

  // The tree is linked by raw pointers into the two vectors, so they must not be resized once this
  // has run. Tests may still rename nodes in place.
  WideTree() {
    root.pName = const_cast<char*>("qolt:root");
    root.pChildren = rows.data();
    root.childNum = static_cast<uint32_t>(rows.size());
    rows[150].pChildren = leaves.data();
    rows[150].childNum = static_cast<uint32_t>(leaves.size());
  }
  // A copy would have its own vectors, but its root and row 150 would still point into the arrays
  // of the original.
  WideTree(const WideTree&) = delete;
  WideTree& operator=(const WideTree&) = delete;
};

// A tree wider than a walk keeps in place: the nodes still come depth first, children in order.
TEST(Parser, WideTreeIsWalkedInOrder) {
  WideTree tree;
  auto& [leaves, rows, root] = tree;
  // The remainder is 99 for rows 99, 199 and 299 only, so the hits among the rows are far apart
  // and lie on both sides of row 150.
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i].pName = const_cast<char*>(i % 100 == 99 ? "qolt:hit" : "row");
  for (auto& leaf : leaves) leaf.pName = const_cast<char*>("qolt:hit");  // below a row between two hits
  const XmlNodeList hits = CPipicoKeyValueParser::GetElement(&root, "qolt:hit");
  // The leaves belong between rows 99 and 199 because their parent is row 150. A walk that went
  // level by level would put them last, and one that lost its place after descending would miss
  // rows 199 and 299.
  const XmlNodeList expected = {&rows[99], &leaves[0], &leaves[1], &leaves[2], &rows[199], &rows[299]};
  EXPECT_EQ(hits, expected);
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(&root, "QOLT:HIT"), &rows[99]);
  // The search covers only the subtree of the start node: row 150 is itself named "row", so its
  // first leaf is the answer and row 99 is not considered.
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(&rows[150], "qolt:hit"), &leaves[0]);
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(&root, "absent"), nullptr);
}

// Names that begin or end like the one sought, or hold it, are other names; only the case may differ.
TEST(Parser, NamesMatchWholeWhateverTheirCase) {
  // Only entries 0, 5 and 6 equal "qolt:item" when case is ignored. The others are one letter
  // longer or shorter, or lack the prefix.
  const char* names[] = {"qolt:item",  "qolt:items", "qolt:ite", "item",
                         "qolt:itemx", "QOLT:ITEM",  "Qolt:Item"};
  std::vector<tagXmlElemKeyValue> nodes(std::size(names));
  std::vector<tagXmlElemKeyValue> attrs(std::size(names));
  // Elements and attributes get the same names at the same index, so one table of expected
  // positions serves both searches.
  for (size_t i = 0; i < nodes.size(); ++i) {
    nodes[i].pName = const_cast<char*>(names[i]);
    attrs[i].pName = const_cast<char*>(names[i]);
  }
  tagXmlElemKeyValue root{};
  root.pName = const_cast<char*>("qolt:list");
  root.pChildren = nodes.data();
  root.childNum = static_cast<uint32_t>(nodes.size());
  root.pAttrs = attrs.data();
  root.attrNum = static_cast<uint32_t>(attrs.size());
  const XmlNodeList expected = {&nodes[0], &nodes[5], &nodes[6]};
  EXPECT_EQ(CPipicoKeyValueParser::GetElement(&root, "qolt:ITEM"), expected);
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(&root, "qolt:items"), &nodes[1]);
  // A proper prefix of several names matches none of them, and the empty string on the next line
  // isn't taken as a prefix of everything.
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(&root, "qolt:it"), nullptr);
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstElement(&root, ""), nullptr);
  const XmlNodeList expectedAttrs = {&attrs[0], &attrs[5], &attrs[6]};
  EXPECT_EQ(CPipicoKeyValueParser::GetAttribute(&root, "qolt:item"), expectedAttrs);
  // Only entry 3, the bare "item", matches; the "item" at the end of "qolt:item" doesn't count, so
  // the prefix is part of the name.
  EXPECT_EQ(CPipicoKeyValueParser::GetAttributeCount(&root, "ITEM"), 1u);
  EXPECT_EQ(CPipicoKeyValueParser::GetFirstAttribute(&root, "qolt:ite"), &attrs[2]);
}

// One walk for many names finds, for each, the node GetFirstElement finds for it alone: across a
// tree wider than a walk keeps in place, names of every length, whatever their case, absent and null.
TEST(Parser, FirstElementsOfManyNamesAreThoseOfEachName) {
  WideTree tree;
  auto& [leaves, rows, root] = tree;
  const char* rowNames[] = {"row", "qolt:hit", "QOLT:Item", "qolt:items", "qolt:ite"};
  // As 7 and 5 share no factor, each run of five rows uses all five names: rows 0 to 4 take names
  // 0, 2, 4, 1 and 3.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].pName = const_cast<char*>(rowNames[(i * 7) % 5]);
  // A row without a name must be passed over without ending the walk.
  rows[42].pName = nullptr;
  for (auto& leaf : leaves) leaf.pName = const_cast<char*>("qolt:deep");
  // The list repeats "qolt:hit" and holds a null, an empty string and a mere prefix; each position
  // needs its own answer, so the second "qolt:hit" must be filled as well as the first.
  const char* sought[] = {"qolt:hit", "qolt:item", "QOLT:ITEMS", "qolt:deep", "qolt:root", "absent",
                          nullptr,    "",          "qolt:it",    "ROW",       "qolt:ite",  "qolt:hit"};
  // Left uninitialised on purpose of the check: a slot that GetFirstElements doesn't write would
  // hold an arbitrary pointer and fail the comparison.
  const tagXmlElemKeyValue* found[std::size(sought)];
  // The starts are the wide root, an inner node with three children, and a leaf with none.
  for (const tagXmlElemKeyValue* start : {&root, &rows[150], &leaves[1]}) {
    CPipicoKeyValueParser::GetFirstElements(start, sought, std::size(sought), found);
    for (size_t i = 0; i < std::size(sought); ++i)
      EXPECT_EQ(found[i], CPipicoKeyValueParser::GetFirstElement(start, sought[i]))
          << (sought[i] ? sought[i] : "null");
  }
  // The loop ended on a leaf, so the search is run from the root again before the slot for
  // "qolt:deep" is checked.
  CPipicoKeyValueParser::GetFirstElements(&root, sought, std::size(sought), found);
  EXPECT_EQ(found[3], &leaves[0]);  // not only absences: a match deep below the start
  // The slots still hold matches from the call before, so a null start has to overwrite each of
  // them with null rather than just return.
  CPipicoKeyValueParser::GetFirstElements(nullptr, sought, std::size(sought), found);
  for (const tagXmlElemKeyValue* f : found) EXPECT_EQ(f, nullptr);
}

// The counts claim 1000 children and 5 attributes while both array pointers are null, so a walk
// has to test the pointer and not rely on the count. The sought name differs from the node's own,
// which would otherwise be a match.
TEST(Parser, CountWithNullArrayIsZero) {
  tagXmlElemKeyValue hostile{};
  hostile.pName = const_cast<char*>("qolt:x");
  hostile.childNum = 1000;  // no array behind it
  hostile.attrNum = 5;
  EXPECT_EQ(CPipicoKeyValueParser::GetElement(&hostile, "qolt:y").size(), 0u);
  EXPECT_TRUE(CPipicoKeyValueParser::GetAttribute(&hostile, "a").empty());
}

// CreateNode makes one array element per list entry, in list order. The job description is marked
// as CDATA although its flag is false, while the other two entries keep the flag they were given.
TEST(Parser, CreateNodeForcesCdataForJobDescription) {
  ppcKeyValueList list{
      {"qolt:job_description", {"d", false}}, {"qolt:format", {"f", true}}, {"qolt:other", {"o", false}}};
  tagXmlElemKeyValue* nodes = CPipicoKeyValueParser::CreateNode(list);
  ASSERT_NE(nodes, nullptr);
  // The unary plus passes a promoted copy, so the macro doesn't bind a reference to the member
  // itself.
  EXPECT_EQ(+nodes[0].cdata, 1u);
  EXPECT_EQ(+nodes[1].cdata, 1u);
  EXPECT_EQ(+nodes[2].cdata, 0u);
  EXPECT_TRUE(CPipicoKeyValueParser::SetChild(&nodes[2], {{"c", {"v", false}}}));
  EXPECT_EQ(+nodes[2].childNum, 1u);
  // The array doesn't carry its own length, so the caller passes the number of entries it was
  // created from, here 3.
  CPipicoKeyValueParser::DeleteNode(nodes, 3);
  // An empty list gives null rather than an array of no elements.
  EXPECT_EQ(CPipicoKeyValueParser::CreateNode({}), nullptr);
}

// The test framework builds a new fixture for each test, so each starts from a fresh tree. Only
// qolt:item, child 4, has an attribute; the root has none, which the attribute search in
// TextValues depends on.
class Readers : public ::testing::Test {
 protected:
  AnswerSet set{json::array(
      {{{"params", json::array({{{"name", "qolt:info"},
                                 {"children", json::array({{{"name", "qolt:hex"}, {"value", "1A"}},
                                                           {{"name", "qolt:letters"}, {"value", "abc"}},
                                                           {{"name", "qolt:empty"}, {"value", ""}},
                                                           {{"name", "qolt:neg"}, {"value", "-5"}},
                                                           {{"name", "qolt:item"},
                                                            {"attrs", {{"kind", "k1"}}}}})}}})}}})};
  const tagXmlElemKeyValue* root() { return &set.get()[0].pParamSet[0]; }
};

// The last two arguments choose an attribute search and whether the value is required. Results
// here are 0 for a number read, 3 for an absent optional key, 4 for an absent required key or
// unreadable text, 5 for a bad argument and 6 for an empty optional value.
TEST_F(Readers, NumericalValues) {
  uint32_t u = 0;
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:hex", root(), &u, PIPICO_NUM_HEX_UINT32, false, true), 0u);
  // "1A" is read in base 16: 1 * 16 + 10 = 26.
  EXPECT_EQ(u, 26u);
  int32_t i = 0;
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:neg", root(), &i, PIPICO_NUM_INT32, false, true), 0u);
  EXPECT_EQ(i, -5);
  // Text that is present but not a number fails with 4 even when the value is optional.
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:letters", root(), &i, PIPICO_NUM_INT32, false, false), 4u);
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:hex", root(), &i, 7, false, true), 5u);
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:absent", root(), &i, 0, false, true), 4u);
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:absent", root(), &i, 0, false, false), 3u);
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue("qolt:empty", root(), &i, 0, false, false), 6u);
  EXPECT_EQ(CPicottMng::SetKeyNumericalValue(nullptr, root(), &i, 0, false, false), 5u);

  // The 99 shows that zero is really written. Where SetKeyNumericalValue reports 3 or 6 for an
  // optional value that is absent or empty, setNumericalNodeValue reports success and stores 0; a
  // required one still gives 4.
  u = 99;
  EXPECT_EQ(CPicottMng::setNumericalNodeValue("qolt:absent", root(), &u, PIPICO_NUM_UINT32, false, false),
            0u);
  EXPECT_EQ(u, 0u);
  u = 99;
  EXPECT_EQ(CPicottMng::setNumericalNodeValue("qolt:empty", root(), &u, PIPICO_NUM_UINT32, false, false), 0u);
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(CPicottMng::setNumericalNodeValue("qolt:absent", root(), &u, PIPICO_NUM_UINT32, false, true), 4u);
}

TEST_F(Readers, TextValues) {
  // A non-null marker that is never dereferenced or freed; the failing call below must replace it
  // with null.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(CPicottMng::allocAndSetNodeValue("qolt:empty", root(), &out, false, true), 4u);
  EXPECT_EQ(out, nullptr);
  // Result 6 still hands out an allocated empty string, so a non-zero result doesn't mean that
  // there is nothing to free.
  EXPECT_EQ(CPicottMng::allocAndSetNodeValue("qolt:empty", root(), &out, false, false), 6u);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  free(out);
  out = nullptr;
  // Attribute searches start at a node that has attributes.
  EXPECT_EQ(CPicottMng::allocAndSetNodeValue("KIND", root(), &out, true, true), 4u);
  // Child 4 is qolt:item, whose attribute "kind" matches "KIND". The same search from the root
  // fails with 4 because the root has no attributes.
  EXPECT_EQ(CPicottMng::allocAndSetNodeValue("KIND", &root()->pChildren[4], &out, true, true), 0u);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "k1");
  free(out);
  out = nullptr;
  EXPECT_EQ(CPicottMng::allocAndSetNodeValue("qolt:absent", root(), &out, false, false), 3u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CPicottMng::allocAndSetNodeValue("qolt:hex", root(), nullptr, false, false), 5u);
}

// These lookups take a whole record and search its parameter set, so the caller needs no root
// node; a null record gives an empty list.
TEST_F(Readers, RecordLevelLookups) {
  const tagCmdSpec* record = &set.get()[0];
  EXPECT_EQ(CPicottMng::GetXmlElemKeyValueList(record, "QOLT:HEX").size(), 1u);
  EXPECT_TRUE(CPicottMng::GetXmlElemKeyValueList(nullptr, "qolt:hex").empty());
  bool found = false;
  EXPECT_EQ(CPicottMng::GetFirstElementValue(record, "qolt:letters", found), "abc");
  EXPECT_TRUE(found);
  // The flag is still true from the lookup before and has to be cleared. An absent element gives
  // an empty string, so the flag alone tells it from an element with empty text.
  EXPECT_EQ(CPicottMng::GetFirstElementValue(record, "qolt:nothing", found), "");
  EXPECT_FALSE(found);
}

TEST(ExtendedRetryWord, FlagsValueAndAttempt) {
  // The low 16 bits of the flags are dropped, so 0x1234 vanishes. The value goes to bits 6 to 15
  // and the attempt to bits 0 to 5: 0x30000 + 5 * 64 + 3 = 0x30143.
  EXPECT_EQ(CPicottMng::ExtendedRetryWord(0x30000 | 0x1234, 3, 5), 0x30000u | (5u << 6) | 3u);
  // Only six bits hold the attempt, so 66 wraps to 2 instead of spilling into the value.
  EXPECT_EQ(CPicottMng::ExtendedRetryWord(0, 64 + 2, 0), 2u);
  // Values beyond 10 bits become the largest that fits, with a log line, and never reach the
  // flag bits or the attempt.
  velmora::comlog::test::LogCapture log;
  // 1023 is the largest value that fits: shifted by 6 it is 0xFFC0, just below the flag bits, and
  // with attempt 7 the word is 0x1FFC7. No log line is expected yet.
  EXPECT_EQ(CPicottMng::ExtendedRetryWord(0x10000, 7, 1023), 0x10000u | (1023u << 6) | 7u);
  EXPECT_TRUE(log.lines().empty());
  // Cutting off the high bits would turn 1024 into 0 and 1025 into 1, so the first two values tell
  // limiting from masking.
  for (const uint16_t value : {uint16_t(1024), uint16_t(0x0401), uint16_t(0xFFFF)}) {
    // Cleared each time so that a line from an earlier value can't satisfy the check.
    log.clear();
    EXPECT_EQ(CPicottMng::ExtendedRetryWord(0x10000, 7, value), 0x10000u | (1023u << 6) | 7u) << value;
    EXPECT_TRUE(
        log.has("extension value " + std::to_string(value) + " does not fit in 10 bits; sent as 1023."));
  }
}

TEST(PicottMng, BindsTransportBesideTheLayer) {
  // Declared before the session, so it is destroyed after it and is still there when the session's
  // destructor runs.
  FakeTransport fake;
  CPicottMng session;
  tagConnectInfo connection{};
  connection.connType = 1;
  _tagCmdSpec* answers = nullptr;
  unsigned count = 0;
  // Not initialised yet.
  EXPECT_EQ(session.SendCommand(&connection, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &answers, &count,
                                nullptr, 0),
            1u);
  ASSERT_TRUE(session.Initialize(&connection, 0x40001, "print", "GetStatus"));
  // A second call on an initialised session succeeds without reaching the transport: the record
  // below holds one initialisation, with the first port type 0x40001, and one open handle.
  ASSERT_TRUE(session.Initialize(&connection, 1, "print", "GetStatus"));
  json rec = fake.record();
  ASSERT_EQ(rec["initialize"].size(), 1u);
  EXPECT_EQ(rec["initialize"][0]["portType"], 0x40001);
  EXPECT_EQ(rec["initialize"][0]["service"], "print");
  EXPECT_EQ(rec["openHandles"], 1);

  fake.script({{"steps", json::array({{{"bidi", false}, {"answers", json::array({okAnswer()})}}})}});
  // The 7 in the low bits of the second word is there to be replaced; only its flag 0x10000 should
  // survive.
  tagCommRetry retry{2, 30}, retry2{0x10000 | 7, 40};
  ASSERT_EQ(session.SendCommand(&connection, &retry, &retry2, 1, 9, nullptr, nullptr, 0, &answers, &count,
                                nullptr, 0),
            0u);
  EXPECT_FALSE(session.IsBidiOn());
  EXPECT_EQ(count, 1u);
  session.FreeCommandResponse(answers, count);
  rec = fake.record();
  EXPECT_EQ(rec["commands"][0]["retry"], json::array({2, 30}));
  // With attempt 1 and extension value 9 the word is 0x10000 + 9 * 64 + 1 = 0x10241. The plain
  // retry words above go through unchanged.
  EXPECT_EQ(rec["commands"][0]["retryExt"], json::array({0x10000 | (9 << 6) | 1, 40}));
  // Reaches zero only because the answers were given back through FreeCommandResponse with the
  // count that SendCommand reported.
  EXPECT_EQ(rec["outstandingAnswers"], 0);
  EXPECT_EQ(rec["badFrees"], 0);

  session.Terminate();
  EXPECT_EQ(fake.record()["openHandles"], 0);
}

// The transport is loaded once per process: later sessions neither wait for the loading lock nor
// load again, so a second process holding that lock (or 32 threads starting sessions) delays none.
TEST(PicottMng, LaterSessionsUseTheTransportLoadedOnce) {
  FakeTransport fake;
  tagConnectInfo connection{};
  connection.connType = 1;
  {
    // The first session is gone before the lock is taken, so the later one can't be relying on a
    // session that is still alive.
    CPicottMng first;
    ASSERT_TRUE(first.Initialize(&connection, 1, "print", "GetStatus"));
  }
  char lockPath[1024];
  ASSERT_NE(admbase::create_standard_mutex_name("picott", lockPath, sizeof lockPath), nullptr);
  void* held = nullptr;
  // The test holds the lock itself from here on, so a later session that tried to load again would
  // have to wait.
  ASSERT_EQ(admbase::multi_thread_lock(lockPath, &held, 1000), 0);
  const auto start = std::chrono::steady_clock::now();
  CPicottMng later;
  // A non-fatal check, so that the unlock at the end is reached even when initialisation fails.
  EXPECT_TRUE(later.Initialize(&connection, 1, "print", "GetStatus"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));  // not the 3 s lock wait
  later.Terminate();
  admbase::multi_thread_unlock(held);
}

TEST(PicottMng, FailedInitialisationAndRelease) {
  FakeTransport fake;
  fake.script({{"initFails", true}});
  {
    // The inner scope makes the destructor run before the record is read, so its effect is part of
    // the terminated count.
    CPicottMng session;
    tagConnectInfo connection{};
    EXPECT_FALSE(session.Initialize(&connection, 1, "media", "GetCapability"));
    session.FreeCommandResponse(nullptr, 0);
  }
  // Destroying a session that never connected terminates nothing.
  EXPECT_EQ(fake.record()["terminated"], 0);
  CPicottMng unloaded;
  unloaded.FreeCommandResponse(nullptr, 0);  // no bundle, no answers: nothing to do
}

}  // namespace

}  // namespace velmora::picott::test
