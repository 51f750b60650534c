// Execution, cancel and status of calibrations and the queries around them, against the scripted
// printer: the result and status mappings and the input-bin rules.

#include <gtest/gtest.h>

#include "manager_fixture.h"

namespace velmora::calibinfomng::test {
namespace {

using Exec = ManagerTest;

TEST_F(Exec, StartAndCancelGiveSixWhenThePrinterRefuses) {
  std::string jobId;
  // Without a place for the job id the start is refused with 2.
  EXPECT_EQ(manager.ExecCalibration(port, "A", "b1", nullptr, ""), 2u);
  ASSERT_EQ(manager.ExecCalibration(port, "A", "b1", &jobId, ""), 0u);
  EXPECT_EQ(jobId, "job-1");
  // From here the exchange itself succeeds but the printer answers with a nonzero result, which
  // start and cancel both report as 6.
  devices.printer.printerResult = 100;
  EXPECT_EQ(manager.ExecCalibration(port, "A", "b1", &jobId, ""), 6u);
  EXPECT_EQ(manager.CancelCalibration(port, jobId, ""), 6u);
  // The printer result is still 100, yet the cancel now gives 4: a failed exchange is reported
  // ahead of the printer's own answer.
  devices.failFrom("CancelCalibration", 1, 5);
  EXPECT_EQ(manager.CancelCalibration(port, jobId, ""), 4u);
}

TEST_F(Exec, ExecutionStatusPassesKnownValuesAndReadsOthersAsNoSuchJob) {
  // Each pair is the device's value and the status expected from it. Known values pass unchanged,
  // as 13 does, while 4 and 42 are not known and become 14.
  const std::pair<uint32_t, unsigned> cases[] = {{0, 0},   {3, 3},   {10, 10}, {13, 13},
                                                 {14, 14}, {99, 99}, {4, 14},  {42, 14}};
  for (const auto& [device, status] : cases) {
    devices.printer.jobStatus = device;
    // 77 is in no pair, so an output left unwritten would fail the comparison.
    unsigned out = 77;
    EXPECT_EQ(manager.GetCalibrationExecStatus(port, "job-1", &out, ""), 0u);
    EXPECT_EQ(out, status) << device;
  }
  // A failing query still writes "no such job"; a device result past the table gives 1.
  for (const auto& [deviceResult, code] : {std::pair{5, 4u}, std::pair{42, 1u}}) {
    // Every case gets its own script and manager, so a failure set for one case cannot affect the
    // next or the fixture's printer. The script is declared first because the manager is built
    // from its maker.
    ScriptedDevices failing;
    failing.failFrom("GetCalibrationExecStatus", 1, deviceResult);
    CCalibInfoMng other(nullptr, nullptr, nullptr, failing.maker());
    unsigned out = 0;
    // Device result 5 converts to 4 and the unlisted 42 to 1. In both cases the 0 in `out` is
    // replaced by 14.
    EXPECT_EQ(other.GetCalibrationExecStatus(port, "job-1", &out, ""), code);
    EXPECT_EQ(out, 14u);
  }
  EXPECT_EQ(manager.GetCalibrationExecStatus(port, "job-1", nullptr, ""), 2u);
}

TEST_F(Exec, CalibrationInputbinIsTheFirstAsf1) {
  devices.printer.inputbins = {{"r1", "roll_1", "", ""}, {"m1", "manual_1", "", ""}};
  // The entry already in the list shows that results are added behind what the caller had. The
  // failed search leaves it alone, and the successful one makes the size 2.
  std::vector<CInputbinInfo> bins = {{"keep", "", ""}};
  EXPECT_EQ(manager.GetCalibrationInputbin(port, "A", &bins, ""), 5u);
  EXPECT_EQ(bins.size(), 1u);
  devices.printer.inputbins.push_back({"a1", "asf_1", "", ""});
  // Two bins now qualify, and only the first, a1, may be returned.
  devices.printer.inputbins.push_back({"a2", "asf_1", "", ""});
  ASSERT_EQ(manager.GetCalibrationInputbin(port, "A", &bins, ""), 0u);
  ASSERT_EQ(bins.size(), 2u);
  EXPECT_EQ(bins[1], CInputbinInfo("a1", "asf_1", ""));
  devices.failFrom("GetDispInputbinInfo", 1, 5);
  EXPECT_EQ(manager.GetCalibrationInputbin(port, "A", &bins, ""), 4u);
}

TEST_F(Exec, FedMediaOnlyForDetectedFeedsAndPhysicalBinsMatchIgnoringCase) {
  // R2 names media B, but its feed state is "empty" and not "detected", so its media field comes
  // back empty while R1 reports A.
  devices.printer.inputbins = {{"R1", "roll_1", "detected", "A"}, {"R2", "roll_2", "empty", "B"}};
  devices.printer.markers = {"K", "C"};
  std::vector<CInputbinInfo> bins;
  std::vector<std::string> markers;
  ASSERT_EQ(manager.GetPaperFeedAndMarkerInfo(port, &bins, "", &markers), 0u);
  EXPECT_EQ(bins, (std::vector<CInputbinInfo>{{"R1", "roll_1", "A"}, {"R2", "roll_2", ""}}));
  EXPECT_EQ(markers, (std::vector<std::string>{"K", "C"}));

  // "r1" finds the display id of "R1" and keeps the spelling of the physical list. "x9" has no
  // match, so it stays in the result with an empty display id and a log line, and the call still
  // succeeds.
  devices.printer.physical = {"r1", "x9"};
  TextPairs physical;
  ASSERT_EQ(manager.GetPhysicalInputbinInfo(port, &physical, ""), 0u);
  EXPECT_EQ(physical, (TextPairs{{"r1", "roll_1"}, {"x9", ""}}));
  EXPECT_TRUE(log.logged("dispId is not found."));
  EXPECT_TRUE(log.logged("m_pIpTrackerAdaptor is NULL"));
}

TEST_F(Exec, BusyUnlessIdleOrSleepingAndBusyWhenTheQueryFails) {
  const std::pair<const char*, bool> cases[] = {{"IDLE", false}, {"sleep", false}, {"printing", true}};
  for (const auto& [state, expected] : cases) {
    devices.printer.status = state;
    // The flag starts as the opposite of the expected value, so the query must really write it.
    bool busy = !expected;
    EXPECT_EQ(manager.IsPritnerBusy(port, &busy, ""), 0u);
    EXPECT_EQ(busy, expected) << state;
  }
  // The loop made three status calls, so the fourth, made below, is the first to fail.
  devices.failFrom("GetPrinterStatus", 4, 5);
  bool busy = false;
  EXPECT_EQ(manager.IsPritnerBusy(port, &busy, ""), 4u);
  // A failed query sets the flag to true, so a caller that looks only at the flag treats an
  // unreachable printer as busy.
  EXPECT_TRUE(busy);
}

TEST_F(Exec, PlainQueriesAndTheirMissingOutputs) {
  TextPairs macs;
  std::string model;
  // One missing output is enough for 2, even though the other pointer is valid.
  EXPECT_EQ(manager.GetMACAddressAndModel(port, &macs, nullptr, ""), 2u);
  ASSERT_EQ(manager.GetMACAddressAndModel(port, &macs, &model, ""), 0u);
  EXPECT_EQ(model, "Model X");
  unsigned sync = 9;
  EXPECT_EQ(manager.GetExecCalibSyncType(port, nullptr, ""), 2u);
  EXPECT_EQ(manager.GetExecCalibSyncType(port, &sync, ""), 0u);
  EXPECT_EQ(sync, 0u);
  EXPECT_EQ(manager.IsSupportedCalibrationExec(port, nullptr, ""), 2u);
  uint32_t adjust = 0;
  EXPECT_EQ(manager.GetAdjustCalibration(port, &adjust, ""), 0u);
  EXPECT_EQ(adjust, 7u);
}

TEST_F(Exec, TheFactoryMakesManagersWithTheHostsCancelCheckAndNoSerialiser) {
  // Only the address matters. It has to reach the device maker unchanged, which is compared below.
  static int cancelArg = 0;
  CalibInfoMngFactory factory(devices.maker());
  auto service = factory.create([](void*) { return 0; }, &cancelArg);
  ASSERT_TRUE(service);
  bool supported = false;
  // The query makes the service ask the maker for a device access, and the arguments used for that
  // are then read from `devices.made`.
  ASSERT_EQ(service->IsSupportedCalibrationExec(port, &supported, ""), 0u);
  ASSERT_FALSE(devices.made.empty());
  EXPECT_EQ(devices.made.back().cancelArg, &cancelArg);
  EXPECT_EQ(devices.made.back().controller, nullptr);
  // No retry count was set on this service, so 3 is what a new manager uses by itself.
  EXPECT_EQ(devices.made.back().retryCount, 3u);
}

}  // namespace
}  // namespace velmora::calibinfomng::test
