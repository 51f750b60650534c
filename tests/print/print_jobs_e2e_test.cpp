// Queued job ids and job details through the real transport to the simulated sample fleet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hash.h"
#include "print_plugin.h"
#include "test_env.h"

namespace velmora::print::test {

TEST_F(PrintExports, QueuedJobIds) {
  const tagPipsConfig c = config("sim-lab-3");
  char ids[4][32];
  std::memset(ids, 'z', sizeof ids);
  unsigned long count = 2;
  EXPECT_EQ(plugin.PPGetQueuedJobId(&c, ids, &count), 9u);
  EXPECT_EQ(count, 3u);
  count = 4;
  ASSERT_EQ(plugin.PPGetQueuedJobId(&c, ids, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_STREQ(ids[0], "J-1001");
  EXPECT_STREQ(ids[2], "J-1003");
  EXPECT_EQ(ids[3][0], 'z');

  const tagPipsConfig idle = config("sim-lab-1");
  count = 4;
  ASSERT_EQ(plugin.PPGetQueuedJobId(&idle, ids, &count), 0u);
  EXPECT_EQ(count, 0u);
  count = 0;
  EXPECT_EQ(plugin.PPGetQueuedJobId(&idle, ids, &count), 6u);
}

TEST_F(PrintExports, JobDetailsMatchIdsIgnoringCase) {
  const tagPipsConfig c = config("sim-lab-3");
  const char ids[5][32] = {"j-1001", "J-1003", "J-4040", "J-1002", "J-1001"};
  std::vector<tagPPJOB_DETAIL> details(5);
  unsigned long count = 5;
  ASSERT_EQ(
      plugin.PPGetJobDetail(&c, &count, ids, details.data(), PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED),
      0u);
  ASSERT_EQ(count, 4u);  // the unknown id is passed over
  const tagPPJOB_DETAIL& first = details[0];
  EXPECT_STREQ(first.jobId, "J-1001");
  EXPECT_STREQ(first.jobName, "Site plan");
  EXPECT_STREQ(first.userName, "ana");
  EXPECT_STREQ(first.computerName, "ws-ana");
  EXPECT_EQ(+first.impressionNum, 4u);
  EXPECT_EQ(+first.jobCopies, 2u);
  EXPECT_EQ(+first.jobDataSize, 1048576u);
  EXPECT_STREQ(first.papersize, "A1");
  EXPECT_STREQ(first.jobPrintQuality, "fine");
  EXPECT_STREQ(first.jobProgress, "printing");
  EXPECT_STREQ(first.state, "printing");
  EXPECT_STREQ(first.reason, "none");
  EXPECT_EQ(+first.completeImpression, 1u);
  EXPECT_STREQ(first.printStartDatetime, "2026-12-19T09:30:00");
  EXPECT_EQ(+first.estimateTimePage, 95u);
  EXPECT_STREQ(first.inputbinLogicalName, "Roll_1");
  // Queued and completed: one record whose progress is the completion status.
  EXPECT_STREQ(details[1].jobId, "J-1003");
  EXPECT_STREQ(details[1].jobName, "Poster");
  EXPECT_STREQ(details[1].jobProgress, "completed");
  EXPECT_STREQ(details[2].jobId, "J-1002");
  EXPECT_STREQ(details[2].reason, "waiting");
  EXPECT_EQ(std::memcmp(&details[3], &details[0], sizeof(tagPPJOB_DETAIL)), 0);  // the same id twice

  // The request carried one element per id and kind.
  const auto received = printer("sim-lab-3").received();
  ASSERT_FALSE(received.empty());
  size_t jobinfo = 0, completion = 0;
  for (const auto& param : received.back().command.params) {
    jobinfo += param.name == "qolt:jobinfo";
    completion += param.name == "qolt:jobcompletion_info";
  }
  EXPECT_EQ(jobinfo, 5u);
  EXPECT_EQ(completion, 5u);

  unsigned long one = 1;
  EXPECT_EQ(plugin.PPGetJobDetail(&c, &one, ids, details.data(), 0x4), 6u);
  one = 0;
  EXPECT_EQ(plugin.PPGetJobDetail(&c, &one, ids, details.data(), 0x1), 6u);

  // A job name that does not fit its field fails the call.
  printer("sim-lab-3").update([](velmora::simulator::PrinterProfile& p) {
    p.services["print"]["jobs"][0]["jobname"] = std::string(256, 'n');
  });
  const char exact[1][32] = {"J-1001"};
  count = 1;
  EXPECT_EQ(plugin.PPGetJobDetail(&c, &count, exact, details.data(), PP_JOB_DETAIL_QUEUED), 1u);
}

// Once an interim answer lists every asked job, the expected-response wait ends the exchange with
// that answer: the details come from it, the final answer (held back 20 s) is not waited for.
TEST_F(PrintExports, JobDetailsEndEarlyWithTheInterimAnswerListingEveryJob) {
  printer("sim-lab-3").update([](velmora::simulator::PrinterProfile& p) {
    nlohmann::json& print = p.services["print"];
    print["job_interims"] = 3;
    print["job_interim_lists_all"] = true;
    print["job_final_delay_ms"] = 20000;
    print["jobs"][0]["jobname"] = "Site plan (collected)";
  });
  const tagPipsConfig c = config("sim-lab-3");
  const char ids[2][32] = {"J-1003", "J-1001"};
  std::vector<tagPPJOB_DETAIL> details(2);
  unsigned long count = 2;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(
      plugin.PPGetJobDetail(&c, &count, ids, details.data(), PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED),
      0u);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(details[0].jobId, "J-1003");
  EXPECT_STREQ(details[0].jobProgress, "completed");
  EXPECT_STREQ(details[1].jobId, "J-1001");
  EXPECT_STREQ(details[1].jobName, "Site plan (collected)");
  EXPECT_EQ(+details[1].estimateTimePage, 95u);
}

}  // namespace velmora::print::test
