/*
 * Prepares a folder of Avahi service definitions and runs shell commands against them in fresh
 * Linux namespaces. The constructor creates the "services" and "work" subfolders, which must exist
 * before name service texts are written or a command is run. The folder is the only state kept
 * between calls: each run hands both subfolders to the namespace script, and the daemon's log is
 * read back from "work".
 */
#include "IpTracker/bonjour_namespace.h"

#include "test_env.h"

namespace velmora::iptracker::test {
namespace {

// Makes one shell word of a text. A single quote closes the quoting, is added escaped and reopens
// it: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string BonjourNamespace::unavailableReason() {
  return velmora::test::privateNamespaceUnavailable(
      {"/usr/sbin/avahi-daemon", "/usr/bin/dbus-daemon", "/usr/bin/unshare", "/usr/sbin/ip"});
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

void BonjourNamespace::setNameService(const std::string& nsswitch, const std::string& resolvConf) const {
  velmora::test::writeFile(folder_ / "work" / "nsswitch.conf", nsswitch);
  velmora::test::writeFile(folder_ / "work" / "resolv.conf", resolvConf);
}

// The folders are quoted, but command is appended as it is so the shell can split it. --fork is
// needed with --pid: the child becomes the first process there, and its end kills the others.
std::string BonjourNamespace::run(const std::string& command, int* status) const {
  // libdbus under Avahi's client library trips ThreadSanitizer in a ThreadSanitizer build.
  return velmora::test::runShell(
      "TSAN_OPTIONS=\"$TSAN_OPTIONS:suppressions=" BONJOUR_TSAN_SUPPRESSIONS
      "\" timeout 90 unshare --net --mount --pid --fork --mount-proc " BONJOUR_NAMESPACE_SCRIPT " " +
          quoted((folder_ / "services").string()) + " " + quoted((folder_ / "work").string()) + " " + command,
      status);
}

std::string BonjourNamespace::daemonLog() const {
  return velmora::test::readFile(folder_ / "work" / "avahi.log");
}

}  // namespace velmora::iptracker::test
