// The printer records and their background workers: first fetch with and without high-speed
// receive, the update pass after the printer's media changed, refusals while a fetch runs, and a
// worker that outlives the record map.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "manager_fixture.h"
#include "worker_threads.h"

namespace velmora::calibinfomng::test {
namespace {

// Each test starts work through the manager with `workers.starter()`, joins the threads, and only
// then reads the record back through the manager's getters. The callback receives the address of
// `callbacks` and runs on worker threads, so the counter is atomic. A test that needs a fetch to
// be still running holds one scripted device call and releases it later.
class Background : public ManagerTest {
 protected:
  // Release has to come before the join. When a test ends early at an assertion, a worker may
  // still be stopped in a held call, and joining it first would wait for ever.
  void TearDown() override {
    devices.release();
    workers.joinAll();
  }
  static void count(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }
  // The 0 shows only that the printer was accepted; how the fetch went is seen in `state()` and
  // the media states after the join. A failed ASSERT leaves this helper but not the test that
  // called it.
  void addAndFetch(bool linkSupported = true) {
    ASSERT_EQ(
        manager.AddPrinterCalibInfo(1, port, linkSupported, folder, &callbacks, &count, workers.starter()),
        0u);
    workers.joinAll();
  }
  uint32_t state() {
    uint32_t s = 0;
    manager.GetPrinterGettingStatus(1, &s);
    return s;
  }
  // 99 means that the printer or the media was not found, which keeps a missing media apart from
  // the statuses these tests compare with, such as 3, 4 and 5.
  uint32_t mediaState(const std::string& id) {
    CMediaInfo media("");
    return manager.GetMediaInfoByPrinterId(1, id, &media) ? media.GetGettingStatus() : 99;
  }

  std::atomic<int> callbacks{0};
  WorkerThreads workers;  // last: joined before what its workers use goes
};

TEST_F(Background, APrinterWithoutLinksIsCompleteAtOnceWithoutAWorker) {
  addAndFetch(false);
  EXPECT_TRUE(workers.threads.empty());
  EXPECT_EQ(state(), 3u);
  uint32_t s = 0;
  // Printer 2 was never added. The call answers 7 and still writes a status, replacing the 0 set
  // above with 5.
  EXPECT_EQ(manager.GetPrinterGettingStatus(2, &s), 7u);
  EXPECT_EQ(s, 5u);
}

TEST_F(Background, FirstFetchWithoutHighSpeedReadsCustomFlagsInASecondPass) {
  devices.printer.group = 5;
  devices.printer.inputbins = {{"R1", "roll_1", "detected", "A"}};
  devices.printer.physical = {"R1"};
  devices.printer.markers = {"K"};
  addAndFetch();
  EXPECT_EQ(callbacks, 2);  // intermediate and final
  EXPECT_EQ(state(), 3u);
  EXPECT_TRUE(manager.IsObtainedData(1));
  uint32_t group = 0;
  EXPECT_EQ(manager.GetCalibGroupByPrinterId(1, &group), 0u);
  EXPECT_EQ(group, 5u);
  bool feeding = false;
  EXPECT_EQ(manager.EnableGetFeedingInfoPrinter(1, &feeding), 0u);
  EXPECT_TRUE(feeding);
  CMediaInfo a("");
  ASSERT_TRUE(manager.GetMediaInfoByPrinterId(1, "A", &a));
  EXPECT_TRUE(a.GetCustumMedia());
  EXPECT_EQ(a.GetName("en"), "Alpha");
  // Three media are read once for names and once for flags, so 3 + 3 = 6 exchanges.
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 6);  // names, then flags
  std::vector<std::string> markers;
  ASSERT_TRUE(manager.GetMarkerIdListByPrinterId(1, &markers));
  EXPECT_EQ(markers, std::vector<std::string>{"K"});
  std::vector<CInputbinInfo> physical;
  ASSERT_TRUE(manager.GetPhysicalInputbinInfoByPrinterId(1, &physical));
  // The physical list carries the bin id and its display id but leaves the media field empty,
  // although A is fed from R1.
  EXPECT_EQ(physical, (std::vector<CInputbinInfo>{{"R1", "roll_1", ""}}));
}

TEST_F(Background, FirstFetchWithHighSpeedIsOnePass) {
  devices.printer.highSpeed = true;
  addAndFetch();
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(state(), 3u);
  EXPECT_TRUE(manager.IsObtainedData(1));
  // With bulk receive the names and flags come from the received files, so no exchange per media
  // is expected.
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 0);
}

TEST_F(Background, ACommunicationFailureOfTheHighSpeedQuestionEndsTheWorker) {
  // The script fails from the first call on with device result 5, which the manager converts to 4,
  // its communication failure. That is the record state expected below.
  devices.failFrom("IsSupportedHighSpeedReceiveData", 1, 5);
  addAndFetch();
  EXPECT_EQ(state(), 4u);
  // Only one callback arrives, because the worker ends before any media data is asked for and
  // there is no intermediate result to announce.
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(devices.calls("GetCalibLinkData"), 0);
}

TEST_F(Background, AFailedCustomPassLeavesTheRecordFailedAndStillCallsBackTwice) {
  // Calls 1 to 3 read the names of A, B and C, and calls 4 to 6 read their flags. Failing from
  // call 5 lets A finish with 3 and leaves B and C at 4.
  devices.failFrom("GetHMIHMNdata", 5, 5);  // the flag of B
  addAndFetch();
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(state(), 4u);
  EXPECT_EQ(mediaState("A"), 3u);
  EXPECT_EQ(mediaState("B"), 4u);
  EXPECT_EQ(mediaState("C"), 4u);
}

