#pragma once
// For tests: a real avahi-daemon that publishes printer services, inside a private network,
// mount and PID namespace (unshare) with a veth pair and its own D-Bus system bus, so that
// nothing is sent on the machine's interfaces and every daemon ends with the command run in it.
//
//   BonjourNamespace bonjour(folder, {{"Lab Printer A", "_velmora-vrmp._tcp", 8631}});
//   if (!BonjourNamespace::unavailableReason().empty()) GTEST_SKIP() << ...;
//   int status = 0;
//   std::string out = bonjour.run("/path/to/probe 6 5000", &status);

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::iptracker::test {

struct PublishedService {
  std::string name;
  std::string type;  // "_x._tcp"
  uint16_t port = 0;
};

class BonjourNamespace {
 public:
  // Empty when a namespace with the daemon can be made here; otherwise why not, for a skip.
  static std::string unavailableReason();

  // folder receives the service files, the daemons' configurations and their logs.
  BonjourNamespace(std::filesystem::path folder, const std::vector<PublishedService>& services);

  // Name lookups in later runs use these texts as /etc/nsswitch.conf and /etc/resolv.conf, bound
  // over the machine's files in the run's own mount namespace only.
  void setNameService(const std::string& nsswitch, const std::string& resolvConf) const;

  // Runs command (a shell command line) in a fresh namespace once the daemon has published the
  // services; its standard output and error, and its exit status in *status. Bounded to 90 s.
  std::string run(const std::string& command, int* status) const;
  // What the daemon logged in the last run.
  std::string daemonLog() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace velmora::iptracker::test
