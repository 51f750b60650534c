// The background same-printer validation against the simulated fleet: a printer that answers
// without its registered MAC address is flagged, one that answers it (in any letter case) is
// cleared, and a second request while one runs is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "CommonUtil/RunningJobs.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "waits.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

// The validation's completion code; -1 while none came.
struct Completion {
  velmora::test::CompletionBox<long> box;
  static void OnComplete(uint32_t result, void* user) { static_cast<Completion*>(user)->box.put(result); }
  long Wait() { return box.wait().value_or(-1); }
};

class SamePrinterValidation : public ::testing::Test {
 protected:
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    model.SetThreadTimeout(30);
  }
  // The managed list: each named printer registered with the given MAC address.
  void Register(const std::vector<std::pair<const char*, std::string>>& printers) {
    CPrinterList list;
    for (const auto& [name, mac] : printers) {
      CBasePrinterInfo printer;
      printer.SetDisplayName(name);
      printer.SetPortName(fleet.printer(name).endpoint());
      printer.SetPortType("ipv4");
      printer.SetMacAddress(mac);
      list.Add(printer);
    }
    model.ChangeCurrentPrinterList(list);
  }
  bool Mismatch(uint32_t id) {
    CBasePrinterInfo printer;
    EXPECT_TRUE(model.GetCurrentPrinterList()->GetPrinterInfo(id, printer));
    return printer.IsMismatch();
  }
  // One validation to its end (its flag clears just after its completion callback).
  long Validate() {
    EXPECT_TRUE(validationEnded());
    Completion completion;
    EXPECT_EQ(model.ValidateSamePrinter(nullptr, nullptr, &controller, Completion::OnComplete, &completion),
              0);
    const long result = completion.Wait();
    EXPECT_TRUE(validationEnded());
    return result;
  }
  bool validationEnded() {
    return velmora::test::waitUntil([&] { return !model.IsValidating(); }, std::chrono::seconds(2));
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  CConnectionController controller{nullptr};
  CMngPrinterListModel model{&controller};
};

TEST_F(SamePrinterValidation, FlagsAPrinterThatNoLongerAnswersWithItsMacAndClearsItLater) {
  std::string mac = fleet.printer("sim-lab-1").snapshot().mac;
  Register({{"sim-lab-1", "02:00:5e:99:99:99"}, {"sim-lab-3", fleet.printer("sim-lab-3").snapshot().mac}});
  EXPECT_EQ(Validate(), 0);
  EXPECT_TRUE(Mismatch(1));
  EXPECT_FALSE(Mismatch(2));
  EXPECT_TRUE(model.IsMismatchPrinter());

  std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char c) { return std::toupper(c); });
  CBasePrinterInfo first;
  model.GetCurrentPrinterList()->GetPrinterInfo(1, first);
  first.SetMacAddress(mac);
  model.GetCurrentPrinterList()->SetPrinterInfo(1, first);
  EXPECT_EQ(Validate(), 0);
  EXPECT_FALSE(Mismatch(1));
  EXPECT_FALSE(model.IsValidating());
}

TEST_F(SamePrinterValidation, ASecondRequestWhileOneRunsIsRefused) {
  fleet.printer("sim-lab-1").injectFault({velmora::simulator::FaultKind::Delay, "", "", 1500});
  Register({{"sim-lab-1", fleet.printer("sim-lab-1").snapshot().mac}});
  Completion completion;
  ASSERT_EQ(model.ValidateSamePrinter(nullptr, nullptr, &controller, Completion::OnComplete, &completion), 0);
  EXPECT_TRUE(model.IsValidating());
  Completion second;
  EXPECT_EQ(model.ValidateSamePrinter(nullptr, nullptr, &controller, Completion::OnComplete, &second), 4);
  EXPECT_EQ(completion.Wait(), 0);
  EXPECT_TRUE(validationEnded());
  EXPECT_EQ(second.box.wait(std::chrono::milliseconds(0)), std::nullopt)
      << "the refused request never completes";
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late workers end";
}

// A quit after a validation's deadline deletes the model and the controller while the check of a
// silent printer still runs: its worker ends its turn on the port all the same.
TEST_F(SamePrinterValidation, ALateCheckOutlivesTheModelAndItsController) {
  fleet.printer("sim-lab-1").injectFault({velmora::simulator::FaultKind::NoAnswer, "", "", 3000});
  auto owned = std::make_unique<CConnectionController>(nullptr);
  auto late = std::make_unique<CMngPrinterListModel>(owned.get());
  late->SetThreadTimeout(1);
  CPrinterList list;
  CBasePrinterInfo printer;
  printer.SetPortName(fleet.printer("sim-lab-1").endpoint());
  printer.SetPortType("ipv4");
  printer.SetMacAddress(fleet.printer("sim-lab-1").snapshot().mac);
  list.Add(printer);
  late->ChangeCurrentPrinterList(list);
  Completion completion;
  ASSERT_EQ(late->ValidateSamePrinter(nullptr, nullptr, owned.get(), Completion::OnComplete, &completion), 0);
  EXPECT_EQ(completion.Wait(), 3) << "the deadline passed with the check still waiting";
  late.reset();
  owned.reset();
  EXPECT_TRUE(velmora::commonutil::WaitForRunningJobs(30000)) << "the late check ends";
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
