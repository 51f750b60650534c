// The SNMP search stand-in as the discovery plug-in binds it: identifiers, community checks,
// what a search reports from agents on loopback, when it repeats its query and counts lost
// answers, and a cancel from another thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bound_plugin.h"
#include "refused_allocation.h"
#include "snmpwire/snmp_message.h"
#include "velmora/qelidsd_binding.h"
#include "waits.h"

namespace velmora::qelidsd::test {
namespace {

using namespace snmpwire;
using Clock = std::chrono::steady_clock;

tagQelidsdUuidBytes id(const char* text) {
  tagQelidsdUuidBytes b{};
  uuid_t u;
  uuid_parse(text, u);
  std::memcpy(b.bytes, u, sizeof u);
  return b;
}

const tagQelidsdInterface* table(void* instance) { return *static_cast<tagQelidsdInterface**>(instance); }

// A datagram agent on a loopback address: answers every GET with the given values (or with a
// chosen twist), on its own thread.
class Agent {
 public:
  // LateSecondPrinter: a second printer (127.0.0.5) answers too, from the second query on.
  // Flood: after the answer, more large datagrams than a search keeps in memory.
  enum class Twist { None, WrongCommunity, WrongRequestId, Silent, ManyPorts, LateSecondPrinter, Flood };

  Agent(const char* address, uint16_t port, std::vector<VarBind> values, Twist twist = Twist::None)
      : values_(std::move(values)), twist_(twist) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << address;
    socklen_t length = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~Agent() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }
  int requests() const { return requests_; }
  int floods() const { return floods_; }
  std::string lastCommunity() const {
    std::lock_guard lock(mutex_);
    return lastCommunity_;
  }

 private:
  void serve() {
    std::vector<uint8_t> buffer(65536);
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const ssize_t n =
          recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&peer), &length);
      Message request;
      if (n <= 0 || !decode(buffer.data(), size_t(n), &request)) continue;
      ++requests_;
      {
        std::lock_guard lock(mutex_);
        lastCommunity_ = request.community;
      }
      if (twist_ == Twist::Silent) continue;
      Message answer = request;
      answer.command = kResponse;
      answer.varBinds = values_;
      if (twist_ == Twist::WrongCommunity) answer.community += "x";
      if (twist_ == Twist::WrongRequestId) answer.requestId += 1;
      std::vector<uint8_t> bytes;
      encode(answer, &bytes);
      sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), length);
      if (twist_ == Twist::LateSecondPrinter && requests_ >= 2) answerFrom("127.0.0.5", bytes, peer);
      if (twist_ == Twist::Flood) {
        // 24 MB in one call: beyond the 16 MiB a search keeps waiting in memory.
        std::vector<uint8_t> junk(60000, 0x30);
        iovec piece{junk.data(), junk.size()};
        std::vector<mmsghdr> burst(400);
        for (mmsghdr& m : burst) {
          m = {};
          m.msg_hdr.msg_name = &peer;
          m.msg_hdr.msg_namelen = length;
          m.msg_hdr.msg_iov = &piece;
          m.msg_hdr.msg_iovlen = 1;
        }
        sendmmsg(fd_, burst.data(), static_cast<unsigned>(burst.size()), 0);
        ++floods_;
      }
      if (twist_ == Twist::ManyPorts) {
        // The same host answering again from source ports of its own.
        for (int extra = 0; extra < 50; ++extra) {
          const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
          sockaddr_in a{};
          a.sin_family = AF_INET;
          getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
          a.sin_port = 0;
          length = sizeof a;
          if (bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
            sendto(other, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
          close(other);
        }
      }
    }
  }

  static void answerFrom(const char* address, const std::vector<uint8_t>& bytes, const sockaddr_in& peer) {
    const int other = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address, &a.sin_addr);
    if (bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
      sendto(other, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    close(other);
  }

  std::vector<VarBind> values_;
  Twist twist_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::atomic<int> floods_{0};
  mutable std::mutex mutex_;
  std::string lastCommunity_;
  std::thread thread_;
};

