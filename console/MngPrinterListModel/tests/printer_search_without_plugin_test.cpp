// Without a discovery plug-in beside the console a search completes with 3.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngSearchPrinterList.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

struct Completion : ISearchResultCb {
  void SearchPrinterNotifyCallback() override {}
  void SearchPrinterCompleteCallback(int code) override {
    std::lock_guard<std::mutex> lock(mutex);
    result = code;
    searching = list->IsSearching();
    done.notify_all();
  }
  CMngSearchPrinterList* list = nullptr;
  std::mutex mutex;
  std::condition_variable done;
  int result = -1;
  bool searching = true;
};

TEST(PrinterSearchWithoutPlugin, CompletesWith3) {
  velmora::logger::test::ScopedTestLogger log;
  CMngSearchPrinterList list(nullptr);
  Completion completion;
  completion.list = &list;
  ASSERT_TRUE(list.SearchPrinter(&completion, SEARCH_USB, "", 100, 0, 0, ""));
  std::unique_lock<std::mutex> lock(completion.mutex);
  completion.done.wait_for(lock, std::chrono::seconds(10), [&] { return completion.result != -1; });
  EXPECT_EQ(completion.result, 3);
  EXPECT_FALSE(completion.searching);
  EXPECT_TRUE(log.logged("param NG CMngSearchPrinterList::seachMainThread"));
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
