// The list file class when its list cannot be made: the line of each failure, and an absent list.
// The allocations are counted and one of them refused through this binary's own operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterList.h"

namespace {
// The non-throwing allocation (counted from 1) that fails; 0 none.
std::atomic<int> gFailNothrow{0};
std::atomic<int> gNothrowSeen{0};
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (gFailNothrow != 0 && ++gNothrowSeen == gFailNothrow) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace velmora::mngprinterlistmodel::test {
namespace {

TEST(PrinterListFileConstruction, AFailedAllocationLeavesTheListAbsentWithItsLine) {
  struct Case {
    const char* name;
    bool withLock;
    int failing;  // which non-throwing allocation fails: 1 the list, 2 its lock
    const char* line;
  };
  for (const Case& c :
       {Case{"the list", false, 1, "no memory."}, Case{"the list's lock", true, 2, " InitLock fail."}}) {
    SCOPED_TRACE(c.name);
    velmora::logger::test::ScopedTestLogger log;
    gNothrowSeen = 0;
    gFailNothrow = c.failing;
    CMngPrinterList list(c.withLock);
    gFailNothrow = 0;
    EXPECT_EQ(list.GetPrinterList(), nullptr);
    EXPECT_TRUE(log.logged(c.line));
  }
  CMngPrinterList whole(true);
  EXPECT_NE(whole.GetPrinterList(), nullptr);
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
