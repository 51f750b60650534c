#include "analytics_fixture.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "archive.h"
#include "statlyn4/log.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace velmora::analytics;

namespace statlyn4::test {

std::vector<double> FakeSystem::sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

void FakeSystem::install() {
  Environment e;
  e.collection = collection;
  e.now = [this] { return clock.load(); };
  e.sleep = [this](double seconds) {
    {
      std::lock_guard lock(mutex_);
      sleeps_.push_back(seconds);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  };
  e.networkReachable = [this] { return reachable.load(); };
  e.randomSeed = [] { return uint64_t{20261219}; };
  e.runLoop = runLoop;
  e.localeIdentifier = [] { return std::string("en_US"); };
  e.countryCode = [] { return std::optional<std::string>("US"); };
  e.timeZoneName = [] { return std::string("Asia/Tokyo"); };
  e.screenSize = [] { return ScreenSize{}; };
  e.osVersion = [] { return OsVersion{12, 4, 1}; };
  e.machine = [] { return std::optional<std::string>("x86_64"); };
  if (adjust) adjust(e);
  setEnvironment(std::move(e));
}

FakeSystem& installFakeSystem() {
  static FakeSystem* system = new FakeSystem;
  system->install();
  return *system;
}

std::string logText() { return velmora::test::readFile(CGALog::getInstance().logFilePath()); }

std::vector<std::string> hitFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(CGAArchive::getSaveDir(), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".qdt") files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace statlyn4::test
