// The three checks of printers being added, against the simulated fleet through the real
// device-query, media and transport plug-ins: findings per printer, the not-reached mark and
// the skip it causes, a pass whose deadline passes while one printer is slow, and the IP
// tracker, which only the same-printer validation is given.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CommonUtil/RunningJobs.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngAddedPrinterList.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "waits.h"

using Clock = std::chrono::steady_clock;

namespace velmora::mngprinterlistmodel::test {
namespace {

// An IP tracker that counts its calls and leaves every address as it is.
struct CountingTracker {
  std::atomic<int> calls{0};
  static unsigned Track(void* self, _tagPipsConfig*) {
    ++static_cast<CountingTracker*>(self)->calls;
    return IPTRACK_UNCHANGED;
  }
  IpTrackerAdaptor Adaptor() { return {this, &Track}; }
};

class AddedPrinterChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    params.hasAdaptor = true;  // as the model hands its tracker to every pass
    params.adaptor = tracker.Adaptor();
  }
  // The named printers, in order, with their MAC addresses still unknown.
  void Add(const std::vector<const char*>& names) {
    for (const char* name : names) {
      CBasePrinterInfo printer;
      printer.SetDisplayName(name);
      printer.SetPortName(fleet.printer(name).endpoint());
      printer.SetPortType("ipv4");
      added.GetPrinterList()->Add(printer);
    }
  }
  CBasePrinterInfo Printer(uint32_t id) {
    CBasePrinterInfo printer;
    EXPECT_TRUE(added.GetPrinterList()->GetPrinterInfo(id, printer));
    return printer;
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  CMngAddedPrinterList added;
  CountingTracker tracker;
  QoltCheckParams params;
};

TEST(AddedPrinterCheckAccess, HasNoIpTrackerWhileTheValidationsHasIt) {
  CountingTracker tracker;
  QoltCheckParams params;
  params.hasAdaptor = true;
  params.adaptor = tracker.Adaptor();
  CBasePrinterInfo printer;
  printer.SetPortName("10.0.0.5");
  const QoltCheckTask task(nullptr, nullptr, printer, params);
  _tagPipsConfig config{};
  EXPECT_FALSE(makeAddedPrinterCheckAccess(task)->IpTracker_Track(&config, false));
  EXPECT_EQ(tracker.calls, 0) << "a printer being added is asked where its search found it";
  CPrinterDeviceAccessEnv validation(nullptr, nullptr, 0, 0, nullptr);
  prepareCheckAccess(validation, task, true);
  EXPECT_TRUE(validation.IpTracker_Track(&config, false));
  EXPECT_EQ(tracker.calls, 1);
}

TEST_F(AddedPrinterChecks, APrinterThatDoesNotAnswerIsMarkedAndSkippedByTheLaterChecks) {
  Add({"sim-lab-1", "sim-lab-2", "sim-lab-3"});
  const std::string silentPort = fleet.printer("sim-lab-2").endpoint();
  fleet.printer("sim-lab-2").stop();
  CBasePrinterInfo calibrated = Printer(3);
  calibrated.SetCalibrationAvailable(true);
  added.GetPrinterList()->SetPrinterInfo(3, calibrated);

  EXPECT_EQ(added.GetMacAddress(params, 30), 0);
  EXPECT_EQ(Printer(1).MacAddress(), fleet.printer("sim-lab-1").snapshot().mac);
  EXPECT_EQ(Printer(3).MacAddress(), fleet.printer("sim-lab-3").snapshot().mac);
  EXPECT_EQ(Printer(2).DuplicationInfo(), uint32_t{DUPLICATE_NOT_REACHED});

  EXPECT_EQ(added.GetSupportQoltService(params, 30), 0);
  EXPECT_TRUE(Printer(1).IsSupportTargetService("print")) << Printer(1).SupportQoltService();
  EXPECT_EQ(Printer(2).SupportQoltService(), "");
  EXPECT_TRUE(log.logged("V4DriverUsed (" + silentPort + ") "));

  // This printer offers no calibration links: its answer replaces an earlier yes.
  EXPECT_EQ(added.GetCalibrationAvailable(params, 30), 0);
  EXPECT_FALSE(Printer(3).IsCalibrationAvailable());
  EXPECT_EQ(Printer(2).DuplicationInfo(), uint32_t{DUPLICATE_NOT_REACHED}) << "still skipped";
  EXPECT_EQ(tracker.calls, 0) << "no check asked the IP tracker";
}

// The shipped fleet is one an operator can register: every printer is of a kind the console
// supports, and the two of the link group offer calibration.
TEST_F(AddedPrinterChecks, EveryPrinterOfTheSampleFleetIsOfAKindTheConsoleSupports) {
  const std::vector<const char*> names = {"sim-lab-1", "sim-lab-2", "sim-lab-3", "sim-lab-4", "sim-lab-5"};
  Add(names);
  ASSERT_EQ(added.GetMacAddress(params, 30), 0);
  ASSERT_EQ(added.GetSupportQoltService(params, 30), 0);
  ASSERT_EQ(added.GetCalibrationAvailable(params, 30), 0);
  added.GetPrinterList()->SetDuplicateNotSupportForApplication();
  for (uint32_t id = 1; id <= names.size(); ++id) {
    const CBasePrinterInfo printer = Printer(id);
    EXPECT_EQ(printer.DuplicationInfo() & DUPLICATE_NOT_FOR_APPLICATION, 0u)
        << printer.DisplayName() << " announces " << printer.SupportQoltService();
    EXPECT_EQ(printer.IsCalibrationAvailable(), id <= 2) << printer.DisplayName();
  }
}

TEST_F(AddedPrinterChecks, ADeadlinePassedMarksTheSlowPrinterAndItsLateResultNeverLands) {
  Add({"sim-lab-1", "sim-lab-3"});
  fleet.printer("sim-lab-3").injectFault({velmora::simulator::FaultKind::Delay, "", "", 15000});
  const auto start = Clock::now();
  EXPECT_EQ(added.GetSupportQoltService(params, 10), 3);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(waited, 10000);
  EXPECT_LT(waited, 14000);
  EXPECT_TRUE(Printer(1).IsSupportTargetService("print"));
  EXPECT_EQ(Printer(2).DuplicationInfo(), uint32_t{DUPLICATE_NOT_REACHED});

  // The caller rebuilds its list at once: another printer is now id 2.
  added.ClearPrinterList();
  CBasePrinterInfo other;
  other.SetPortName("127.0.0.9:1");
  other.SetPortType("ipv4");
  other.SetSupportQoltService("untouched");
  added.GetPrinterList()->Add(other);
  added.GetPrinterList()->Add(other);
  const std::string dropped = "late check result dropped. id=2 port=" + fleet.printer("sim-lab-3").endpoint();
  EXPECT_TRUE(velmora::test::waitUntil([&] { return log.logged(dropped); }, std::chrono::seconds(10),
                                       std::chrono::milliseconds(100)));
  EXPECT_EQ(Printer(2).SupportQoltService(), "untouched");
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late workers end";
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
