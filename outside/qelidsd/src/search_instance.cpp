/*
 * Runs a printer search: it turns the settings or a given address into targets, sends them one
 * SNMP query and collects the answers until the deadline, a cancel or, for a given address, the
 * first printer. In search(), QueryRounds says how long to wait and when to send again,
 * AnswerReceiver hands over datagrams, and take() matches, stores and reports them. The results
 * sit behind a mutex, and the cancel flag and the lost count are atomic, so that other threads can
 * use them during a search. Searches of one instance share these, so they must run one after
 * another.
 */
#include "search_instance.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <random>
#include <set>

#include "admbase/admbase.h"
#include "answer_receiver.h"
#include "answer_sockets.h"
#include "logsink/logsink.h"
#include "printer_query.h"
#include "query_rounds.h"

namespace velmora::qelidsd {

struct SearchInstance::Target {
  sockaddr_storage address{};
  socklen_t length = 0;
  unsigned interfaceIndex = 0;  // sent out of this interface whatever the routes say
  bool needsRoute = false;      // the routed limited broadcast: where nothing routes it, passed over
};

namespace {

using Clock = std::chrono::steady_clock;

// Ten minutes; setTimeout() cuts longer values down to it.
constexpr unsigned kMaxTimeoutMs = 600000;

// The low half of the second byte is the scope, 2 being link-local. The upper half holds flags and
// is masked out, so 0x02 and 0x12 both match.
bool isLinkLocalMulticast(const in6_addr& a) { return a.s6_addr[0] == 0xff && (a.s6_addr[1] & 0x0f) == 0x02; }

// Every interface that is up and carries multicast, for a link-local multicast target.
std::vector<unsigned> multicastInterfaces() {
  // getifaddrs lists an interface once for each of its addresses, so a set is needed to send to it
  // only once.
  std::set<unsigned> indexes;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_name || !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_MULTICAST)) continue;
    // Index 0 means the interface went away after the listing.
    if (unsigned index = if_nametoindex(i->ifa_name)) indexes.insert(index);
  }
  freeifaddrs(list);
  return {indexes.begin(), indexes.end()};
}

struct InterfaceBroadcast {
  in_addr address{};
  unsigned interfaceIndex = 0;
};

// The broadcast address of every interface that is up and has one, once each: the limited
// broadcast goes only where a route for it points, and isolated printer networks have no gateway.
std::vector<InterfaceBroadcast> interfaceBroadcasts() {
  std::vector<InterfaceBroadcast> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    COMLOG_E(static_cast<unsigned>(errno), "qelidsd: the interfaces cannot be listed");
    return out;
  }
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // The broadcast field shares its storage with the peer address of point-to-point links, so it
    // means a broadcast address only where IFF_BROADCAST is set.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_broadaddr ||
        i->ifa_broadaddr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
        !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK))
      continue;
    const in_addr b = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr;
    const unsigned index = i->ifa_name ? if_nametoindex(i->ifa_name) : 0;
    // The limited broadcast is left out here because targets() adds it itself for each interface.
    if (index == 0 || b.s_addr == htonl(INADDR_ANY) || b.s_addr == htonl(INADDR_BROADCAST)) continue;
    // Two addresses in one subnet on the same interface share a broadcast address and give one
    // entry. The same address on two interfaces stays as two.
    if (std::none_of(out.begin(), out.end(), [&](const InterfaceBroadcast& o) {
          return o.address.s_addr == b.s_addr && o.interfaceIndex == index;
        }))
      out.push_back({b, index});
  }
  freeifaddrs(list);
  return out;
}

// Numeric text of the sender, without scope; an IPv6 sender's scope is its interface unless the
// packet information told one already.
bool senderText(const sockaddr_storage& from, std::string* text, uint32_t* interfaceIndex) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (from.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(from).sin_addr, buffer, sizeof buffer);
  } else if (from.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(from);
    inet_ntop(AF_INET6, &in6.sin6_addr, buffer, sizeof buffer);
    if (*interfaceIndex == 0) *interfaceIndex = in6.sin6_scope_id;
  } else {
    return false;
  }
  *text = buffer;
  return true;
}

