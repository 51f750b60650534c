// The calibration fetch against the simulated fleet through the real media, print-status and
// device plug-ins and the transport: the tab's background passes over the whole fleet, with and
// without high-speed receive, a communication fault at the third media and the update pass after
// the printer's media changed.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "CalibInfoMng/CalibInfoMng.h"
#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "platform/folders.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "worker_threads.h"

namespace velmora::calibinfomng::test {
namespace {

namespace fs = std::filesystem;

const std::string kPrefix = "custom-media-type-velmora-";
const std::string kA1 = kPrefix + "A1", kA2 = kPrefix + "A2", kB1 = kPrefix + "B1", kB2 = kPrefix + "B2";

nlohmann::json medium(const std::string& id, const char* type, const char* target, const char* checksum) {
  return {{"papertype", "custom"},
          {"custom_papertype", id},
          {"calibration_support", type},
          {"target_datetime", target},
          {"ink_rank", "1"},
          {"checksum", checksum},
          {"visible", true}};
}

nlohmann::json linkEntry(const std::string& id, const std::string& applied, unsigned level) {
  return {{"type", "media"},
          {"custom_papertype", id},
          {"applied_media", applied},
          {"level", level},
          {"latest_datetime", "20261201093000"}};
}

class MediaFetch : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    // Four media of link group 1: A1 carries its own calibration, A2 uses A1's, B1 its own, B2 none.
    setMedia([](nlohmann::json& m) {
      m["media"] = {medium(kA1, "individual", "100", "1A2B"), medium(kA2, "common", "100", "3C4D"),
                    medium(kB1, "individual", "300", "5E6F"), medium(kB2, "none", "", "7A8B")};
      m["calibration_info"] = {linkEntry(kA1, kA1, 95), linkEntry(kA2, kA1, 0), linkEntry(kB1, kB1, 100),
                               linkEntry(kB2, "", 0)};
    });
    // The inputs, feeds and markers of sim-lab-1.
    fleet.printer("sim-lab-2").update([](velmora::simulator::PrinterProfile& profile) {
      profile.services["print"] = velmora::simulator::sampleServiceState("sim-lab-1", "print");
    });
    std::string error;
    work =
        velmora::platform::temporaryDirectory(&error) + "calib-media-e2e-" + std::to_string(::getpid()) + "/";
    fs::create_directories(work);
  }
  void TearDown() override {
    workers.joinAll();
    fs::remove_all(work);
  }
  void setMedia(const std::function<void(nlohmann::json&)>& change) {
    fleet.printer("sim-lab-2").update([&](velmora::simulator::PrinterProfile& profile) {
      change(profile.services["media"]);
    });
  }
  void withoutHighSpeed() {
    setMedia([](nlohmann::json& m) { m["operation_formats"].erase("qolt:media_block"); });
  }
  PrinterPort port(const char* name = "sim-lab-2") {
    return {"ipv4", "", fleet.printer(name).endpoint(), 0, 0};
  }
  size_t received(const char* operation) {
    return fleet.printer("sim-lab-2").receivedCount("media", operation);
  }
  static void count(void* arg) { ++*static_cast<std::atomic<int>*>(arg); }
  uint32_t mediaState(CCalibInfoMng& manager, uint32_t printerId, const std::string& id) {
    CMediaInfo media("");
    return manager.GetMediaInfoByPrinterId(printerId, id, &media) ? media.GetGettingStatus() : 99;
  }
  uint32_t state(CCalibInfoMng& manager, uint32_t printerId) {
    uint32_t s = 0;
    manager.GetPrinterGettingStatus(printerId, &s);
    return s;
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  std::atomic<int> callbacks{0};
  std::string work;
  WorkerThreads workers;  // last: joined before what its workers use goes
};

TEST_F(MediaFetch, TheFleetIsFetchedInTheBackgroundWithAndWithoutHighSpeed) {
  CConnectionController controller{nullptr};
  CCalibInfoMng manager(nullptr, nullptr, &controller);
  manager.SetRetryInfo(1, 0);
  // sim-lab-2 with high-speed receive and sim-lab-3, which has no media service (its fetch fails),
  // fetched at once, each into its own folder.
  const std::string other = work + "other/";
  fs::create_directories(other);
  ASSERT_EQ(
      manager.AddPrinterCalibInfo(2, port("sim-lab-2"), true, work, &callbacks, &count, workers.starter()),
      0u);
  ASSERT_EQ(
      manager.AddPrinterCalibInfo(3, port("sim-lab-3"), true, other, &callbacks, &count, workers.starter()),
      0u);
  workers.joinAll();
  EXPECT_EQ(callbacks, 3);  // sim-lab-2 intermediate and final; sim-lab-3 final
  EXPECT_EQ(state(manager, 2), 3u);
  EXPECT_EQ(state(manager, 3), 5u);
  std::vector<std::string> ids;
  ASSERT_TRUE(manager.GetMediaIdListByPrinterId(2, &ids));
  EXPECT_EQ(ids, (std::vector<std::string>{kA1, kA2, kB1, kB2}));
  CMediaInfo a1(""), b2("");
  ASSERT_TRUE(manager.GetMediaInfoByPrinterId(2, kA1, &a1));
  EXPECT_EQ(a1.GetName("en"), "Glossy Photo Paper");
  EXPECT_EQ(a1.GetAppliedMedia(), kA1);
  EXPECT_EQ(a1.GetCalibRecommendation(), 95u);
  EXPECT_EQ(a1.GetCalibrationType(), 2);
  EXPECT_EQ(a1.GetChecksum(), 0x1A2Bu);
  ASSERT_TRUE(manager.GetMediaInfoByPrinterId(2, kB2, &b2));
  EXPECT_TRUE(b2.GetCustumMedia());
  EXPECT_EQ(received("ReceiveData"), 1u) << "one bulk receive for every media";
  EXPECT_FALSE(fs::exists(work + "AllMedia"));
  uint32_t group = 0;
  ASSERT_EQ(manager.GetCalibGroupByPrinterId(2, &group), 0u);
  EXPECT_EQ(group, 1u);

  // Without high-speed receive: names first, the custom flags in a second pass.
  withoutHighSpeed();
  callbacks = 0;
  ASSERT_TRUE(manager.AllClear());
  ASSERT_EQ(
      manager.AddPrinterCalibInfo(2, port("sim-lab-2"), true, work, &callbacks, &count, workers.starter()),
      0u);
  workers.joinAll();
  EXPECT_EQ(callbacks, 2);
  EXPECT_EQ(state(manager, 2), 3u);
  ASSERT_TRUE(manager.GetMediaInfoByPrinterId(2, kB2, &b2));
  EXPECT_TRUE(b2.GetCustumMedia());
  EXPECT_EQ(b2.GetName("en"), "Custom Canvas");
}

TEST_F(MediaFetch, ACommunicationFaultAtTheThirdMediaStopsTheRest) {
  withoutHighSpeed();
  CCalibInfoMng manager;
  std::vector<CMediaInfo> media;
  ASSERT_EQ(manager.GetAllMediaInfoCore(port(), work, &media, nullptr, CALIB_FETCH_NAMES, ""), 0u);
  const size_t perMedia = received("ReceiveData") / 4;
  ASSERT_GT(perMedia, 0u);

  velmora::simulator::Fault drop;
  drop.kind = velmora::simulator::FaultKind::Drop;
  drop.service = "media";
  drop.operation = "ReceiveData";
  drop.skip = unsigned(2 * perMedia);  // the first two media pass
  fleet.printer("sim-lab-2").injectFault(drop);
  media.clear();
  manager.SetRetryInfo(0, 0);
  EXPECT_EQ(manager.GetAllMediaInfoCore(port(), work, &media, nullptr, CALIB_FETCH_NAMES, ""), 4u);
  ASSERT_EQ(media.size(), 4u);
  std::vector<uint32_t> states;
  for (const CMediaInfo& m : media) states.push_back(m.GetGettingStatus());
  EXPECT_EQ(states, (std::vector<uint32_t>{3, 3, 4, 4}));
  EXPECT_EQ(media[3].GetAppliedMedia(), "");  // the link and MIT data still reach every media
  EXPECT_EQ(media[2].GetAppliedMedia(), kB1);
}

TEST_F(MediaFetch, AnUpdatePassFollowsThePrintersMediaChanges) {
  CCalibInfoMng manager;
  ASSERT_EQ(manager.AddPrinterCalibInfo(2, port(), true, work, &callbacks, &count, workers.starter()), 0u);
  workers.joinAll();
  ASSERT_EQ(state(manager, 2), 3u);
  ASSERT_TRUE(manager.IsObtainedData(2));

  // An unchanged POP header with one failed media: only that media is read again.
  manager.GetInternalCalibInfo(2)->ModifyMediaInfo(kA2, [](CMediaInfo& m) { m.SetGettingStatus(5); });
  const size_t before = received("ReceiveData");
  ASSERT_EQ(manager.UpdatePrinterCalibInfo(2, work, &callbacks, &count, workers.starter(), true), 0u);
  workers.joinAll();
  EXPECT_EQ(mediaState(manager, 2, kA2), 3u);
  const size_t oneMedia = received("ReceiveData") - before;
  EXPECT_GT(oneMedia, 0u);

  // B2 vanishes and C1 (with A1's files) appears, with a new POP header time.
  const std::string kC1 = kPrefix + "C1";
  setMedia([&](nlohmann::json& m) {
    m["media"].erase(3);
    nlohmann::json c1 = medium(kC1, "individual", "200", "9ABC");
    c1["folder"] = "miniPOP_A1";
    m["media"].push_back(c1);
    m["calibration_info"].push_back(linkEntry(kC1, kC1, 90));
    m["pop_header"]["pop_db_time"] = 1764581500;
  });
  const size_t beforeChange = received("ReceiveData");
  ASSERT_EQ(manager.UpdatePrinterCalibInfo(2, work, &callbacks, &count, workers.starter(), true), 0u);
  workers.joinAll();
  std::vector<std::string> ids;
  ASSERT_TRUE(manager.GetMediaIdListByPrinterId(2, &ids));
  EXPECT_EQ(ids, (std::vector<std::string>{kA1, kA2, kB1, kC1}));
  EXPECT_EQ(mediaState(manager, 2, kC1), 3u);
  EXPECT_EQ(received("ReceiveData") - beforeChange, oneMedia) << "C1 alone is read";
  EXPECT_TRUE(log.logged("execute DeleteOneMeidaInfo(). mediaID[" + kB2 + "]"));
  EXPECT_EQ(state(manager, 2), 3u);
}

}  // namespace
}  // namespace velmora::calibinfomng::test
