// The binding table callers bind the plug-in with: all names or the first one missing, in order.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "velmora/device_query_binding.h"

namespace {

// A lookup that knows every name but those in `missing`, and records what it was asked.
struct Lookup {
  std::set<std::string> missing;
  std::vector<std::string> asked;
  void* operator()(const char* name) {
    asked.push_back(name);
    static char anything;
    return missing.count(name) ? nullptr : &anything;
  }
};

}  // namespace

TEST(BindingTable, BindsEveryNameOrNamesTheFirstMissingOne) {
  Lookup all;
  DeviceQueryExports bound;
  EXPECT_EQ(bound.bindAll(std::ref(all)), nullptr);
  EXPECT_EQ(all.asked.size(), 14u);
  EXPECT_EQ(all.asked.front(), "PDGetTimeZone");
  EXPECT_EQ(all.asked[10], "PDSimpleCommunication");
  EXPECT_EQ(all.asked.back(), "PDReceiveData");
  EXPECT_NE(bound.receiveData, nullptr);

  // Stops at the first missing name of the binding order; nothing after it is bound.
  Lookup gap{{"PDGetDeviceLocation", "PDGetDeviceId"}, {}};
  DeviceQueryExports partial;
  EXPECT_STREQ(partial.bindAll(std::ref(gap)), "PDGetDeviceLocation");
  EXPECT_EQ(gap.asked.back(), "PDGetDeviceLocation");
  EXPECT_NE(partial.releaseSupportService, nullptr);
  EXPECT_EQ(partial.getMacAddress, nullptr);

  // The names a caller looks up at each call are not part of the required group.
  Lookup perCall{{"PDReceiveData"}, {}};
  DeviceQueryExports required;
  EXPECT_EQ(required.bindRequired(std::ref(perCall)), nullptr);
  EXPECT_STREQ(required.bindAll(std::ref(perCall)), "PDReceiveData");
}
