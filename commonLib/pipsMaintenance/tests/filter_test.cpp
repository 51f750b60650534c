// The maintenance filters and maps on answer trees, without a transport.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "capability_filter.h"
#include "job_filters.h"
#include "local_api.h"
#include "picott/fake_transport.h"
#include "picott/fake_transport_answers.h"
#include "qoltseq/linked_filter.h"

namespace velmora::pipsmaintenance::test {

using velmora::picott::test::json;

namespace {

// A filter reading one answer.
template <class Filter>
struct Reading : velmora::qoltseq::test::LinkedFilter<Filter> {
  // Wraps params as the single answer in the list handed to LinkedFilter. The tests pass either an
  // object of name and text pairs, or an array of nodes where order, attributes or children
  // matter.
  explicit Reading(const json& params)
      : velmora::qoltseq::test::LinkedFilter<Filter>(json::array({json{{"params", params}}})) {}
};

// Each row follows one answer through two maps: get turns it into a code, and GetPrinterRet turns
// that code into the printer result. Codes 0, 10, 11, 16, 19 and 20 come out unchanged, 2 becomes
// 100, and the others in the table become 1. The rows mix upper and lower case because response
// and detail words match in any case.
TEST(MaintenanceMaps, AnswerBecomesThePrinterResult) {
  struct Case {
    json params;
    unsigned returned, code, printerResult;
  } cases[] = {
      {{{"qolt:response", "ok"}}, 0, 0, 0},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "deviceuseotherjob"}}, 0, 10, 10},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "ParameterError"}}, 0, 11, 11},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "NotSupportService"}}, 0, 12, 1},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "NotSupportOperation"}}, 0, 13, 1},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "AlreadyStart"}}, 0, 14, 1},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "NotStart"}}, 0, 15, 1},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "IllegalJobID"}}, 0, 16, 16},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "IllegalOperation"}}, 0, 17, 1},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "DataSizeOver"}}, 0, 18, 1},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "Initializing"}}, 0, 19, 19},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "SUSPENDED"}}, 0, 20, 20},
      {{{"qolt:response", "NG"}, {"qolt:response_detail", "Wakeup"}}, 1, 2, 100},
      {{{"qolt:response", "NG"}}, 1, 2, 100},
      {{{"qolt:response", "Busy"}}, 1, 2, 100},
      {{{"qolt:status", "idle"}}, 1, 2, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Reading<CMaintenanceBaseFilter> r(c.params);
    // Starting from 777 proves that get writes the code even when it returns 1: an answer with an
    // unknown detail, or none at all, leaves 2 here.
    unsigned code = 777;
    EXPECT_EQ(r.filter.get(&code), c.returned);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(GetPrinterRet(int(code)), c.printerResult);
  }
  // Numbers outside the map, negative ones included, fall to 1 rather than to the 100 that stands
  // for an unreadable answer.
  EXPECT_EQ(GetPrinterRet(3), 1u);
  EXPECT_EQ(GetPrinterRet(-5), 1u);
}

// The number lookup gives an empty text on both sides of the known kinds, at 0 and at 20. The name
// lookup gives 0 for an unknown or null name, so 0 can't be used as the number of a real kind.
TEST(MaintenanceMaps, TestPrintKindsByNumberAndName) {
  EXPECT_EQ(GetTestPrintTypeStr(12), "calibration");
  EXPECT_EQ(GetTestPrintTypeStr(19), "lf_adjust_2");
  EXPECT_EQ(GetTestPrintTypeStr(3), "auto_registration_detail");
  EXPECT_EQ(GetTestPrintTypeStr(0), "");
  EXPECT_EQ(GetTestPrintTypeStr(20), "");
  EXPECT_EQ(GetTestPrintTypeNo("calibration_target"), 15u);
  EXPECT_EQ(GetTestPrintTypeNo("Calibration"), 0u);  // exact comparison
  EXPECT_EQ(GetTestPrintTypeNo(nullptr), 0u);
  // Looking up each row's name must give that row's own number, so two rows sharing a name under
  // different numbers would fail here.
  for (const tagPMTestprintType& row : TestprintTypes)
    EXPECT_EQ(GetTestPrintTypeNo(row.name), uint32_t(row.typeNo)) << row.name;
}