std::vector<VarBind> printerValues(const std::string& deviceId, const std::string& model = "VZ-P9500",
                                   const std::string& serial = "SIM1") {
  return {{parseOid("1.3.6.1.4.1.2699.1.2.1.2.1.1.3.1"), kOctetString, deviceId, 0},
          {parseOid("1.3.6.1.2.1.25.3.2.1.3.1"), kOctetString, model, 0},
          {parseOid("1.3.6.1.2.1.43.5.1.1.17.1"), kOctetString, serial, 0},
          {parseOid("1.3.6.1.2.1.2.2.1.6.1"), kOctetString, std::string("\x02\x00\x5e\x00\x00\x02", 6), 0}};
}

struct Reports {
  std::vector<tagSearchPrinterInfo> printers;
  static void add(void* context, const tagSearchPrinterInfo* p) {
    static_cast<Reports*>(context)->printers.push_back(*p);
  }
};

class Qelidsd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plugin.load(VELMORA_TEST_PLUGINS_DIR "/" + std::string(QELIDSD_BUNDLE_NAME)))
        << plugin.bundle.error();
    const tagQelidsdUuidBytes f = id(QELIDSD_FACTORY_ID), t = id(QELIDSD_TYPE_ID);
    unknown = plugin.QelidsdPlugInFactory(&f, &t);
    ASSERT_NE(unknown, nullptr);
    ASSERT_EQ(table(unknown)->QueryInterface(unknown, id(QELIDSD_INTERFACE_ID), &search), QELIDSD_S_OK);
    procs = table(search);
  }
  void TearDown() override {
    if (search) procs->Release(search);
    if (unknown) table(unknown)->Release(unknown);
  }
  // A new instance that sends to port with the given time-out.
  void* instance(uint16_t port, unsigned timeoutMs = 2000) {
    setenv("VELMORA_QELIDSD_PORT", std::to_string(port).c_str(), 1);
    void* i = procs->CreateInstance();
    EXPECT_NE(i, nullptr);
    procs->OptSetting(i, QELNSCH_SETTING_TIMEOUT_MS, timeoutMs);
    return i;
  }

  velmora::test::BoundPlugin<QelidsdBinding> plugin;
  void* unknown = nullptr;
  void* search = nullptr;
  const tagQelidsdInterface* procs = nullptr;
};

