// Address lookup: picking answers by options and enabled families, and numeric lookups through
// the platform (numeric and loopback texts only: no name server is asked), also where only
// loopback is up.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "IpTracker/address_selection.h"
#include "IpTracker/name_resolver.h"

namespace velmora::iptracker::test {

namespace {

// A hand-made answer list in a fixed order.
class Answers {
 public:
  Answers& v4(const char* text) {
    auto& a = v4s_.emplace_back();
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return link(AF_INET, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  Answers& v6(const char* text, uint32_t scope = 0) {
    auto& a = v6s_.emplace_back();
    a.sin6_family = AF_INET6;
    a.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return link(AF_INET6, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // Adds a node with a null address, which selectAddresses has to step over without ending its
  // walk.
  Answers& withoutAddress() { return link(AF_INET, nullptr, 0); }
  const addrinfo* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

 private:
  // Appends a node and hooks it to the one before. The new node is zeroed, so its null ai_next
  // ends the list.
  Answers& link(int family, sockaddr* address, socklen_t length) {
    addrinfo& n = nodes_.emplace_back();
    n.ai_family = family;
    n.ai_addr = address;
    n.ai_addrlen = length;
    if (nodes_.size() > 1) nodes_[nodes_.size() - 2].ai_next = &n;
    return *this;
  }
  // The nodes point at each other and at the stored addresses. A deque keeps its elements in place
  // when it grows at the end; a vector could move them and leave those pointers dangling.
  std::deque<addrinfo> nodes_;
  std::deque<sockaddr_in> v4s_;
  std::deque<sockaddr_in6> v6s_;
};

std::vector<std::string> texts(const std::vector<ipaddr_t>& addresses) {
  std::vector<std::string> out;
  for (const auto& a : addresses) out.push_back(a.address);
  return out;
}

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs one list through combinations of options and enabled families. As the expected results
// show, 0x01 asks for IPv4, 0x02 for IPv6 and 0x04 for a single address.
TEST(SelectAddresses, OptionsAndFamilies) {
  Answers mixed;
  // IPv6 stands first so that the preference for IPv4 shows: 0x07 has to pass over fe80::1 to
  // reach 192.0.2.1. The node without an address sits in the middle so that the answers after it
  // prove the walk continued.
  mixed.v6("fe80::1", 3).withoutAddress().v4("192.0.2.1").v6("2001:db8::1").v4("192.0.2.2");
  const unsigned both = IPTRACK_ENABLED_V4 | IPTRACK_ENABLED_V6;
  const struct {
    unsigned options;
    unsigned enabled;
    std::vector<std::string> expected;
  } cases[] = {
      {0x03, both, {"fe80::1", "192.0.2.1", "2001:db8::1", "192.0.2.2"}},
      {0x07, both, {"192.0.2.1"}},  // a single address, IPv4 first
      {0x06, both, {"fe80::1"}},
      {0x05, both, {"192.0.2.1"}},
      {0x01, both, {"192.0.2.1", "192.0.2.2"}},
      {0x02, IPTRACK_ENABLED_V4, {}},
      {0x07, IPTRACK_ENABLED_V6, {"fe80::1"}},  // no IPv4 kept: the first address
      {0x03, 0, {}},
      {0x00, both, {}},
  };
  for (const auto& c : cases) {
    // A new vector for each row, because selectAddresses appends and would otherwise mix the rows.
    std::vector<ipaddr_t> out;
    selectAddresses(mixed.head(), c.options, c.enabled, &out);
    EXPECT_EQ(texts(out), c.expected) << "options " << c.options << " enabled " << c.enabled;
  }

  std::vector<ipaddr_t> out;
  selectAddresses(mixed.head(), 0x06, both, &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].family, IPTRACK_FAMILY_V6);
  // The scope given to fe80::1 must survive the move of the kept entry.
  EXPECT_EQ(out[0].scopeId, 3u);
  EXPECT_EQ(out[0].port, 0u);
}

TEST(SelectAddresses, LoopbackNeedsNoOtherInterface) {
  Answers loopback;
  loopback.v4("127.0.0.5").v6("::1").v4("192.0.2.9");
  std::vector<ipaddr_t> out;
  selectAddresses(loopback.head(), 0x03, 0, &out);
  EXPECT_THAT(texts(out), ElementsAre("127.0.0.5", "::1"));
}

// Families fixed by the test instead of read from the machine's interfaces.
template <typename Base>
class FixedFamilies : public Base {
 public:
  explicit FixedFamilies(unsigned families) : families_(families) {}
  // CNameResolver::resolve asks this virtual method for the families, so overriding it is enough
  // to make the results independent of the machine.
  unsigned getEnabledFamily() const override { return families_; }

 private:
  unsigned families_;
};

TEST(NameLookup, NumericAddressesThroughThePlatform) {
  const unsigned noAddrConfig = IPTRACK_OPT_ALL_FAMILIES;
  FixedFamilies<CV4Resolver> v4(IPTRACK_ENABLED_V4);
  // Starts with one blank entry, so the size check below fails if resolve appends without
  // clearing.
  std::vector<ipaddr_t> out{ipaddr_t{}};
  ASSERT_EQ(v4.resolve("192.0.2.7", noAddrConfig | 0x07, &out), 0);
  ASSERT_EQ(out.size(), 1u);  // emptied first
  EXPECT_EQ(out[0].address, "192.0.2.7");
  EXPECT_EQ(out[0].family, IPTRACK_FAMILY_V4);
  EXPECT_EQ(out[0].scopeId, 0u);
  EXPECT_EQ(out[0].port, 0u);

  // The address named is the address asked for, whatever families the interfaces carry.
  FixedFamilies<CV4Resolver> v6Only(IPTRACK_ENABLED_V6);
  EXPECT_EQ(v6Only.resolve("192.0.2.7", noAddrConfig | 0x07, &out), 0);
  EXPECT_THAT(texts(out), ElementsAre("192.0.2.7"));
  // A literal skips the interfaces' families but not the caller's options: an IPv4 address with
  // only IPv6 asked for is not found.
  EXPECT_EQ(v6Only.resolve("192.0.2.7", noAddrConfig | 0x02, &out), IPTRACK_E_NOT_FOUND);
  EXPECT_THAT(out, IsEmpty());

  FixedFamilies<CV6Resolver> v6(IPTRACK_ENABLED_V6);
  // getaddrinfo itself parses the "%4" and puts it in the socket address, from which
  // selectAddresses copies it to scopeId.
  ASSERT_EQ(v6.resolve("fe80::1%4", noAddrConfig | 0x02, &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].address, "fe80::1");  // no scope suffix
  EXPECT_EQ(out[0].scopeId, 4u);
  EXPECT_EQ(out[0].family, IPTRACK_FAMILY_V6);
  EXPECT_EQ(v6.resolve("fe80::1", noAddrConfig | 0x01, &out), IPTRACK_E_NOT_FOUND);  // IPv4 only asked

  // Loopback stays usable on a host whose other interfaces carry nothing.
  FixedFamilies<CV4Resolver> offline(0);
  EXPECT_EQ(offline.resolve("127.0.0.1", noAddrConfig | 0x07, &out), 0);
  EXPECT_THAT(texts(out), ElementsAre("127.0.0.1"));
}

// In a network namespace of its own, where only loopback is up (an isolated bench): the child
// process's exit status is the number of literals that did not resolve to themselves.
int unresolvedLiteralsWithLoopbackOnly() {
  // This moves the whole calling process to the new namespace, so it has to run in a forked child.
  // It fails without the needed privilege, and -1 tells the caller that nothing was tested.
  if (unshare(CLONE_NEWNET) != 0) return -1;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strcpy(request.ifr_name, "lo");
  if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &request) != 0) return -1;
  // A new network namespace starts with loopback down. The flags are read first and IFF_UP is
  // added to them, so the others keep their values.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) return -1;
  close(fd);
  int unresolved = 0;
  const struct {
    const char* name;
    const char* address;
  } literals[] = {{"192.168.1.20", "192.168.1.20"}, {"2001:db8::20", "2001:db8::20"}, {"::1", "::1"}};
  for (const auto& l : literals) {
    // The resolver is chosen by the form of the name: the dotted literal gets the IPv4 one, and
    // the two without a dot get the IPv6 one.
    std::unique_ptr<CNameResolver> resolver(generateResolver(l.name, IPT_FIRM_BY_NAME));
    std::vector<ipaddr_t> out;
    if (!resolver || resolver->resolve(l.name, 0x07, &out) != 0 || out.size() != 1 ||
        out[0].address != l.address)
      ++unresolved;
  }
  return unresolved;
}

TEST(NameLookup, LiteralsResolveWhereOnlyLoopbackIsUp) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int unresolved = unresolvedLiteralsWithLoopbackOnly();
    // An exit status cannot carry -1, so 100 stands for a failed setup; it cannot be mistaken for
    // a count, which is 3 at most. _exit skips the exit handlers and stream buffers inherited from
    // the test process.
    _exit(unresolved < 0 ? 100 : unresolved);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Checked before the status is read, because a child killed by a signal has no exit status.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "no network namespace of its own here (not root)";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "literals that did not resolve to themselves";
}

TEST(NameLookup, FailuresAndArguments) {
  CV4Resolver v4;
  std::vector<ipaddr_t> out;
  EXPECT_EQ(v4.resolve(nullptr, 0x07, &out), IPTRACK_E_INVALID_PARAMETER);
  EXPECT_EQ(v4.resolve("127.0.0.1", 0x07, nullptr), IPTRACK_E_INVALID_PARAMETER);
  // The base method returns before it looks at the result pointer, so null is allowed in this
  // call.
  EXPECT_EQ(v4.resolveService("a", "b", "c", nullptr), IPTRACK_E_FAIL);
  EXPECT_EQ(v4.reverse(nullptr, 0, 0), "");
  // The text fails in inet_pton, so no name lookup is started.
  EXPECT_EQ(v4.reverse("not an address", 0, 0), "");
  CmDNSResolver mdns;
  EXPECT_EQ(mdns.resolve("x", 0x07, &out), IPTRACK_E_FAIL);
  // A failed getifaddrs gives all bits set, so any bit beyond the two families would reveal it.
  EXPECT_EQ(v4.getEnabledFamily() & ~0x3u, 0u);  // the interfaces can be read
}

TEST(SocketAddresses, FromNumericTexts) {
  sockaddr_storage storage{};
  unsigned length = 0;
  CV4Resolver v4;
  // The scope 9 is passed to show that IPv4 ignores it.
  ASSERT_TRUE(v4.setupSockaddr(&storage, &length, "10.1.2.3", 9));
  // 16 is the size of sockaddr_in, not of the larger sockaddr_storage that holds it.
  EXPECT_EQ(length, 16u);
  const auto* in = reinterpret_cast<const sockaddr_in*>(&storage);
  EXPECT_EQ(in->sin_family, AF_INET);
  EXPECT_EQ(ntohl(in->sin_addr.s_addr), 0x0A010203u);
  EXPECT_EQ(in->sin_port, 0);
  // inet_pton insists on four groups, unlike older parsers that accept "10.1.2".
  EXPECT_FALSE(v4.setupSockaddr(&storage, &length, "10.1.2", 0));
  EXPECT_FALSE(v4.setupSockaddr(nullptr, &length, "10.1.2.3", 0));

  CV6Resolver v6;
  ASSERT_TRUE(v6.setupSockaddr(&storage, &length, "fe80::1", 4));
  // 2 bytes family, 2 port, 4 flow information, 16 address and 4 scope make 28.
  EXPECT_EQ(length, 28u);
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&storage);
  EXPECT_EQ(in6->sin6_family, AF_INET6);
  EXPECT_EQ(in6->sin6_scope_id, 4u);
  EXPECT_EQ(in6->sin6_port, 0);
  EXPECT_EQ(in6->sin6_flowinfo, 0u);
  EXPECT_FALSE(v6.setupSockaddr(&storage, &length, "10.1.2.3", 0));
  EXPECT_FALSE(v6.setupSockaddr(&storage, nullptr, "fe80::1", 0));
}

}  // namespace

}  // namespace velmora::iptracker::test