// Two jobs are listed with different words, so reading "Busying" shows that the first entry wins
// and the search stops there. This read takes no job id, unlike the three-argument get used on the
// random trees.
TEST(MaintenanceFilters, ProgressWordOfTheFirstListedJob) {
  Reading<CMaintenanceProgressFilter> r(json::array(
      {json{{"name", "qolt:response"}, {"value", "OK"}},
       json{{"name", "qolt:jobinfo"},
            {"attrs", {{"jobID", "1"}}},
            {"children", json::array({json{{"name", "qolt:jobprogress"}, {"value", "Busying"}}})}},
       json{{"name", "qolt:jobinfo"},
            {"attrs", {{"jobID", "2"}}},
            {"children", json::array({json{{"name", "qolt:jobprogress"}, {"value", "processing"}}})}}}));
  std::string text = "stale";
  EXPECT_EQ(r.filter.get(&text), 0u);
  EXPECT_EQ(text, "Busying");
  EXPECT_EQ(r.filter.convert(text.c_str()), 13u);
  // The cast gives the null a pointer type, so the call goes to the read that fills a string. A
  // null target is answered with 1.
  EXPECT_EQ(r.filter.get(static_cast<std::string*>(nullptr)), 1u);

  // With no job entry the read fails with 1, and it also empties the text. The "Busying" left from
  // the read above must not survive as if it were this answer's word.
  Reading<CMaintenanceProgressFilter> none(json{{"qolt:response", "OK"}});
  EXPECT_EQ(none.filter.get(&text), 1u);
  EXPECT_EQ(text, "");

  // Words match in any case, and 99 marks one that convert doesn't know. "warning" is unknown
  // here, although the job status export accepts it as a completion word.
  struct Word {
    const char* text;
    unsigned code;
  } words[] = {{"processing", 10}, {"STOPPED", 12},  {"canceling", 11}, {"busying", 13}, {"Success", 0},
               {"error", 1},       {"cancelled", 2}, {"warning", 99},   {"", 99}};
  for (const Word& w : words) EXPECT_EQ(r.filter.convert(w.text), w.code) << w.text;
  EXPECT_EQ(r.filter.convert(nullptr), 99u);
}

// The reads keep two failures apart: 1 for a null target and 10 for an answer that lacks the
// element. The end-job type has no such failure, as a transport that doesn't match still returns 0
// and sets the type to 0.
TEST(MaintenanceFilters, CapabilityTextsAndEndJobType) {
  Reading<CMaintenanceCapabilityFilter> r(
      json::array({json{{"name", "qolt:response"}, {"value", "OK"}},
                   json{{"name", "qolt:mismatch_mode"}, {"value", "auto,None"}},
                   json{{"name", "vzq:EndJobResponse"},
                        {"children", json::array({json{{"name", "qolt:type"},
                                                       {"value", "after_completion"},
                                                       {"attrs", {{"transport", "Network0"}}}}})}}}));
  std::string modes;
  EXPECT_EQ(r.filter.getMismatchMode(&modes), 0u);
  EXPECT_EQ(modes, "auto,None");
  EXPECT_EQ(r.filter.getMismatchMode(nullptr), 1u);
  // 777 is not a type the read gives, so the 0 checked below must have been written by the call.
  unsigned syncType = 777;
  EXPECT_EQ(r.filter.getEndjobResponseType(PIPS_PORT_IPV4, &syncType), 0u);
  EXPECT_EQ(syncType, 0u);  // the transport attribute compares exactly
  EXPECT_EQ(r.filter.getEndjobResponseType(PIPS_PORT_IPV4, nullptr), 1u);

  Reading<CMaintenanceCapabilityFilter> bare(json{{"qolt:response", "OK"}});
  EXPECT_EQ(bare.filter.getMismatchMode(&modes), 10u);
  // On success the caller would own this array and its texts. When the answer has no test-print
  // element the pointer has to stay null, so that there is nothing to release.
  tag_TESTPRINT_CAP_t* caps = nullptr;
  unsigned long count = 99;
  EXPECT_EQ(bare.filter.getTestPrintCap(&caps, &count), 10u);
  EXPECT_EQ(caps, nullptr);
}

