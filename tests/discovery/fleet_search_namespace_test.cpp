// The local-network search of the simulator's 1000-printer fleet, inside a private network, mount
// and PID namespace made by the test: every printer is reported by every search, three in a row,
// with the receive buffer the search asks for, and with the one a system at Debian's default
// maximum grants it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace velmora::discovery::test {
namespace {

constexpr size_t kPrinters = 1000;

struct SearchRun {
  std::set<std::string> ports;  // of the records notified
  std::string result;           // "result|<result>|<notify calls>"
};

// The probe's output of each run, in order.
std::vector<SearchRun> runsOf(const std::string& out) {
  std::vector<SearchRun> runs;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == "run") runs.emplace_back();
    if (runs.empty()) continue;
    if (line.rfind("at|", 0) == 0) runs.back().ports.insert(line.substr(line.rfind('|') + 1));
    if (line.rfind("result|", 0) == 0) runs.back().result = line;
  }
  return runs;
}

TEST(FleetSearchInNamespace, EveryPrinterOfAThousandIsReportedByEachSearch) {
  const std::string unavailable =
      velmora::test::privateNamespaceUnavailable({"/usr/bin/unshare", "/usr/sbin/ip"});
  if (!unavailable.empty()) GTEST_SKIP() << "the fleet namespace test cannot run: " << unavailable;
  const std::string search = std::string(DISCOVERY_PROBE) + " 0 4000";
  // 212992 bytes, Debian's default maximum, is what such a system grants the search's own ask.
  const std::string atDebiansMaximum = "VELMORA_QELIDSD_RECEIVE_BUFFER=212992 " + search;
  int status = 0;
  const std::string out = velmora::test::runShell(
      "timeout 200 unshare --net --mount --pid --fork --kill-child "
      "--mount-proc " FLEET_SEARCH_NAMESPACE_SCRIPT " " SIMULATOR " " LARGE_FLEET " " +
          std::to_string(kPrinters) + " '" + velmora::test::currentTestRoot().string() + "' '" + search +
          "' '" + search + "' '" + search + "' '" + atDebiansMaximum + "'",
      &status);
  ASSERT_EQ(status, 0) << out;
  const std::vector<SearchRun> runs = runsOf(out);
  ASSERT_EQ(runs.size(), 4u) << out;
  const std::string allFound = "result|0|" + std::to_string(kPrinters);
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].ports.size(), kPrinters) << "search " << i + 1;
    EXPECT_EQ(runs[i].result, allFound) << "search " << i + 1;
  }
}

}  // namespace
}  // namespace velmora::discovery::test