TEST_F(Qelidsd, FactoryAndInterfaceIdentifiersAreChecked) {
  const tagQelidsdUuidBytes f = id(QELIDSD_FACTORY_ID), t = id(QELIDSD_TYPE_ID), i = id(QELIDSD_INTERFACE_ID);
  EXPECT_EQ(plugin.QelidsdPlugInFactory(&t, &t), nullptr);
  EXPECT_EQ(plugin.QelidsdPlugInFactory(&f, &f), nullptr);
  EXPECT_EQ(plugin.QelidsdPlugInFactory(nullptr, &t), nullptr);
  void* out = &out;
  EXPECT_EQ(procs->QueryInterface(search, f, &out), QELIDSD_E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(procs->QueryInterface(search, i, &out), QELIDSD_S_OK);
  EXPECT_EQ(out, search);
  EXPECT_EQ(procs->Release(out), 2u);  // the fixture still holds its two references
}

TEST_F(Qelidsd, CommunityNamesAreChecked) {
  void* i = instance(161);
  const struct {
    void* instance;
    const char* community;
    int result;
  } cases[] = {
      {nullptr, "public", QELNSCH_E_INVALID_INSTANCE},
      {i, nullptr, QELNSCH_E_INVALID_ARGUMENT},
      {i, "", QELNSCH_E_COMMUNITY_INVALID},
      {i, "tab\there", QELNSCH_E_COMMUNITY_INVALID},
      {i, "bell\a", QELNSCH_E_COMMUNITY_INVALID},
      {i, "a b", QELNSCH_E_COMMUNITY_INVALID},
      {i, "\xff\xfe", QELNSCH_E_COMMUNITY_INVALID},
      {i, "caf\xc3", QELNSCH_E_COMMUNITY_INVALID},
      {i, "del\x7f", QELNSCH_E_COMMUNITY_INVALID},
      {i, "private", QELNSCH_OK},
      {i, "caf\xc3\xa9-2", QELNSCH_OK},
  };
  for (const auto& c : cases) EXPECT_EQ(procs->SetCommunityName(c.instance, c.community), c.result);
  const std::string longest(255, 'c'), tooLong(256, 'c');
  EXPECT_EQ(procs->SetCommunityName(i, longest.c_str()), QELNSCH_OK);
  EXPECT_EQ(procs->SetCommunityName(i, tooLong.c_str()), QELNSCH_E_COMMUNITY_TOO_LONG);
  procs->DeleteInstance(i);
  procs->DeleteInstance(nullptr);
}

TEST_F(Qelidsd, AddressSearchReportsThePrinterAndReturnsOnItsAnswer) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"));
  void* i = instance(agent.port(), 5000);
  ASSERT_EQ(procs->SetCommunityName(i, "s3cret"), QELNSCH_OK);
  Reports reports;
  const auto start = Clock::now();
  EXPECT_EQ(procs->Search(i, "127.0.0.1", &Reports::add, &reports), 1);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));  // not the whole time-out
  EXPECT_EQ(agent.lastCommunity(), "s3cret");
  ASSERT_EQ(reports.printers.size(), 1u);
  const tagSearchPrinterInfo& p = reports.printers[0];
  EXPECT_STREQ(p.ipAddressStr, "127.0.0.1");
  EXPECT_STREQ(p.deviceId, "MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;");
  EXPECT_STREQ(p.modelName, "VZ-P9500");
  EXPECT_STREQ(p.serialNumberStr, "SIM1");
  EXPECT_STREQ(p.macAddress, "02:00:5e:00:00:02");
  EXPECT_EQ(+p.interfaceIndex, 1u);  // loopback
  tagSearchPrinterInfo listed[2];
  unsigned count = 2;
  EXPECT_EQ(procs->EnumSearchInfo(i, listed, &count), QELNSCH_OK);
  EXPECT_EQ(count, 1u);
  procs->DeleteInstance(i);
}

TEST_F(Qelidsd, ForeignAndOverlongAnswersAreHandled) {
  const std::string longId = "CMD:QOLT;" + std::string(3000, 'x');
  Agent wrongCommunity("127.0.0.1", 0, printerValues("CMD:QOLT;"), Agent::Twist::WrongCommunity);
  Agent wrongId("127.0.0.1", 0, printerValues("CMD:QOLT;"), Agent::Twist::WrongRequestId);
  Agent overlong("127.0.0.1", 0, printerValues(longId, std::string(400, 'm'), std::string("S\0hidden", 8)));
  for (Agent* ignored : {&wrongCommunity, &wrongId}) {
    void* i = instance(ignored->port(), 300);
    Reports reports;
    EXPECT_EQ(procs->Search(i, "127.0.0.1", &Reports::add, &reports), 0);
    EXPECT_TRUE(reports.printers.empty());
    EXPECT_EQ(ignored->requests(), 2);  // the query and its one repeat
    procs->DeleteInstance(i);
  }
  void* i = instance(overlong.port(), 2000);
  Reports reports;
  EXPECT_EQ(procs->Search(i, "127.0.0.1", &Reports::add, &reports), 1);
  ASSERT_EQ(reports.printers.size(), 1u);
  EXPECT_EQ(std::string(reports.printers[0].deviceId), longId.substr(0, 1023));
  EXPECT_EQ(std::string(reports.printers[0].modelName), std::string(263, 'm'));
  EXPECT_STREQ(reports.printers[0].serialNumberStr, "S");
  procs->DeleteInstance(i);
}