// Releasing an entry frees its texts but not the entry, which may sit on the stack as here or in
// an array that is deleted afterwards.
TEST(MaintenanceFilters, ReleasingEntriesClearsThem) {
  tag_TESTPRINT_CAP_t entry{};
  entry.pPapertype = strdup("a");
  entry.pPapersize = strdup("b");
  ReleaseTestprint_CapInfo(&entry);
  // EXPECT_EQ takes its operands by reference, and the cast hands it a copy of the pointer instead
  // of the field itself.
  EXPECT_EQ(static_cast<char*>(entry.pPapertype), nullptr);
  EXPECT_EQ(static_cast<char*>(entry.pPapersize), nullptr);
  ReleaseTestprint_CapInfo(nullptr);

  // The release takes over the struct, its arrays and their texts, which is why info is never
  // deleted here. The allocations therefore use new, new[] and strdup.
  auto* info = new tagPMCapabilityInfo{};
  info->pCleaning = new tag_CLEANING_CAP_t[1];
  info->pCleaning[0] = {1, strdup("head")};
  info->cleaningNum = 1;
  info->pRollerCleaning = new tag_ROLLER_CLEANING_CAP_t[2];
  info->pRollerCleaning[0] = {2, strdup("r1")};
  // A null text in the last counted entry checks that the release copes with entries that were
  // only partly filled.
  info->pRollerCleaning[1] = {3, nullptr};
  info->rollerCleaningNum = 2;
  localPmReleaseCapabilityInfo(info);  // everything freed (checked under the address sanitizer)
  localPmReleaseCapabilityInfo(nullptr);
}

// Answer trees a printer might send: the names the filters look for and others, null names and
// texts, attributes, nesting. Every read must stay inside the tree and give one of its codes.
class RandomTrees {
 public:
  // The seed fixes the whole sequence, so a failing round number names the same tree on the next
  // run.
  explicit RandomTrees(uint32_t seed) : rng_(seed) {}

  // Builds one list of siblings and, below some of them, further lists. Above depth 0 a list has 0
  // to 4 nodes; at depth 0 pick(1) can only give 0, which ends the recursion. Depth 3 therefore
  // yields at most three levels, or 4 + 16 + 64 = 84 nodes. The caller owns the result.
  tagXmlElemKeyValue* nodes(uint32_t* count, int depth) {
    *count = pick(depth > 0 ? 5 : 1);
    if (*count == 0) return nullptr;
    // Zeroed memory matters: a node that draws no attributes or children below keeps null pointers
    // and zero counts.
    auto* out = static_cast<tagXmlElemKeyValue*>(calloc(*count, sizeof(tagXmlElemKeyValue)));
    for (uint32_t i = 0; i < *count; ++i) {
      out[i].pName = maybeDup(kNames[pick(std::size(kNames))]);
      out[i].pValue = maybeDup(text());
      if (pick(3) == 0) {
        out[i].attrNum = pick(3);
        // The extra element keeps the allocation from having size zero, so the filters can also
        // meet a non-null attribute pointer with a count of 0.
        out[i].pAttrs =
            static_cast<tagXmlElemKeyValue*>(calloc(out[i].attrNum + 1, sizeof(tagXmlElemKeyValue)));
        for (uint32_t a = 0; a < out[i].attrNum; ++a) {
          out[i].pAttrs[a].pName = maybeDup(kAttrs[pick(std::size(kAttrs))]);
          out[i].pAttrs[a].pValue = maybeDup(text());
        }
      }
      if (depth > 0 && pick(2) == 0) out[i].pChildren = nodes(&out[i].childNum, depth - 1);
    }
    return out;
  }

 private:
  static constexpr const char* kNames[] = {"qolt:response",
                                           "qolt:response_detail",
                                           "qolt:jobinfo",
                                           "qolt:jobprogress",
                                           "qolt:jobcompletion_info",
                                           "qolt:jobcompletion_status",
                                           "qolt:TestPrint",
                                           "qolt:type",
                                           "qolt:papertype",
                                           "qolt:custom_papertype",
                                           "qolt:inputbin",
                                           "qolt:papersize",
                                           "qolt:papernum",
                                           "qolt:id",
                                           "qolt:mismatch_mode",
                                           "vzq:EndJobResponse",
                                           "qolt:status",
                                           nullptr};
  static constexpr const char* kAttrs[] = {"jobID", "value", "transport", nullptr};
  // "J42" is the id the test asks for, so some job entries match. The numbers probe parsing:
  // 4294967296 is one more than 32 unsigned bits can hold, "-1" is negative and "1x" has a
  // trailing letter.
  static constexpr const char* kTexts[] = {"OK",        "NG",         "",
                                           nullptr,     "Suspended",  "processing",
                                           "Canceling", "warning",    "after_completion",
                                           "usb",       "network0",   "J42",
                                           "none",      "auto,None",  "calibration",
                                           "7",         "4294967296", "-1",
                                           "1x"};

