// Beside this test binary lies a parser plug-in without "xpListGetNext": only the calls that need
// it fail.

#include <gtest/gtest.h>

#include <filesystem>

#include "qoltapi/qoltapi.h"
#include "test_env.h"

namespace velmora::qoltapi::test {

// Shows that a missing entry point harms only the callers that ask for it: generating and reading
// service and operation work, while reading parameters, which steps through a list, fails.
TEST(QoltPartialPlugin, OnlyCallsNeedingTheMissingEntryPointFail) {
  const auto path = velmora::test::currentTestRoot() / "cmd.xml";
  ASSERT_EQ(generateSimpleQolt("print", "GetStatus", path.c_str()), 0u);
  std::string service, operation;
  EXPECT_EQ(readServiceOperation(path.c_str(), &service, &operation), 0u);
  EXPECT_EQ(operation, "GetStatus");
  std::vector<node_t> nodes;
  EXPECT_EQ(readQoltXml(path.c_str(), &nodes), 1u);

  // A non-null dummy value, so that finding null afterwards proves the failed call cleared it.
  XpdXpListGetNextFn* next = reinterpret_cast<XpdXpListGetNextFn*>(1);
  XpdXpCloseDocFn* close = nullptr;
  EXPECT_EQ(loadXmlLib(nullptr, nullptr, nullptr, &close, nullptr, nullptr, &next), nullptr);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(close, nullptr);
  void* ref = loadXmlLib(nullptr, nullptr, nullptr, &close, nullptr, nullptr, nullptr);
  EXPECT_NE(ref, nullptr);
  EXPECT_NE(close, nullptr);
  unloadXmlLib(ref);
  // A null reference is accepted and does nothing.
  unloadXmlLib(nullptr);
}

}  // namespace velmora::qoltapi::test
