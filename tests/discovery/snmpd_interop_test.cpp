// The SNMP search stand-in against Debian's snmpd: the test starts the real agent on a loopback
// high port with a configuration that serves one printer's objects, and stops it again; for the
// search without an address, two agents on printer networks in a private network namespace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "discovery_plugin.h"
#include "qelidsd/snmpd.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::discovery::test {
namespace {

using qelidsd::test::freeUdpPort;
using qelidsd::test::Snmpd;
constexpr const char* kCommunity = "interop-2b8d";

TEST(SnmpdInterop, AddressSearchFindsThePrinterThatSnmpdServes) {
  if (!Snmpd::installed()) GTEST_SKIP() << Snmpd::kPath << " is not installed (Debian package snmpd)";
  const uint16_t port = freeUdpPort();
  Snmpd snmpd;
  // The printer's device id (Printer Port Monitor MIB), model (Host Resources MIB) and serial
  // number (Printer MIB).
  ASSERT_TRUE(
      snmpd.start(velmora::test::currentTestRoot() / "snmpd", port, kCommunity,
                  {{"1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", "MFG:Velmora;CMD:QOLT;MDL:VZ-R1;SERIALNUMBER:R0001;"},
                   {"1.3.6.1.2.1.25.3.2.1.3.1", "VZ-R1"},
                   {"1.3.6.1.2.1.43.5.1.1.17.1", "R0001"}}));
  setenv("VELMORA_QELIDSD_PORT", std::to_string(port).c_str(), 1);
  DiscoveryPlugin plugin;
  plugin.load();
  Results results;
  results.parse = plugin.PDParseDeviceId;
  const tagPDSearchInfo r =
      searchRequest(PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY, "127.0.0.1", 500, kCommunity);
  unsigned result = PD_NOT_FOUND;
  // snmpd answers once it has read its configuration: ask again (each search waits its 500 ms) for
  // at most 10 s.
  velmora::test::waitUntil(
      [&] { return (result = plugin.PDSearchPrinter(&r, &Results::notify, nullptr, &results)) == PD_FOUND; },
      std::chrono::seconds(10), [] {});
  snmpd.stop();
  ASSERT_EQ(result, PD_FOUND) << snmpd.log();
  ASSERT_EQ(results.found.size(), 1u);
  const Found& f = results.found[0];
  EXPECT_STREQ(f.record.port, "127.0.0.1");
  EXPECT_STREQ(f.record.deviceName, "VZ-R1");
  EXPECT_STREQ(f.record.serialNo, "R0001");
  EXPECT_EQ(f.pairs.at("MDL"), "VZ-R1");
  EXPECT_EQ(f.flags, PD_SUPPORTS_QOLT);
}

std::vector<std::string> sortedLinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  std::sort(out.begin(), out.end());
  return out;
}

// Isolated printer networks often have no gateway, and there the limited broadcast has no route:
// the search asks each interface's own broadcast address and finds the printers of both networks,
// each once, with the default settings and whether or not a default route exists.
TEST(SnmpdInNamespace, ABroadcastSearchFindsThePrintersOfEveryNetwork) {
  using qelidsd::test::SnmpNamespace;
  const std::string unavailable = SnmpNamespace::unavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << "the SNMP namespace test cannot run: " << unavailable;
  const SnmpNamespace printers(velmora::test::currentTestRoot() / "snmp", "public",
                               {{"1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1", "MFG:Velmora;CMD:QOLT;MDL:VZ-R1;"},
                                {"1.3.6.1.2.1.25.3.2.1.3.1", "VZ-R1"},
                                {"1.3.6.1.2.1.43.5.1.1.17.1", "R0001"}});
  for (bool defaultRoute : {false, true}) {
    int status = 0;
    const std::string out = printers.run(std::string(DISCOVERY_PROBE) + " 0 3000", defaultRoute, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(sortedLinesStartingWith(out, "at|"),
              (std::vector<std::string>{"at|VZ-R1|10.77.0.2", "at|VZ-R1|10.78.0.2"}))
        << "default route: " << defaultRoute << "\n"
        << out << printers.agentLogs();
    EXPECT_EQ(sortedLinesStartingWith(out, "result|"), std::vector<std::string>{"result|0|2"}) << out;
  }
}

}  // namespace
}  // namespace velmora::discovery::test
