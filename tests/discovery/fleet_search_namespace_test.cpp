// The local-network search of the simulator's 1000-printer fleet, inside a private network, mount
// and PID namespace made by the test, with the system's own receive buffers: every printer is
// reported by every search, three in a row; a search whose buffer setting is too small for the
// fleet says that printers may be missing when it did not find them all; and a search asks the
// fleet a few times only, its datagrams counted on the namespace's loopback.
#include <gtest/gtest.h>

#include <algorithm>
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
  // Of the datagram counter: queries sent, answers drawn, most answers of one printer, missed.
  std::vector<unsigned long> counts;
};

std::vector<unsigned long> countsOf(const std::string& line) {
  std::vector<unsigned long> out;
  std::istringstream in(line.substr(line.find('|') + 1));
  for (std::string field; std::getline(in, field, '|');) out.push_back(std::stoul(field));
  return out;
}

// The probe's output of each run, in order.
std::vector<SearchRun> runsOf(const std::string& out) {
  std::vector<SearchRun> runs;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == "run") runs.emplace_back();
    if (runs.empty()) continue;
    if (line.rfind("at|", 0) == 0) runs.back().ports.insert(line.substr(line.rfind('|') + 1));
    if (line.rfind("result|", 0) == 0) runs.back().result = line;
    if (line.rfind("counts|", 0) == 0) runs.back().counts = countsOf(line);
  }
  return runs;
}

// Runs each search command in turn in a namespace of its own with the fleet; the runs, or none
// with the test failed.
std::vector<SearchRun> searchTheFleet(const std::vector<std::string>& searches, bool counting) {
  std::string command = std::string(counting ? "DATAGRAM_COUNTER=" DATAGRAM_COUNTER " " : "") +
                        "timeout 200 unshare --net --mount --pid --fork --kill-child "
                        "--mount-proc " FLEET_SEARCH_NAMESPACE_SCRIPT " " SIMULATOR " " LARGE_FLEET " " +
                        std::to_string(kPrinters) + " '" + velmora::test::currentTestRoot().string() + "'";
  for (const std::string& search : searches) command += " '" + search + "'";
  int status = 0;
  const std::string out = velmora::test::runShell(command, &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<SearchRun> runs = runsOf(out);
  EXPECT_EQ(runs.size(), searches.size()) << out;
  if (runs.size() != searches.size()) runs.clear();
  return runs;
}

bool namespaceUnavailable(std::string* why) {
  *why = velmora::test::privateNamespaceUnavailable({"/usr/bin/unshare", "/usr/sbin/ip"});
  return !why->empty();
}

TEST(FleetSearchInNamespace, EveryPrinterOfAThousandIsReportedByEachSearch) {
  std::string why;
  if (namespaceUnavailable(&why)) GTEST_SKIP() << "the fleet namespace test cannot run: " << why;
  const std::string search = std::string(DISCOVERY_PROBE) + " 0 4000";
  // One socket of 212992 bytes, Debian's default maximum, cannot hold the whole fleet's answers.
  const std::string tooSmall = "VELMORA_QELIDSD_RECEIVE_BUFFER=212992 " + search;
  const std::vector<SearchRun> runs = searchTheFleet({search, search, search, tooSmall}, false);
  ASSERT_EQ(runs.size(), 4u);
  const std::string allFound = "result|0|" + std::to_string(kPrinters);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(runs[i].ports.size(), kPrinters) << "search " << i + 1;
    EXPECT_EQ(runs[i].result, allFound) << "search " << i + 1;
  }
  const SearchRun& small = runs[3];
  if (small.ports.size() < kPrinters)
    EXPECT_EQ(small.result, "result|6|" + std::to_string(small.ports.size()));  // answers were lost
  else
    EXPECT_EQ(small.result, allFound);
}

// With the console's time-out: every search finds the fleet (990 at least), with the median of
// three at most 4 queries and 3 answers per printer, and none over 6 queries or 4 answers of one
// printer.
TEST(FleetSearchInNamespace, ASearchAsksTheFleetAFewTimes) {
  std::string why;
  if (namespaceUnavailable(&why)) GTEST_SKIP() << "the fleet namespace test cannot run: " << why;
  const std::string search = std::string(DISCOVERY_PROBE) + " 0 10000";
  const std::vector<SearchRun> runs = searchTheFleet({search, search, search}, true);
  ASSERT_EQ(runs.size(), 3u);
  std::vector<unsigned long> queries, answers;
  for (size_t i = 0; i < runs.size(); ++i) {
    const SearchRun& r = runs[i];
    ASSERT_EQ(r.counts.size(), 4u) << "search " << i + 1;
    EXPECT_EQ(r.counts[3], 0u) << "the counter missed datagrams of search " << i + 1;
    EXPECT_GE(r.ports.size(), 990u) << "search " << i + 1;
    EXPECT_LE(r.counts[0], 6u) << "queries of search " << i + 1;
    EXPECT_LE(r.counts[2], 4u) << "answers of one printer to search " << i + 1;
    queries.push_back(r.counts[0]);
    answers.push_back(r.counts[1]);
  }
  std::sort(queries.begin(), queries.end());
  std::sort(answers.begin(), answers.end());
  EXPECT_LE(queries[1], 4u);
  EXPECT_LE(answers[1], 3 * kPrinters);
}

}  // namespace
}  // namespace velmora::discovery::test
