// The tab's fetch passes: a printer that never answers ends its pass with watcher code 1 and a
// pass right after is clean; a refetch while a fetch runs starts nothing and touches no folder;
// an id the list gives to another printer while its fetch runs; the fetch's own folder beside the
// status refresh's, which each pass of either leaves alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>

#include "CommonUtil/CommonUtil.h"
#include "tab_model_fixture.h"
#include "waits.h"

namespace velmora::calibtab::test {
namespace {

namespace fs = std::filesystem;

std::string printerFolder(uint32_t id) {
  char path[1025] = {};
  EXPECT_TRUE(CommonUtil::getWorkingPath(true, id, sizeof path, path));
  return path;
}

using Passes = TabModel;
using velmora::test::waitUntil;

TEST_F(Passes, APrinterThatNeverAnswersEndsThePassWithCodeOneAndTheNextPassIsClean) {
  addPrinter(1, fedWith(0, {selfCalibrated("M1")}, "M1"));
  addPrinter(2, fedWith(0, {selfCalibrated("M1")}, "M1"));
  devices.hold("GetMediaMitData");  // both workers stay inside their fetch
  ASSERT_TRUE(model.Initialize(nullptr, nullptr, nullptr, nullptr, 1, 0, 1, &Done::call, &first, nullptr,
                               IpTrackerAdaptor{nullptr, nullptr}, nullptr));
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.codes, std::vector<uint32_t>{1});
  EXPECT_TRUE(model.DuringUpdateAnyPrinter());
  EXPECT_EQ(model.GetUpdatingCount(), 2u);
  EXPECT_FALSE(model.ClearAllPrinterInfo());  // the late workers still fill their records