  // Gives 0 to n - 1, so n must not be 0.
  uint32_t pick(size_t n) { return static_cast<uint32_t>(rng_() % n); }
  // One text in eight is 1 to 300 random bytes, and the rest come from the table. The bytes run
  // from 1 to 255, so no NUL cuts the text short. The pointer is good only until the next call,
  // and callers copy it at once through maybeDup.
  const char* text() {
    if (pick(8) != 0) return kTexts[pick(std::size(kTexts))];
    scratch_.assign(1 + pick(300), 'a');
    for (char& c : scratch_) c = static_cast<char>(1 + pick(255));
    return scratch_.c_str();
  }
  // strdup must not be given a null, so a null drawn from the tables is passed on as it is.
  static char* maybeDup(const char* text) { return text != nullptr ? strdup(text) : nullptr; }

  std::mt19937 rng_;
  std::string scratch_;
};

TEST(MaintenanceFilters, HostileAnswerTreesGiveCodesNeverCrashes) {
  RandomTrees trees(20261219);
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    tagCmdSpec answer{};
    answer.pParamSet = trees.nodes(&answer.paramSetNum, 3);

    CMaintenanceProgAndCompFilter job;
    // The filter reads the tree in place, and the same tree is linked to the second filter later.
    // Each filter is unlinked before releaseAnswer frees the nodes.
    job.linkResponse(&answer, 1, nullptr);
    unsigned code = 777, status = 777;
    const unsigned read = job.get(*"J42", &code, &status);
    EXPECT_TRUE(read == 0 || read == 1);
    // Leaves 0, 2 and 10 to 20, the codes listed in AnswerBecomesThePrinterResult. The value 1 is
    // what get returns on failure and never a code.
    EXPECT_TRUE(code <= 20 && code != 1 && (code < 3 || code >= 10)) << code;
    EXPECT_TRUE((status >= 20 && status <= 23) || (status >= 30 && status <= 33) ||
                (status >= 40 && status <= 42))
        << status;
    std::string progress;
    if (job.get(&progress) == 0) {
      EXPECT_LE(job.convert(progress.c_str()), 99u);
    }
    job.unlinkResponse();

    CMaintenanceCapabilityFilter capability;
    capability.linkResponse(&answer, 1, nullptr);
    tag_TESTPRINT_CAP_t* caps = nullptr;
    unsigned long count = 0;
    const unsigned capsRead = capability.getTestPrintCap(&caps, &count);
    EXPECT_TRUE(capsRead == 0 || capsRead == 10) << capsRead;
    // Ownership has two layers: the texts of each entry are released in the loop, and the array
    // itself with delete[] after it. The null check keeps the loop off an array that was never
    // handed out.
    for (unsigned long i = 0; caps != nullptr && i < count; ++i) {
      EXPECT_LE(uint32_t(caps[i].typeNo), 19u);
      ReleaseTestprint_CapInfo(&caps[i]);
    }
    delete[] caps;
    std::string modes;
    const unsigned modesRead = capability.getMismatchMode(&modes);
    EXPECT_TRUE(modesRead == 0 || modesRead == 10);
    unsigned syncType = 777;
    // Alternating the port runs both transport comparisons over the random trees. The call returns
    // 0 even when the element is missing, so only the type it writes can vary.
    EXPECT_EQ(capability.getEndjobResponseType(round % 2 ? PIPS_PORT_USB : PIPS_PORT_IPV4, &syncType), 0u);
    EXPECT_LE(syncType, 1u);
    capability.unlinkResponse();

    velmora::picott::test::releaseAnswer(&answer);
  }
}

}  // namespace

}  // namespace velmora::pipsmaintenance::test
