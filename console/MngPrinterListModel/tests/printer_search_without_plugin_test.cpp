// Without a discovery plug-in beside the console a search completes with 3.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngSearchPrinterList.h"
#include "waits.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

// The completion code and whether the list still searched when it came.
struct Completion : ISearchResultCb {
  void SearchPrinterNotifyCallback() override {}
  void SearchPrinterCompleteCallback(int code) override { box.put({code, list->IsSearching()}); }
  CMngSearchPrinterList* list = nullptr;
  velmora::test::CompletionBox<std::pair<int, bool>> box;
};

TEST(PrinterSearchWithoutPlugin, CompletesWith3) {
  velmora::logger::test::ScopedTestLogger log;
  CMngSearchPrinterList list(nullptr);
  Completion completion;
  completion.list = &list;
  ASSERT_TRUE(list.SearchPrinter(&completion, SEARCH_USB, "", 100, 0, 0, ""));
  const std::optional<std::pair<int, bool>> completed = completion.box.wait(std::chrono::seconds(10));
  ASSERT_TRUE(completed) << "the search completes";
  EXPECT_EQ(completed->first, 3);
  EXPECT_FALSE(completed->second) << "the flag clears before the completion";
  EXPECT_TRUE(log.logged("param NG CMngSearchPrinterList::seachMainThread"));
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
