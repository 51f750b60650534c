// The media response filters over answers built in the test (no transport): calibration
// information, the media information table, data formats, single values, job completion and the
// joined application data.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange_api.h"
#include "job_completion.h"
#include "media_filters.h"
#include "picott/fake_transport.h"
#include "qoltseq/linked_filter.h"

namespace velmora::pipsmedia::test {
namespace {

using velmora::picott::test::AnswerSet;
using velmora::picott::test::json;

// Builds one element in the shape the answer sets take. Attributes and children left null are not
// written at all, so an element without them lacks the key instead of carrying a JSON null.
json node(const std::string& name, const std::string& value, json attrs = nullptr, json children = nullptr) {
  json n{{"name", name}, {"value", value}};
  if (!attrs.is_null()) n["attrs"] = attrs;
  if (!children.is_null()) n["children"] = children;
  return n;
}

// params as json::array: a braced list of one node is read as that node by some compilers.
json answer(json params, std::string appData = {}) {
  // An answer leads with an "OK" response node, so answer(json::array()) still counts as one
  // answer. No answer at all is an empty array handed to Linked, and several filters return a
  // different result for it.
  json all = json::array({node("qolt:response", "OK")});
  for (const json& p : params) all.push_back(p);
  json a{{"params", all}};
  // Without application data the key is left out, which is how the joining test gets an answer
  // that adds nothing.
  if (!appData.empty()) a["appData"] = appData;
  return a;
}

template <class Filter>
using Linked = velmora::qoltseq::test::LinkedFilter<Filter>;

// A null attrs argument makes an entry with no type, which the filter reports as type 1, the same
// as "media".
json calibrationEntry(json attrs, json children) {
  return node("qolt:calibration_info", "", attrs, children);
}

// The type decides which texts count. Type 0 ("Common", matched here despite the capital) takes
// executed_media and skips custom_papertype and applied_media; type 1 does the reverse. The texts
// "ignored" sit in the places that must be skipped, so one of them in the result means the wrong
// branch was taken.
TEST(CalibrationInfoFilter, EntriesByTypeWithEveryTextSet) {
  Linked<CMediaCalibrationInfoFilter> linked(json::array({answer(json::array({node(
      "qolt:status_list", "", nullptr,
      json::array({calibrationEntry({{"type", "Common"}, {"custom_papertype", "ignored"}},
                                    json::array({node("qolt:level", "3"), node("qolt:executed_media", "EXE"),
                                                 node("qolt:applied_media", "ignored"),
                                                 node("qolt:latest_datetime", "20261201")})),
                   calibrationEntry({{"type", "media"}, {"custom_papertype", "CP-1"}},
                                    json::array({node("qolt:applied_media", "APP"),
                                                 node("qolt:executed_media", "ignored")})),
                   calibrationEntry(nullptr, json::array({node("qolt:level", " 12 ")}))}))}))}));
  calibrationInfo* info = nullptr;
  unsigned long count = 0;
  ASSERT_EQ(linked.filter.get(&info, &count), 0);
  ASSERT_EQ(count, 3u);
  // One row per entry, in document order. A missing level reads as 0, and the blanks around " 12 "
  // do not stop it from reading as 12.
  struct Expected {
    uint32_t type, level;
    const char *custom, *executed, *applied, *datetime;
  } expected[] = {{0, 3, "", "EXE", "", "20261201"}, {1, 0, "CP-1", "", "APP", ""}, {1, 12, "", "", "", ""}};
  for (unsigned long i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(uint32_t(info[i].type), expected[i].type);
    EXPECT_EQ(uint32_t(info[i].level), expected[i].level);
    // EXPECT_STREQ tells a null pointer from "", so these rows also check that a text the entry
    // does not have comes back as an empty string and not as null.
    EXPECT_STREQ(info[i].custom_papertype, expected[i].custom);
    EXPECT_STREQ(info[i].executed_media, expected[i].executed);
    EXPECT_STREQ(info[i].applied_media, expected[i].applied);
    EXPECT_STREQ(info[i].latest_datetime, expected[i].datetime);
  }
  EXPECT_EQ(localReleaseCalibrationInfo(info, uint32_t(count)), 0);
}

// One bad level fails the whole call: in the first case the second entry is fine, yet nothing is
// handed out. An answer without entries and no answer at all both give PIPS_ERR_NOT_FOUND.
TEST(CalibrationInfoFilter, FailuresReturnNothing) {
  struct Case {
    const char* name;
    json answers;
    int result;
  } cases[] = {
      {"level not a number",
       json::array({answer(
           json::array({calibrationEntry({{"type", "common"}}, json::array({node("qolt:level", "x1")})),
                        calibrationEntry(nullptr, nullptr)}))}),
       PIPS_ERR_INVALID_RESPONSE},
      {"negative level",
       json::array(
           {answer(json::array({calibrationEntry(nullptr, json::array({node("qolt:level", "-1")}))}))}),
       PIPS_ERR_INVALID_RESPONSE},
      {"no entry", json::array({answer(json::array({node("qolt:status", "idle")}))}), PIPS_ERR_NOT_FOUND},
      {"no answer", json::array(), PIPS_ERR_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Linked<CMediaCalibrationInfoFilter> linked(c.answers);
    // Marker values that a successful call would replace. Finding both unchanged afterwards shows
    // that get writes its outputs only on success; the pointer is compared but never followed.
    calibrationInfo* info = reinterpret_cast<calibrationInfo*>(0x1);
    unsigned long count = 77;
    EXPECT_EQ(linked.filter.get(&info, &count), c.result);
    EXPECT_EQ(info, reinterpret_cast<calibrationInfo*>(0x1));
    EXPECT_EQ(count, 77u);
  }
  // A null list is refused whatever the count says, while a real array with a count of 0 is
  // accepted.
  EXPECT_EQ(localReleaseCalibrationInfo(nullptr, 3), PIPS_ERR_PARAMETER);
  EXPECT_EQ(localReleaseCalibrationInfo(new calibrationInfo[1](), 0), 0);
}

// The matches come answer by answer and, inside an answer, in document order: "top", then "deep"
// from two levels below qolt:a, then "second" from the next answer. "deep" is found under an
// upper-case name, so names are compared ignoring case.
TEST(MediaResponseFilter, NodeSetFindsNestedAndTopLevelElementsOfEveryAnswer) {
  Linked<CMediaResponseFilter> linked(json::array(
      {answer(json::array({node("qolt:media_info", "top"),
                           node("qolt:a", "", nullptr,
                                json::array({node("qolt:b", "", nullptr,
                                                  json::array({node("QOLT:MEDIA_INFO", "deep")}))}))})),
       answer(json::array({node("qolt:media_info", "second")}))}));
  std::vector<const tagXmlElemKeyValue*> nodes;
  ASSERT_EQ(linked.filter.getNodeSet("qolt:media_info", nodes), int(QOLT_NODE_FOUND));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_STREQ(nodes[0]->pValue, "top");
  EXPECT_STREQ(nodes[1]->pValue, "deep");
  EXPECT_STREQ(nodes[2]->pValue, "second");
  // A search that finds nothing empties the vector, so the three nodes of the search before do not
  // linger.
  EXPECT_EQ(linked.filter.getNodeSet("qolt:nothing", nodes), int(QOLT_NODE_NOT_FOUND));
  EXPECT_TRUE(nodes.empty());

  CMediaResponseFilter unlinked;
  // The single null entry tells an untouched vector (size 1) from a cleared one (size 0): without
  // a linked response the filter returns before it changes the output.
  nodes.assign(1, nullptr);
  EXPECT_EQ(unlinked.getNodeSet("qolt:media_info", nodes), int(QOLT_NODE_NO_RESPONSE));
  EXPECT_EQ(nodes.size(), 1u);
}

TEST(CapMediaInfoFilter, MissingValuesAreEmptyTexts) {
  Linked<CMediaCapMediaInfoFilter> linked(json::array({answer(
      json::array({node("qolt:media_info", "", {{"papertype", "plain"}}),
                   node("qolt:media_info", "", {{"papertype", "photo"}, {"custom_papertype", "C1"}},
                        json::array({node("qolt:calibration_support", "ON"),
                                     node("qolt:target_datetime", "T"), node("qolt:ink_rank", "2")}))}))}));
  capmediainfo* info = nullptr;
  unsigned long count = 0;
  ASSERT_EQ(linked.filter.get(&info, &count), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(info[0].papertype, "plain");
  // The first entry has only a papertype. Its other four texts must be "" and not null, so that a
  // caller can read them without checking.
  for (char* text :
       {info[0].custom_papertype, info[0].calibration_support, info[0].target_datetime, info[0].ink_rank})
    EXPECT_STREQ(text, "");
  EXPECT_STREQ(info[1].custom_papertype, "C1");
  EXPECT_STREQ(info[1].calibration_support, "ON");
  EXPECT_STREQ(info[1].target_datetime, "T");
  EXPECT_STREQ(info[1].ink_rank, "2");
  EXPECT_EQ(localReleaseCapMediaInfo(info, uint32_t(count)), 0);

  // An answer is there but holds no qolt:media_info, which is "not found"; a null output pointer
  // is refused as a parameter error. info still holds the released address here and is only passed
  // by reference, not read.
  Linked<CMediaCapMediaInfoFilter> none(json::array({answer(json::array())}));
  EXPECT_EQ(none.filter.get(&info, &count), PIPS_ERR_NOT_FOUND);
  EXPECT_EQ(none.filter.get(nullptr, &count), PIPS_ERR_PARAMETER);
}

// The parent element's name becomes the entry's name. qolt:none has no format child and adds
// nothing, so the count is 1 for qolt:files plus 2 for qolt:twice.
TEST(OperationFormatFilter, FirstFormatOfEachTopLevelElementSplitAtCommas) {
  Linked<CMediaOperationFormatFilter> linked(json::array(
      {answer(json::array({node("qolt:files", "", nullptr,
                                json::array({node("qolt:support_data_format", "hmi1,hmi2,,media_name")})),
                           node("qolt:none", "x"),
                           node("qolt:twice", "", nullptr,
                                json::array({node("qolt:support_data_format", "media_block_header_all"),
                                             node("qolt:support_data_format", "ignored")}))}))}));
  tagOPERATION_FORMAT_CAP* formats = nullptr;
  unsigned int count = 0;
  ASSERT_EQ(linked.filter.get(&formats, &count), 0);
  // The second format of "qolt:twice" counts but fills no entry: the last one stays zeroed.
  ASSERT_EQ(count, 3u);
  EXPECT_STREQ(formats[0].name, "qolt:files");
  ASSERT_EQ(uint32_t(formats[0].count), 4u);
  // Three commas make four fields: the empty one between two neighbouring commas is kept, so the
  // later values do not move up.
  const char* expected[] = {"hmi1", "hmi2", "", "media_name"};
  for (unsigned i = 0; i < 4; ++i) EXPECT_STREQ(formats[0].values[i], expected[i]);
  EXPECT_STREQ(formats[1].name, "qolt:twice");
  ASSERT_EQ(uint32_t(formats[1].count), 1u);
  EXPECT_STREQ(formats[1].values[0], "media_block_header_all");
  // A caller that walks all count entries has to expect a null name with no values. The release
  // below gets the full count, this entry included.
  EXPECT_EQ(formats[2].name, nullptr);
  EXPECT_EQ(uint32_t(formats[2].count), 0u);
  localReleaseAvailableOperationFormat(formats, count);
  localReleaseAvailableOperationFormat(nullptr, 4);  // only logs

  Linked<CMediaOperationFormatFilter> none(json::array({answer(json::array({node("qolt:x", "y")}))}));
  EXPECT_EQ(none.filter.get(&formats, &count), PIPS_ERR_NOT_FOUND);
}

TEST(OperationFormatFilter, SeparatedValues) {
  tagOPERATION_FORMAT_CAP entry{};
  // The null text and the NUL separator have separate error codes, and an empty text is no error
  // at all.
  EXPECT_EQ(GetSeparatedValue(nullptr, ',', &entry), PIPS_ERR_PARAMETER);
  EXPECT_EQ(GetSeparatedValue("a", '\0', &entry), PIPS_ERR_GENERAL);
  ASSERT_EQ(GetSeparatedValue("", ',', &entry), 0);  // one empty field
  ASSERT_EQ(uint32_t(entry.count), 1u);
  EXPECT_STREQ(entry.values[0], "");
  // The text and the array that points to it are separate allocations. The text goes first,
  // because the array holds the pointer to it.
  free(entry.values[0]);
  free(entry.values);
}

// Blanks around a number are accepted, a sign is not, and an empty element is told apart from a
// missing one. 4294967296 is one more than a 32-bit unsigned number can hold, so it must be
// refused and not wrap to 0.
TEST(SingleValueFilters, GroupsAndVersion) {
  struct Case {
    const char* value;  // null: no element
    // The results expected from the calibration group filter and from the conversion group filter,
    // in that order.
    int link, conversion;
    uint32_t number;
  } cases[] = {
      {" 12 ", 0, 0, 12},
      {"-1", PIPS_ERR_GENERAL, PIPS_ERR_GENERAL, 0},
      {"", PIPS_ERR_EMPTY_VALUE, PIPS_ERR_EMPTY_VALUE, 0},
      {nullptr, PIPS_ERR_NOT_FOUND, PIPS_ERR_NOT_FOUND, 0},
      {"4294967296", PIPS_ERR_GENERAL, PIPS_ERR_GENERAL, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(absent)");
    // Stays an empty array for the null row, so that the filters get an answer without the element
    // instead of no answer.
    json params = json::array();
    if (c.value)
      params = {node("qolt:calibration_group", c.value), node("qolt:media_conversion_group", c.value)};
    Linked<CMediaCalibrationGroupFilter> link(json::array({answer(params)}));
    Linked<CMediaConversionGroupFilter> conversion(json::array({answer(params)}));
    // 999 appears in no row, so finding it again after a failure shows that the output was left
    // alone.
    unsigned int a = 999, b = 999;
    EXPECT_EQ(link.filter.get(&a), c.link);
    EXPECT_EQ(conversion.filter.get(&b), c.conversion);
    EXPECT_EQ(a, c.link == 0 ? c.number : 999u);
    EXPECT_EQ(b, c.conversion == 0 ? c.number : 999u);
  }
  Linked<CMediaMitFormatVersionFilter> version(
      json::array({answer(json::array({node("qolt:mit_format_version", "1.000.00")}))}));
  char buffer[16] = {};
  // The size goes in as the room available and comes out as the room needed. "1.000.00" has 8
  // characters and needs 9 bytes with its terminator, so 8 is refused and size becomes 9; the
  // second call passes that 9 back and succeeds.
  unsigned int size = 8;
  EXPECT_EQ(version.filter.get(buffer, &size), PIPS_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 9u);
  EXPECT_EQ(version.filter.get(buffer, &size), 0);
  EXPECT_STREQ(buffer, "1.000.00");
  EXPECT_EQ(size, 9u);
}

// The entry is chosen by its job description, compared ignoring case, and its status text is
// handed out as written ("Success" keeps its capital). A matching entry without a status, no
// matching entry, and no answer each give their own error.
TEST(JobCompletionFilter, TheJobsOwnEntry) {
  auto completion = [](const char* description, const char* status) {
    json children = json::array({node("qolt:job_description", description)});
    // A null status leaves the element out, which differs from an element with an empty value.
    if (status) children.push_back(node("qolt:jobcompletion_status", status));
    return node("qolt:jobcompletion_info", "", nullptr, children);
  };
  struct Case {
    const char* name;
    json answers;
    int result;
    const char* status;
  } cases[] = {
      {"own entry among others",
       json::array({answer({completion("other", "error"), completion("JOB-A", "Success")})}), 0, "Success"},
      {"description ignoring case", json::array({answer(json::array({completion("job-a", "cancelled")}))}), 0,
       "cancelled"},
      {"entry without status", json::array({answer(json::array({completion("JOB-A", nullptr)}))}),
       PIPS_ERR_EMPTY_VALUE, ""},
      {"only other jobs", json::array({answer(json::array({completion("other", "success")}))}),
       PIPS_ERR_NOT_FOUND, ""},
      {"no entry", json::array({answer(json::array())}), PIPS_ERR_NOT_FOUND, ""},
      {"no answer", json::array(), PIPS_ERR_GENERAL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Linked<CMediaJobCompletionFilter> linked(c.answers);
    std::string status;
    EXPECT_EQ(linked.filter.get("JOB-A", &status), c.result);
    EXPECT_EQ(status, c.status);
  }
}

// The parts are joined in answer order, and the middle answer has none: 10 + 0 + 5 = 15 bytes. The
// limits tried further down are chosen around that total.
TEST(ApplicationDataFilter, JoinsEveryAnswerWithinTheLimit) {
  Linked<CMediaApplicationDataFilter> three(json::array(
      {answer(json::array(), "0123456789"), answer(json::array()), answer(json::array(), "abcde")}));
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(three.filter.get(&data, &size), 0);
  // The string is built from the reported size, so the check does not count on a terminator after
  // the data.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "0123456789abcde");
  free(data);

  // Answers that carry no data are "not found"; having no answer at all is an invalid response.
  Linked<CMediaApplicationDataFilter> empty(json::array({answer(json::array()), answer(json::array())}));
  EXPECT_EQ(empty.filter.get(&data, &size), PIPS_ERR_NOT_FOUND);
  Linked<CMediaApplicationDataFilter> none(json::array());
  EXPECT_EQ(none.filter.get(&data, &size), PIPS_ERR_INVALID_RESPONSE);

  // Past the limit nothing is allocated: 7.
  setenv("VELMORA_MEDIA_MAX_APPDATA_BYTES", "14", 1);
  EXPECT_EQ(three.filter.get(&data, &size), PIPS_ERR_NO_MEMORY);
  setenv("VELMORA_MEDIA_MAX_APPDATA_BYTES", "15", 1);
  ASSERT_EQ(three.filter.get(&data, &size), 0);
  free(data);
  // The environment belongs to the whole process, so the limit has to go before other tests join
  // application data.
  unsetenv("VELMORA_MEDIA_MAX_APPDATA_BYTES");
}

// The status matters only when the wait itself returned 0. A timeout reported together with
// JOB_COMPLETION_SUCCESS is still PIPS_ERR_JOB_TIMEOUT, and the other two wait errors listed give
// PIPS_ERR_JOB_ABANDONED.
TEST(JobCompletionResult, WaitResultAndStatusMapToPluginResults) {
  struct Case {
    unsigned wait;
    JOB_COMPLETION_STATUS status;
    int result;
  } cases[] = {
      {0, JOB_COMPLETION_SUCCESS, 0},
      {0, JOB_COMPLETION_ERROR, PIPS_ERR_JOB_ERROR},
      {0, JOB_COMPLETION_CANCELLED, PIPS_ERR_JOB_CANCELLED},
      {0, JOB_COMPLETION_UNKNOWN, PIPS_ERR_GENERAL},
      {PIPS_ERR_TIMEOUT, JOB_COMPLETION_SUCCESS, PIPS_ERR_JOB_TIMEOUT},
      {PIPS_ERR_INVALID_RESPONSE, JOB_COMPLETION_UNKNOWN, PIPS_ERR_JOB_ABANDONED},
      {PIPS_ERR_TRANSPORT_9, JOB_COMPLETION_UNKNOWN, PIPS_ERR_JOB_ABANDONED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(convert_job_completion_wait_result(c.wait, c.status), c.result) << c.wait;
}

}  // namespace
}  // namespace velmora::pipsmedia::test
