// The calibration tab's passes against the simulated fleet through the real plug-ins and the
// transport: a printer that never answers ends its pass at the deadline with code 1, a full pass
// right after goes on beside the late worker, which ends cleanly when the printer goes away.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/RunningJobs.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "tab_model_fixture.h"

namespace velmora::calibtab::test {
namespace {

class TabE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    // One printer only: the system's HTTP server library, built without the thread sanitizer, shows
    // its own lazily made data as a race when two simulated printers answer at once.
    printers.list.push_back({2, fleet.printer("sim-lab-2").endpoint(), "ipv4", "", 0, 0, true, "", ""});
  }
  void TearDown() override {
    fleet.stop();
    EXPECT_TRUE(model.StopAndWait(nullptr, std::chrono::seconds(20)));  // workers and watchers
    for (uint32_t id : {1u, 2u}) {
      char path[1025] = {};
      if (CommonUtil::getWorkingPath(true, id, sizeof path, path))
        CommonUtil::deleteWorkingFolder(false, path);
    }
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  Printers printers;
  CCalibTabInfoMngModel model{printers};
  CConnectionController controller{nullptr};
};

TEST_F(TabE2E, APrinterThatNeverAnswersEndsThePassAtTheDeadlineAndTheNextPassGoesOn) {
  velmora::simulator::Fault silent;
  silent.kind = velmora::simulator::FaultKind::NoAnswer;
  silent.service = "media";
  fleet.printer("sim-lab-2").injectFault(silent);
  Done first;
  ASSERT_TRUE(model.Initialize(nullptr, nullptr, nullptr, nullptr, 0, 0, 1, &Done::call, &first, &controller,
                               IpTrackerAdaptor{nullptr, nullptr}, nullptr));
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.codes, std::vector<uint32_t>{1});
  EXPECT_EQ(model.GetPrinterGettingStatus(2), 3u);  // still fetching

  Done second;  // sim-lab-2's fetch still runs and is left alone: nothing to wait for
  EXPECT_TRUE(model.UpdateAllPrinterInfo(&Done::call, &second));
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_EQ(second.codes, std::vector<uint32_t>{0});
  EXPECT_EQ(second.thread, std::this_thread::get_id());
  EXPECT_EQ(model.GetUpdatingCount(), 1u);
}

// A quit after a pass's deadline deletes the model and the controller while the fetch of a silent
// printer still runs: the fetch ends its turns on the port all the same.
TEST_F(TabE2E, ALateFetchOutlivesTheModelAndItsController) {
  velmora::simulator::Fault silent;
  silent.kind = velmora::simulator::FaultKind::NoAnswer;
  silent.service = "media";
  silent.delayMs = 3000;
  fleet.printer("sim-lab-2").injectFault(silent);
  auto owned = std::make_unique<CConnectionController>(nullptr);
  auto late = std::make_unique<CCalibTabInfoMngModel>(printers);
  Done first;
  ASSERT_TRUE(late->Initialize(nullptr, nullptr, nullptr, nullptr, 0, 0, 1, &Done::call, &first, owned.get(),
                               IpTrackerAdaptor{nullptr, nullptr}, nullptr));
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.codes, std::vector<uint32_t>{1}) << "the deadline passed with the fetch still waiting";
  late.reset();
  owned.reset();
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late fetch ends";
}

}  // namespace
}  // namespace velmora::calibtab::test