// One host answering from many source ports is one printer.
TEST_F(Qelidsd, AHostAnsweringFromManyPortsIsOnePrinter) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"), Agent::Twist::ManyPorts);
  setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.0.0.1", 1);
  void* i = instance(agent.port(), 600);
  Reports reports;
  EXPECT_EQ(procs->Search(i, nullptr, &Reports::add, &reports), 1);
  EXPECT_EQ(reports.printers.size(), 1u);
  procs->DeleteInstance(i);
  unsetenv("VELMORA_QELIDSD_BROADCAST_ADDRESS");
}

// A printer whose answer to the first query was lost answers the repeat: a search repeats its
// query while new printers still answer, not only when nothing answered at all.
TEST_F(Qelidsd, TheQueryIsRepeatedWhileNewPrintersAnswer) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"),
              Agent::Twist::LateSecondPrinter);
  setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.0.0.1", 1);
  void* i = instance(agent.port(), 1500);
  Reports reports;
  EXPECT_EQ(procs->Search(i, nullptr, &Reports::add, &reports), 2);
  ASSERT_EQ(reports.printers.size(), 2u);
  EXPECT_STREQ(reports.printers[1].ipAddressStr, "127.0.0.5");
  EXPECT_EQ(agent.requests(), 3);  // the last repeat brought nothing new
  EXPECT_EQ(procs->OptSetting(i, QELNSCH_QUERY_LOST_ANSWERS, 0), 0);
  procs->DeleteInstance(i);
  unsetenv("VELMORA_QELIDSD_BROADCAST_ADDRESS");
}

// Answers lost in a round that brings nothing new are not asked for again: the repeat after the
// printer was found is the last query, however many answers every round loses.
TEST_F(Qelidsd, LostAnswersAreNotAskedForOnceARoundBringsNothingNew) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"), Agent::Twist::Flood);
  setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.0.0.1", 1);
  setenv("VELMORA_QELIDSD_RECEIVE_BUFFER", "1", 1);  // the system's smallest
  void* i = instance(agent.port(), 6000);
  Reports reports;
  EXPECT_EQ(procs->Search(i, nullptr, &Reports::add, &reports), 1);
  EXPECT_EQ(reports.printers.size(), 1u);
  // 2; 3 only when the first answer came after the first round had ended.
  EXPECT_LE(agent.requests(), 3);
  unsetenv("VELMORA_QELIDSD_RECEIVE_BUFFER");
  procs->DeleteInstance(i);
  unsetenv("VELMORA_QELIDSD_BROADCAST_ADDRESS");
}

// Answers that find no room are lost, and the instance says how many may hide printers. Certain
// here: the search is held in its report of the printer while the agent floods it with more than
// it keeps in memory, until its time-out has passed, so that the flood follows its last query.
TEST_F(Qelidsd, AnswersLostAfterTheLastQueryAreCounted) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"), Agent::Twist::Flood);
  setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.0.0.1", 1);
  setenv("VELMORA_QELIDSD_RECEIVE_BUFFER", "1", 1);
  constexpr std::chrono::milliseconds kTimeout{1500};
  void* i = instance(agent.port(), kTimeout.count());
  struct Held {
    const Agent& agent;
    Clock::time_point pastTheDeadline;
    int reports = 0;
  } held{agent, Clock::now() + kTimeout + std::chrono::milliseconds(100)};
  const QelidsdReportCallback holding = [](void* context, const tagSearchPrinterInfo*) {
    auto* h = static_cast<Held*>(context);
    ++h->reports;
    EXPECT_TRUE(
        velmora::test::waitUntil([h] { return h->agent.floods() > 0 && Clock::now() >= h->pastTheDeadline; },
                                 std::chrono::seconds(30)));
  };
  EXPECT_EQ(procs->Search(i, nullptr, holding, &held), 1);
  EXPECT_EQ(held.reports, 1);
  EXPECT_EQ(agent.requests(), 1);
  EXPECT_GT(procs->OptSetting(i, QELNSCH_QUERY_LOST_ANSWERS, 0), 0);
  unsetenv("VELMORA_QELIDSD_RECEIVE_BUFFER");
  procs->DeleteInstance(i);
  // A new search starts its count afresh.
  Agent plain("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"));
  i = instance(plain.port(), 600);
  Reports reports;
  EXPECT_EQ(procs->Search(i, nullptr, &Reports::add, &reports), 1);
  EXPECT_EQ(procs->OptSetting(i, QELNSCH_QUERY_LOST_ANSWERS, 0), 0);
  EXPECT_EQ(procs->OptSetting(nullptr, QELNSCH_QUERY_LOST_ANSWERS, 0), QELNSCH_E_INVALID_INSTANCE);
  procs->DeleteInstance(i);
  unsetenv("VELMORA_QELIDSD_BROADCAST_ADDRESS");
}

