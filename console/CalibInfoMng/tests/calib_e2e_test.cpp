// The manager against simulated printers through the real print-status, maintenance and device
// plug-ins: a calibration started, followed and cancelled, the synchronous run with its progress,
// and the calibration input bin with and without "asf_1".

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "CalibInfoMng/CalibInfoMng.h"
#include "Logger/test_logger.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::calibinfomng::test {
namespace {

const char kMedia[] = "custom-media-type-velmora-0001";

// The tests talk to the simulated printer sim-lab-2 through its network endpoint and change its
// behaviour by editing the JSON state of one service. A started job lasts a minute by default, so
// it is still running when a test asks for its status or cancels it.
class CalibE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    setService("maintenance", [](nlohmann::json& m) {
      m["job_duration_ms"] = 60000;
      m["progress_interval_ms"] = 40;
    });
  }
  // The change works on the service's present state, so keys it does not touch keep their values.
  // When a test shortens the job to 300 ms, the progress interval of 40 ms from SetUp stays.
  void setService(const char* service, const std::function<void(nlohmann::json&)>& change) {
    fleet.printer("sim-lab-2").update([&](velmora::simulator::PrinterProfile& profile) {
      change(profile.services[service]);
    });
  }
  // The port is built at each call because the endpoint is known only once SetUp has started the
  // fleet.
  PrinterPort port() { return {"ipv4", "", fleet.printer("sim-lab-2").endpoint(), 0, 0}; }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  CCalibInfoMng manager;  // as the calibration applications make it: no port serialiser
};

TEST_F(CalibE2E, StartFollowAndCancelACalibration) {
  std::string jobId;
  ASSERT_EQ(manager.ExecCalibration(port(), kMedia, "roll1", &jobId, ""), 0u);
  ASSERT_FALSE(jobId.empty());
  unsigned status = 0;
  ASSERT_EQ(manager.GetCalibrationExecStatus(port(), jobId, &status, ""), 0u);
  EXPECT_EQ(status, unsigned(kJobProcessing));
  // A second start while the first runs: the printer refuses it as a protocol error.
  std::string second;
  EXPECT_EQ(manager.ExecCalibration(port(), kMedia, "roll1", &second, ""), 5u);

  // The job would run for 60000 ms, so it is still active here and the cancelled status below
  // comes from this call, not from a normal end.
  ASSERT_EQ(manager.CancelCalibration(port(), jobId, ""), 0u);
  ASSERT_EQ(manager.GetCalibrationExecStatus(port(), jobId, &status, ""), 0u);
  EXPECT_EQ(status, unsigned(kJobCancelled));
  // An unknown job id is not an error of the call. It returns 0 and the answer is in the status.
  ASSERT_EQ(manager.GetCalibrationExecStatus(port(), "J-NONE", &status, ""), 0u);
  EXPECT_EQ(status, unsigned(kJobUnknown));

  // An id of 256 characters gives 1, which differs from the 5 of a start the printer refused.
  const std::string tooLong(256, 'm');
  EXPECT_EQ(manager.ExecCalibration(port(), tooLong, "roll1", &jobId, ""), 1u);
}

// The last argument is the pointer handed to `ExecCalibrationS`, here the test's counter. With 0
// returned each time, the run goes on to completion.
int countProgress(const char*, unsigned, void* calls) {
  ++*static_cast<std::atomic<int>*>(calls);
  return 0;
}

TEST_F(CalibE2E, TheSynchronousRunReportsProgressUntilItEnds) {
  setService("maintenance", [](nlohmann::json& m) {
    m["job_duration_ms"] = 300;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  // 9 is only a start value that the query has to overwrite.
  unsigned syncType = 9;
  ASSERT_EQ(manager.GetExecCalibSyncType(port(), &syncType, ""), 0u);
  EXPECT_EQ(syncType, unsigned(kExecSync));
  std::atomic<int> calls{0};
  std::string jobId;
  ASSERT_EQ(manager.ExecCalibrationS(port(), kMedia, "roll1", &jobId, &countProgress, &calls, 100, ""), 0u);
  // The number of reports depends on timing, so the test asks for at least one and not for an
  // exact count.
  EXPECT_GT(calls, 0);
  unsigned status = 99;
  // There is no wait before this query. The job is already completed because the synchronous call
  // returns only after the run has ended.
  ASSERT_EQ(manager.GetCalibrationExecStatus(port(), jobId, &status, ""), 0u);
  EXPECT_EQ(status, unsigned(kJobCompleted));
  // Without a callback the run goes on to its end.
  ASSERT_EQ(manager.ExecCalibrationS(port(), kMedia, "roll1", &jobId, nullptr, nullptr, 100, ""), 0u);
  ASSERT_EQ(manager.GetCalibrationExecStatus(port(), jobId, &status, ""), 0u);
  EXPECT_EQ(status, unsigned(kJobCompleted));
  bool supported = false;
  ASSERT_EQ(manager.IsSupportedCalibrationExec(port(), &supported, ""), 0u);
  EXPECT_TRUE(supported);
}

TEST_F(CalibE2E, TheCalibrationInputbinIsTheAsf1Bin) {
  setService("print", [](nlohmann::json& p) {
    p["inputbins"] = {{{"name", "roll1"}, {"id", "1"}, {"logical_name", "roll_1"}},
                      {{"name", "manual1"}, {"id", "2"}, {"logical_name", "manual_1"}}};
  });
  std::vector<CInputbinInfo> bins;
  // Neither bin has the logical name "asf_1", so the result is 5 and the list stays empty.
  EXPECT_EQ(manager.GetCalibrationInputbin(port(), kMedia, &bins, ""), 5u);
  EXPECT_TRUE(bins.empty());
  setService("print", [](nlohmann::json& p) {
    // This adds to the two bins set above, which are still in the service state, so the wanted bin
    // is the third of three.
    p["inputbins"].push_back({{"name", "asf1"}, {"id", "3"}, {"logical_name", "asf_1"}});
  });
  ASSERT_EQ(manager.GetCalibrationInputbin(port(), kMedia, &bins, ""), 0u);
  ASSERT_EQ(bins.size(), 1u);
  // The bin id is the simulator's "name" and the display id its "logical_name"; the "id" value "3"
  // appears in neither.
  EXPECT_EQ(bins[0].inputbinId, "asf1");
  EXPECT_EQ(bins[0].dispInputbinId, "asf_1");
}

}  // namespace
}  // namespace velmora::calibinfomng::test
