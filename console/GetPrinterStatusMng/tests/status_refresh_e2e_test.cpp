// The parallel status refresh against the simulated fleet: statuses and details per printer, the
// failed-poll statuses, and a printer stalled past the deadline whose late worker outlives the
// refresh while the next one runs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CommonUtil/RunningJobs.h"
#include "GetPrinterStatusMng/GetPrinterStatusMng.h"
#include "GetPrinterStatusMng/MediaNameCache.h"
#include "Logger/test_logger.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

using Clock = std::chrono::steady_clock;

namespace velmora::getprinterstatusmng::test {
namespace {

// What the callbacks of a refresh reported; waits are bounded.
class Reports {
 public:
  static void OnPrinter(uint32_t id, void* user) {
    auto* self = static_cast<Reports*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->printers_.push_back(id);
    self->changed_.notify_all();
  }
  static void OnComplete(void* user, uint32_t code) {
    auto* self = static_cast<Reports*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->codes_.push_back(code);
    self->changed_.notify_all();
  }
  // The completion code, or -1 when none came within the limit.
  long WaitCompletion(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !codes_.empty(); });
    return codes_.empty() ? -1 : static_cast<long>(codes_.front());
  }
  bool WaitPrinter(uint32_t id, std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return count(id) != 0; });
  }
  std::vector<uint32_t> Printers() {
    std::lock_guard<std::mutex> lock(mutex_);
    return printers_;
  }

 private:
  size_t count(uint32_t id) const {
    return static_cast<size_t>(std::count(printers_.begin(), printers_.end(), id));
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint32_t> printers_;
  std::vector<uint32_t> codes_;
};

class StatusRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    MediaNameCache::shared().Clear();  // a printer of an earlier test may have had this address
    fleet.start(velmora::simulator::sampleFleet());
    manager.SetRetryInfo(0, 0);
    manager.SetThreadTimeout(30);
  }
  // Targets the sample printers in order, ids from 1.
  void TargetFleet() {
    uint32_t id = 1;
    for (velmora::simulator::SimulatedPrinter* printer : fleet.printers()) {
      const std::string port = printer->endpoint();
      manager.AddTargetPrinter(port.c_str(), "ipv4", "", id++, 0, 0, printer->snapshot().mac.c_str());
    }
  }
  bool Refresh(Reports& reports, uint32_t flags = GET_STATUS_ADDITIONAL_INFO) {
    return manager.UpdatePrinterStatus(flags, Reports::OnPrinter, &reports, Reports::OnComplete, &reports,
                                       nullptr, nullptr);
  }
  PrinterStatusEnum StatusOf(uint32_t id, uint32_t priority = 1) {
    PrinterStatusEnum status = NoStatus;
    uint32_t severity = 0;
    std::string summary;
    std::vector<std::string> ink;
    EXPECT_TRUE(manager.GetPrinterStatus(id, priority, status, severity, summary, ink, nullptr));
    return status;
  }
  // The first printer's current media after one refresh of it alone.
  std::vector<INPUTBIN_CURRENT_MEDIA_INFO> RefreshFirstPrinterMedia(uint32_t flags = 0) {
    manager.Clear();
    const std::string port = fleet.printers()[0]->endpoint();
    manager.AddTargetPrinter(port.c_str(), "ipv4", "", 1, 0, 0, "");
    Reports reports;
    EXPECT_TRUE(Refresh(reports, flags));
    EXPECT_EQ(reports.WaitCompletion(), 1);
    std::vector<INPUTBIN_CURRENT_MEDIA_INFO> media;
    EXPECT_TRUE(manager.GetCurrentMediaInfo(1, &media));
    return media;
  }
  void FailStatusPolls(const char* name, velmora::simulator::Fault fault) {
    fault.service = "print";
    fleet.printer(name).injectFault(fault);
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  CConnectionController controller{nullptr};
  CGetPrinterStatusMng manager{&controller};
};

