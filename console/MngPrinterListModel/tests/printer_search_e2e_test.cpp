// A search through the model with the real discovery plug-in against the simulated fleet's SNMP
// agents on loopback: an address search adds that printer, a broadcast one adds every printer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "simulator/snmp_agent.h"
#include "waits.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

// Ignores the batch notices and keeps only the completion code, because the tests read the found
// printers from the model once the search has ended.
class Screen : public ISearchResultCb {
 public:
  void SearchPrinterNotifyCallback() override {}
  void SearchPrinterCompleteCallback(int result) override { completed_.put(result); }
  // The completion code; -1 when none came within 20 s.
  int WaitCompletion() { return completed_.wait(std::chrono::seconds(20)).value_or(-1); }

 private:
  velmora::test::CompletionBox<int> completed_;
};

// Runs the fleet, its agents and the model in one process. Members are destroyed in reverse order,
// so the model goes first, while the agents, the fleet and the log still exist.
class SearchThroughDiscovery : public ::testing::Test {
 protected:
  // The order matters: the agents take the started fleet and the community name, and their port is
  // read only after they start. The variables must be set before a test searches; the broadcast
  // and multicast addresses both stay on loopback.
  void SetUp() override {
    fleet.start(velmora::simulator::sampleFleet());
    options.community = "fleet-community-7f3a";
    agents.start(fleet, options);
    // The last argument overwrites, so a later test replaces the port an earlier one left in the
    // environment.
    setenv("VELMORA_QELIDSD_PORT", std::to_string(agents.port()).c_str(), 1);
    setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);
  }
  // A set, so the order in which printers answer does not affect the comparison.
  std::set<std::string> FoundPorts() {
    std::set<std::string> ports;
    for (const CBasePrinterInfo& printer : model.GetSearchPrinterList()->GetPrinterInfoList())
      ports.insert(printer.PortName());
    return ports;
  }

  velmora::logger::test::ScopedTestLogger log;
  velmora::simulator::Fleet fleet;
  velmora::simulator::SnmpAgentOptions options;
  velmora::simulator::FleetSnmpAgents agents;
  CMngPrinterListModel model{nullptr};
};

TEST_F(SearchThroughDiscovery, AnAddressSearchAddsThatQoltPrinter) {
  Screen screen;
  ASSERT_TRUE(
      model.SearchPrinters(&screen, SEARCH_IPV4_ADDRESS, "127.0.0.4", 5000, 1, 0, options.community.c_str()));
  EXPECT_EQ(screen.WaitCompletion(), 0);
  const std::vector<CBasePrinterInfo> found = model.GetSearchPrinterList()->GetPrinterInfoList();
  // Asserted rather than expected, since the lines below index the first record.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].PortName(), "127.0.0.4");
  EXPECT_EQ(found[0].PortType(), "ipv4");
  EXPECT_EQ(found[0].ModelName(), fleet.printer("sim-lab-3").snapshot().model);
  EXPECT_FALSE(model.IsSearching());
}

TEST_F(SearchThroughDiscovery, ABroadcastSearchAddsEveryPrinterOfTheFleet) {
  Screen screen;
  ASSERT_TRUE(
      model.SearchPrinters(&screen, SEARCH_LOCAL_NETWORKS, "", 1500, 1, 0, options.community.c_str()));
  EXPECT_EQ(screen.WaitCompletion(), 0);
  // The expected ports come from the fleet itself, so a printer added to the sample needs no
  // change here.
  std::set<std::string> expected;
  for (velmora::simulator::SimulatedPrinter* printer : fleet.printers()) expected.insert(printer->address());
  EXPECT_EQ(FoundPorts(), expected);
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
