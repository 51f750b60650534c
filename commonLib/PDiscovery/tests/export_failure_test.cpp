// The exports of the plug-in when what they call fails: the next allocation, refused through this
// binary's operator new (which the plug-in calls too), throws inside an export.
#include <gtest/gtest.h>

#include <string>

#include "bound_plugin.h"
#include "refused_allocation.h"
#include "velmora/discovery_binding.h"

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
  velmora::test::refuseNextAllocation();
  EXPECT_EQ(plugin.PDParseDeviceId(&id), 0u);
  EXPECT_FALSE(velmora::test::allocationRefusalPending()) << "the parse allocated nothing";
}

}  // namespace
}  // namespace velmora::pdiscovery::test