TEST_F(StatusRefresh, EveryPrinterClassifiedAndReportedOnceThenCompletion1) {
  TargetFleet();
  Reports reports;
  ASSERT_TRUE(Refresh(reports));
  EXPECT_EQ(reports.WaitCompletion(), 1);
  std::vector<uint32_t> reported = reports.Printers();
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(reported, (std::vector<uint32_t>{1, 2, 3, 4, 5}));

  EXPECT_EQ(StatusOf(1), Idle);
  EXPECT_EQ(StatusOf(3), OtherState);  // "printing"
  uint32_t count = 0;
  ASSERT_TRUE(manager.GetPrinterStatusNum(4, count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(StatusOf(4, 1), OperatorCall);  // severity 0x20: the empty cartridge
  EXPECT_EQ(StatusOf(4, 2), Warning);       // 0x30
  EXPECT_EQ(StatusOf(4, 3), Warning);
  EXPECT_EQ(StatusOf(5, 1), OperatorCall);  // out of paper
  EXPECT_FALSE(manager.IsPrinterUpdating(1));

  std::string firmware;
  ASSERT_TRUE(manager.GetFirmVersion(1, &firmware));
  EXPECT_EQ(firmware, fleet.printers()[0]->snapshot().firmware);
  std::vector<INPUTBIN_CURRENT_MEDIA_INFO> media;
  ASSERT_TRUE(manager.GetCurrentMediaInfo(1, &media));
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(media[0].mediaId, "custom-media-type-velmora-A1");
  EXPECT_EQ(media[0].lingerLength, 0u);

  manager.Clear();
  Reports none;
  ASSERT_TRUE(Refresh(none));
  EXPECT_EQ(none.WaitCompletion(), 0) << "no target, no worker";
  EXPECT_TRUE(none.Printers().empty());
}

// The names are what the printer's names file says (one entry per language of the application).
bool Names(const std::vector<INPUTBIN_CURRENT_MEDIA_INFO>& media, const std::string& name) {
  if (media.size() != 1) return false;
  for (const auto& [language, text] : media[0].mediaNames)
    if (text == name) return true;
  return false;
}

TEST_F(StatusRefresh, AMediumsNamesAreFetchedOnceAndAChangedMediumIsNamedAtOnce) {
  velmora::simulator::SimulatedPrinter& printer = *fleet.printers()[0];
  const auto namesFetched = [&] { return printer.receivedCount("media", "ReceiveData"); };
  EXPECT_TRUE(Names(RefreshFirstPrinterMedia(), "Glossy Photo Paper"));
  EXPECT_EQ(namesFetched(), 1u);
  EXPECT_TRUE(Names(RefreshFirstPrinterMedia(), "Glossy Photo Paper"));
  EXPECT_EQ(namesFetched(), 1u) << "the same medium's names are not fetched again";

  const auto load = [&](const char* medium) {
    printer.update([&](velmora::simulator::PrinterProfile& profile) {
      profile.services["print"]["physical_inputbins"][0]["custom_papertype"] = medium;
    });
  };
  load("custom-media-type-velmora-A2");
  const std::vector<INPUTBIN_CURRENT_MEDIA_INFO> changed = RefreshFirstPrinterMedia();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].mediaId, "custom-media-type-velmora-A2");
  EXPECT_TRUE(Names(changed, "Semigloss Photo Paper")) << "the new medium is named by its own file";
  EXPECT_EQ(namesFetched(), 2u);

  // A failed fetch is not remembered: the next refresh asks again.
  printer.injectFault({velmora::simulator::FaultKind::Ng, "media", "ReceiveData", 0, "NotFoundFile", 0, 1});
  load("custom-media-type-velmora-B1");
  const std::vector<INPUTBIN_CURRENT_MEDIA_INFO> failed = RefreshFirstPrinterMedia();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_TRUE(failed[0].mediaNames.empty());
  EXPECT_TRUE(Names(RefreshFirstPrinterMedia(), "Matte Proof Paper"));
  EXPECT_EQ(namesFetched(), 4u);
  load("custom-media-type-velmora-A1");
  EXPECT_TRUE(Names(RefreshFirstPrinterMedia(), "Glossy Photo Paper"));
  EXPECT_EQ(namesFetched(), 4u) << "a medium loaded again is still known";
}

// Its poll, input bins, paper size, location and firmware: each a query of its own, all on one
// connection.
TEST_F(StatusRefresh, APrintersQueriesInARefreshShareOneConnection) {
  velmora::simulator::SimulatedPrinter& printer = *fleet.printers()[0];
  RefreshFirstPrinterMedia();  // its medium's names are known from here on
  const size_t connections = printer.acceptedConnections();
  const size_t commands = printer.received().size();
  const std::vector<INPUTBIN_CURRENT_MEDIA_INFO> media = RefreshFirstPrinterMedia(GET_STATUS_ADDITIONAL_INFO);
  EXPECT_TRUE(Names(media, "Glossy Photo Paper"));
  std::string firmware;
  EXPECT_TRUE(manager.GetFirmVersion(1, &firmware));
  EXPECT_EQ(firmware, printer.snapshot().firmware);
  EXPECT_EQ(printer.received().size() - commands, 5u);
  EXPECT_EQ(printer.acceptedConnections() - connections, 1u);
}

