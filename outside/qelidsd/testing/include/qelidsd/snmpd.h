#pragma once
// For tests: Debian's SNMP agent (/usr/sbin/snmpd, package snmpd) as a printer on loopback. The
// test starts it on a high port of 127.0.0.1 with a configuration that serves the objects given,
// read-only to one community, and the agent ends with the test.
//
//   velmora::qelidsd::test::Snmpd snmpd;
//   if (!Snmpd::installed()) GTEST_SKIP() << ...;
//   ASSERT_TRUE(snmpd.start(folder, freeUdpPort(), "community", {{"1.3.6.1.2.1.25.3.2.1.3.1", "VZ-R1"}}));

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::qelidsd::test {

struct SnmpdObject {
  std::string oid;     // numeric, dotted
  std::string octets;  // served as an octet string
};

// A UDP port of 127.0.0.1 that was free a moment ago.
uint16_t freeUdpPort();

// The agent's configuration: the objects, read-only to community from source (empty: any).
std::string snmpdConfig(const std::string& community, const std::string& source,
                        const std::vector<SnmpdObject>& objects);

class Snmpd {
 public:
  static constexpr const char* kPath = "/usr/sbin/snmpd";
  static bool installed();

  Snmpd() = default;
  ~Snmpd() { stop(); }
  Snmpd(const Snmpd&) = delete;
  Snmpd& operator=(const Snmpd&) = delete;

  // Writes the configuration into folder (which also gets the agent's log and persistent files)
  // and starts the agent in the foreground of a child process. It answers a moment later, once it
  // has read its configuration.
  bool start(const std::filesystem::path& folder, uint16_t port, const std::string& community,
             const std::vector<SnmpdObject>& objects);
  // Ends the agent (SIGTERM, after 5 s SIGKILL) and waits for it.
  void stop();
  // What the agent logged.
  std::string log() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path folder_;
};

// For tests of the search without an address: two printer networks, each a veth pair from the
// searching namespace to a namespace of its own with a real snmpd on the standard port, all
// inside a private network, mount and PID namespace (unshare), so that no broadcast reaches the
// machine's interfaces and every agent ends with the command run in it. The networks are
// 10.77.0.0/24 and 10.78.0.0/24, the agents at .2, the searching side at .1; neither has a
// default route unless asked for.
class SnmpNamespace {
 public:
  // Empty when such a namespace can be made here; otherwise why not, for a skip.
  static std::string unavailableReason();

  // folder receives the agents' configuration, their logs and persistent files.
  SnmpNamespace(std::filesystem::path folder, const std::string& community,
                const std::vector<SnmpdObject>& objects);

  // Runs command (a shell command line) in a fresh namespace once both agents listen; its
  // standard output and error, and its exit status in *status. Bounded to 90 s.
  std::string run(const std::string& command, bool defaultRoute, int* status) const;
  // What the agents logged in the last run.
  std::string agentLogs() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace velmora::qelidsd::test
