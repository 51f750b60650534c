// PDResolveName and PDGetAdminUrl on numeric addresses and on Bonjour names through the fake
// DNS-SD backend.
#include "name_exports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "IpTracker/fake_service_resolver.h"

namespace velmora::pdiscovery::test {
namespace {

using iptracker::test::FakeServiceResolver;
using iptracker::test::ScopedServiceResolver;

TEST(ResolveName, NumericAddressesGiveOneRecordAndTheEnd) {
  const struct {
    const char* name;
    uint8_t family;
    const char* address;
  } cases[] = {{"192.168.1.20", PD_FAMILY_IPV4, "192.168.1.20"}, {"::1", PD_FAMILY_IPV6, "::1"}};
  for (const auto& c : cases) {
    tagPDResolvedAddr* addresses = nullptr;
    // Starting at -1 shows that the call itself writes the count.
    int count = -1;
    ASSERT_EQ(resolveName(c.name, 7, &addresses, &count), PD_NAME_OK) << c.name;
    ASSERT_EQ(count, 1);
    // The unary plus hands the macro a promoted copy, so it compares and prints a number and binds
    // no reference to the field.
    EXPECT_EQ(+addresses[0].family, c.family);
    EXPECT_STREQ(addresses[0].address, c.address);
    EXPECT_EQ(+addresses[0].scopeId, 0u);
    EXPECT_EQ(+addresses[0].port, 0u);
    // The end record is not included in count: with count 1 the array holds two records, and a
    // reader may stop at either.
    EXPECT_EQ(+addresses[1].family, PD_FAMILY_END);
    EXPECT_EQ(addresses[1].address[0], '\0');
    // The caller owns the array and releases it with free, so resolveName has to allocate it with
    // malloc or its kin, not new.
    std::free(addresses);
  }
}

TEST(ResolveName, LinkLocalAddressKeepsItsInterface) {
  tagPDResolvedAddr* addresses = nullptr;
  int count = 0;
  // The part after the percent sign moves into scopeId and is cut from the address text. The count
  // is only bounded from below, so more than one record is accepted.
  ASSERT_EQ(resolveName("fe80::1%1", 0x22, &addresses, &count), PD_NAME_OK);
  ASSERT_GE(count, 1);
  EXPECT_EQ(+addresses[0].family, PD_FAMILY_IPV6);
  EXPECT_STREQ(addresses[0].address, "fe80::1");
  EXPECT_EQ(+addresses[0].scopeId, 1u);
  std::free(addresses);
}

TEST(ResolveName, MissingArgumentsFail) {
  tagPDResolvedAddr* addresses = nullptr;
  int count = 0;
  EXPECT_EQ(resolveName(nullptr, 7, &addresses, &count), PD_NAME_FAILED);
  EXPECT_EQ(resolveName("127.0.0.1", 7, nullptr, &count), PD_NAME_FAILED);
  EXPECT_EQ(resolveName("127.0.0.1", 7, &addresses, nullptr), PD_NAME_FAILED);
}

std::string adminUrl(const char* name, int scope, int size, unsigned* result) {
  // The marker text shows whether a failing call wrote to the buffer. The buffer is larger than
  // the sizes the tests pass.
  char url[600] = "untouched";
  *result = getAdminUrl(name, scope, url, size);
  return url;
}

TEST(AdminUrl, NumericAddressesAndTheSizeRule) {
  unsigned r = 0;
  EXPECT_EQ(adminUrl("192.168.1.20", 0, 513, &r), "http://192.168.1.20/");
  EXPECT_EQ(r, PD_NAME_OK);
  // "%25" is the URL escape of a percent sign, so "%254" means zone 4, not 254. The next two lines
  // show that a scope of 0 or below is written as well; the IPv4 address gets none.
  EXPECT_EQ(adminUrl("fe80::1", 4, 513, &r), "http://[fe80::1%254]/");
  EXPECT_EQ(adminUrl("fe80::1", 0, 513, &r), "http://[fe80::1%250]/");
  EXPECT_EQ(adminUrl("::1", -2, 513, &r), "http://[::1%25-2]/");
  // The URL has 20 characters. Size 20 leaves no room for the closing NUL and is refused without
  // writing; 21 is just enough.
  const int length = int(std::string("http://192.168.1.20/").size());
  EXPECT_EQ(adminUrl("192.168.1.20", 0, length, &r), "untouched");
  EXPECT_EQ(r, PD_NAME_TOO_SMALL);
  EXPECT_EQ(adminUrl("192.168.1.20", 0, length + 1, &r), "http://192.168.1.20/");
  EXPECT_EQ(r, PD_NAME_OK);
  for (const char* bad : {"", "printer", "a/b@c"}) {
    adminUrl(bad, 0, 513, &r);
    EXPECT_EQ(r, PD_NAME_FAILED) << bad;
  }
  char url[8];
  EXPECT_EQ(getAdminUrl(nullptr, 0, url, 8), PD_NAME_FAILED);
  EXPECT_EQ(getAdminUrl("1.2.3.4", 0, nullptr, 8), PD_NAME_FAILED);
  // A size of 0 counts as a bad argument, not as a buffer that is too small.
  EXPECT_EQ(getAdminUrl("1.2.3.4", 0, url, 0), PD_NAME_FAILED);
}

class BonjourAdminUrl : public testing::Test {
 protected:
  // Registers the instance under _printer._tcp although the tests ask with a _velmora-vrmp._tcp
  // name: the TXT record is expected from the printer service of the same instance.
  void add(const std::string& instance, std::vector<std::string> txt) {
    fake.add(instance, "_printer._tcp", "local.",
             FakeServiceResolver::found("lab.local", FakeServiceResolver::txt(txt)));
  }
  // Declared before use, so it is destroyed after it and the replacement never outlives the
  // resolver it refers to.
  FakeServiceResolver fake;
  ScopedServiceResolver use{fake};
};

// The key matches in either spelling and need not be the first entry; the value comes back
// unchanged, including the upper-case scheme.
TEST_F(BonjourAdminUrl, TxtKeyInAnyCase) {
  add("Lab A", {"rp=x", "AdminURL=http://lab-a.local/admin"});
  add("Lab B", {"adminurl=HTTPS://[fe80::2]:8443/"});
  unsigned r = 0;
  EXPECT_EQ(adminUrl("Lab A._velmora-vrmp._tcp.local.", 0, 513, &r), "http://lab-a.local/admin");
  EXPECT_EQ(r, PD_NAME_OK);
  EXPECT_EQ(adminUrl("Lab B._velmora-vrmp._tcp.local.", 0, 513, &r), "HTTPS://[fe80::2]:8443/");
  EXPECT_EQ(r, PD_NAME_OK);
}

TEST_F(BonjourAdminUrl, OnlyWebUrlsWithAHostAreTaken) {
  // Besides other schemes, these cover an empty host, also behind a user name or in brackets, user
  // information before a valid host, and a control character or blank in the path.
  const char* refused[] = {"file:///etc/passwd",
                           "javascript:alert(1)",
                           "http://",
                           "http:///path",
                           "https://user@/x",
                           "ftp://lab/",
                           "http://lab/\x01x",
                           "http://[]/",
                           "http://lab/a b",
                           "http://name@lab/",
                           "https://u:p@[fe80::2]:8443/"};
  int n = 0;
  for (const char* value : refused) {
    // Every value gets its own instance, P0 to P10, so no lookup can be answered by an earlier
    // value's record.
    const std::string instance = "P" + std::to_string(n++);
    add(instance, {std::string("adminurl=") + value});
    unsigned r = 0;
    EXPECT_EQ(adminUrl((instance + "._velmora-vrmp._tcp.local.").c_str(), 0, 513, &r), "untouched") << value;
    EXPECT_EQ(r, PD_NAME_FAILED) << value;
  }
  // An instance that exists but has no adminurl key is a failure, while the unregistered one below
  // is reported as not found.
  add("NoKey", {"rp=x"});
  unsigned r = 0;
  adminUrl("NoKey._velmora-vrmp._tcp.local.", 0, 513, &r);
  EXPECT_EQ(r, PD_NAME_FAILED);
  adminUrl("Missing._velmora-vrmp._tcp.local.", 0, 513, &r);
  EXPECT_EQ(r, PD_NAME_NOT_FOUND);
  // This name does not have the form of a Bonjour service name, so it fails instead of being
  // reported as not found.
  adminUrl("not.a.bonjour.name", 0, 513, &r);
  EXPECT_EQ(r, PD_NAME_FAILED);
  // A port, query and fragment are accepted and returned as they stand, so the refusals above do
  // not come from these parts.
  add("Full", {"adminurl=http://host:80/a?b#c"});
  EXPECT_EQ(adminUrl("Full._velmora-vrmp._tcp.local.", 0, 513, &r), "http://host:80/a?b#c");
  EXPECT_EQ(r, PD_NAME_OK);
}

}  // namespace
}  // namespace velmora::pdiscovery::test
