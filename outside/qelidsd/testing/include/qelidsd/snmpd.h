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

}  // namespace velmora::qelidsd::test
