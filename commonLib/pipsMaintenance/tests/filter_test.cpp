// The maintenance filters and maps on answer trees, without a transport.

#include <string>

#include <gtest/gtest.h>

#include "capability_filter.h"
#include "job_filters.h"
#include "local_api.h"
#include "qolt_test_support.h"

using qolt_test::json;

namespace {

// A filter reading one answer (no session: the answers stay the test's).
template <class Filter>
struct Reading {
  explicit Reading(const json& params) : answers(json::array({json{{"params", params}}})) {
    filter.linkResponse(answers.get(), answers.size(), nullptr);
  }
  ~Reading() { filter.unlinkResponse(); }
  qolt_test::AnswerSet answers;
  Filter filter;
};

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
    unsigned code = 777;
    EXPECT_EQ(r.filter.get(&code), c.returned);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(GetPrinterRet(int(code)), c.printerResult);
  }
  EXPECT_EQ(GetPrinterRet(3), 1u);
  EXPECT_EQ(GetPrinterRet(-5), 1u);
}

TEST(MaintenanceMaps, TestPrintKindsByNumberAndName) {
  EXPECT_EQ(GetTestPrintTypeStr(12), "calibration");
  EXPECT_EQ(GetTestPrintTypeStr(19), "lf_adjust_2");
  EXPECT_EQ(GetTestPrintTypeStr(3), "auto_registration_detail");
  EXPECT_EQ(GetTestPrintTypeStr(0), "");
  EXPECT_EQ(GetTestPrintTypeStr(20), "");
  EXPECT_EQ(GetTestPrintTypeNo("calibration_target"), 15u);
  EXPECT_EQ(GetTestPrintTypeNo("Calibration"), 0u);  // exact comparison
  EXPECT_EQ(GetTestPrintTypeNo(nullptr), 0u);
  for (const tagPMTestprintType& row : TestprintTypes)
    EXPECT_EQ(GetTestPrintTypeNo(row.name), uint32_t(row.typeNo)) << row.name;
}

TEST(MaintenanceFilters, ProgressWordOfTheFirstListedJob) {
  Reading<CMaintenanceProgressFilter> r(json::array(
      {json{{"name", "qolt:response"}, {"value", "OK"}},
       json{{"name", "qolt:jobinfo"}, {"attrs", {{"jobID", "1"}}},
            {"children", json::array({json{{"name", "qolt:jobprogress"}, {"value", "Busying"}}})}},
       json{{"name", "qolt:jobinfo"}, {"attrs", {{"jobID", "2"}}},
            {"children", json::array({json{{"name", "qolt:jobprogress"}, {"value", "processing"}}})}}}));
  std::string text = "stale";
  EXPECT_EQ(r.filter.get(&text), 0u);
  EXPECT_EQ(text, "Busying");
  EXPECT_EQ(r.filter.convert(text.c_str()), 13u);
  EXPECT_EQ(r.filter.get(static_cast<std::string*>(nullptr)), 1u);

  Reading<CMaintenanceProgressFilter> none(json{{"qolt:response", "OK"}});
  EXPECT_EQ(none.filter.get(&text), 1u);
  EXPECT_EQ(text, "");

  struct Word {
    const char* text;
    unsigned code;
  } words[] = {{"processing", 10}, {"STOPPED", 12}, {"canceling", 11}, {"busying", 13}, {"Success", 0},
               {"error", 1},       {"cancelled", 2}, {"warning", 99},  {"", 99}};
  for (const Word& w : words) EXPECT_EQ(r.filter.convert(w.text), w.code) << w.text;
  EXPECT_EQ(r.filter.convert(nullptr), 99u);
}

TEST(MaintenanceFilters, CapabilityTextsAndEndJobType) {
  Reading<CMaintenanceCapabilityFilter> r(json::array(
      {json{{"name", "qolt:response"}, {"value", "OK"}}, json{{"name", "qolt:mismatch_mode"}, {"value", "auto,None"}},
       json{{"name", "vzq:EndJobResponse"},
            {"children", json::array({json{{"name", "qolt:type"}, {"value", "after_completion"},
                                           {"attrs", {{"transport", "Network0"}}}}})}}}));
  std::string modes;
  EXPECT_EQ(r.filter.getMismatchMode(&modes), 0u);
  EXPECT_EQ(modes, "auto,None");
  EXPECT_EQ(r.filter.getMismatchMode(nullptr), 1u);
  unsigned syncType = 777;
  EXPECT_EQ(r.filter.getEndjobResponseType(PIPS_PORT_IPV4, &syncType), 0u);
  EXPECT_EQ(syncType, 0u);  // the transport attribute compares exactly
  EXPECT_EQ(r.filter.getEndjobResponseType(PIPS_PORT_IPV4, nullptr), 1u);

  Reading<CMaintenanceCapabilityFilter> bare(json{{"qolt:response", "OK"}});
  EXPECT_EQ(bare.filter.getMismatchMode(&modes), 10u);
  tag_TESTPRINT_CAP_t* caps = nullptr;
  unsigned long count = 99;
  EXPECT_EQ(bare.filter.getTestPrintCap(&caps, &count), 10u);
  EXPECT_EQ(caps, nullptr);
}

TEST(MaintenanceFilters, ReleasingEntriesClearsThem) {
  tag_TESTPRINT_CAP_t entry{};
  entry.pPapertype = strdup("a");
  entry.pPapersize = strdup("b");
  ReleaseTestprint_CapInfo(&entry);
  EXPECT_EQ(static_cast<char*>(entry.pPapertype), nullptr);
  EXPECT_EQ(static_cast<char*>(entry.pPapersize), nullptr);
  ReleaseTestprint_CapInfo(nullptr);

  auto* info = new tagPMCapabilityInfo{};
  info->pCleaning = new tag_CLEANING_CAP_t[1];
  info->pCleaning[0] = {1, strdup("head")};
  info->cleaningNum = 1;
  info->pRollerCleaning = new tag_ROLLER_CLEANING_CAP_t[2];
  info->pRollerCleaning[0] = {2, strdup("r1")};
  info->pRollerCleaning[1] = {3, nullptr};
  info->rollerCleaningNum = 2;
  localPmReleaseCapabilityInfo(info);  // everything freed (checked under the address sanitizer)
  localPmReleaseCapabilityInfo(nullptr);
}

}  // namespace
