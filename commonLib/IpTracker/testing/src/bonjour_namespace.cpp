#include "IpTracker/bonjour_namespace.h"

#include <unistd.h>

#include <cstdio>

#include "test_env.h"

namespace velmora::iptracker::test {
namespace {

std::string runShell(const std::string& command, int* status) {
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

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string BonjourNamespace::unavailableReason() {
  for (const char* tool :
       {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/bin/unshare", "/usr/sbin/ip"})
    if (access(tool, X_OK) != 0) return std::string(tool) + " is missing";
  int status = 0;
  const std::string out =
      runShell("timeout 10 unshare --net --mount --pid --fork --mount-proc true", &status);
  if (status != 0) return "no private namespace can be made here (" + out + ")";
  return {};
}

BonjourNamespace::BonjourNamespace(std::filesystem::path folder,
                                   const std::vector<PublishedService>& services)
    : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_ / "services");
  std::filesystem::create_directories(folder_ / "work");
  for (const PublishedService& s : services)
    velmora::test::writeFile(folder_ / "services" / (s.name + ".service"),
                             "<?xml version=\"1.0\" standalone='no'?>\n<service-group>\n  <name>" + s.name +
                                 "</name>\n  <service><type>" + s.type + "</type><port>" +
                                 std::to_string(s.port) + "</port></service>\n</service-group>\n");
}

std::string BonjourNamespace::run(const std::string& command, int* status) const {
  // libdbus under Avahi's client library trips ThreadSanitizer in a ThreadSanitizer build.
  return runShell(
      "TSAN_OPTIONS=\"$TSAN_OPTIONS:suppressions=" BONJOUR_TSAN_SUPPRESSIONS
      "\" timeout 90 unshare --net --mount --pid --fork --mount-proc " BONJOUR_NAMESPACE_SCRIPT " " +
          quoted((folder_ / "services").string()) + " " + quoted((folder_ / "work").string()) + " " + command,
      status);
}

std::string BonjourNamespace::daemonLog() const {
  return velmora::test::readFile(folder_ / "work" / "avahi.log");
}

}  // namespace velmora::iptracker::test