// One printer per address: a host answering from many source ports is still one printer. An
// IPv6 link-local address counts once per interface it is scoped to.
std::string endpointKey(const sockaddr_storage& from) {
  // The leading 4 or 6 keeps the families apart, and the port is left out. The address has a fixed
  // width, so the scope number after it cannot be confused with its bytes.
  if (from.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(from);
    return std::string("4") + std::string(reinterpret_cast<const char*>(&v4.sin_addr), sizeof v4.sin_addr);
  }
  if (from.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(from);
    return std::string("6") + std::string(reinterpret_cast<const char*>(&v6.sin6_addr), sizeof v6.sin6_addr) +
           std::to_string(v6.sin6_scope_id);
  }
  return std::string(reinterpret_cast<const char*>(&from), sizeof from);
}

}  // namespace

// The control message is for IPv4 only: targets() sets interfaceIndex for IPv4 alone, while IPv6
// targets carry their interface as the scope id in the address.
ssize_t SearchInstance::sendQuery(int fd, const std::vector<uint8_t>& query, const Target& to) {
  iovec io{const_cast<uint8_t*>(query.data()), query.size()};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_storage*>(&to.address);
  message.msg_namelen = to.length;
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  if (to.interfaceIndex != 0) {
    message.msg_control = control;
    // Must be set before CMSG_FIRSTHDR, which gives null when the length has no room for a header.
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // The source address in the structure remains zero, which leaves its choice to the system.
    info.ipi_ifindex = static_cast<int>(to.interfaceIndex);
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
  }
  return sendmsg(fd, &message, 0);
}

// A target that fails is logged and passed over, so one dead interface does not keep the query
// from the others.
void SearchInstance::sendToAll(int fd, const std::vector<uint8_t>& query, const std::vector<Target>& to) {
  for (const Target& t : to) {
    if (sendQuery(fd, query, t) >= 0) continue;
    if (t.needsRoute && (errno == ENETUNREACH || errno == EHOSTUNREACH))
      COMLOG_D(static_cast<unsigned>(errno), "qelidsd: no route for the limited broadcast");
    else
      COMLOG_E(static_cast<unsigned>(errno), "qelidsd: sending the query failed");
  }
}

SearchInstance::SearchInstance()
    : settings_(loadSettings()), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SearchInstance::~SearchInstance() {
  // A running search's receiver was given this descriptor, so the instance must outlive its
  // searches.
  if (wakeFd_ >= 0) close(wakeFd_);
}

void SearchInstance::setTimeout(unsigned milliseconds) {
  // Zero selects the default of 10 seconds.
  timeoutMs_ = milliseconds == 0 ? 10000 : std::min(milliseconds, kMaxTimeoutMs);
}

int SearchInstance::setCommunity(const char* community) {
  if (!community) return QELNSCH_E_INVALID_ARGUMENT;
  // Reads at most 256 bytes of the caller's text: 255 is the longest accepted, and a result of 256
  // means too long. On any refusal the earlier community remains.
  const size_t length = strnlen(community, 256);
  if (length > 255) return QELNSCH_E_COMMUNITY_TOO_LONG;
  const std::string text(community, length);
  if (text.empty() || !isSendableCommunity(text)) return QELNSCH_E_COMMUNITY_INVALID;
  settings_.community = text;
  settings_.communityRefused = false;  // the caller's own community replaces the setting
  return QELNSCH_OK;
}

void SearchInstance::cancel() {
  // Set before the write, so that a search woken by the descriptor finds the flag already true.
  // Nothing clears it again.
  cancelled_ = true;
  const uint64_t one = 1;
  if (write(wakeFd_, &one, sizeof one) < 0) {
    // The counter is full: a wake-up is pending already.
  }
}