TEST_F(StatusRefresh, FailedPollsBecomeTheirStatus) {
  FailStatusPolls("sim-lab-1", {velmora::simulator::FaultKind::Ng, "", "GetStatus", 0, "Suspended"});
  FailStatusPolls("sim-lab-2", {velmora::simulator::FaultKind::Ng, "", "GetStatus", 0, ""});
  fleet.printer("sim-lab-3").stop();
  TargetFleet();
  Reports reports;
  ASSERT_TRUE(Refresh(reports, GET_STATUS_MAC_ADDRESS | GET_STATUS_ADDITIONAL_INFO));
  EXPECT_EQ(reports.WaitCompletion(), 1);
  EXPECT_EQ(StatusOf(1), SoftOffSleep);
  EXPECT_EQ(StatusOf(2), ResponseStatusNG);
  EXPECT_EQ(StatusOf(3), CommunicationError);
  uint32_t details = 9;
  ASSERT_TRUE(manager.GetPrinterErrorDetailNum(2, details));
  EXPECT_EQ(details, 0u);
  std::vector<std::string> macs;
  ASSERT_TRUE(manager.GetMacAddressList(4, &macs));
  EXPECT_FALSE(macs.empty()) << "the extra queries still run after a status failure elsewhere";
}

TEST_F(StatusRefresh, AStalledPrinterEndsThePassWith2AndReportsLateWhileTheNextRefreshRuns) {
  // The third printer holds its answers until the test lets them go, then fails its status polls,
  // this pass's and the next one's: only the deadline can end the pass.
  velmora::simulator::SimulatedPrinter& stalled = fleet.printer("sim-lab-3");
  stalled.holdAnswers();
  FailStatusPolls("sim-lab-3", {velmora::simulator::FaultKind::NoAnswer, "", "GetStatus", 1, "", 0, 2});
  manager.SetThreadTimeout(2);
  TargetFleet();
  Reports first;
  const auto start = Clock::now();
  ASSERT_TRUE(Refresh(first, 0));
  EXPECT_EQ(first.WaitCompletion(), 2);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 2000);
  // Each of the others reports, within the pass or, on a loaded host, late.
  for (uint32_t id : {1u, 2u, 4u, 5u}) EXPECT_TRUE(first.WaitPrinter(id)) << id;

  // At once a new refresh over rebuilt targets: the late worker only has its own old record.
  manager.Clear();
  manager.SetThreadTimeout(30);
  TargetFleet();
  Reports second;
  ASSERT_TRUE(Refresh(second, 0));
  for (uint32_t id : {1u, 2u, 4u, 5u}) EXPECT_TRUE(second.WaitPrinter(id)) << id;
  stalled.releaseAnswers();
  EXPECT_TRUE(first.WaitPrinter(3)) << "the stalled printer's late callback";
  EXPECT_EQ(second.WaitCompletion(), 1);
  EXPECT_TRUE(second.WaitPrinter(3, std::chrono::seconds(0)));
  // Its poll queued behind the stalled one on the same port, which stopped that queue, or reached
  // the printer and failed there.
  EXPECT_EQ(StatusOf(3), CommunicationError) << "the new record holds the new pass's answer";
  EXPECT_EQ(StatusOf(1), Idle);
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late workers end";
}

// What the refresh benchmark and a quit do: the manager, its controller and its logging descriptor
// go as soon as a refresh ended at its deadline, without StopAndWait. The late workers still end
// their turns and log; under the address sanitizer any of that in freed memory fails the test.
TEST_F(StatusRefresh, LateWorkersOutliveTheManagerItsControllerAndItsLoggingDescriptor) {
  for (velmora::simulator::SimulatedPrinter* printer : fleet.printers())
    printer->injectFault({velmora::simulator::FaultKind::NoAnswer, "print", "GetStatus", 3000});
  auto info = std::make_unique<LoggingInfo>(LoggingInfo{"", "ewi", 0, 0, "OVC"});
  auto owned = std::make_unique<CConnectionController>(info.get());
  auto late = std::make_unique<CGetPrinterStatusMng>(info.get(), owned.get());
  late->SetRetryInfo(0, 0);
  late->SetThreadTimeout(1);
  uint32_t id = 1;
  for (velmora::simulator::SimulatedPrinter* printer : fleet.printers())
    late->AddTargetPrinter(printer->endpoint().c_str(), "ipv4", "", id++, 0, 0, "");
  Reports reports;
  ASSERT_TRUE(late->UpdatePrinterStatus(0, Reports::OnPrinter, &reports, Reports::OnComplete, &reports,
                                        nullptr, nullptr));
  ASSERT_EQ(reports.WaitCompletion(), 2) << "every printer still silent at the deadline";
  late.reset();
  owned.reset();
  info.reset();
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late workers end";
  size_t ended = 0;
  for (const std::string& record : log.records())
    if (velmora::logger::test::messageOf(record).find("status = PrinterStatusEnum::CommunicationError") !=
        std::string::npos)
      ++ended;
  EXPECT_EQ(ended, fleet.printers().size()) << "each logged its printer's end";
  EXPECT_TRUE(reports.Printers().empty()) << "a manager that went calls nobody back";
}

}  // namespace
}  // namespace velmora::getprinterstatusmng::test
