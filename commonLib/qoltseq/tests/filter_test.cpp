// Response filters: queries, detail map, session ownership, raw filter.

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "picott/fake_transport.h"
#include "picott/picott_mng.h"
#include "qoltseq/linked_filter.h"
#include "qoltseq/raw_filter.h"
#include "qoltseq/response_filter.h"
#include "test_env.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

namespace {

using Linked = velmora::qoltseq::test::LinkedAnswers;

// The result element's value is compared without regard to case but is not trimmed: "ok" gives 0
// and "NG" gives 1, while "Ok " with its trailing blank matches neither and gives 2. An answer
// that lacks the element gives 3, so an unknown value and an absent one stay apart.
TEST(Filter, ResultValues) {
  const std::pair<json, unsigned> cases[] = {
      {json{{"qolt:response", "ok"}}, 0},
      {json{{"qolt:response", "NG"}}, 1},
      {json{{"qolt:response", "Ok "}}, 2},
      {json{{"qolt:other", "OK"}}, 3},
  };
  for (const auto& [params, expected] : cases) {
    CResponseFilter filter;
    // Linked stands after the filter, so it is destroyed first and unlinks the answers before the
    // filter goes.
    Linked linked(filter, json::array({{{"params", params}}}));
    EXPECT_EQ(filter.getResult(), expected) << params.dump();
  }
}

// Each detail text maps to one code, and several texts may share one: NotSupportService and the
// lower-case notsupportoperation both give 25, and NotStart, IllegalOperation, AlreadyStart and
// Busy all give 1. An empty text gives 15, the same code as a missing detail element.
TEST(Filter, DetailTextMap) {
  const std::pair<const char*, unsigned> cases[] = {
      {"", 15},
      {"ParameterError", 16},
      {"NotSupportService", 25},
      {"notsupportoperation", 25},
      {"NotStart", 1},
      {"IllegalJobID", 23},
      {"IllegalOperation", 1},
      {"AuthenticationError", 17},
      {"AuthenticationSettingRequired", 18},
      {"OutOfRange", 19},
      {"suspended", 20},
      {"DeviceUseOtherJob", 21},
      {"AlreadyStart", 1},
      {"Wakeup", 22},
      {"Initializing", 28},
      {"ShuttingDown", 29},
      {"Busy", 1},
  };
  for (const auto& [text, expected] : cases) {
    CResponseFilter filter;
    Linked linked(filter,
                  json::array({{{"params", {{"qolt:response", "NG"}, {"qolt:response_detail", text}}}}}));
    EXPECT_EQ(filter.getDetailError(), expected) << text;
  }
  // Without a detail element the string is null, but the code is still 15, so callers that need to
  // tell absent from empty must look at the string.
  CResponseFilter none;
  Linked linked(none, json::array({{{"params", {{"qolt:response", "NG"}}}}}));
  EXPECT_EQ(none.getDetailString(), nullptr);
  EXPECT_EQ(none.getDetailError(), 15u);
}

// The search runs over all linked answers, not just the first: the jobinfo elements sit in the
// second answer, behind one that has only a result.
TEST(Filter, FindsElementByAttributeAcrossAnswers) {
  CResponseFilter filter;
  Linked linked(
      filter,
      json::array({
          {{"params", {{"qolt:response", "OK"}}}},
          {{"params",
            json::array({{{"name", "qolt:jobinfo"}, {"value", "six"}, {"attrs", {{"jobID", "6"}}}},
                         {{"name", "qolt:jobinfo"}, {"value", "seven"}, {"attrs", {{"jobID", "7"}}}}})}},
      }));
  // The attribute condition skips the element with jobID 6 and takes the next one. Without a
  // condition the first element of that name wins, and names match in either case.
  EXPECT_STREQ(filter.getValueOf("qolt:jobinfo", "jobID", "7"), "seven");
  EXPECT_STREQ(filter.getValueOf("QOLT:JOBINFO"), "six");
  EXPECT_EQ(filter.getValueOf("qolt:jobinfo", "jobID", "8"), nullptr);
  // A null attribute name or value finds nothing; it does not fall back to a search by name alone,
  // which would have given "six".
  EXPECT_EQ(filter.getValueOf("qolt:jobinfo", "jobID", nullptr), nullptr);
  EXPECT_EQ(filter.getValueOf("qolt:jobinfo", nullptr, "7"), nullptr);
  const tagXmlElemKeyValue* node = nullptr;
  EXPECT_EQ(filter.findFirstNode(&node, nullptr), QOLT_NODE_FOUND);  // data name qolt:response
  EXPECT_STREQ(filter.findFirstAttr(&filter.getResponse(1)->pParamSet[1], "jobID"), "7");
  EXPECT_EQ(filter.findNode(nullptr, &node, "x"), QOLT_NODE_NOT_FOUND);

  // The map leads from each element to its parent. Three entries are the result element plus two
  // jobinfo elements; their two attributes are not entered. A top-level element is present with a
  // null parent, so presence in the map and having a parent are separate questions.
  const ReverseNodeMap parents = filter.buildReverseNodeMap();
  EXPECT_EQ(parents.size(), 3u);
  EXPECT_EQ(parents.at(&filter.getResponse(1)->pParamSet[0]), nullptr);
}

// Having no answers at all and having an answer without the element are told apart by separate
// codes. Ownership can't be claimed while there is no session, but giving it up succeeds even
// then.
TEST(Filter, EmptyFilterAndAnswersWithoutNodes) {
  CResponseFilter fresh;
  EXPECT_EQ(fresh.findFirstNode(nullptr, "qolt:response"), QOLT_NODE_NO_RESPONSE);
  EXPECT_EQ(fresh.getResult(), QOLT_RESULT_ABSENT);
  EXPECT_FALSE(fresh.setOwnerOfSession(true));
  EXPECT_TRUE(fresh.setOwnerOfSession(false));

  CResponseFilter bare;
  // One answer is linked, with a null parameter array and a count of 0, so the search has an
  // answer to look in but no nodes.
  Linked linked(bare, json::array({json::object()}));
  EXPECT_EQ(bare.findFirstNode(nullptr, "qolt:response"), QOLT_NODE_NOT_FOUND);
}

// A filter can read another filter's answers by reference, without linking them itself. The owner
// is declared first and so outlives the borrower that reads from it.
TEST(Filter, ReferJoinAndMemorise) {
  CResponseFilter owner;
  Linked linked(
      owner, json::array({{{"params", {{"qolt:response", "OK"}, {"qolt:jobID", "42"}}}, {"appData", "abc"}},
                          {{"appData", "defgh"}}}));
  CResponseFilter borrower;
  EXPECT_EQ(borrower.refer(&owner), owner.getResponse(0));
  EXPECT_EQ(borrower.getResponseCount(), 2u);
  EXPECT_STREQ(borrower.getJobId(), "42");

  size_t size = 0;
  // The application data of both answers is joined in answer order, 3 bytes and 5 bytes giving 8,
  // in a buffer the caller must free. The length comes back only through the size pointer, so a
  // null pointer there yields no buffer.
  unsigned char* joined = borrower.getJoinedAppData(&size);
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(joined), size), "abcdefgh");
  free(joined);
  EXPECT_EQ(borrower.getJoinedAppData(nullptr), nullptr);

  // Here 0 means success, and the pairs are kept inside the filter in the order of the answer's
  // elements: the result first, then the job id.
  ASSERT_EQ(borrower.memorizeParamSet(), 0u);
  const ParamPairList* pairs = borrower.getMemorizedParamSet();
  ASSERT_NE(pairs, nullptr);
  ASSERT_EQ(pairs->size(), 2u);
  EXPECT_EQ((*pairs)[1], std::make_pair(std::string("qolt:jobID"), std::string("42")));
  ParamPairList more;
  // Index 5 lies beyond the two answers and adds nothing. A null list also gives 0, although
  // answer 0 has two parameters to offer.
  EXPECT_EQ(borrower.retrieveParamSet(&more, 5), 0u);
  EXPECT_EQ(borrower.retrieveParamSet(nullptr, 0), 0u);
  // Referring to null drops the borrowed answers, so the count falls from 2 to 0.
  borrower.refer(nullptr);
  EXPECT_EQ(borrower.getResponseCount(), 0u);

  CResponseFilter empty;
  // The size starts at 7 to prove that it is written, not left alone, when there is nothing to
  // join. The result may be freed either way, since free accepts null.
  size = 7;
  unsigned char* none = empty.getJoinedAppData(&size);
  EXPECT_EQ(size, 0u);
  free(none);
}

