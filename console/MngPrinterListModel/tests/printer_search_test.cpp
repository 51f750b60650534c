// The search list against a stand-in discovery plug-in with canned printers: what a batch adds,
// the requests each search type sends, the port option and extended support, cancelling, and the
// community name kept out of the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "MngPrinterListModel/MngSearchPrinterList.h"
#include "platform/bundle.h"
#include "velmora/discovery.h"
#include "waits.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

// What the user interface hears of a search.
class SearchScreen : public ISearchResultCb {
 public:
  void SearchPrinterNotifyCallback() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++batches;
  }
  void SearchPrinterCompleteCallback(int result) override {
    std::lock_guard<std::mutex> lock(mutex_);
    completed = result;
    searchingAtCompletion = list && list->IsSearching();
    done_.notify_all();
  }
  int WaitCompletion() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(10), [&] { return completed != -1; });
    return completed;
  }

  const CMngSearchPrinterList* list = nullptr;
  int batches = 0;
  int completed = -1;
  bool searchingAtCompletion = true;

 private:
  std::mutex mutex_;
  std::condition_variable done_;
};

class PrinterSearch : public ::testing::Test {
 protected:
  int Search(int type, const char* address, uint32_t cancelInterval = 0,
             const char* community = "public-7f3a") {
    screen.list = &list;
    screen.completed = -1;
    EXPECT_TRUE(list.SearchPrinter(&screen, type, address, 1000, 3, cancelInterval, community));
    return screen.WaitCompletion();
  }
  tagPDSearchInfo LastRequest(std::string& option) {
    velmora::platform::Bundle stub(velmora::platform::mainBundle().builtInPlugInsPath + "/" +
                                   PDISCOVERY_BUNDLE_NAME);
    auto last = reinterpret_cast<void (*)(tagPDSearchInfo*, char*)>(stub.symbol("DiscoveryStubLastRequest"));
    tagPDSearchInfo request{};
    char text[256] = {};
    if (last) last(&request, text);
    option = text;
    return request;
  }

  velmora::logger::test::ScopedTestLogger log;
  CMngSearchPrinterList list{nullptr};
  SearchScreen screen;
};

TEST_F(PrinterSearch, ABatchAddsItsQoltPrintersAndNotifiesOnce) {
  EXPECT_EQ(Search(SEARCH_IPV4_ADDRESS, "batch"), 0);
  EXPECT_EQ(screen.batches, 1);
  EXPECT_FALSE(screen.searchingAtCompletion) << "the flag clears before the completion";
  const std::vector<CBasePrinterInfo> found = list.GetPrinterList()->GetPrinterInfoList();
  ASSERT_EQ(found.size(), 2u) << "the Bonjour printer whose device id cannot be read is left out";
  EXPECT_EQ(found[0].PortName(), "10.0.0.1");
  EXPECT_EQ(found[0].PortType(), "ipv4");
  EXPECT_EQ(found[0].PortOption(), "262144");
  EXPECT_TRUE(found[0].IsExtendedQoltSupported());
  EXPECT_EQ(found[0].NicIndex(), 2);
  EXPECT_EQ(found[1].PortOption(), "0");
  EXPECT_FALSE(found[1].IsExtendedQoltSupported());
  EXPECT_TRUE(log.logged("GetDeviceID() failed. printer=No QOLT._velmora-vrmp._tcp.local."));

  EXPECT_EQ(Search(SEARCH_IPV4_ADDRESS, "empty"), 2);
  EXPECT_EQ(screen.batches, 2) << "an empty batch notifies too";
  EXPECT_EQ(list.GetPrinterList()->GetListSize(), 2u) << "a search does not empty the list";
}

// Bonjour printers are checked here: a search whose every printer is left out found printers
// that cannot be managed, not printers to list; what the plug-in answered passes unchanged, and
// every end of a search is logged.
TEST_F(PrinterSearch, ASearchWhosePrintersAreAllLeftOutFoundNoneThatCanBeManaged) {
  EXPECT_EQ(Search(SEARCH_IPV4_ADDRESS, "bonjour"), PD_NOT_MANAGEABLE);
  EXPECT_EQ(list.GetPrinterList()->GetListSize(), 0u);
  EXPECT_TRUE(log.logged("printer search ended without a full list: 0 found."));
  for (unsigned result : {unsigned{PD_NOT_FOUND}, unsigned{PD_BROWSER_UNAVAILABLE}, unsigned{PD_INCOMPLETE},
                          unsigned{PD_COMMUNITY_SETTING}, 261u})
    EXPECT_EQ(Search(SEARCH_IPV4_ADDRESS, ("result:" + std::to_string(result)).c_str()),
              static_cast<int>(result));
  EXPECT_EQ(Search(SEARCH_IPV4_ADDRESS, "batch"), PD_FOUND);
  EXPECT_TRUE(log.logged("printer search ended: 2 found."));
}