TEST_F(Background, AnUpdateRereadsOnlyChangedOrFailedMediaAndHandsBackVanishedOnes) {
  addAndFetch();
  ASSERT_EQ(state(), 3u);
  // B failed at the last pass; the POP header time is unchanged.
  manager.GetInternalCalibInfo(1)->ModifyMediaInfo("B", [](CMediaInfo& m) { m.SetGettingStatus(5); });
  // The first fetch has already made exchanges, so the later checks compare with this count and
  // not with zero.
  const int before = devices.calls("GetHMIHMNdata");
  ASSERT_EQ(manager.UpdatePrinterCalibInfo(1, folder, &callbacks, &count, workers.starter(), true), 0u);
  workers.joinAll();
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), before + 1);
  EXPECT_EQ(mediaState("B"), 3u);
  EXPECT_EQ(state(), 3u);

  // The printer dropped C and gained D.
  {
    std::lock_guard lock(devices.mutex);
    // C is the last of the three media, so this removes C and keeps A and B in their order.
    devices.printer.media.pop_back();
    devices.printer.media.push_back(
        {.id = "D", .checksum = 14, .calibType = "none", .names = {{1033, "Delta"}}});
    // The new header time makes the pass see that the media list changed; in the update above it
    // had stayed the same.
    devices.printer.popUpdateTime = 200;
  }
  ASSERT_EQ(manager.UpdatePrinterCalibInfo(1, folder, &callbacks, &count, workers.starter(), true), 0u);
  workers.joinAll();
  std::vector<std::string> ids;
  ASSERT_TRUE(manager.GetMediaIdListByPrinterId(1, &ids));
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "D"}));
  EXPECT_EQ(mediaState("D"), 3u);
  EXPECT_TRUE(log.logged("execute DeleteOneMeidaInfo(). mediaID[C]"));
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), before + 2);  // D alone
}

TEST_F(Background, NoSecondWorkerWhileAFetchRunsAndNoClearEither) {
  // The worker stops inside this call, so the fetch is certain to be running during the checks
  // that follow. Without the hold it could finish first and the refusals would not occur.
  devices.hold("GetCalibLinkData");
  ASSERT_EQ(manager.AddPrinterCalibInfo(1, port, true, folder, &callbacks, &count, workers.starter()), 0u);
  ASSERT_EQ(workers.threads.size(), 1u);
  EXPECT_EQ(state(), 1u);
  // The update returns 0 even though it starts nothing. Only the unchanged thread count shows that
  // the running fetch was left alone.
  EXPECT_EQ(manager.UpdatePrinterCalibInfo(1, folder, &callbacks, &count, workers.starter(), true), 0u);
  EXPECT_EQ(workers.threads.size(), 1u);
  EXPECT_FALSE(manager.AllClear());
  devices.release();
  workers.joinAll();
  EXPECT_TRUE(manager.AllClear());
  // After the successful clear printer 1 is no longer listed, so the update gives 7, the same
  // answer as for a printer that was never added.
  EXPECT_EQ(manager.UpdatePrinterCalibInfo(1, folder, nullptr, nullptr, workers.starter(), true), 7u);
}

TEST_F(Background, AWorkerThatFailsToStartLeavesStateFive) {
  // This starter reports 11 and never runs the function it is given, so no worker exists.
  const CCalibInfoMng::WorkerStarter refuse = [](std::function<void()>) { return 11; };
  // Adding still returns 0 because the record itself is made; the failed start shows only in state
  // 5. The input-bin refresh below reports the same failure directly, with 1.
  ASSERT_EQ(manager.AddPrinterCalibInfo(1, port, true, folder, nullptr, nullptr, refuse), 0u);
  EXPECT_EQ(state(), 5u);
  EXPECT_EQ(manager.UpdatePrinterInputbinInfo(1, nullptr, nullptr, refuse), 1u);
}

// Under AddressSanitizer: the worker's record outlives the manager that listed it.
TEST_F(Background, ALateWorkerNeverTouchesAFreedRecord) {
  // The hold keeps the worker in the middle of its fetch while the manager below is destroyed at
  // the end of its block.
  devices.hold("GetMediaMitData");
  {
    CCalibInfoMng shortLived(nullptr, nullptr, nullptr, devices.maker());
    ASSERT_EQ(shortLived.AddPrinterCalibInfo(1, port, true, folder, &callbacks, &count, workers.starter()),
              0u);
  }
  devices.release();
  workers.joinAll();
  // Both the intermediate and the final callback still come, so the worker ran to its end without
  // its manager.
  EXPECT_EQ(callbacks, 2);
}

TEST_F(Background, TheInputbinRefreshRewritesTheFedMedia) {
  addAndFetch();
  // The script can be changed directly here because `addAndFetch` has already joined the worker
  // that read it.
  devices.printer.inputbins = {{"R1", "roll_1", "detected", "B"}};
  ASSERT_EQ(manager.UpdatePrinterInputbinInfo(1, &callbacks, &count, workers.starter()), 0u);
  workers.joinAll();
  std::vector<CInputbinInfo> bins;
  ASSERT_TRUE(manager.GetInputbinInfoByPrinterId(1, &bins));
  // The third field is the fed media; it is now B, taken from the refreshed bin and not from the
  // first fetch.
  EXPECT_EQ(bins, (std::vector<CInputbinInfo>{{"R1", "roll_1", "B"}}));
  EXPECT_EQ(state(), 3u);
}

}  // namespace
}  // namespace velmora::calibinfomng::test