// Gives an empty list when the address does not parse. `*unicast` is true exactly when the caller
// named an address, and search() then stops at the first printer and uses a single socket.
std::vector<SearchInstance::Target> SearchInstance::targets(int family, const char* address,
                                                            bool* unicast) const {
  std::vector<Target> out;
  const std::string text = address             ? address
                           : family == AF_INET ? settings_.broadcastAddress
                                               : settings_.multicastAddress;
  *unicast = address != nullptr;
  Target t;
  if (family == AF_INET) {
    auto& in = reinterpret_cast<sockaddr_in&>(t.address);
    in.sin_family = AF_INET;
    in.sin_port = htons(settings_.port);
    if (inet_pton(AF_INET, text.c_str(), &in.sin_addr) != 1) return {};
    t.length = sizeof in;
    if (!address && in.sin_addr.s_addr == htonl(INADDR_BROADCAST)) {
      // Each interface's own broadcast address, and the limited broadcast out of each interface,
      // which needs no route: some agents (snmpd among them) cannot answer the former, since they
      // would answer from the broadcast address it was sent to.
      std::set<unsigned> limited;
      // Interface 2 with two subnets and interface 3 with one give three subnet broadcasts, two
      // limited ones and the routed one below: six targets.
      for (const InterfaceBroadcast& broadcast : interfaceBroadcasts()) {
        Target local = t;
        reinterpret_cast<sockaddr_in&>(local.address).sin_addr = broadcast.address;
        out.push_back(local);
        // A further subnet on the same interface adds its own broadcast, but not a second limited
        // one.
        if (!limited.insert(broadcast.interfaceIndex).second) continue;
        local = t;
        local.interfaceIndex = broadcast.interfaceIndex;
        out.push_back(local);
      }
      // Set only after the loop, so that the copies made from t do not carry it and their send
      // failures are logged as errors.
      t.needsRoute = true;
    }
    out.push_back(t);
    return out;
  }
  auto& in6 = reinterpret_cast<sockaddr_in6&>(t.address);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(settings_.port);
  std::string host = text;
  const size_t percent = host.find('%');
  if (percent != std::string::npos) {
    const std::string zone = host.substr(percent + 1);
    // The zone may be a name such as eth0 or a decimal index. It is cut off the host because
    // inet_pton does not accept one.
    uint32_t index = if_nametoindex(zone.c_str());
    if (index == 0 && !admbase::string10_to_uint32(zone.c_str(), &index)) return {};
    in6.sin6_scope_id = index;
    host.resize(percent);
  }
  if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) != 1) return {};
  t.length = sizeof in6;
  // Such an address does not say which link it means, so it becomes one target for each multicast
  // interface, differing only in scope. With no such interface the list is empty.
  if (isLinkLocalMulticast(in6.sin6_addr) && in6.sin6_scope_id == 0) {
    for (unsigned index : multicastInterfaces()) {
      in6.sin6_scope_id = index;
      out.push_back(t);
    }
    return out;
  }
  out.push_back(t);
  return out;
}

// Gives the number of distinct senders that answered properly, or an error code when the query
// could not be prepared. Results of the previous search are dropped first, even if this one then
// fails.
int SearchInstance::search(int family, const char* address, QelidsdReportCallback report, void* context) {
  {
    std::lock_guard lock(resultsMutex_);
    results_.clear();
  }
  lostAnswers_ = 0;
  if (settings_.communityRefused) {
    COMLOG_E(0, "qelidsd: the community setting is not usable; nothing is searched");
    return QELNSCH_E_COMMUNITY_SETTING;
  }
  bool unicast = false;
  const std::vector<Target> to = targets(family, address, &unicast);
  if (to.empty()) {
    COMLOG_E(0, "qelidsd: no target for the search");
    return 0;
  }
  // Nothing could be asked: an error, never a search that none answered.
  AnswerSockets sockets(family, settings_.receiveBuffer, !unicast);
  if (sockets.sender() < 0) return QELNSCH_E_MEMORY;
  std::random_device seed;
  // Masked to 31 bits so that the id is never negative. All repeats use the same id, so a late
  // answer to an earlier query still counts.
  const int32_t requestId = static_cast<int32_t>(seed() & 0x7fffffff);
  const std::vector<uint8_t> query = buildPrinterQuery(settings_.community, requestId);
  if (query.empty()) return QELNSCH_E_MEMORY;
  // Set up before the first query goes out, so that quick answers already find a reader.
  AnswerReceiver receiver(sockets.all(), wakeFd_);
  if (!receiver.running()) return QELNSCH_E_MEMORY;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs_);
  // A round lasts a third of the time-out, between 1 and 1000 ms: 10000 gives 1000, 1500 gives
  // 500, and 2 gives 1 instead of 0.
  QueryRounds rounds(start, deadline,
                     std::chrono::milliseconds(std::max(1u, std::min(1000u, timeoutMs_ / 3))));
  sendToAll(sockets.sender(), query, to);
  Answered answered;
  std::deque<Datagram> arrived;
  auto done = [&] { return cancelled_ || (unicast && !answered.found.empty()); };
  while (!done()) {
    const auto now = Clock::now();
    if (now >= deadline) break;
    // `heard` is cleared exactly when QueryRounds takes its new baseline of lost answers, since
    // lostHidingPrinters() compares the two for the same round.
    if (rounds.repeatNow(now, answered.found.size(), receiver.lost())) {
      answered.heard.clear();
      sendToAll(sockets.sender(), query, to);
    }
    // Waits no longer than the round, whose end is never past the deadline. When nothing came, the
    // loop goes round to decide on a repeat.
    if (!receiver.next(&arrived, rounds.roundEnd())) continue;
    rounds.arrived(Clock::now());
    for (const Datagram& d : arrived) take(d, requestId, answered, report, context);
  }
  // What arrived in time is still read, unless the search was cancelled.
  const uint64_t lost = receiver.lost();
  if (!done() && receiver.next(&arrived, Clock::now()))
    for (const Datagram& d : arrived) take(d, requestId, answered, report, context);
  reportLost(rounds, answered, lost);
  return static_cast<int>(answered.found.size());
}

