// The Bonjour search against a real avahi-daemon that publishes two printer services, inside a
// private network, mount and PID namespace made by the test (so nothing is sent on the host's
// interfaces and every daemon ends with the test).
#include "IpTracker/bonjour_namespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace velmora::discovery::test {
namespace {

using iptracker::test::BonjourNamespace;

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

class BonjourSearchInNamespace : public testing::Test {
 protected:
  void SetUp() override {
    const std::string unavailable = BonjourNamespace::unavailableReason();
    if (!unavailable.empty()) GTEST_SKIP() << "the Bonjour namespace test cannot run: " << unavailable;
  }

  // Runs the probe (one search through the plug-in) in a fresh namespace with the daemon; its output.
  std::string probe(const std::string& arguments) {
    int status = 0;
    const std::string out = bonjour.run(std::string(DISCOVERY_PROBE) + " " + arguments, &status);
    EXPECT_EQ(status, 0) << out << bonjour.daemonLog();
    return out;
  }

  BonjourNamespace bonjour{
      velmora::test::currentTestRoot() / "bonjour",
      {{"Lab Printer A", "_velmora-vrmp._tcp", 8631}, {"Lab Printer B", "_velmora-vrmp._tcp", 8631}}};
};

TEST_F(BonjourSearchInNamespace, TwoPublishedServicesGiveTwoNotifies) {
  const std::string out = probe("6 5000");
  EXPECT_EQ(linesStartingWith(out, "result|"), std::vector<std::string>{"result|0|2"}) << out;
  std::vector<std::string> notified = linesStartingWith(out, "notify|");
  std::sort(notified.begin(), notified.end());
  EXPECT_EQ(notified, (std::vector<std::string>{
                          "notify|Lab Printer A|Lab Printer A._velmora-vrmp._tcp.local.|6|-1|-1|0|1",
                          "notify|Lab Printer B|Lab Printer B._velmora-vrmp._tcp.local.|6|-1|-1|0|1"}))
      << out;
}

// The daemon stopped (its own -k), the system bus still there: the search cannot run and says
// why, instead of finding nothing.
TEST_F(BonjourSearchInNamespace, WithoutTheDaemonTheSearchSaysItCannotRun) {
  int status = 0;
  const std::string out = bonjour.run(
      "sh -c 'avahi-daemon -k; for _ in $(seq 50); do [ -e /run/avahi-daemon/pid ] || break; sleep 0.1; "
      "done; "
      "exec " DISCOVERY_PROBE " 6 2000'",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(linesStartingWith(out, "result|"), std::vector<std::string>{"result|5|0"}) << out;
}

TEST_F(BonjourSearchInNamespace, TimerBelowOneSecondStopsBrowsingAtOnce) {
  const std::string out = probe("6 700");  // a timer of 0 s
  EXPECT_EQ(linesStartingWith(out, "result|"), std::vector<std::string>{"result|2|0"}) << out;
}

// Without a multicast name module the host target of the reply goes to DNS. When DNS is not
// reachable (an isolated printer network) the lookup says "try again"; the address that came
// with the reply then stands in, as it does when the name is not found.
TEST_F(BonjourSearchInNamespace, AnUnreachableNameServerFallsBackToTheReplysAddress) {
  bonjour.setNameService("hosts: files dns\n", "nameserver 192.0.2.53\noptions timeout:1 attempts:1\n");
  const std::string out = probe("resolve 'Lab Printer A._velmora-vrmp._tcp.local.' 1");
  EXPECT_EQ(linesStartingWith(out, "address|"), std::vector<std::string>{"address|1|169.254.77.1"}) << out;
  EXPECT_EQ(linesStartingWith(out, "resolved|"), std::vector<std::string>{"resolved|0|1"}) << out;
}

}  // namespace
}  // namespace velmora::discovery::test
