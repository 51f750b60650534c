/*
 * Supplies the clock, sleep, network, random seed, locale, time zone and system details that other
 * code reads through one shared Environment. Setting an environment fills each function left empty
 * with a default built on POSIX calls, environment variables and files under /proc and /etc, then
 * publishes the result as an immutable object behind a mutex. Readers get a shared pointer, so one
 * they already hold stays valid after a replacement. If nothing was set, the first read installs
 * the defaults.
 */
#include "statlyn4/environment.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace velmora::analytics {
namespace {

double systemNow() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

void systemSleep(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// True when a routing table lists a default route that is up on an interface other than the
// loopback. ipv6 tells the table's layout apart.
bool tableHasDefaultRoute(const char* path, bool ipv6) {
  // A table that cannot be opened yields no lines and so counts as having no default route.
  std::ifstream in(path);
  std::string line;
  for (int lines = 0; lines < 4096 && std::getline(in, line); ++lines) {
    std::istringstream fields(line);
    std::string a, b, c, d, e, f, g, h, i, j;
    unsigned long flags = 0;
    if (ipv6) {
      // destination, prefix length, source, source length, next hop, metric, refs, use, flags, name
      if (!(fields >> a >> b >> c >> d >> e >> f >> g >> h >> i >> j)) continue;
      // The flags column is hexadecimal, and bit 0x1 marks a route that is up.
      flags = std::strtoul(i.c_str(), nullptr, 16);
      if (a == std::string(32, '0') && b == "00" && j != "lo" && (flags & 0x1)) return true;
    } else {
      // name, destination, gateway, flags, ...
      if (!(fields >> a >> b >> c >> d)) continue;
      flags = std::strtoul(d.c_str(), nullptr, 16);
      // An all-zero destination is the default route: flags "0003" on eth0 pass. The table's
      // heading line is turned away here too, as its second column is a word.
      if (b == "00000000" && a != "lo" && (flags & 0x1)) return true;
    }
  }
  return false;
}

bool defaultRouteIsUp() {
  return tableHasDefaultRoute("/proc/net/route", false) || tableHasDefaultRoute("/proc/net/ipv6_route", true);
}

uint64_t systemSeed() {
  std::random_device device;
  // The device gives 32 bits a call, so two draws fill the upper and lower halves of the seed.
  return (uint64_t{device()} << 32) ^ device();
}

std::string environmentLocale() {
  // First match wins, in the POSIX order of precedence; a variable set to an empty text counts as
  // unset.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "";
}

// "ja_JP.UTF-8@mod" -> "ja_JP"; the C locale is the platform's POSIX locale.
std::string systemLocaleIdentifier() {
  std::string locale = environmentLocale();
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return "en_US_POSIX";
  return locale;
}

// Takes the part between the first and second underscore: "ja_JP" gives "JP", and the fallback
// "en_US_POSIX" gives "US". A bare language such as "ja" has no country.
std::optional<std::string> countryOf(const std::string& identifier) {
  const size_t underscore = identifier.find('_');
  if (underscore == std::string::npos) return std::nullopt;
  std::string country = identifier.substr(underscore + 1);
  country = country.substr(0, country.find('_'));
  if (country.empty()) return std::nullopt;
  return country;
}

// "/usr/share/zoneinfo/Asia/Tokyo" gives "Asia/Tokyo"; a path without the marker gives an empty
// text, which the caller takes as not found.
std::string zoneAfterZoneinfo(const std::string& path) {
  const std::string marker = "zoneinfo/";
  const size_t at = path.find(marker);
  return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

std::string systemTimeZoneName() {
  // TZ overrides the system files. Both ":Asia/Tokyo" and a full zoneinfo path are reduced to the
  // zone name, and an empty outcome falls through to the files.
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string zone = tz[0] == ':' ? tz + 1 : tz;
    if (zone.find("zoneinfo/") != std::string::npos) zone = zoneAfterZoneinfo(zone);
    if (!zone.empty()) return zone;
  }
  std::ifstream file("/etc/timezone");
  std::string line;
  if (std::getline(file, line) && !line.empty()) return line;
  char target[PATH_MAX];
  // readlink writes no terminating zero, so the text is built from the returned length. A failure,
  // as when the file is not a link, gives -1 and leads to "UTC".
  const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
  if (n > 0) {
    const std::string zone = zoneAfterZoneinfo(std::string(target, static_cast<size_t>(n)));
    if (!zone.empty()) return zone;
  }
  return "UTC";
}

OsVersion systemOsVersion() {
  OsVersion version;
  struct utsname names {};
  if (uname(&names) != 0) return version;
  // "6.1.0-18-amd64": the leading numbers.
  long* parts[] = {&version.major, &version.minor, &version.patch};
  const char* p = names.release;
  for (long* part : parts) {
    char* end = nullptr;
    *part = std::strtol(p, &end, 10);
    // Stops at the first part not followed by a dot: "6.1.0-18-amd64" fills 6, 1 and 0, while
    // "6.1-rc" leaves patch as it was initialised.
    if (end == p || *end != '.') break;
    p = end + 1;
  }
  return version;
}

std::optional<std::string> systemMachine() {
  struct utsname names {};
  if (uname(&names) != 0 || !names.machine[0]) return std::nullopt;
  return std::string(names.machine);
}

const std::shared_ptr<RunLoop>& defaultRunLoop() {
  // The pointer is deliberately never freed, so the shared run loop is not torn down by static
  // destruction at exit.
  static const auto* loop = new std::shared_ptr<RunLoop>(makeThreadRunLoop());
  return *loop;
}

std::shared_ptr<const Environment> completed(Environment e) {
  if (!e.now) e.now = systemNow;
  if (!e.sleep) e.sleep = systemSleep;
  if (!e.networkReachable) e.networkReachable = defaultRouteIsUp;
  if (!e.randomSeed) e.randomSeed = systemSeed;
  if (!e.runLoop) e.runLoop = defaultRunLoop();
  if (!e.localeIdentifier) e.localeIdentifier = systemLocaleIdentifier;
  // Reads the system locale directly: supplying only localeIdentifier does not change the default
  // country.
  if (!e.countryCode) e.countryCode = [] { return countryOf(systemLocaleIdentifier()); };
  if (!e.timeZoneName) e.timeZoneName = systemTimeZoneName;
  if (!e.screenSize) e.screenSize = [] { return ScreenSize{}; };
  if (!e.osVersion) e.osVersion = systemOsVersion;
  if (!e.machine) e.machine = systemMachine;
  return std::make_shared<const Environment>(std::move(e));
}

// Never destroyed: transfers and timers may still read it while the process ends.
struct Slot {
  std::mutex mutex;
  std::shared_ptr<const Environment> current;
};

Slot& slot() {
  static Slot* s = new Slot;
  return *s;
}

}  // namespace

void setEnvironment(Environment e) {
  // Completed before the lock is taken, so the mutex is held only for the exchange.
  std::shared_ptr<const Environment> next = completed(std::move(e));
  std::lock_guard lock(slot().mutex);
  slot().current = std::move(next);
}

std::shared_ptr<const Environment> environment() {
  std::lock_guard lock(slot().mutex);
  // Completing under the lock makes concurrent first callers share one object. The mutex is not
  // recursive, so nothing called from here may come back to environment().
  if (!slot().current) slot().current = completed({});
  return slot().current;
}

}  // namespace velmora::analytics
