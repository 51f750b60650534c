// PDSearchPrinter's driver: argument checks, the search kind of each type, the cancel thread and
// the results of a search of type 0.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "PDiscovery/fake_service_browser.h"
#include "PDiscovery/fake_usb_backend.h"
#include "search_driver.h"
#include "search_helpers.h"

namespace velmora::pdiscovery::test {

using usbprinter::test::deviceIdAnswer;
using usbprinter::test::FakeUsbBus;
namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(SearchDriver, MissingRequestOrNotifyIsAnError) {
  Collector c;
  const tagPDSearchInfo r = searchRequest(PD_SEARCH_USB);
  EXPECT_EQ(searchPrinter(nullptr, &Collector::notify, nullptr, &c), PD_ERROR);
  EXPECT_EQ(searchPrinter(&r, nullptr, nullptr, &c), PD_ERROR);
}

TEST(SearchDriver, TypeZeroCombinesItsHalves) {
  const struct {
    unsigned v4, v6, result;
  } cases[] = {
      {0, 0, 0},
      {0, 2, 0},
      {0, 1, 1},
      {0, 3, 3},
      {0, 260, 260},
      {2, 0, 0},
      {2, 2, 2},
      {2, 3, 3},
      {2, 1, 1},
      {1, 0, 1},
      {3, 0, 3},
      {260, 2, 260},
      // Devices that cannot be managed weigh less than a printer found; lost answers weigh most.
      {4, 0, 0},
      {0, 4, 0},
      {4, 2, 4},
      {2, 4, 4},
      {4, 4, 4},
      {4, 1, 1},
      {3, 4, 3},
      {6, 0, 6},
      {0, 6, 6},
      {6, 2, 6},
      {4, 6, 6},
      {6, 1, 1},
      {6, 3, 3},
      {260, 6, 260},
  };
  for (const auto& c : cases) EXPECT_EQ(combineResults(c.v4, c.v6), c.result) << c.v4 << "," << c.v6;
}

// A UDP socket on loopback that the stand-in's broadcast target points at: whatever a search
// would send without an address arrives here.
class BroadcastWatch {
 public:
  BroadcastWatch() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    setenv("VELMORA_QELIDSD_PORT", std::to_string(ntohs(a.sin_port)).c_str(), 1);
    setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.0.0.1", 1);
    setenv("VELMORA_QELIDSD_MULTICAST_ADDRESS", "::1", 1);
  }
  ~BroadcastWatch() { close(fd_); }
  bool received() const {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
  }

 private:
  int fd_ = -1;
};

TEST(SearchDriver, AddressSearchWithoutAddressFindsNothingAndSendsNothing) {
  BroadcastWatch watch;
  for (uint32_t type : {PD_SEARCH_SNMP_V4, PD_SEARCH_SNMP_V6}) {
    Collector c;
    const tagPDSearchInfo r = searchRequest(type, "", 300);
    EXPECT_EQ(searchPrinter(&r, &Collector::notify, nullptr, &c), PD_NOT_FOUND) << type;
    EXPECT_EQ(c.calls, 0);
  }
  EXPECT_FALSE(watch.received());
  Collector c;
  const tagPDSearchInfo broadcast = searchRequest(PD_SEARCH_SNMP_MULTICAST, "", 300);
  EXPECT_EQ(searchPrinter(&broadcast, &Collector::notify, nullptr, &c), PD_NOT_FOUND);
  EXPECT_TRUE(watch.received());  // the watch itself works
}

TEST(SearchDriver, EveryOtherTypeIsAUsbSearch) {
  FakeUsbBus usb;
  usb.specs.push_back({0x01000000, 1, {{0, 0, 7, 1}}, deviceIdAnswer("CMD:QOLT;MDL:U1;"), true, 0});
  ScopedUsbBackend use(usb);
  for (uint32_t type : {3u, 4u, 5u, 7u, 0xFFFFu}) {
    Collector c;
    const tagPDSearchInfo r = searchRequest(type | PD_OPTION_COMMUNITY, "", 100, 0, "ignored");
    EXPECT_EQ(searchPrinter(&r, &Collector::notify, nullptr, &c), PD_FOUND) << type;
    ASSERT_EQ(c.seen.size(), 1u);
    EXPECT_EQ(+c.seen[0].record.portType, PD_PORT_USB);
  }
}

TEST(SearchDriver, NoCancelQueryWithoutIntervalOrCallback) {
  FakeServiceBrowser browser;
  browser.endsBatch = false;
  ScopedServiceBrowser use(browser);
  Collector c;
  c.cancelAtQuery = 1;
  const tagPDSearchInfo noInterval = searchRequest(PD_SEARCH_BONJOUR, "", 1500, 0);
  EXPECT_EQ(searchPrinter(&noInterval, &Collector::notify, &Collector::cancelQuery, &c), PD_NOT_FOUND);
  const tagPDSearchInfo noCallback = searchRequest(PD_SEARCH_BONJOUR, "", 1500, 1);
  EXPECT_EQ(searchPrinter(&noCallback, &Collector::notify, nullptr, &c), PD_NOT_FOUND);
  EXPECT_EQ(c.cancelQueries, 0);
}

TEST(SearchDriver, CancelEndsTheSearchWithinOneInterval) {
  FakeServiceBrowser browser;
  browser.endsBatch = false;  // only the timer (30 s) or a cancel ends it
  browser.batch = {{"Lab", "_velmora-vrmp._tcp", "local"}};
  ScopedServiceBrowser use(browser);
  Collector c;
  c.cancelAtQuery = 2;
  const tagPDSearchInfo r = searchRequest(PD_SEARCH_BONJOUR, "", 30000, 1);
  EXPECT_EQ(searchPrinter(&r, &Collector::notify, &Collector::cancelQuery, &c), PD_CANCELLED);
  const double afterCancel = secondsSince(c.cancelledAt);
  EXPECT_EQ(c.cancelQueries, 2);  // the query that said so was the last
  EXPECT_EQ(c.calls, 1);          // reported before the cancel, and the result is still "cancelled"
  EXPECT_LT(afterCancel, 1.0);    // within the interval after it, not at the 30 s timer
}

TEST(SearchDriver, ZeroTimeoutMeansTenSeconds) {
  FakeServiceBrowser browser;
  browser.endsBatch = false;
  ScopedServiceBrowser use(browser);
  Collector c;
  c.cancelAtQuery = 1;
  // Taken as 0 the timer would stop browsing at once (result 2); taken as 10 s it still runs
  // when the cancel comes after 1 s.
  const tagPDSearchInfo r = searchRequest(PD_SEARCH_BONJOUR, "", 0, 1);
  EXPECT_EQ(searchPrinter(&r, &Collector::notify, &Collector::cancelQuery, &c), PD_CANCELLED);
}

}  // namespace
}  // namespace velmora::pdiscovery::test
