// The SNMP search stand-in against Debian's snmpd: the test starts the real agent on a loopback
// high port with a configuration that serves one printer's objects, and stops it again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "discovery_plugin.h"
#include "test_env.h"

namespace discovery_test {
namespace {

namespace fs = std::filesystem;
constexpr const char* kSnmpd = "/usr/sbin/snmpd";
constexpr const char* kCommunity = "interop-2b8d";

uint16_t freeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

class Snmpd {
 public:
  bool start(const fs::path& folder, uint16_t port) {
    std::string config = velmora::test::readFile(SNMPD_CONFIG_TEMPLATE);
    config.replace(config.find("@COMMUNITY@"), 11, kCommunity);
    velmora::test::writeFile(folder / "snmpd.conf", config);
    fs::create_directories(folder / "persistent");
    const std::string conf = (folder / "snmpd.conf").string(), log = (folder / "snmpd.log").string(),
                      pidFile = (folder / "snmpd.pid").string(),
                      listen = "udp:127.0.0.1:" + std::to_string(port),
                      persistent = (folder / "persistent").string();
    pid_ = fork();
    if (pid_ == 0) {
      setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
      setenv("MIBS", "", 1);
      execl(kSnmpd, kSnmpd, "-f", "-C", "-c", conf.c_str(), "-r", "-Lf", log.c_str(), "-p", pidFile.c_str(),
            "-I", "-hr_device,hr_system,hr_storage,hr_filesys,hr_swrun", listen.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid_ > 0;
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {  // at most 5 s, then it is killed
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  ~Snmpd() { stop(); }

 private:
  pid_t pid_ = -1;
};

TEST(SnmpdInterop, AddressSearchFindsThePrinterThatSnmpdServes) {
  if (access(kSnmpd, X_OK) != 0) GTEST_SKIP() << kSnmpd << " is not installed (Debian package snmpd)";
  const fs::path folder = velmora::test::currentTestRoot() / "snmpd";
  const uint16_t port = freeUdpPort();
  Snmpd snmpd;
  ASSERT_TRUE(snmpd.start(folder, port));
  setenv("VELMORA_QELIDSD_PORT", std::to_string(port).c_str(), 1);
  DiscoveryPlugin plugin;
  plugin.load();
  Results results;
  results.parse = plugin.parseDeviceId;
  const tagPDSearchInfo r =
      searchRequest(PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY, "127.0.0.1", 500, kCommunity);
  unsigned result = PD_NOT_FOUND;
  // snmpd answers once it has read its configuration: ask again for at most 10 s.
  for (int attempt = 0; attempt < 20 && result != PD_FOUND; ++attempt)
    result = plugin.searchPrinter(&r, &Results::notify, nullptr, &results);
  snmpd.stop();
  ASSERT_EQ(result, PD_FOUND) << velmora::test::readFile(folder / "snmpd.log");
  ASSERT_EQ(results.found.size(), 1u);
  const Found& f = results.found[0];
  EXPECT_STREQ(f.record.port, "127.0.0.1");
  EXPECT_STREQ(f.record.deviceName, "VZ-R1");
  EXPECT_STREQ(f.record.serialNo, "R0001");
  EXPECT_EQ(f.pairs.at("MDL"), "VZ-R1");
  EXPECT_EQ(f.flags, PD_SUPPORTS_QOLT);
}

}  // namespace
}  // namespace discovery_test
