// The Bonjour search against a real avahi-daemon that publishes two printer services, inside a
// private network, mount and PID namespace made by the test (so nothing is sent on the host's
// interfaces and every daemon ends with the test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace discovery_test {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  *status = pclose(p);
  return out;
}

std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

class BonjourNamespace : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool :
         {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/bin/unshare", "/usr/sbin/ip"})
      if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is missing; the Bonjour namespace test needs it";
    int status = 0;
    const std::string out = run("timeout 10 unshare --net --mount --pid --fork --mount-proc true", &status);
    if (status != 0) GTEST_SKIP() << "no private namespace can be made here (" << out << ")";
    root = velmora::test::currentTestRoot();
    fs::create_directories(root / "services");
    fs::create_directories(root / "work");
    for (const char* name : {"Lab Printer A", "Lab Printer B"}) {
      velmora::test::writeFile(
          root / "services" / (std::string(name) + ".service"),
          std::string("<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n  <name>") + name +
              "</name>\n  <service><type>_velmora-vrmp._tcp</type><port>8631</port>"
              "</service>\n</service-group>\n");
    }
  }

  // Runs the probe in a fresh namespace with the daemon; its output.
  std::string probe(const std::string& arguments) {
    int status = 0;
    const std::string out =
        run("TSAN_OPTIONS=\"$TSAN_OPTIONS:suppressions=" BONJOUR_TSAN_SUPPRESSIONS
            "\" timeout 90 unshare --net --mount --pid --fork --mount-proc " BONJOUR_NAMESPACE_SCRIPT " '" +
                (root / "services").string() + "' '" + (root / "work").string() + "' " + DISCOVERY_PROBE +
                " " + arguments,
            &status);
    EXPECT_EQ(status, 0) << out << velmora::test::readFile(root / "work" / "avahi.log");
    return out;
  }

  fs::path root;
};

TEST_F(BonjourNamespace, TwoPublishedServicesGiveTwoNotifies) {
  const std::string out = probe("6 5000");
  EXPECT_EQ(linesStartingWith(out, "result|"), std::vector<std::string>{"result|0|2"}) << out;
  std::vector<std::string> notified = linesStartingWith(out, "notify|");
  std::sort(notified.begin(), notified.end());
  EXPECT_EQ(notified, (std::vector<std::string>{
                          "notify|Lab Printer A|Lab Printer A._velmora-vrmp._tcp.local.|6|-1|-1|0|1",
                          "notify|Lab Printer B|Lab Printer B._velmora-vrmp._tcp.local.|6|-1|-1|0|1"}))
      << out;
}

TEST_F(BonjourNamespace, TimerBelowOneSecondStopsBrowsingAtOnce) {
  const std::string out = probe("6 700");  // a timer of 0 s
  EXPECT_EQ(linesStartingWith(out, "result|"), std::vector<std::string>{"result|2|0"}) << out;
}

}  // namespace
}  // namespace discovery_test
