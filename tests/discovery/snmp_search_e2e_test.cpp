// The discovery plug-in and the SNMP search stand-in beside the test, against the simulated
// fleet's SNMP agents on loopback: address searches, one broadcast that finds every printer,
// community failures, and logs that never hold the community.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "discovery_plugin.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "simulator/snmp_agent.h"
#include "test_env.h"

namespace velmora::discovery::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The sample fleet and one printer of another maker, which speaks no QOLT.
std::vector<velmora::simulator::PrinterProfile> fleetWithAnotherMaker() {
  // The added printer's CMD list holds PCL and PJL but no QOLT, which is what the tests rely on to
  // see it answer and yet go unreported.
  std::vector<velmora::simulator::PrinterProfile> profiles = velmora::simulator::sampleFleet();
  velmora::simulator::PrinterProfile other;
  other.name = "other-maker";
  other.address = "127.0.0.7";
  other.model = "OX-100";
  other.serial = "OX0001";
  other.state = {{"device_id", "MFG:Other;CMD:PCL,PJL;MDL:OX-100;"}};
  profiles.push_back(other);
  return profiles;
}

// Starts a fresh fleet, agents, plug-in and empty results for each test. The community has to be
// in options before the agents start with them, and the agents have to run before their port can
// be put in the environment.
class SnmpSearch : public testing::Test {
 protected:
  void SetUp() override {
    fleet.start(fleetWithAnotherMaker());
    options.community = "fleet-community-7f3a";
    agents.start(fleet, options);
    setenv("VELMORA_QELIDSD_PORT", std::to_string(agents.port()).c_str(), 1);
    setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.255.255.255", 1);
    setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);  // no IPv6 printer answers there
    plugin.load();
    // Taken after load(), which binds the exports; with a null parse, notify would leave every
    // flags value at 0.
    results.parse = plugin.PDParseDeviceId;
  }

  // A null community sends neither the option bit nor a text. Results add up over several calls
  // within one test, as nothing clears them between searches.
  unsigned search(uint32_t type, const char* address, uint32_t timeoutMs, const char* community) {
    const uint32_t options_ = community ? PD_OPTION_COMMUNITY : 0;
    const tagPDSearchInfo r = searchRequest(type | options_, address, timeoutMs, community);
    return plugin.PDSearchPrinter(&r, &Results::notify, nullptr, &results);
  }

  // Members are destroyed in reverse order, so the agents go before the fleet they were started
  // on, and that order of declaration should stay.
  velmora::simulator::Fleet fleet;
  velmora::simulator::SnmpAgentOptions options;
  velmora::simulator::FleetSnmpAgents agents;
  DiscoveryPlugin plugin;
  Results results;
};

// The time-out is 5000 ms but the search must return in under 3 s, which shows that it does not
// sit out its time once the addressed printer has answered.
TEST_F(SnmpSearch, AddressSearchFindsThatPrinter) {
  const auto start = Clock::now();
  EXPECT_EQ(search(PD_SEARCH_SNMP_V4, "127.0.0.4", 5000, options.community.c_str()), PD_FOUND);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));  // ends with the answer
  ASSERT_EQ(results.found.size(), 1u);
  const Found& f = results.found[0];
  EXPECT_STREQ(f.record.port, "127.0.0.4");
  EXPECT_STREQ(f.record.deviceName, "VZ-P9500");
  EXPECT_STREQ(f.record.serialNo, "SIM00000003");
  // The unary + hands the macro a promoted copy instead of a reference to the record's field, and
  // makes a one-byte field print as a number in a failure message.
  EXPECT_EQ(+f.record.portType, PD_PORT_IPV4);
  EXPECT_EQ(+f.record.ipv4Search, 1);
  EXPECT_EQ(+f.record.reserved, -1);
  EXPECT_EQ(+f.record.nicIndex, 1u);  // loopback
  EXPECT_EQ(f.pairs.at("CMD"), "QOLT");
  EXPECT_EQ(f.flags, PD_SUPPORTS_QOLT | PD_SUPPORTS_VRMP | PD_SUPPORTS_VRMPU);
}