// A derived filter that names another element as its data name still reads its result from
// "qolt:response".
class NamedDataFilter : public CResponseFilter {
 public:
  const char* getDataName() const override { return "qolt:media"; }
};

// A null name in findFirstNode is resolved through the virtual getDataName, so it finds the
// derived element with "NG". getResult doesn't go that way and reads "OK" from the same answer.
TEST(Filter, ResultIgnoresDerivedDataName) {
  NamedDataFilter filter;
  Linked linked(filter, json::array({{{"params", {{"qolt:media", "NG"}, {"qolt:response", "OK"}}}}}));
  EXPECT_EQ(filter.getResult(), QOLT_RESULT_OK);
  const tagXmlElemKeyValue* node = nullptr;
  ASSERT_EQ(filter.findFirstNode(&node, nullptr), QOLT_NODE_FOUND);
  EXPECT_STREQ(node->pValue, "NG");
}

// Linked answers hide referred ones index by index. With one linked and two referred, index 0 is
// the linked one, index 1 falls through to the owner's second answer and index 2 is null. The
// count covers the linked answers only, so it says 1 even though index 1 can be read.
TEST(Filter, ResponseBeyondLinkedCountComesFromReferred) {
  CResponseFilter owner;
  Linked referred(owner, json::array({velmora::picott::test::okAnswer(), velmora::picott::test::okAnswer()}));
  CResponseFilter filter;
  filter.refer(&owner);
  Linked linked(filter, json::array({velmora::picott::test::okAnswer()}));
  EXPECT_EQ(filter.getResponseCount(), 1u);
  EXPECT_EQ(filter.getResponse(0), linked.set.get());
  EXPECT_EQ(filter.getResponse(1), owner.getResponse(1));
  EXPECT_EQ(filter.getResponse(2), nullptr);
}

