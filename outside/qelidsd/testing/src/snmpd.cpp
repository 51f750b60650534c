/*
 * Runs a real snmpd for tests, either one agent on loopback or two inside a private namespace.
 * Both ways build their configuration text with the same function and write it to a folder of the
 * caller's, where the agents' logs are read back later. The loopback agent is a child process
 * whose pid is the only record that it runs, so starting and stopping both go through that pid.
 * The namespace variant keeps no process between calls: each run is one bounded shell command.
 */
#include "qelidsd/snmpd.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/request_channel.h"
#include "test_env.h"

namespace velmora::qelidsd::test {

uint16_t freeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0 from the zeroed address, so bind lets the kernel choose one and getsockname
  // reads it back.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  close(fd);
  return ntohs(a.sin_port);
}

bool Snmpd::installed() { return access(kPath, X_OK) == 0; }

std::string snmpdConfig(const std::string& community, const std::string& source,
                        const std::vector<SnmpdObject>& objects) {
  std::string config = "rocommunity " + community + (source.empty() ? "" : " " + source) + "\n";
  // The leading dot makes the identifier absolute, for example: override .1.3.6.1.2.1.25.3.2.1.3.1
  // octet_str "VZ-R1".
  for (const SnmpdObject& object : objects)
    config += "override ." + object.oid + " octet_str \"" + object.octets + "\"\n";
  return config;
}

bool Snmpd::start(const std::filesystem::path& folder, uint16_t port, const std::string& community,
                  const std::vector<SnmpdObject>& objects) {
  // An agent still running is ended first, since its pid is about to be overwritten and could then
  // no longer be stopped or reaped.
  stop();
  folder_ = folder;
  velmora::test::writeFile(folder / "snmpd.conf", snmpdConfig(community, "127.0.0.1", objects));
  std::filesystem::create_directories(folder / "persistent");
  const std::string conf = (folder / "snmpd.conf").string(), logFile = (folder / "snmpd.log").string(),
                    pidFile = (folder / "snmpd.pid").string(),
                    listen = "udp:127.0.0.1:" + std::to_string(port),
                    persistent = (folder / "persistent").string();
  pid_ = fork();
  if (pid_ == 0) {
    // Its own persistent folder, and no MIB files read: nothing of the machine's agent is touched.
    setenv("SNMP_PERSISTENT_DIR", persistent.c_str(), 1);
    setenv("MIBS", "", 1);
    // -f keeps the agent in this very process, so pid_ is the one stop() signals; -C with -c reads
    // our configuration alone.
    execl(kPath, kPath, "-f", "-C", "-c", conf.c_str(), "-r", "-Lf", logFile.c_str(), "-p", pidFile.c_str(),
          "-I", "-hr_device,hr_system,hr_storage,hr_filesys,hr_swrun", listen.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails; _exit keeps the child from running the test process's exit
    // handlers.
    _exit(127);
  }
  return pid_ > 0;
}

void Snmpd::stop() {
  // Also guards kill(): a pid of -1 would signal every process the test may signal.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!velmora::platform::reapChild(pid_, 5000)) {  // then it is killed
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

std::string Snmpd::log() const { return velmora::test::readFile(folder_ / "snmpd.log"); }

std::string SnmpNamespace::unavailableReason() {
  return velmora::test::privateNamespaceUnavailable(
      {Snmpd::kPath, "/usr/bin/unshare", "/usr/sbin/ip", "/usr/bin/ss"});
}

SnmpNamespace::SnmpNamespace(std::filesystem::path folder, const std::string& community,
                             const std::vector<SnmpdObject>& objects)
    : folder_(std::move(folder)) {
  // No source restriction here: the queries come from the printer networks, not from 127.0.0.1.
  velmora::test::writeFile(folder_ / "snmpd.conf", snmpdConfig(community, "", objects));
}

std::string SnmpNamespace::run(const std::string& command, bool defaultRoute, int* status) const {
  // Old agent folders go first, so agentLogs() can't return the logs of an earlier run.
  for (const char* agent : {"printer1", "printer2"}) std::filesystem::remove_all(folder_ / agent);
  return velmora::test::runShell(
      "timeout 90 unshare --net --mount --pid --fork --mount-proc " SNMP_NAMESPACE_SCRIPT " '" +
          folder_.string() + "' " + (defaultRoute ? "default-route " : "none ") + command,
      status);
}

std::string SnmpNamespace::agentLogs() const {
  return velmora::test::readFile(folder_ / "printer1/snmpd.log") +
         velmora::test::readFile(folder_ / "printer2/snmpd.log");
}

}  // namespace velmora::qelidsd::test