// PD_NOT_MANAGEABLE differs from the PD_NOT_FOUND that silence gives, so a caller can tell a
// device of another kind from an empty address.
TEST_F(SnmpSearch, PrinterWithoutQoltIsNotReported) {
  // It answers, so the search says a device answered that cannot be managed, but reports none.
  EXPECT_EQ(search(PD_SEARCH_SNMP_V4, "127.0.0.7", 2000, options.community.c_str()), PD_NOT_MANAGEABLE);
  EXPECT_TRUE(results.found.empty());
}

TEST_F(SnmpSearch, OneBroadcastFindsEveryQoltPrinterAtItsOwnAddress) {
  EXPECT_EQ(search(PD_SEARCH_SNMP_MULTICAST, "", 1500, options.community.c_str()), PD_FOUND);
  EXPECT_EQ(results.ports(),
            (std::set<std::string>{"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"}));
  EXPECT_EQ(results.found.size(), 5u);  // each once, though the query is repeated
}

// A wrong community looks like silence and ends as PD_NOT_FOUND, while a text of 256 characters or
// one with a line break gets an error code of its own. The agent's count of 0 covers all three
// searches.
TEST_F(SnmpSearch, WrongCommunityFindsNothingAndTooLongOneIsRefused) {
  EXPECT_EQ(search(PD_SEARCH_SNMP_V4, "127.0.0.2", 800, "not-the-community"), PD_NOT_FOUND);
  const std::string tooLong(256, 'c');
  EXPECT_EQ(search(PD_SEARCH_SNMP_V4, "127.0.0.2", 800, tooLong.c_str()), 260u);
  EXPECT_EQ(search(PD_SEARCH_SNMP_V4, "127.0.0.2", 800, "bad\ncommunity"), 261u);
  EXPECT_EQ(agents.agentOf("sim-lab-1")->answered(), 0u);
  EXPECT_TRUE(results.found.empty());
}

// The callback cancels the first time it is asked, so a search allowed 30000 ms has to end within
// 1800 ms. The five printers that answered before the cancel are still expected in the results,
// although the call returns PD_CANCELLED.
TEST_F(SnmpSearch, CancelEndsABroadcastSearch) {
  struct Cancel {
    static void query(int, int* cancel, void*) { *cancel = 1; }
  };
  const tagPDSearchInfo r =
      searchRequest(PD_SEARCH_SNMP_MULTICAST | PD_OPTION_COMMUNITY, "", 30000, options.community.c_str(), 1);
  const auto start = Clock::now();
  EXPECT_EQ(plugin.PDSearchPrinter(&r, &Results::notify, &Cancel::query, &results), PD_CANCELLED);
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1800));  // one interval, then at once
  EXPECT_EQ(results.found.size(), 5u);
}

// Covers a right community, a wrong one and a broadcast, since each may log along a different
// path. The results of the searches are ignored because only the files they leave matter.
TEST_F(SnmpSearch, CommunityNeverReachesTheLogs) {
  setenv("VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING", "dei", 1);
  const std::string wrong = "wrong-community-91c2";
  search(PD_SEARCH_SNMP_V4, "127.0.0.2", 600, options.community.c_str());
  search(PD_SEARCH_SNMP_V4, "127.0.0.2", 600, wrong.c_str());
  search(PD_SEARCH_SNMP_MULTICAST, "", 600, options.community.c_str());
  size_t files = 0, bytes = 0;
  // Reads every regular file under the test's folder, whatever its name, so a log file added later
  // is checked too.
  for (const auto& entry : fs::recursive_directory_iterator(velmora::test::currentTestRoot())) {
    if (!entry.is_regular_file()) continue;
    const std::string content = velmora::test::readFile(entry.path());
    ++files;
    bytes += content.size();
    EXPECT_EQ(content.find(options.community), std::string::npos) << entry.path();
    EXPECT_EQ(content.find(wrong), std::string::npos) << entry.path();
  }
  // Without this check the test would pass when logging is off or writes elsewhere, as there would
  // be no text to search.
  EXPECT_GT(bytes, 0u) << "no log was written (" << files << " files)";
}

}  // namespace
}  // namespace velmora::discovery::test
