// Forms of printer names: address classes, resolver choice, Bonjour name splitting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "IpTracker/name_resolver.h"

namespace velmora::iptracker::test {

namespace {

TEST(ClassifyAddress, DottedFormDotOrNeither) {
  const struct {
    std::string name;
    int kind;
  } cases[] = {
      {"192.168.0.10", 0},
      {"999.1.1.1", 0},
      {"0.0.0.0", 0},
      {"fe80::1", 1},
      {"", 1},
      {"printer", 1},
      {"1.2.3.4.5", 2},
      {"::ffff:1.2.3.4", 2},
      {"1234.1.1.1", 2},
      {"1.2.3", 2},
      {"1.2.3.4\n", 2},
      {"Printer._velmora-vrmp._tcp.local.", 2},
      {" 1.2.3.4", 2},
      {"1..2.3", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyAddress(c.name), c.kind) << "[" << c.name << "]";
}

// The caller owns the resolver that comes back, hence the unique_ptr around each result.
TEST(GenerateResolver, ByFormOrMulticastType) {
  std::unique_ptr<CNameResolver> v4(generateResolver("10.0.0.1", IPT_FIRM_BY_NAME));
  std::unique_ptr<CNameResolver> v6(generateResolver("fe80::1", IPT_FIRM_BY_NAME));
  std::unique_ptr<CNameResolver> bonjour(generateResolver("P._velmora-vrmp._tcp.local.", IPT_FIRM_BY_NAME));
  // The text is the one that gave a CV4Resolver above, so only the firm type can make the
  // difference: it outranks the form of the name.
  std::unique_ptr<CNameResolver> mdns(generateResolver("10.0.0.1", IPT_FIRM_MDNS));
  EXPECT_NE(dynamic_cast<CV4Resolver*>(v4.get()), nullptr);
  EXPECT_NE(dynamic_cast<CV6Resolver*>(v6.get()), nullptr);
  EXPECT_NE(dynamic_cast<CBonjourResolver*>(bonjour.get()), nullptr);
  EXPECT_NE(dynamic_cast<CmDNSResolver*>(mdns.get()), nullptr);
  EXPECT_EQ(generateResolver(nullptr, IPT_FIRM_BY_NAME), nullptr);
  EXPECT_EQ(getFirmTypeFromTrackingName("x"), IPT_FIRM_BY_NAME);
}

// The instance may itself hold dots and spaces, as "Office v2.1 (3)" does, so the split cannot be
// made at the first dot. The dot after the instance belongs to no part, whereas type and domain
// keep their final dots.
TEST(SplitBonjourName, InstanceTypeAndOneLabelDomain) {
  const struct {
    const char* name;
    bool ok;
    const char* instance = nullptr;
    const char* type = nullptr;
    const char* domain = nullptr;
  } cases[] = {
      {"Printer._velmora-vrmp._tcp.local.", true, "Printer", "_velmora-vrmp._tcp.", "local."},
      {"Office v2.1 (3)._velmora-vrmp._tcp.local.", true, "Office v2.1 (3)", "_velmora-vrmp._tcp.", "local."},
      {"x.__._b.lan.", true, "x", "__._b.", "lan."},
      {"Printer._velmora-vrmp._tcp.local", false},  // the final dot is required
      {"._velmora-vrmp._tcp.local.", false},
      {"P.velmora-vrmp._tcp.local.", false},
      {"P._velmora-vrmp.tcp.local.", false},
      {"P._._tcp.local.", false},
      {"P._a._tcp..", false},
      {"P._a._tcp.example.com.", false},  // one-label domains only
      {"Line\nBreak._a._tcp.local.", false},
      {"_a._tcp.local.", false},
      {"", false},
      {".", false},
  };
  for (const auto& c : cases) {
    // Non-empty start values make a refused split that clears or partly fills an output show up,
    // because the three joined would no longer read "itd".
    std::string instance = "i", type = "t", domain = "d";
    ASSERT_EQ(splitBonjourName(c.name, &instance, &type, &domain), c.ok) << "[" << c.name << "]";
    if (c.ok) {
      EXPECT_EQ(instance, c.instance);
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(domain, c.domain);
    } else {
      EXPECT_EQ(instance + type + domain, "itd");  // untouched
    }
  }
  std::string s;
  EXPECT_FALSE(splitBonjourName(nullptr, &s, &s, &s));
  // The name is well formed, so the refusal can only come from the null type output.
  EXPECT_FALSE(splitBonjourName("P._a._tcp.local.", &s, nullptr, &s));
}

}  // namespace

}  // namespace velmora::iptracker::test