// The three outcomes have their own codes: 0 for a value, 11 for an element with an empty value
// and 10 for a missing element. Each block unlinks its answers at its end, which lets the same
// filter take the next set.
TEST(DataSizeFilter, ReadsDataSize) {
  std::unique_ptr<CDataSizeFilter> filter(qolt_rules::generateDataSizeFilter());
  ASSERT_NE(filter, nullptr);
  std::string text;
  {
    Linked linked(*filter, json::array({{{"params", {{"qolt:datasize", "1024"}}}}}));
    EXPECT_EQ(filter->get(&text), 0u);
    EXPECT_EQ(text, "1024");
  }
  {
    Linked linked(*filter, json::array({{{"params", {{"qolt:datasize", ""}}}}}));
    EXPECT_EQ(filter->get(&text), 11u);
  }
  {
    Linked linked(*filter, json::array({{{"params", {{"qolt:response", "OK"}}}}}));
    EXPECT_EQ(filter->get(nullptr), 10u);
  }
}

// Sessions with answers from the fake transport.
class FilterSessions : public ::testing::Test {
 protected:
  // The session is returned as a raw pointer because its owner differs by test: a filter takes it
  // through setOwnerOfSession, or a unique_ptr holds it. The check is EXPECT_TRUE since a fatal
  // assertion can't be used in a function that returns a value.
  CPicottMng* openSession() {
    auto* session = new CPicottMng();
    tagConnectInfo connection{};
    EXPECT_TRUE(session->Initialize(&connection, 1, "print", "GetStatus"));
    return session;
  }
  tagCmdSpec* send(CPicottMng* session, unsigned* count) {
    tagConnectInfo connection{};
    tagCmdSpec* answers = nullptr;
    EXPECT_EQ(session->SendCommand(&connection, nullptr, nullptr, 0, 0, nullptr, nullptr, 0, &answers, count,
                                   nullptr, 0),
              0u);
    return answers;
  }
  FakeTransport fake;
};

// Answers must go back through the session that produced them; the transport's badFrees count
// shows when they don't. The outstanding count runs 3 after the sends, 2 once a2 replaces a1, 1
// once a3 replaces a2, and 0 when the filter goes.
TEST_F(FilterSessions, LinkingReleasesOldAnswersThroughTheirSession) {
  CPicottMng* first = openSession();
  CPicottMng* second = openSession();
  unsigned n1 = 0, n2 = 0, n3 = 0;
  tagCmdSpec* a1 = send(first, &n1);
  tagCmdSpec* a2 = send(first, &n2);
  tagCmdSpec* a3 = send(second, &n3);
  {
    CResponseFilter filter;
    filter.linkResponse(a1, n1, first);
    filter.linkResponse(a2, n2, first);  // a1 released through first
    EXPECT_EQ(fake.record()["outstandingAnswers"], 2);
    ASSERT_TRUE(filter.setOwnerOfSession(true));
    // Another session: a2 goes back through first, then first is destroyed, second is kept.
    filter.linkResponse(a3, n3, second);
    json rec = fake.record();
    EXPECT_EQ(rec["outstandingAnswers"], 1);
    EXPECT_EQ(rec["terminated"], 1);
    EXPECT_EQ(rec["badFrees"], 0);
    EXPECT_FALSE(filter.isOwnerOfSession());
    // Ownership covered the first session only and ended with it. It has to be claimed again for
    // the second, or the filter would leave that one open at the end of the block.
    ASSERT_TRUE(filter.setOwnerOfSession(true));
  }
  json rec = fake.record();
  EXPECT_EQ(rec["outstandingAnswers"], 0);
  EXPECT_EQ(rec["openHandles"], 0);
  EXPECT_EQ(rec["badFrees"], 0);
}

