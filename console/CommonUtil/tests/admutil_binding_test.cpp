// The administration-utility binding binds both names or none: beside this test lies a plug-in
// that lacks auStringToInt.
#include <gtest/gtest.h>

#include "CommonUtil/AdmUtilWrapper.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/test_logger.h"

using velmora::logger::test::ScopedTestLogger;

namespace velmora::commonutil::test {
namespace {

TEST(AdmUtilBinding, APlugInWithoutOneNameFailsCleanly) {
  ScopedTestLogger log;
  CAdmUtilWrapper wrapper;
  EXPECT_FALSE(wrapper.Initialize());
  EXPECT_TRUE(log.logged("CFBundleGetFunctionPointerForName failed. \"auStringToInt\""));

  uint32_t value = 5;
  EXPECT_FALSE(CommonUtil::string10_to_uint32("12", &value));
  EXPECT_EQ(value, 5u);
  EXPECT_TRUE(log.logged("admUtil load failed."));

  tag_LANGINFO* records = nullptr;
  unsigned long count = 0;
  EXPECT_FALSE(CommonUtil::GetBundleSupportedLanguages(&records, &count));
  EXPECT_EQ(records, nullptr);

  // Loading the same bundle twice in one wrapper is refused quietly as already done.
  EXPECT_TRUE(wrapper.LoadTargetDll());
  EXPECT_TRUE(log.logged("CFBundle Aleady Loaded. GetDllName[qelbcladmutil.plugin]"));
}

}  // namespace
}  // namespace velmora::commonutil::test
