/*
 * Runs a tab model against scripted devices, so that tests control what each printer answers and
 * when. A test adds printers, which fills both the printer list and the device script under the
 * same port name, and then starts the first pass, whose end arrives through a callback that
 * records the code and the calling thread. Printers must be added before that pass starts to be
 * part of it. At the end, held workers are released and waited for before the shared members are
 * destroyed.
 */
#pragma once
// The tab model over scripted printers "port-<id>", with the test's logger.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CalibInfoMng/scripted_device.h"
#include "CalibTabInfoMngModel/CalibTabInfoMngModel.h"
#include "Logger/test_logger.h"

namespace velmora::calibtab::test {

using velmora::calibinfomng::test::ScriptedDevices;
using velmora::calibinfomng::test::ScriptedMedia;
using velmora::calibinfomng::test::ScriptedPrinter;
using Row = CCLinkTreeviewDispInfo;

class Printers : public ICalibTabPrinterList {
 public:
  std::vector<uint32_t> GetPrinterIdsWithSortDisplayName() const override {
    std::vector<uint32_t> ids;
    for (const CalibTabPrinter& p : list) ids.push_back(p.printerId);
    return ids;
  }
  bool GetPrinterInfo(uint32_t id, CalibTabPrinter& out) const override {
    for (const CalibTabPrinter& p : list)
      if (p.printerId == id) {
        out = p;
        return true;
      }
    return false;
  }
  std::vector<CalibTabPrinter> list;
};

// Waits for the all-done callback of one pass.
struct Done {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<uint32_t> codes;
  std::thread::id thread;
  static void call(void* self, uint32_t code) {
    auto* done = static_cast<Done*>(self);
    std::lock_guard lock(done->mutex);
    done->codes.push_back(code);
    done->thread = std::this_thread::get_id();
    // Notified with the lock still held, so a waiter cannot return and destroy this object while
    // the call is still using the condition variable.
    done->changed.notify_all();
  }
  // The count covers all calls since construction, as codes is not cleared here; false means the
  // limit passed first.
  bool waitFor(size_t count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return codes.size() >= count; });
  }
};

class TestableModel : public CCalibTabInfoMngModel {
 public:
  using CCalibTabInfoMngModel::CCalibTabInfoMngModel;
  using CCalibTabInfoMngModel::Manager;
};

class TabModel : public ::testing::Test {
 protected:
  // Lets held workers go and waits (bounded) until they and their watchers are done with us.
  void TearDown() override {
    // Has to come before the wait: a worker still held inside its fetch could not end, and
    // StopAndWait would run into its limit.
    devices.release();
    EXPECT_TRUE(model.StopAndWait(nullptr, std::chrono::seconds(20)));
  }
  // Printers "p<id>" on ports "port-<id>", ids in display order.
  void addPrinter(uint32_t id, ScriptedPrinter printer, bool calibration = true) {
    printers.list.push_back({id, "port-" + std::to_string(id), "ipv4", "", 0, 0, calibration, "", ""});
    devices.printers["port-" + std::to_string(id)] = std::move(printer);
  }
  // The printer has the one bin R1 even when fed is empty; a test that needs no bins clears
  // inputbins itself.
  static ScriptedPrinter fedWith(uint32_t group, std::vector<ScriptedMedia> media, const std::string& fed) {
    ScriptedPrinter printer;
    printer.group = group;
    printer.media = std::move(media);
    printer.highSpeed = true;
    printer.inputbins = {{"R1", "roll_1", "detected", fed}};
    printer.markers = {"K"};
    return printer;
  }
  static ScriptedMedia selfCalibrated(const std::string& id, uint32_t recommendation = 50,
                                      const std::string& makeTarget = "") {
    return {.id = id,
            .applied = id,
            .recommendation = recommendation,
            .makeTargetTime = makeTarget,
            .names = {{1033, id + "-name"}}};
  }
  // A failed ASSERT leaves only this helper, and the calling test goes on.
  void initialize(uint32_t timeoutSeconds = 30) {
    ASSERT_TRUE(model.Initialize(nullptr, nullptr, nullptr, nullptr, 1, 0, timeoutSeconds, &Done::call,
                                 &first, nullptr, IpTrackerAdaptor{nullptr, nullptr}, nullptr));
    ASSERT_TRUE(first.waitFor(1));
  }
  void setState(uint32_t printerId, uint32_t state) {
    model.Manager()->GetInternalCalibInfo(printerId)->SetGettingStatus(state);
  }
  std::vector<int> typesOf(const std::vector<Row>& rows) {
    std::vector<int> types;
    for (const Row& r : rows) types.push_back(r.GetDispLinkType());
    return types;
  }

  velmora::logger::test::ScopedTestLogger log;
  ScriptedDevices devices;
  Printers printers;
  // Declared after the log, devices and printers, so it is destroyed before them. The callback
  // target first goes even earlier, which is why TearDown must have ended the workers by then.
  TestableModel model{printers, devices.maker()};
  Done first;
};

}  // namespace velmora::calibtab::test
