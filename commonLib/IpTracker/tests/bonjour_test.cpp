// Bonjour names through a scripted DNS-SD backend; host targets are numeric loopback texts, so
// no name server and no multicast is involved.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "IpTracker/fake_service_resolver.h"
#include "IpTracker/name_resolver.h"

namespace velmora::iptracker::test {

namespace {

using ::testing::ElementsAre;
using Query = std::tuple<std::string, std::string, std::string>;

// Splits into "Printer", "_velmora-vrmp._tcp." and "local.". The final dot matters: the same form
// without it is refused in the Failures test.
constexpr const char* kName = "Printer._velmora-vrmp._tcp.local.";
// The host targets are numeric, so these options give the same single address whatever interfaces
// the machine has.
constexpr unsigned kOptions = IPTRACK_OPT_ALL_FAMILIES | IPTRACK_OPT_V4 | IPTRACK_OPT_V6 | IPTRACK_OPT_SINGLE;

// Follows both steps: the backend is asked once for the service, and the host target in its reply
// is then resolved to an address.
TEST(BonjourResolve, ServiceThenHostTarget) {
  FakeServiceResolver fake;
  fake.add("Printer", IPTRACK_BONJOUR_SERVICE_TYPE, "local.",
           FakeServiceResolver::found("127.0.0.5", {}, 8631));
  CBonjourResolver resolver(&fake);
  std::vector<ipaddr_t> out;
  ASSERT_EQ(resolver.resolve(kName, kOptions, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].address, "127.0.0.5");
  EXPECT_EQ(out[0].family, IPTRACK_FAMILY_V4);
  EXPECT_EQ(out[0].port, 0u);  // the service's port is not used
  EXPECT_THAT(fake.queries(), ElementsAre(Query{"Printer", "_velmora-vrmp._tcp.", "local."}));
}

TEST(BonjourResolve, ThroughGenerateResolverAndTheProcessDefault) {
  FakeServiceResolver fake;
  fake.add("Printer", IPTRACK_BONJOUR_SERVICE_TYPE, "local.", FakeServiceResolver::found("::1"));
  // Declared after fake, so it is destroyed first and the process default no longer refers to fake
  // when fake goes away.
  ScopedServiceResolver use(fake);
  // The name has dots but is not four digit groups, so classifyAddress gives 2 and a Bonjour
  // resolver is made. It gets no backend here and has to use the process default.
  std::unique_ptr<CNameResolver> resolver(generateResolver(kName, IPT_FIRM_BY_NAME));
  ASSERT_NE(resolver, nullptr);
  std::vector<ipaddr_t> out;
  ASSERT_EQ(resolver->resolve(kName, kOptions, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].address, "::1");
  EXPECT_EQ(out[0].family, IPTRACK_FAMILY_V6);
}

TEST(BonjourResolve, ReplyAddressStandsInForAnUnknownHostTarget) {
  FakeServiceResolver fake;
  auto answer = FakeServiceResolver::found("");
  answer.result.address = "127.0.0.6";
  fake.add("Printer", IPTRACK_BONJOUR_SERVICE_TYPE, "local.", answer);
  CBonjourResolver resolver(&fake);
  std::vector<ipaddr_t> out;
  ASSERT_EQ(resolver.resolve(kName, kOptions, &out), 0);
  EXPECT_EQ(out.at(0).address, "127.0.0.6");
}

// Separates a service that is not there from a backend that does not work: a timeout or an error
// inside a reply is not-found, a failed request or wait is the general failure.
TEST(BonjourResolve, Failures) {
  FakeServiceResolver fake;
  fake.add("Down", IPTRACK_BONJOUR_SERVICE_TYPE, "local.",
           FakeServiceResolver::failing(ServiceResolveStatus::RequestFailed));
  fake.add("Broken", IPTRACK_BONJOUR_SERVICE_TYPE, "local.",
           FakeServiceResolver::failing(ServiceResolveStatus::WaitFailed));
  auto refused = FakeServiceResolver::found("127.0.0.5");
  // The status still says Replied, so the resolver must look at the error code in the reply as
  // well.
  refused.result.errorCode = -65540;
  fake.add("Refused", IPTRACK_BONJOUR_SERVICE_TYPE, "local.", refused);
  fake.add("Nameless", IPTRACK_BONJOUR_SERVICE_TYPE, "local.", FakeServiceResolver::found(""));
  CBonjourResolver resolver(&fake);
  std::vector<ipaddr_t> out;
  const struct {
    const char* name;
    int result;
  } cases[] = {
      {"Printer._velmora-vrmp._tcp.local", IPTRACK_E_FAIL},       // does not split
      {"Silent._velmora-vrmp._tcp.local.", IPTRACK_E_NOT_FOUND},  // no reply in time
      {"Down._velmora-vrmp._tcp.local.", IPTRACK_E_FAIL},
      {"Broken._velmora-vrmp._tcp.local.", IPTRACK_E_FAIL},
      {"Refused._velmora-vrmp._tcp.local.", IPTRACK_E_NOT_FOUND},
      {"Nameless._velmora-vrmp._tcp.local.", IPTRACK_E_NOT_FOUND},
  };
  for (const auto& c : cases) EXPECT_EQ(resolver.resolve(c.name, kOptions, &out), c.result) << c.name;
  // Six names are resolved and the first does not split, which leaves five queries. "Silent" is
  // among them: it has no entry, so the fake answers TimedOut.
  EXPECT_EQ(fake.queries().size(), 5u);  // the unsplittable name never reached the backend
  EXPECT_EQ(resolver.resolve(nullptr, kOptions, &out), IPTRACK_E_INVALID_PARAMETER);
  SERVICE_RESOLVE_RESULT result;
  EXPECT_EQ(resolver.resolveService("a", nullptr, "local.", &result), IPTRACK_E_INVALID_PARAMETER);
  EXPECT_EQ(resolver.reverse("127.0.0.1", 0, 0), "");
}

// The raw data is 26, the 26 characters of the adminurl entry, 4, then "flag". "flag" has no '='
// and adds no pair, adminurl replaces the old value, and "other" is untouched.
TEST(BonjourTxtRecord, AddsThePairsOfThePrinterService) {
  FakeServiceResolver fake;
  fake.add("Printer", IPTRACK_TXT_SERVICE_TYPE, "local.",
           FakeServiceResolver::found("127.0.0.5",
                                      FakeServiceResolver::txt({"adminurl=http://127.0.0.5/", "flag"})));
  CBonjourResolver resolver(&fake);
  std::map<std::string, std::string> pairs{{"adminurl", "old"}, {"other", "kept"}};
  ASSERT_EQ(resolver.resolveServiceTxtRecord("Printer", "local.", &pairs), 0);
  EXPECT_EQ(pairs,
            (std::map<std::string, std::string>{{"adminurl", "http://127.0.0.5/"}, {"other", "kept"}}));
  // The TXT lookup asks for a different service type from the address lookup, so an entry added
  // for one does not answer the other.
  EXPECT_THAT(fake.queries(), ElementsAre(Query{"Printer", "_printer._tcp", "local."}));

  // The backend's timeout comes through resolveService unchanged, not as the general failure that
  // a record that cannot be parsed gives.
  EXPECT_EQ(resolver.resolveServiceTxtRecord("Gone", "local.", &pairs), IPTRACK_E_NOT_FOUND);
  EXPECT_EQ(resolver.resolveServiceTxtRecord("Printer", "local.", nullptr), IPTRACK_E_INVALID_PARAMETER);
  CV4Resolver v4;  // no service resolution at all
  EXPECT_EQ(v4.resolveServiceTxtRecord("Printer", "local.", &pairs), IPTRACK_E_FAIL);
}

}  // namespace

}  // namespace velmora::iptracker::test