void SearchInstance::reportLost(const QueryRounds& rounds, const Answered& answered, uint64_t lost) {
  COMLOG_D(rounds.queries(), "qelidsd: queries sent to each target");
  const uint64_t hiding = rounds.lostHidingPrinters(answered.found.size(), answered.heard.size(), lost);
  if (hiding > 0) {
    // Capped because the plug-in's table hands this number out as an int, where a larger one would
    // look like an error.
    lostAnswers_ = static_cast<unsigned>(std::min<uint64_t>(hiding, INT32_MAX));
    COMLOG_E(lostAnswers_.load(), "qelidsd: answers were lost after the last query; printers may be missing");
  } else if (const uint64_t ofFound = rounds.lostSinceLastQuery(lost); ofFound > 0) {
    COMLOG_D(static_cast<unsigned>(std::min<uint64_t>(ofFound, UINT32_MAX)),
             "qelidsd: answers of printers found already were lost");
  }
}

// `heard` skips a sender's further datagrams in this round before any decoding, and `found` keeps
// a printer from being reported again in later rounds.
void SearchInstance::take(const Datagram& d, int32_t requestId, Answered& answered,
                          QelidsdReportCallback report, void* context) {
  const std::string key = endpointKey(d.from);
  std::string text;
  uint32_t interfaceIndex = d.interfaceIndex;
  if (answered.heard.count(key) || !senderText(d.from, &text, &interfaceIndex)) return;
  tagSearchPrinterInfo printer;
  if (!readPrinterAnswer(d.bytes.data(), d.bytes.size(), settings_.community, requestId, text, interfaceIndex,
                         &printer))
    return;
  // Marked only once the datagram proved to be a valid answer: a stray packet from a printer must
  // not shut out its real answer.
  answered.heard.insert(key);
  if (!answered.found.insert(key).second) return;
  {
    // The lock ends before the callback runs, so the callback may call enumerate() without a
    // deadlock and already finds this printer there.
    std::lock_guard lock(resultsMutex_);
    results_.push_back(printer);
  }
  // The record is a local variable, so the pointer is valid only during the call.
  if (report && !cancelled_) report(context, &printer);
}

// With room for 10 and 25 printers found, 10 are copied and `*count` becomes 25. A null `info`
// with a count of 0 just asks for the number. During a search it gives the printers found so far.
int SearchInstance::enumerate(tagSearchPrinterInfo* info, unsigned* count) {
  if (!count || (!info && *count > 0)) return QELNSCH_E_INVALID_ARGUMENT;
  std::lock_guard lock(resultsMutex_);
  const unsigned n = std::min<size_t>(*count, results_.size());
  for (unsigned i = 0; i < n; ++i) info[i] = results_[i];
  *count = static_cast<unsigned>(results_.size());
  return QELNSCH_OK;
}

}  // namespace velmora::qelidsd
