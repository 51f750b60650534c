// The Bonjour search through the fake browser: what is reported, which type is browsed, and how
// the batch end, the timer and a failing browser end it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "PDiscovery/fake_service_browser.h"
#include "bonjour_discovery.h"
#include "search_driver.h"
#include "search_helpers.h"
#include "waits.h"

namespace velmora::pdiscovery::test {
namespace {

using Clock = std::chrono::steady_clock;

unsigned search(Collector& c, uint32_t timeoutMs = 3000, uint32_t options = 0, const char* text = nullptr) {
  const tagPDSearchInfo r = searchRequest(PD_SEARCH_BONJOUR | options, "", timeoutMs, 0, text);
  return searchPrinter(&r, &Collector::notify, nullptr, &c);
}

TEST(BonjourSearch, OneBatchGivesOneReportPerService) {
  FakeServiceBrowser browser;
  browser.batch = {{"Lab A", "_velmora-vrmp._tcp", "local"},
                   {"Lab A", "_velmora-vrmp._tcp", "local"},  // the same service on another interface
                   {"Lab B", "_velmora-vrmp._tcp.", "local."},
                   {"Lab C", "_velmora-vrmp._tcp", "local"}};
  ScopedServiceBrowser use(browser);
  Collector c;
  EXPECT_EQ(search(c), PD_FOUND);
  ASSERT_EQ(c.seen.size(), 3u);
  EXPECT_EQ(c.calls, 3);
  const SeenPrinter& a = c.seen[0];
  EXPECT_STREQ(a.record.deviceName, "Lab A");
  EXPECT_STREQ(a.record.serviceName, "Lab A._velmora-vrmp._tcp.local.");
  EXPECT_STREQ(c.seen[1].record.serviceName, "Lab B._velmora-vrmp._tcp.local.");
  EXPECT_STREQ(a.record.serialNo, "");
  EXPECT_STREQ(a.record.port, "");
  EXPECT_EQ(+a.record.reserved, -1);
  EXPECT_EQ(+a.record.ipv4Search, -1);
  EXPECT_EQ(+a.record.portType, PD_PORT_BONJOUR);
  EXPECT_EQ(+a.record.locationId, 0u);
  EXPECT_EQ(+a.record.nicIndex, 0u);
  EXPECT_TRUE(a.pairs.empty());
  EXPECT_EQ(a.countInCall, 1u);
  EXPECT_EQ(browser.started(), (std::vector<std::string>{"_velmora-vrmp._tcp|"}));
}

TEST(BonjourSearch, ServiceTypeComesFromTheRequestOnlyWhenAskedAndGiven) {
  FakeServiceBrowser browser;
  ScopedServiceBrowser use(browser);
  Collector c;
  EXPECT_EQ(search(c, 3000, PD_OPTION_SERVICE_TYPE, "_other._tcp."), PD_NOT_FOUND);
  EXPECT_EQ(search(c, 3000, PD_OPTION_SERVICE_TYPE, ""), PD_NOT_FOUND);
  EXPECT_EQ(search(c, 3000, 0, "_other._tcp."), PD_NOT_FOUND);
  EXPECT_EQ(browser.started(),
            (std::vector<std::string>{"_other._tcp|", "_velmora-vrmp._tcp|", "_velmora-vrmp._tcp|"}));
}

TEST(BonjourSearch, TimerBelowOneSecondStopsBrowsingAtOnce) {
  FakeServiceBrowser browser;
  browser.batch = {{"Lab A", "_velmora-vrmp._tcp", "local"}};
  ScopedServiceBrowser use(browser);
  Collector c;
  EXPECT_EQ(search(c, 999), PD_NOT_FOUND);
  EXPECT_EQ(c.calls, 0);
}

TEST(BonjourSearch, TimerEndsABatchThatNeverEnds) {
  FakeServiceBrowser browser;
  browser.endsBatch = false;
  browser.batch = {{"Lab A", "_velmora-vrmp._tcp", "local"}};
  ScopedServiceBrowser use(browser);
  Collector c;
  const auto start = Clock::now();
  EXPECT_EQ(search(c, 1999), PD_FOUND);  // a 1 s timer: whole seconds of the time-out
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(elapsed, 1.999);  // a timer of the whole 1999 ms would take at least as long
  EXPECT_EQ(c.calls, 1);
}

TEST(BonjourSearch, OverlongFullNameIsNotReported) {
  FakeServiceBrowser browser;
  const std::string longest(255 - std::string("._velmora-vrmp._tcp.local.").size(), 'n');
  browser.batch = {{longest, "_velmora-vrmp._tcp", "local"}, {longest + "x", "_velmora-vrmp._tcp", "local"}};
  ScopedServiceBrowser use(browser);
  Collector c;
  EXPECT_EQ(search(c), PD_FOUND);
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(std::string(c.seen[0].record.serviceName).size(), 255u);
}

TEST(BonjourSearch, BrowserThatCannotRunIsAnError) {
  for (bool startFails : {true, false}) {
    FakeServiceBrowser browser;
    browser.startFails = startFails;
    browser.failsAfterBatch = !startFails;
    ScopedServiceBrowser use(browser);
    Collector c;
    EXPECT_EQ(search(c), PD_ERROR) << startFails;
  }
}

// Without the DNS-SD daemon the search says why it could not run, not that it found nothing.
TEST(BonjourSearch, WithoutTheDaemonTheSearchIsUnavailable) {
  FakeServiceBrowser browser;
  browser.startFails = true;
  browser.refusal = BrowseRefusal::NoDaemon;
  ScopedServiceBrowser use(browser);
  Collector c;
  EXPECT_EQ(search(c), PD_BROWSER_UNAVAILABLE);
  EXPECT_EQ(c.calls, 0);
}

// A failed search reports no record, also of services the browser delivered before it failed.
TEST(BonjourSearch, ABrowserThatFailsAfterDeliveringReportsNothing) {
  FakeServiceBrowser browser;
  browser.batch = {{"Lab A", "_velmora-vrmp._tcp", "local"}, {"Lab B", "_velmora-vrmp._tcp", "local"}};
  browser.failsAfterBatch = true;
  ScopedServiceBrowser use(browser);
  Collector c;
  EXPECT_EQ(search(c), PD_ERROR);
  EXPECT_EQ(c.calls, 0);
  EXPECT_TRUE(c.seen.empty());
}

// A browser that stops answering after delivering services: what it found is reported, and the
// search says that services may be missing.
TEST(BonjourSearch, ABrowserThatStopsAnsweringReportsWhatItFoundAsIncomplete) {
  FakeServiceBrowser browser;
  browser.batch = {{"Lab A", "_velmora-vrmp._tcp", "local"}, {"Lab B", "_velmora-vrmp._tcp", "local"}};
  browser.endsBatch = false;
  browser.hangsAfterBatch = true;
  ScopedServiceBrowser use(browser);
  PDBonjourSearch::setAbandonWaitForTesting(std::chrono::milliseconds(100));
  Collector c;
  EXPECT_EQ(search(c, 1000), PD_INCOMPLETE);
  EXPECT_EQ(c.calls, 2);
  ASSERT_EQ(c.seen.size(), 2u);
  EXPECT_STREQ(c.seen[1].record.serviceName, "Lab B._velmora-vrmp._tcp.local.");
  // The browse thread left behind ends before its browser goes.
  browser.release();
  EXPECT_TRUE(velmora::test::waitUntil([&] { return browser.sessionsEnded() == 1; }));
  PDBonjourSearch::setAbandonWaitForTesting(std::chrono::milliseconds(180000));
}

}  // namespace
}  // namespace velmora::pdiscovery::test