// A community setting that cannot be sent is never replaced by the default: nothing is asked
// until the caller sets a community of its own, and the search says so instead of finding none.
TEST_F(Qelidsd, AnUnusableCommunitySettingSearchesNothing) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"));
  for (const char* unusable : {"tab\there", "", "bell\a", "a b", "\xff\xfe"}) {
    setenv("VELMORA_QELIDSD_COMMUNITY", unusable, 1);
    void* i = instance(agent.port(), 300);
    Reports reports;
    EXPECT_EQ(procs->Search(i, "127.0.0.1", &Reports::add, &reports), QELNSCH_E_COMMUNITY_SETTING)
        << unusable;
    EXPECT_TRUE(reports.printers.empty());
    EXPECT_EQ(agent.requests(), 0) << unusable;
    procs->DeleteInstance(i);
  }
  void* i = instance(agent.port(), 2000);
  ASSERT_EQ(procs->SetCommunityName(i, "mine"), QELNSCH_OK);
  Reports found;
  EXPECT_EQ(procs->Search(i, "127.0.0.1", &Reports::add, &found), 1);
  EXPECT_EQ(found.printers.size(), 1u);
  EXPECT_EQ(agent.lastCommunity(), "mine");
  procs->DeleteInstance(i);
  unsetenv("VELMORA_QELIDSD_COMMUNITY");
}

// A search that fails inside (an allocation refused, no socket) answers an error, never that none
// answered.
TEST_F(Qelidsd, ASearchThatFailsAnswersAnErrorNotNone) {
  Agent agent("127.0.0.1", 0, printerValues("MFG:Velmora;CMD:QOLT;MDL:VZ-P9500;"));
  for (const auto searchOf : {procs->Search, procs->SearchByIpv6}) {
    void* i = instance(agent.port(), 300);
    Reports reports;
    velmora::test::refuseNextAllocation();
    EXPECT_EQ(searchOf(i, searchOf == procs->Search ? "127.0.0.1" : "::1", &Reports::add, &reports),
              QELNSCH_E_MEMORY);
    EXPECT_FALSE(velmora::test::allocationRefusalPending());
    EXPECT_TRUE(reports.printers.empty());
    procs->DeleteInstance(i);
  }
  // No socket to ask from: no descriptor below the limit is free, so the process opens no more.
  void* i = instance(agent.port(), 300);
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  const rlimit none{static_cast<rlim_t>(lowestFree), files.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  Reports reports;
  const int answer = procs->Search(i, "127.0.0.1", &Reports::add, &reports);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
  EXPECT_EQ(answer, QELNSCH_E_MEMORY);
  EXPECT_EQ(agent.requests(), 0);
  procs->DeleteInstance(i);
}

TEST_F(Qelidsd, CancelFromAnotherThreadEndsASearchAtOnce) {
  Agent silent("127.0.0.1", 0, {}, Agent::Twist::Silent);
  setenv("VELMORA_QELIDSD_BROADCAST_ADDRESS", "127.0.0.1", 1);
  void* i = instance(silent.port(), 10000);
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    procs->CancelSearch(i);
  });
  const auto start = Clock::now();
  EXPECT_EQ(procs->Search(i, nullptr, &Reports::add, nullptr), 0);
  const auto elapsed = Clock::now() - start;
  canceller.join();
  EXPECT_GE(silent.requests(), 1);  // the broadcast target got the query
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  procs->DeleteInstance(i);
}

}  // namespace
}  // namespace velmora::qelidsd::test
