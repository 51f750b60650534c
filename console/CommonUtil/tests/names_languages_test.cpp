// The discovery plug-in's name services (against a stand-in with scripted answers) and the
// application's languages through the administration-utility plug-in.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CommonUtil/CommonUtil.h"
#include "Logger/test_logger.h"

using velmora::logger::test::ScopedTestLogger;

namespace velmora::commonutil::test {
namespace {

TEST(RemoteUIAddress, OnlyAWebAddressWithAHostReachesTheBrowser) {
  ScopedTestLogger log;
  struct Case {
    const char* answered;  // the stand-in answers the name it is given
    // 0 means an address was handed over, -1 that the name has none, and 1 that the call failed or
    // its answer was refused.
    int result;
  } cases[] = {
      {"http://192.0.2.1/", 0},
      {"HTTPS://printer.example:8443/admin?x=1", 0},
      {"http://[fe80::1%254]/", 0},
      {"missing", -1},  // no address to be had
      {"broken", 1},
      {"ftp://192.0.2.1/", 1},
      {"javascript:alert(1)", 1},
      {"file:///etc/passwd", 1},
      {"http://", 1},
      {"http:///path", 1},
      {"http://user@/", 1},
      {"http://host/\tpath", 1},
      {"http://host/\x1b[2J", 1},
      {"http://host/a b", 1},
  };
  for (const Case& c : cases) {
    // Only an accepted answer may replace this text; after -1 or 1 it must still read "unchanged".
    std::string address = "unchanged";
    EXPECT_EQ(CommonUtil::createRemoteUIAddress(address, c.answered, 0), c.result) << c.answered;
    EXPECT_EQ(address, c.result == 0 ? std::string(c.answered) : "unchanged") << c.answered;
  }
  EXPECT_TRUE(log.logged("fnPDGetAdminUrl() answered no web address."));
  EXPECT_TRUE(log.logged("fnPDGetAdminUrl() failed."));
  std::string address;
  // A null name counts as a failure (1), not as a name without an address (-1).
  EXPECT_EQ(CommonUtil::createRemoteUIAddress(address, nullptr, 0), 1);
}

TEST(ResolveName, FirstAddressOnly) {
  ScopedTestLogger log;
  struct Case {
    const char* name;
    int result;
    const char* address;
    const char* family;
    // 99 is the preset value. Only the IPv6 row expects another number, so an IPv4 answer and a
    // failure both leave the scope alone.
    uint32_t scope;
  } cases[] = {
      {"printer.local", 0, "192.0.2.1", "ipv4", 99},
      {"multi", 0, "192.0.2.10", "ipv4", 99},
      {"v6", 0, "fe80::1", "ipv6", 4},
      {"unknown", -1, "", "", 99},
      {"broken", 1, "", "", 99},
      {"none", 1, "", "", 99},
      {"odd", 1, "", "", 99},
  };
  for (const Case& c : cases) {
    std::string address, family;
    uint32_t scope = 99;
    EXPECT_EQ(CommonUtil::resolveName(c.name, address, family, scope), c.result) << c.name;
    EXPECT_EQ(address, c.address) << c.name;
    EXPECT_EQ(family, c.family) << c.name;
    EXPECT_EQ(scope, c.scope) << c.name;
  }
  // Several rows share the result 1, so the log is what tells an empty answer from an unsupported
  // family. The spelling must match the logged text exactly.
  EXPECT_TRUE(log.logged("resolvedCound is 0"));
  EXPECT_TRUE(log.logged("illegal address family(9)"));
  std::string address, family;
  uint32_t scope = 0;
  EXPECT_EQ(CommonUtil::resolveName(nullptr, address, family, scope), 1);
}

// The test's folder holds en.lproj and ja.lproj.
TEST(Languages, TheApplicationsLocalizations) {
  // The list starts with an entry to prove that the call appends and does not clear.
  std::vector<std::pair<uint16_t, std::string>> languages{{1, "kept"}};
  ASSERT_TRUE(CommonUtil::getSupportLanguageIdAndShortSymbols(&languages));
  EXPECT_EQ(languages,
            (std::vector<std::pair<uint16_t, std::string>>{{1, "kept"}, {1033, "EN"}, {1041, "JP"}}));

  // Unlike the calls above, a failed conversion does write its output: the id becomes 0 and does
  // not keep its old value.
  unsigned short id = 7;
  EXPECT_TRUE(CommonUtil::convertLocaleIdentifierToWindowsLocaleCode("JA", &id));
  EXPECT_EQ(id, 1041);
  EXPECT_FALSE(CommonUtil::convertLocaleIdentifierToWindowsLocaleCode("fr", &id));
  EXPECT_EQ(id, 0);

  tag_LANGINFO* records = nullptr;
  unsigned long count = 0;
  ASSERT_TRUE(CommonUtil::GetBundleSupportedLanguages(&records, &count));
  // This must stop the test on a mismatch, because the next line reads the first record.
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(records[0].localization, "en");
  // The records come back as one block that belongs to the caller and is released with free, not
  // delete.
  free(records);
  EXPECT_FALSE(CommonUtil::GetBundleSupportedLanguages(nullptr, &count));
  EXPECT_FALSE(CommonUtil::getSupportLanguageIdAndShortSymbols(nullptr));
}

}  // namespace
}  // namespace velmora::commonutil::test
