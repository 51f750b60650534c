// The binding table callers bind the plug-in with: every export of the plug-in, those of the
// binding rule first, in the order callers bind them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/device_query_binding.h"

namespace velmora::device::test {

namespace {

std::vector<std::string> namesOf(auto&& table) {
  std::vector<std::string> names;
  table.forEachExport([&](auto& slot, const char* name) {
    EXPECT_EQ(slot, nullptr) << name;
    names.push_back(name);
  });
  return names;
}

struct RequiredOnly {
#define DEVICE_SLOT(name) std::add_pointer_t<decltype(::name)> name = nullptr;
  VELMORA_DEVICE_QUERY_REQUIRED_EXPORTS(DEVICE_SLOT)
#undef DEVICE_SLOT
  template <class Visit>
  void forEachExport(Visit&& visit) {
#define DEVICE_VISIT(name) visit(name, #name);
    VELMORA_DEVICE_QUERY_REQUIRED_EXPORTS(DEVICE_VISIT)
#undef DEVICE_VISIT
  }
};

}  // namespace

TEST(BindingTable, AllFourteenNamesTheBindingRulesFirst) {
  const std::vector<std::string> all = namesOf(velmora::DeviceQueryBinding{});
  ASSERT_EQ(all.size(), 14u);
  EXPECT_EQ(all.front(), "PDGetTimeZone");
  EXPECT_EQ(all[10], "PDSimpleCommunication");
  EXPECT_EQ(std::vector<std::string>(all.begin() + 11, all.end()),
            (std::vector<std::string>{"PDGetStatuses", "PDReleaseIString", "PDReceiveData"}));
  const std::vector<std::string> required = namesOf(RequiredOnly{});
  EXPECT_EQ(required, std::vector<std::string>(all.begin(), all.begin() + 11));
}

}  // namespace velmora::device::test
