// Waiting for a media job against the scriptable fake transport: each poll is one GetStatus; the
// table of outcomes, the record's poll budget, and a cancel during the wait.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "job_completion.h"
#include "picott/fake_transport.h"

namespace velmora::pipsmedia::test {
namespace {

using velmora::picott::test::json;
using Clock = std::chrono::steady_clock;

constexpr const char* kJob = "JOB-A";

// The children key is left out entirely when no children are passed, so a plain parameter has just
// a name and a value.
json node(const std::string& name, const std::string& value, json children = nullptr) {
  json n{{"name", name}, {"value", value}};
  if (!children.is_null()) n["children"] = children;
  return n;
}

// One poll's answer: OK with the completion entries given as {description, status}.
json poll(std::vector<std::pair<std::string, std::string>> entries = {}) {
  // Each entry becomes a group with an empty value whose two children hold the job's description
  // and its status. Without entries the answer is a plain OK that mentions no job.
  json params = json::array({node("qolt:response", "OK")});
  for (const auto& [description, status] : entries)
    params.push_back(node(
        "qolt:jobcompletion_info", "",
        json::array({node("qolt:job_description", description), node("qolt:jobcompletion_status", status)})));
  return json{{"answers", json::array({json{{"params", params}}})}};
}

// A refused poll: the response is NG and the detail word carries the reason, which decides whether
// the wait goes on.
json ng(const char* detail) {
  return json{
      {"answers", json::array({json{{"params", json::array({node("qolt:response", "NG"),
                                                            node("qolt:response_detail", detail)})}}})}};
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class JobWait : public ::testing::Test {
 protected:
  // A fresh script and record; polls without a step of their own get an OK without entries.
  void script(json steps) {
    // A new transport for each script starts with an empty command log, so polls() counts from
    // zero in each case of a table.
    fake = std::make_unique<velmora::picott::test::FakeTransport>();
    fake->script({{"steps", steps}, {"default", poll()}});
  }
  json commands() { return fake->commands(); }
  size_t polls() { return commands().size(); }

  std::unique_ptr<velmora::picott::test::FakeTransport> fake;
  tagPipsConfig config = velmora::picott::test::makeConfig(PIPS_PORT_IPV4);
};

// Three kinds of poll keep the wait going: one that does not mention the job, a busy printer and a
// general failure. A known or unknown status word for the job ends it, as do a lost connection, a
// suspended printer and a poll that times out. In the first case the empty poll and the other
// job's error are passed over, and "job-a" matches JOB-A on poll 3 of 5.
TEST_F(JobWait, OutcomesOfTheWait) {
  struct Case {
    const char* name;
    json steps;
    // The poll budget given to Wait. It limits the polls but cannot prevent the first one.
    unsigned count;
    int result;
    JOB_COMPLETION_STATUS status;
    size_t polls;
  } cases[] = {
      {"success on the third poll",
       json::array({poll(), poll({{"OTHER", "error"}}), poll({{"job-a", "Success"}})}), 5, 0,
       JOB_COMPLETION_SUCCESS, 3},
      {"cancelled in any case", json::array({poll({{kJob, "CANCELLED"}})}), 5, 0, JOB_COMPLETION_CANCELLED,
       1},
      {"a word outside the table ends at once", json::array({poll({{kJob, "done"}})}), 5,
       PIPS_ERR_INVALID_RESPONSE, JOB_COMPLETION_UNKNOWN, 1},
      {"other jobs only until the budget ends", json::array({poll({{"OTHER", "success"}})}), 2,
       PIPS_ERR_TIMEOUT, JOB_COMPLETION_UNKNOWN, 2},
      {"a count of 0 still polls once", json::array(), 0, PIPS_ERR_TIMEOUT, JOB_COMPLETION_UNKNOWN, 1},
      {"busy and general failures keep waiting",
       json::array({ng("DeviceUseOtherJob"), velmora::picott::test::codeStep(1)}), 3, PIPS_ERR_TIMEOUT,
       JOB_COMPLETION_UNKNOWN, 3},
      {"unreachable printer ends at once",
       json::array({velmora::picott::test::codeStep(PICOTT_E_NOT_CONNECTED)}), 5, PIPS_ERR_TRANSPORT_3,
       JOB_COMPLETION_UNKNOWN, 1},
      {"suspended printer ends at once", json::array({ng("Suspended")}), 5, PIPS_ERR_TRANSPORT_5,
       JOB_COMPLETION_UNKNOWN, 1},
      {"a poll that times out ends at once", json::array({velmora::picott::test::codeStep(PICOTT_E_TIMEOUT)}),
       5, PIPS_ERR_TRANSPORT_5, JOB_COMPLETION_UNKNOWN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.steps);
    JOB_COMPLETION_STATUS status = JOB_COMPLETION_UNKNOWN;
    // The last argument is the pause between polls in milliseconds, kept at 1 so that the cases
    // using up their budget stay quick.
    EXPECT_EQ(CJobCompletion(&config, kJob).Wait(&status, c.count, 1), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(polls(), c.polls);
    for (const json& command : commands()) {
      EXPECT_EQ(command["service"], "media");
      EXPECT_EQ(command["operation"], "GetStatus");
    }
  }
}

// The plugin-level call takes no budget of its own and reads it from entry 1 of the extension
// block. It also folds the outcomes into job errors: the unknown word "done", an invalid response
// for Wait, becomes PIPS_ERR_JOB_ABANDONED here, and a used-up budget becomes
// PIPS_ERR_JOB_TIMEOUT.
TEST_F(JobWait, PluginResultUsesTheRecordsBudget) {
  tagPipsConfigExt budget[2] = {{0, 0}, {3, 0}};  // entry 1: 3 polls, 0 s apart
  config.extNum = 2;
  // The record only points at this local array, which therefore has to outlive the calls below.
  config.pExt = budget;
  struct Case {
    const char* name;
    json steps;
    int result;
    size_t polls;
  } cases[] = {
      {"success", json::array({poll(), poll({{kJob, "success"}})}), 0, 2},
      {"error", json::array({poll({{kJob, "error"}})}), PIPS_ERR_JOB_ERROR, 1},
      {"done", json::array({poll({{kJob, "done"}})}), PIPS_ERR_JOB_ABANDONED, 1},
      {"never", json::array(), PIPS_ERR_JOB_TIMEOUT, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script(c.steps);
    EXPECT_EQ(wait_job_completion(&config, kJob), c.result);
    EXPECT_EQ(polls(), c.polls);
  }
  EXPECT_EQ(wait_job_completion(nullptr, kJob), PIPS_ERR_GENERAL);
}

TEST_F(JobWait, ExtensionBlockOfFivePollsOneSecondApart) {
  tagPipsConfigExt budget[2] = {{0, 0}, {5, 1}};
  config.extNum = 2;
  config.pExt = budget;
  script(json::array());
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(wait_job_completion(&config, kJob), PIPS_ERR_JOB_TIMEOUT);
  EXPECT_EQ(polls(), 5u);
  // Five polls have four gaps, or 4 seconds. Asking for 4.9 shows that the pause also follows the
  // last poll, giving 5 seconds with a little room for the clock. The record's interval is in
  // seconds, unlike the argument of Wait.
  EXPECT_GE(secondsSince(start), 4.9);
}

TEST_F(JobWait, CancelEndsTheWaitWithinOneInterval) {
  // The callback is a plain function pointer, so its lambda cannot capture. A static is reachable
  // without a capture, and being atomic it can be set from the other thread.
  static std::atomic<bool> cancel{false};
  config.pfnCancelCheck = [](void*) -> int { return cancel.load() ? 1 : 0; };
  script(json::array());
  std::thread canceller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    cancel = true;
  });
  const Clock::time_point start = Clock::now();
  JOB_COMPLETION_STATUS status = JOB_COMPLETION_UNKNOWN;
  // A 30-minute budget: without the check the wait would sit it out.
  const int waited = CJobCompletion(&config, kJob).Wait(&status, 900, 2000);
  const double elapsed = secondsSince(start);
  // Joined before the checks, because destroying a thread that is still joinable ends the whole
  // program.
  canceller.join();
  EXPECT_EQ(waited, PIPS_ERR_TRANSPORT_9);
  // The cancel comes at 1.5 seconds and may go unnoticed until the current pause of 2 seconds is
  // over, which bounds the wait at 3.5 seconds.
  EXPECT_LT(elapsed, 1.5 + 2.0);
  EXPECT_LE(polls(), 1u);
  // For the caller of the plugin a cancelled wait looks the same as one that ended on an unknown
  // status word.
  EXPECT_EQ(convert_job_completion_wait_result(unsigned(waited), status), PIPS_ERR_JOB_ABANDONED);
}

}  // namespace
}  // namespace velmora::pipsmedia::test