  devices.release();
  ASSERT_TRUE(waitUntil([&] { return !model.DuringUpdateAnyPrinter(); }));
  ASSERT_TRUE(model.ClearAllPrinterInfo());
  Done second;
  model.CreateAllPrinterInfo(&Done::call, &second);
  ASSERT_TRUE(second.waitFor(1));
  EXPECT_EQ(second.codes, std::vector<uint32_t>{0});
  EXPECT_EQ(model.GetPrinterGettingStatus(1), 0u);
  EXPECT_EQ(model.GetPrinterGettingStatus(2), 0u);
}

TEST_F(Passes, ARefetchDuringARunningFetchStartsNothingAndLeavesTheFolderAlone) {
  addPrinter(7, fedWith(0, {selfCalibrated("M1")}, "M1"));
  devices.hold("GetMediaMitData");
  ASSERT_TRUE(model.Initialize(nullptr, nullptr, nullptr, nullptr, 1, 0, 30, &Done::call, &first, nullptr,
                               IpTrackerAdaptor{nullptr, nullptr}, nullptr));
  const std::string calib = printerFolder(7) + ".calib/";
  ASSERT_TRUE(fs::is_directory(calib));
  std::ofstream(calib + "received-by-the-worker") << "x";
  const size_t folders = model.GetPrinterWorkingFolderPathList().size();

  Done refetch;
  ASSERT_TRUE(model.UpdateOnePrinterInfo(7, &Done::call, &refetch, true));
  ASSERT_TRUE(refetch.waitFor(1));
  EXPECT_EQ(refetch.codes, std::vector<uint32_t>{0});
  EXPECT_EQ(refetch.thread, std::this_thread::get_id());  // nothing to wait for
  EXPECT_TRUE(fs::exists(calib + "received-by-the-worker"));
  EXPECT_EQ(model.GetPrinterWorkingFolderPathList().size(), folders);
  Done again;  // a new pass over every printer without clearing first
  model.CreateAllPrinterInfo(&Done::call, &again);
  ASSERT_TRUE(again.waitFor(1));
  EXPECT_EQ(again.codes, std::vector<uint32_t>{0});
  EXPECT_TRUE(fs::exists(calib + "received-by-the-worker"));

  devices.release();
  ASSERT_TRUE(first.waitFor(1));
  EXPECT_EQ(first.codes, std::vector<uint32_t>{0});
  EXPECT_EQ(devices.calls("GetPaperFeedAndMarkerInfo"), 1);  // one worker in all
  fs::remove_all(printerFolder(7));
  fs::remove_all(calib);
}

// The operator replaces printer 1 while its first fetch runs, and the new printer gets its id.
TEST_F(Passes, AnIdGivenToAnotherPrinterDuringItsFetchShowsOnlyTheNewPrintersRecords) {
  addPrinter(1, fedWith(0, {selfCalibrated("M1")}, "M1"));
  addPrinter(2, fedWith(0, {selfCalibrated("M2")}, "M2"));
  devices.hold("GetMediaMitData");
  ASSERT_TRUE(model.Initialize(nullptr, nullptr, nullptr, nullptr, 1, 0, 30, &Done::call, &first, nullptr,
                               IpTrackerAdaptor{nullptr, nullptr}, nullptr));
  model.SelectMedia(1, "M1");
  printers.list[0] = {1, "port-9", "ipv4", "", 0, 0, true, "M9", "02:00:5E:00:00:09"};
  devices.printers["port-9"] = fedWith(0, {selfCalibrated("M9")}, "M9");

  EXPECT_FALSE(model.ClearAllPrinterInfo()) << "printer 2 is still in the list: its fetch goes on";
  std::string selected;
  EXPECT_FALSE(model.GetSelectMedia(1, selected)) << "the selections are cleared";
  Done second;
  model.CreateAllPrinterInfo(&Done::call, &second);
  devices.release();
  ASSERT_TRUE(first.waitFor(1));
  ASSERT_TRUE(second.waitFor(1));
  ASSERT_TRUE(waitUntil([&] { return !model.DuringUpdateAnyPrinter(); }));

  std::vector<std::string> media;
  ASSERT_EQ(model.GetMeidaIdsBy(1, &media), 0);
  EXPECT_EQ(media, std::vector<std::string>{"M9"}) << "never the first printer's";
  media.clear();
  ASSERT_EQ(model.GetMeidaIdsBy(2, &media), 0);
  EXPECT_EQ(media, std::vector<std::string>{"M2"});
  EXPECT_TRUE(model.GetSelectMedia(1, selected));
  EXPECT_EQ(selected, "M9") << "the new printer's own last media";
  EXPECT_EQ(devices.calls("GetPaperFeedAndMarkerInfo"), 3) << "printer 2 was fetched once";
  // The new printer's fetch had a folder of its own beside the one the first fetch was using.
  const std::vector<std::string> folders = model.GetPrinterWorkingFolderPathList();
  EXPECT_EQ(std::count(folders.begin(), folders.end(), printerFolder(1) + ".calib/"), 1);
  EXPECT_EQ(std::count(folders.begin(), folders.end(), printerFolder(1) + ".calib.1/"), 1);
  EXPECT_EQ(std::count(folders.begin(), folders.end(), printerFolder(2) + ".calib/"), 1);
  for (const std::string& folder : folders) fs::remove_all(folder);
}

TEST_F(Passes, TheCalibrationFolderAndTheStatusFolderSurviveEachOthersPasses) {
  const std::string base = printerFolder(8);
  const std::string status = CommonUtil::PrepareWorkingPath(8);
  ASSERT_EQ(status, base + "/");
  std::ofstream(status + "status-file") << "x";
  const std::string calib = prepareCalibWorkingFolder(8);
  ASSERT_EQ(calib, base + ".calib/");
  EXPECT_TRUE(fs::exists(status + "status-file"));
  std::ofstream(calib + "fetched") << "x";
  // The next status pass empties its own folder only.
  ASSERT_EQ(CommonUtil::PrepareWorkingPath(8), status);
  EXPECT_FALSE(fs::exists(status + "status-file"));
  EXPECT_TRUE(fs::exists(calib + "fetched"));
  ASSERT_EQ(prepareCalibWorkingFolder(8), calib);
  EXPECT_FALSE(fs::exists(calib + "fetched"));  // made afresh
  fs::remove_all(base);
  fs::remove_all(calib);
}

TEST_F(Passes, UnknownPrintersAndNullCallbacks) {
  addPrinter(1, fedWith(0, {selfCalibrated("M1")}, "M1"));
  initialize();
  EXPECT_FALSE(model.UpdateOnePrinterInfo(9, &Done::call, &first, true));
  EXPECT_TRUE(log.logged("UpdatePrinterInfoCore() failed. printerId[9]"));
  int context = 0;
  EXPECT_FALSE(model.UpdateOnePrinterInfo(1, nullptr, &context, true));  // refused before any worker
  EXPECT_TRUE(log.logged("allFinishCallback is NULL & pAllfinishParam is not NULL"));
  std::string media;
  EXPECT_FALSE(model.GetSelectMedia(2, media));
  model.SelectMedia(1, "M1");
  EXPECT_TRUE(model.GetSelectMedia(1, media));
  EXPECT_EQ(media, "M1");
}

// The quit and the import delete the model once its pass is over; a worker that outlived the
// deadline (here one that needs the main thread to end) must not reach it afterwards.
TEST_F(Passes, TheModelMayGoOnceStopAndWaitAnsweredAfterADeadline) {
  addPrinter(1, fedWith(0, {selfCalibrated("M1")}, "M1"));
  devices.hold("GetMediaMitData");
  struct Rows {
    std::atomic<int> called{0};
    static void call(void* self) { ++static_cast<Rows*>(self)->called; }
  } rows;
  auto stopping = std::make_unique<TestableModel>(printers, devices.maker());
  Done done;
  ASSERT_TRUE(stopping->Initialize(&rows, nullptr, nullptr, &Rows::call, 1, 0, 1, &Done::call, &done, nullptr,
                                   IpTrackerAdaptor{nullptr, nullptr}, nullptr));
  ASSERT_TRUE(done.waitFor(1));
  EXPECT_EQ(done.codes, std::vector<uint32_t>{1}) << "the deadline passed first";
  ASSERT_TRUE(stopping->DuringUpdateAnyPrinter());
  int pumped = 0;
  EXPECT_FALSE(stopping->StopAndWait(nullptr, std::chrono::milliseconds(100)))
      << "the worker cannot end without the main thread";
  EXPECT_TRUE(stopping->StopAndWait(
      [&] {
        ++pumped;
        devices.release();
      },
      std::chrono::seconds(20)));
  EXPECT_GT(pumped, 0);
  const int rowsAtStop = rows.called;
  const int fetches = devices.calls("GetPaperFeedAndMarkerInfo");
  stopping->UpdateAllPrinterInfo(&Done::call, &done);
  EXPECT_TRUE(log.logged("worker refused: the calibration tab is stopped.")) << "no new work once stopped";
  EXPECT_EQ(devices.calls("GetPaperFeedAndMarkerInfo"), fetches);
  stopping.reset();  // a late worker would now touch freed memory
  EXPECT_EQ(rows.called.load(), rowsAtStop);
}

}  // namespace
}  // namespace velmora::calibtab::test
