// The simulated test-print state machine on its own, at chosen moments.

#include "test_print_jobs.h"

#include <gtest/gtest.h>

namespace velmora::simulator::test {

namespace mnt = velmora::simulator::maintenance;

namespace {

// The empty paper type stands for a request that names no paper.
mnt::JobRequest calibration(const char* papertype = "") {
  mnt::JobRequest request;
  request.kind = "calibration";
  request.papertype = papertype;
  return request;
}

// Every job starts at 1000 ms, so the moments in the tests are that start plus an offset.
nlohmann::json job(const nlohmann::json& state, const mnt::JobRequest& request = calibration()) {
  return mnt::newJob(request, mnt::jobSettings(state), state, 1000);
}

TEST(SimulatedTestPrint, RunsThroughProcessingToItsOutcome) {
  const nlohmann::json state{
      {"job_duration_ms", 200}, {"job_outcome", "error"}, {"job_error_detail", "PaperJam"}};
  const nlohmann::json j = job(state);
  // 50 ms into a job of 200 ms is 25 percent, with 150 ms left.
  mnt::JobView v = mnt::viewJob(j, 1050);
  EXPECT_EQ(v.phase, mnt::Phase::Processing);
  EXPECT_EQ(v.percent, 25u);
  EXPECT_EQ(v.remainingMs, 150);
  // The end itself counts as finished: 1000 + 200 = 1200 is already Completed.
  v = mnt::viewJob(j, 1200);
  EXPECT_EQ(v.phase, mnt::Phase::Completed);
  EXPECT_EQ(v.completionWord, "error");
  EXPECT_EQ(v.detail, "PaperJam");
}

TEST(SimulatedTestPrint, CancelPassesThroughCancelingAndNotAfterTheEnd) {
  const nlohmann::json state{{"job_duration_ms", 200}, {"cancel_duration_ms", 40}};
  nlohmann::json j = job(state);
  // A cancel at 1100 with a duration of 40 ms is still canceling at 1120 and cancelled from 1140
  // on. A further cancel at 1150 is refused.
  EXPECT_TRUE(mnt::cancelJob(j, 1100));
  EXPECT_EQ(mnt::viewJob(j, 1120).progressWord, "canceling");
  EXPECT_EQ(mnt::viewJob(j, 1140).completionWord, "cancelled");
  EXPECT_FALSE(mnt::cancelJob(j, 1150));

  nlohmann::json done = job(state);
  // This job ended at 1200, so a cancel at 1300 returns false and leaves its success in place.
  EXPECT_FALSE(mnt::cancelJob(done, 1300));
  EXPECT_EQ(mnt::viewJob(done, 1300).completionWord, "success");
}

TEST(SimulatedTestPrint, PaperMismatchStopsUnlessTheJobAllowsIt) {
  const nlohmann::json state{{"loaded_papertype", "Plain"}};
  EXPECT_EQ(mnt::viewJob(job(state, calibration("glossy")), 1000).phase, mnt::Phase::Stopped);
  // Paper types compare without regard to case: "plain" matches the loaded "Plain".
  EXPECT_EQ(mnt::viewJob(job(state, calibration("plain")), 1000).phase, mnt::Phase::Processing);
  mnt::JobRequest allowed = calibration("glossy");
  allowed.mismatchNone = true;
  EXPECT_EQ(mnt::viewJob(job(state, allowed), 1000).phase, mnt::Phase::Processing);
}

TEST(SimulatedTestPrint, SettingsAreBoundedAndModesTrimmed) {
  const nlohmann::json state{{"job_duration_ms", -5},
                             {"job_outcome", "explode"},
                             {"mismatch_mode", " auto , None,,"},
                             {"end_job_response", {{"network0", "After_Completion"}, {"usb", 7}}}};
  const mnt::JobSettings s = mnt::jobSettings(state);
  // The negative duration falls back to 3000 ms and the unknown outcome to success, instead of
  // failing the job.
  EXPECT_EQ(s.durationMs, 3000u);
  EXPECT_EQ(s.outcome, "success");
  // Modes are split at commas, trimmed and put in lower case, and the empty entries are dropped.
  EXPECT_EQ(mnt::mismatchModes(state), (std::vector<std::string>{"auto", "none"}));
  EXPECT_TRUE(mnt::holdsEndAnswer(state, "network0"));
  // The value 7 is not a string and reads as not holding the answer.
  EXPECT_FALSE(mnt::holdsEndAnswer(state, "usb"));

  nlohmann::json jobs = nlohmann::json::object();
  for (int i = 0; i < int(mnt::kMaxJobs) + 5; ++i) {
    nlohmann::json j = job(state);
    // Start times rise with the index, so job 0 is the oldest. Five jobs too many are added;
    // pruning must drop the oldest and keep the newest.
    j["started_ms"] = i;
    jobs[std::to_string(i)] = j;
  }
  mnt::pruneJobs(jobs);
  EXPECT_EQ(jobs.size(), mnt::kMaxJobs);
  EXPECT_FALSE(jobs.contains("0"));
  EXPECT_TRUE(jobs.contains(std::to_string(mnt::kMaxJobs + 4)));
}

TEST(SimulatedTestPrint, JobRecordsOfTheWrongShapeReadAsPlainJobs) {
  // The job table may come from a profile file.
  const nlohmann::json jobs{{"a", 5},
                            {"b", {{"stopped", "yes"}, {"outcome", 3}, {"error_detail", true}, {"kind", 12}}},
                            {"c", nlohmann::json::array()}};
  // A number, an object with wrongly typed fields and an array must each read as a job that ended
  // in success, without an exception.
  for (const auto& [id, job] : jobs.items()) {
    SCOPED_TRACE(id);
    mnt::JobView view;
    EXPECT_NO_THROW(view = mnt::viewJob(job, 1000));
    EXPECT_EQ(view.phase, mnt::Phase::Completed);
    EXPECT_EQ(view.completionWord, "success");
  }
  EXPECT_NO_THROW(EXPECT_FALSE(mnt::anyJobRunning(jobs, 1000)));
}

}  // namespace

}  // namespace velmora::simulator::test