TEST_F(PrinterSearch, EachSearchTypeSendsItsRequest) {
  struct Case {
    int type;
    uint32_t request;
    bool community;
    const char* address;
  };
  const std::string longAddress(300, '1');
  const Case cases[] = {
      {SEARCH_LOCAL_NETWORKS, PD_SEARCH_SNMP_MULTICAST | PD_OPTION_COMMUNITY, true, ""},
      {SEARCH_IPV4_ADDRESS, PD_SEARCH_SNMP_V4 | PD_OPTION_COMMUNITY, true, "127.0.0.4"},
      {SEARCH_IPV6_ADDRESS, PD_SEARCH_SNMP_V6 | PD_OPTION_COMMUNITY, true, longAddress.c_str()},
      {SEARCH_USB, PD_SEARCH_USB, false, ""},
      {SEARCH_BONJOUR, PD_SEARCH_BONJOUR, false, ""}};
  for (const Case& c : cases) {
    Search(c.type, c.address);
    std::string option;
    const tagPDSearchInfo request = LastRequest(option);
    EXPECT_EQ(uint32_t{request.searchType}, c.request) << c.type;
    EXPECT_EQ(option, c.community ? "public-7f3a" : "") << c.type;
    EXPECT_EQ(uint32_t{request.isEachNotify}, c.type == SEARCH_LOCAL_NETWORKS ? 1u : 0u);
    const bool addressed = c.type == SEARCH_IPV4_ADDRESS || c.type == SEARCH_IPV6_ADDRESS;
    EXPECT_EQ(std::string(request.ipaddr), addressed ? std::string(c.address).substr(0, 255) : "") << c.type;
    EXPECT_EQ(uint32_t{request.searchTimeout}, 1000u);  // packed fields: compared by copy
    EXPECT_EQ(uint32_t{request.ttl}, 3u);
  }
  for (const std::string& record : log.records())
    EXPECT_EQ(record.find("public-7f3a"), std::string::npos) << "the community name is never logged";
}

TEST_F(PrinterSearch, CancelIsSeenAtTheNextPoll) {
  screen.list = &list;
  ASSERT_TRUE(list.SearchPrinter(&screen, SEARCH_LOCAL_NETWORKS, "", 1000, 3, 1, ""));
  EXPECT_TRUE(list.IsSearching());
  list.CancelPrinter();
  EXPECT_EQ(screen.WaitCompletion(), 1);
  std::string option;
  EXPECT_EQ(uint32_t{LastRequest(option).cancelInterval}, 1u) << "the poll interval reaches the plug-in";
  // The stand-in polls only when asked to: what the list must do is ask for no poll.
  EXPECT_EQ(Search(SEARCH_LOCAL_NETWORKS, "", 0), 2);
  EXPECT_EQ(uint32_t{LastRequest(option).cancelInterval}, 0u) << "without a cancel interval no poll is asked";
  EXPECT_FALSE(list.SearchPrinter(nullptr, SEARCH_USB, "", 0, 0, 0, ""));
}

// A screen whose completion is handed to the main thread and waited for, as a queued blocking
// call does; the quit and the import delete it and the model once the search says it has ended.
class BlockingScreen : public ISearchResultCb {
 public:
  void SearchPrinterNotifyCallback() override {}
  void SearchPrinterCompleteCallback(int result) override {
    posted = true;
    velmora::test::waitUntil([&] { return handled.load(); }, std::chrono::seconds(5),
                             [] { std::this_thread::yield(); });
    completed = result;
  }
  void Pump() {
    if (posted) handled = true;
  }
  std::atomic<bool> posted{false};
  std::atomic<bool> handled{false};
  std::atomic<int> completed{-1};
};

TEST(PrinterSearchStop, ModelAndScreenMayGoOnceStopAndWaitAnswered) {
  struct Case {
    const char* name;
    bool waitForEnd;  // stop once IsSearching() is false, else while the plug-in still searches
    int completion;   // what the screen heard
  };
  velmora::logger::test::ScopedTestLogger log;
  for (const Case& c : {Case{"right after the search ended", true, 2},
                        Case{"while the search runs: cancelled, nothing more heard", false, -1}}) {
    SCOPED_TRACE(c.name);
    auto model = std::make_unique<CMngPrinterListModel>(nullptr);
    auto screen = std::make_unique<BlockingScreen>();
    // The stub polls the cancel query for up to 3 s, then answers 2.
    ASSERT_TRUE(
        model->SearchPrinters(screen.get(), SEARCH_LOCAL_NETWORKS, "", 1000, 3, c.waitForEnd ? 0 : 1, ""));
    if (c.waitForEnd) {
      ASSERT_TRUE(velmora::test::waitUntil([&] { return !model->IsSearching(); }));
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(model->StopAndWait([&] { screen->Pump(); }, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3))
        << "cancelled, not waited out";
    EXPECT_EQ(screen->completed.load(), c.completion);
    EXPECT_FALSE(model->SearchPrinters(screen.get(), SEARCH_USB, "", 100, 0, 0, "")) << "stopped for good";
    model.reset();
    screen.reset();  // a late callback would now touch freed memory
  }
}

// The search thread works on its list: a list deleted while the plug-in still searches cancels the
// search and waits for the thread, which then reports to nobody.
TEST(PrinterSearchStop, AListDeletedWhileItSearchesWaitsForItsThread) {
  velmora::logger::test::ScopedTestLogger log;
  SearchScreen screen;
  auto list = std::make_unique<CMngSearchPrinterList>(nullptr);
  ASSERT_TRUE(list->SearchPrinter(&screen, SEARCH_LOCAL_NETWORKS, "", 1000, 3, 1, ""));
  const auto started = std::chrono::steady_clock::now();
  list.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3))
      << "cancelled, not waited out";
  EXPECT_EQ(screen.completed, -1) << "nothing heard after the list went";
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
