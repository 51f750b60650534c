// The exports of the plug-in when what they call fails: the next allocation, refused through this
// binary's own operator new (which the plug-in calls too), throws inside an export.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "bound_plugin.h"
#include "velmora/discovery_binding.h"

namespace {
std::atomic<bool> gRefuseNext{false};
// Out of line, so that the compiler does not take a block of operator new for one of malloc's.
__attribute__((noinline)) void releaseBlock(void* p) { std::free(p); }
}  // namespace

void* operator new(std::size_t size) {
  if (gRefuseNext.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { releaseBlock(p); }
void operator delete[](void* p) noexcept { releaseBlock(p); }
void operator delete(void* p, std::size_t) noexcept { releaseBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { releaseBlock(p); }

namespace velmora::pdiscovery::test {
namespace {

// A parser that fails answers no support flags: its failure code 3 would read as the QOLT bit.
TEST(DiscoveryExportFailure, AFailedDeviceIdParseAnswersNoSupport) {
  velmora::test::BoundPlugin<velmora::DiscoveryBinding> plugin;
  ASSERT_TRUE(plugin.load(VELMORA_TEST_PLUGINS_DIR "/" + std::string(PDISCOVERY_BUNDLE_NAME)))
      << plugin.bundle.error();
  char key[] = "CMD", value[] = "PCL,ESC,POSTSCRIPT,PJL";  // beyond a short text kept in place
  tagPDDeviceIdPair pair{key, value};
  const tagPDDeviceId id{&pair, 1};
  ASSERT_EQ(plugin.PDParseDeviceId(&id), 0u);  // no QOLT listed
  gRefuseNext = true;
  EXPECT_EQ(plugin.PDParseDeviceId(&id), 0u);
  EXPECT_FALSE(gRefuseNext) << "the parse allocated nothing";
}

}  // namespace
}  // namespace velmora::pdiscovery::test
