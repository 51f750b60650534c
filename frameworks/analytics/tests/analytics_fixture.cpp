/*
 * Builds the environment the analytics tests run in and the helpers that drive and inspect a run.
 * The functions install() hands over read the FakeSystem's clock and reachability at each call, so
 * changes to them act at once, while collection, runLoop and adjust take effect only through
 * another install(). After installFakeSystem(), completedPass() drives a dispatch, and logText()
 * and hitFiles() show what it left behind.
 */
#include "analytics_fixture.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "archive.h"
#include "process_object.h"
#include "request_service.h"
#include "statlyn4/log.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace velmora::analytics;

namespace velmora::analytics::test {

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
      // The lock covers only the record, so sleeps() can be read while the real sleep below goes
      // on.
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
  // Runs after the defaults are set, so a test can replace any of them.
  if (adjust) adjust(e);
  setEnvironment(std::move(e));
}

FakeSystem& installFakeSystem() {
  // A run starts as a process would: the framework's process-wide objects are made afresh on
  // their next use (the previous run's user folders and settings are gone) over a new system.
  // Earlier systems are kept, as threads of earlier runs may still read their clocks.
  startAsNewProcess();
  // The vector is never destroyed, and it holds pointers, so its growth doesn't move a system
  // whose address the installed functions captured.
  static auto* systems = new std::vector<std::unique_ptr<FakeSystem>>;
  FakeSystem& system = *systems->emplace_back(std::make_unique<FakeSystem>());
  system.install();
  return system;
}

int refusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Port 0 lets the kernel choose a free port, which getsockname() reads back; the socket never
  // listens.
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

bool completedPass() {
  // The callback shares the promise, so it stays valid if the callback runs after the wait below
  // has given up.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  CGARequestService::getInstance().dispatch([done] { done->set_value(); });
  return finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

std::string logText() { return velmora::test::readFile(CGALog::getInstance().logFilePath()); }

std::vector<std::string> hitFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (fs::recursive_directory_iterator it(CGAArchive::getSaveDir(), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".qdt") files.push_back(it->path().string());
  // Directory order is unspecified, so sorting makes lists comparable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velmora::analytics::test
