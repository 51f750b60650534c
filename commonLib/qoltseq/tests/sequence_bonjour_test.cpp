// Command sequences against the scriptable fake transport: printers named by a Bonjour service.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "IpTracker/fake_service_resolver.h"
#include "picott/fake_transport.h"
#include "qoltseq/name_resolution.h"
#include "qoltseq/sequence.h"
#include "sequence_fixture.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

namespace {

// Runs sequences for a printer that is named by a Bonjour service and checks which address reaches
// the transport, or which code startAll gives when the name cannot be resolved. The fixture puts a
// fake resolver in place that answers from the globals here. They keep their values from one test
// to the next, so each test sets them before its first run. The last test leaves the regular
// resolver in place and fakes the service lookup beneath it.
int g_resolverCode = 0;
std::vector<velmora::qoltseq::ResolvedAddress> g_resolved;
std::string g_resolvedName;

// The list is handed out even with a failure code, so a test controls the two independently.
int fakeResolve(const char* name, unsigned options, std::vector<velmora::qoltseq::ResolvedAddress>* out) {
  g_resolvedName = name;
  EXPECT_EQ(options, 7u);
  *out = g_resolved;
  return g_resolverCode;
}

class BonjourNames : public Sequences {
 protected:
  // The setter returns the function it replaces; putting it back in TearDown keeps the fake out of
  // the tests that use the regular resolver.
  void SetUp() override { previous = velmora::qoltseq::setNameResolveFunction(fakeResolve); }
  void TearDown() override { velmora::qoltseq::setNameResolveFunction(previous); }
  velmora::qoltseq::NameResolveFunction previous = nullptr;
  tagPipsConfig bonjour = makeConfig(PIPS_PORT_BONJOUR, "Printer._velmora-vrmp._tcp.local.");
};

TEST_F(BonjourNames, ResolvedAddressReachesTheTransport) {
  g_resolverCode = 0;
  // The first of the two entries is used. Its 23 is translated and arrives as connType 2, while
  // the address and the 4 for nicIndex pass through unchanged.
  g_resolved = {{23, "fe80::1", 4}, {2, "127.0.0.9", 0}};
  CResponseFilter filter;
  ASSERT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 0u);
  EXPECT_EQ(g_resolvedName, "Printer._velmora-vrmp._tcp.local.");
  const json init = fake.record()["initialize"][0];
  EXPECT_EQ(init["connection"]["connType"], 2);
  EXPECT_EQ(init["connection"]["nicIndex"], 4);
  EXPECT_EQ(init["connection"]["address"], "fe80::1");
  EXPECT_EQ(init["portType"], PIPS_PORT_BONJOUR);
}

TEST_F(BonjourNames, ResolverFailuresMap) {
  // Code 2 shares 65575 with code 30, whereas 31 and 32 have results of their own.
  const std::pair<int, unsigned> cases[] = {{32, 65573}, {31, 65574}, {30, 65575}, {2, 65575}};
  g_resolved.clear();
  for (const auto& [code, expected] : cases) {
    g_resolverCode = code;
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), expected) << code;
  }
  g_resolverCode = 0;
  CResponseFilter filter;
  // Success with an empty list counts as a failure too, with the same result as resolver code 32.
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 65573u);
  g_resolved = {{99, "x", 0}};
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 1u);
  // Covers all the runs above: a name that fails to resolve must not lead to a single command.
  EXPECT_TRUE(fake.commands().empty());
}

TEST_F(Sequences, BonjourNameGoesThroughIpTracker) {
  iptracker::test::FakeServiceResolver dnssd;  // knows no service: the resolution times out at once
  // Declared after dnssd and therefore destroyed before it, so the fake outlives its registration.
  iptracker::test::ScopedServiceResolver use(dnssd);
  tagPipsConfig bonjour = makeConfig(PIPS_PORT_BONJOUR, "Printer._velmora-vrmp._tcp.local.");
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 65573u);
  ASSERT_EQ(dnssd.queries().size(), 1u);
  // The lookup gets only the instance part, the text before "._velmora-vrmp".
  EXPECT_EQ(std::get<0>(dnssd.queries()[0]), "Printer");
  EXPECT_TRUE(fake.commands().empty());
}

}  // namespace

}  // namespace velmora::qoltseq::test