TEST_F(FilterSessions, LinkingWithoutSessionStillReleasesOwnedAnswers) {
  CPicottMng* session = openSession();
  unsigned n = 0;
  tagCmdSpec* answers = send(session, &n);
  CResponseFilter filter;
  filter.linkResponse(answers, n, session);
  ASSERT_TRUE(filter.setOwnerOfSession(true));
  // A partial answer linked without a session (as the wait callbacks do): the held answers go
  // back through the session they came from before it is closed.
  AnswerSet partial(json::array({velmora::picott::test::okAnswer()}));
  filter.linkResponse(partial.get(), partial.size(), nullptr);
  json rec = fake.record();
  EXPECT_EQ(rec["outstandingAnswers"], 0);
  EXPECT_EQ(rec["openHandles"], 0);
  EXPECT_EQ(filter.getSession(), nullptr);
  // The partial answer is declared after the filter and so is freed first. Unlinking by hand keeps
  // the filter from holding freed records when its own destructor runs.
  filter.unlinkResponse();
}

// Ownership of the answers and of the session are separate: the filter gives the answers back when
// it goes, but the handle stays open. The session outlives the filter because the answers are
// returned through it.
TEST_F(FilterSessions, NotOwnedSessionSurvivesTheFilter) {
  std::unique_ptr<CPicottMng> session(openSession());
  unsigned n = 0;
  tagCmdSpec* answers = send(session.get(), &n);
  {
    CResponseFilter filter;
    filter.linkResponse(answers, n, session.get());
  }
  EXPECT_EQ(fake.record()["outstandingAnswers"], 0);
  EXPECT_EQ(fake.record()["openHandles"], 1);
}

// Covers the raw filter from empty to written file: setup serialises the first linked answer, xml
// and xmlSize expose the text, and write stores it. Before answers are linked, setup gives 1 and
// write gives 6.
TEST_F(FilterSessions, RawFilterSerialisesFirstAnswer) {
  CRawFilter raw;
  EXPECT_EQ(raw.setup(), 1u);
  EXPECT_EQ(raw.write("/nonexistent/x.xml"), 6u);  // nothing serialised yet

  fake.script({{"steps", json::array({velmora::picott::test::step(
                             json::array({velmora::picott::test::okAnswer({{"qolt:status", "idle"}})}))})}});
  CPicottMng* session = openSession();
  unsigned n = 0;
  tagCmdSpec* answers = send(session, &n);
  raw.linkResponse(answers, n, session);
  ASSERT_TRUE(raw.setOwnerOfSession(true));
  ASSERT_EQ(raw.setup(), 0u);
  // The text is built from pointer and size together, so nothing here relies on a terminator after
  // the last byte.
  const std::string xml(reinterpret_cast<const char*>(raw.xml()), raw.xmlSize());
  EXPECT_NE(xml.find("<qolt:status>idle</qolt:status>"), std::string::npos);

  const std::string path = (velmora::test::currentTestRoot() / "raw-answer.xml").string();
  ASSERT_EQ(raw.write(path.c_str()), 0u);
  EXPECT_EQ(velmora::test::readFile(path), xml);
  // The first write has left a file at this path, and a second one to it gives 33 instead of 0.
  EXPECT_EQ(raw.write(path.c_str()), 33u);

  fake.script({{"xmlCode", 7}});
  // The transport's code is passed on as it is, and the text of the earlier successful setup is
  // dropped, so a failed setup never leaves old XML to be read.
  EXPECT_EQ(raw.setup(), 7u);
  EXPECT_EQ(raw.xml(), nullptr);

  // A size the transport cannot mean is refused before any buffer is handed to it.
  const int callsBefore = fake.record()["xmlCalls"];
  fake.script({{"xmlSize", ULONG_MAX}});
  EXPECT_EQ(raw.setup(), 7u);
  EXPECT_EQ(raw.xml(), nullptr);
  EXPECT_EQ(fake.record()["xmlCalls"], callsBefore + 1);  // the size query only
}

}  // namespace

}  // namespace velmora::qoltseq::test
