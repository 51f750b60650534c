// The transport's failures: hostile answers end in bounded time, failures map to transport
// codes, bad arguments and addresses are refused, USB without a printer is not connected.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "connection.h"
#include "qoltwire/command_document.h"
#include "qoltwire/multipart.h"
#include "test_env.h"
#include "transport_fixture.h"
#include "waits.h"

namespace velmora::picott::test {

namespace {

uint16_t closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000005);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);  // nothing listens there any more
  return ntohs(a.sin_port);
}

// A loopback peer that reads one request and answers it with a script of byte runs, then closes
// the connection, for answers the simulator does not play (dripped bytes, floods, a printer that
// closes a kept connection). It serves `connections` connections so, one after another. Bounded:
// each run's pauses are short and the destructor ends the script.
class HostilePeer {
 public:
  struct Run {
    std::string bytes;
    int repeat = 1;
    milliseconds pause{0};  // before each repeat
  };

  explicit HostilePeer(std::vector<Run> script, int connections = 1)
      : script_(std::move(script)), connections_(connections) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000005);
    socklen_t len = sizeof(a);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~HostilePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  std::string endpoint() const { return "127.0.0.5:" + std::to_string(port_); }
  // The connections served and closed so far.
  int closed() const { return closed_.load(); }

  static std::string httpHead(const std::string& boundary) {
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=" + boundary +
           "\r\nConnection: close\r\n\r\n";
  }

 private:
  bool wait(int fd, int events) {
    pollfd p{fd, short(events), 0};
    while (!stop_)
      if (::poll(&p, 1, 20) > 0) return true;
    return false;
  }
  void serve() {
    for (int served = 0; served < connections_ && wait(listener_, POLLIN); ++served) {
      const int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      answer(c);
      close(c);
      ++closed_;
    }
  }
  void answer(int c) {
    std::string request;
    char buffer[4096];
    while (!(request.size() >= 4 && request.compare(request.size() - 4, 4, "--\r\n") == 0) &&
           wait(c, POLLIN)) {
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    for (const Run& run : script_)
      for (int i = 0; i < run.repeat && !stop_; ++i) {
        for (auto until = steady_clock::now() + run.pause; !stop_ && steady_clock::now() < until;)
          std::this_thread::sleep_for(milliseconds(5));
        if (send(c, run.bytes.data(), run.bytes.size(), MSG_NOSIGNAL) < 0) return;
      }
  }

  std::vector<Run> script_;
  int connections_ = 1;
  std::atomic<int> closed_{0};
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string answerDocument(const char* operation, const char* response) {
  velmora::qoltwire::Document doc;
  doc.service = "print";
  doc.operation = operation;
  doc.params.emplace_back("qolt:response", response);
  std::string xml;
  velmora::qoltwire::writeDocument(doc, QOLT_NS_COMMON_URI, {}, xml);
  return xml;
}

// A status answer in parts as a peer sends it: interim ones ("processing") and the final one.
struct StatusAnswerParts {
  const std::string boundary = "peer-boundary";
  const std::string interim = answerDocument("GetStatusResponse", "processing");
  const std::string final = answerDocument("GetStatusResponse", "OK");
  const std::string interimPart =
      velmora::qoltwire::partOpen(boundary, "interim", "application/xml", interim.size()) + interim + "\r\n";
  const std::string finalPart =
      velmora::qoltwire::partOpen(boundary, "response", "application/xml", final.size()) + final + "\r\n" +
      velmora::qoltwire::bodyClose(boundary);
};

}  // namespace

// Far below the minute-long answer time-outs that a missing bound would let run; under the
// sanitizers, on a machine busy with parallel suites, the hostile peers' drips and parts take
// several times longer to read.
constexpr long kHostileBoundMs =
    velmora::test::kUnderThreadSanitizer || velmora::test::kUnderAddressSanitizer ? 30000 : 2500;

TEST_F(TransportTest, HostileAnswersEndWithTheirCodeInBoundedTime) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "300", 1);
  setenv("VELMORA_PICOTT_OVERALL_LIMIT_MS", "800", 1);
  const StatusAnswerParts parts;
  const std::string &b = parts.boundary, &final = parts.final;
  const std::string &interimPart = parts.interimPart, &finalPart = parts.finalPart;
  const std::string responseOnly =
      velmora::qoltwire::partOpen(b, "response", "application/xml", final.size()) + final + "\r\n";
  // The peer neither ends its answer nor closes while the test lasts.
  const HostilePeer::Run staysOpen{"", 1, milliseconds(5000)};
  const auto headWithLength = [&](uint64_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=" + b +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  struct Case {
    const char* what;
    std::vector<HostilePeer::Run> script;
    unsigned code;
    bool waitsForInterim = false;
  } cases[] = {
      // Small interim parts, each one complete, keep coming: a call that waits for none still ends
      // at the answer time-out.
      {"interim drip",
       {{HostilePeer::httpHead(b)}, {interimPart, 100, milliseconds(50)}, {finalPart}},
       PICOTT_E_RESPONSE_TIMEOUT},
      // A call that waits for them keeps going while they come, up to the overall limit.
      {"interim drip past the overall limit",
       {{HostilePeer::httpHead(b)}, {interimPart, 100, milliseconds(50)}, {finalPart}},
       PICOTT_E_RESPONSE_TIMEOUT,
       true},
      {"interim answers within the overall limit",
       {{HostilePeer::httpHead(b)}, {interimPart, 10, milliseconds(50)}, {finalPart}},
       PICOTT_OK,
       true},
      // A status answer carries no application data, and no document of megabytes.
      {"status answer with data",
       {{HostilePeer::httpHead(b) + responseOnly +
         velmora::qoltwire::partOpen(b, "appdata", "application/octet-stream", 4) + "data\r\n" +
         velmora::qoltwire::bodyClose(b)}},
       PICOTT_E_INVALID_RESPONSE},
      {"status document of megabytes",
       {{HostilePeer::httpHead(b) + velmora::qoltwire::partOpen(b, "response", "application/xml", 5u << 20)},
        staysOpen},
       PICOTT_E_INVALID_RESPONSE},
      // An announced length beyond the limit is refused before anything is read.
      {"announced length over the limit", {{headWithLength(1u << 30)}, staysOpen}, PICOTT_E_INVALID_RESPONSE},
      // A whole answer ends the exchange although the peer announced more and keeps the connection.
      {"whole answer on a connection left open",
       {{headWithLength(100000) + finalPart}, staysOpen},
       PICOTT_OK},
      // One byte every 20 ms of a long document: data keeps coming, yet nothing moves on.
      {"dripped answer",
       {{HostilePeer::httpHead(b) + velmora::qoltwire::partOpen(b, "response", "application/xml", 100000)},
        {"x", 200, milliseconds(20)}},
       PICOTT_E_RESPONSE_TIMEOUT},
      // The same within bounds is a normal exchange.
      {"interim answers", {{HostilePeer::httpHead(b)}, {interimPart, 50}, {finalPart}}, PICOTT_OK},
      // A document that claims far more than it brings, then the connection goes.
      {"claimed length",
       {{HostilePeer::httpHead(b) + velmora::qoltwire::partOpen(b, "response", "application/xml", 60u << 20) +
         "<cmd"}},
       PICOTT_E_INVALID_RESPONSE},
  };
  auto goOn = [](_tagCmdSpec*, void*, void*) -> unsigned { return 0; };
  for (Case& c : cases) {
    HostilePeer peer(c.script);
    tagConnectInfo info = connectionTo(peer.endpoint());
    Result r;
    std::vector<tagPICOTT_CALLBACK_INFO> waits;
    if (c.waitsForInterim) waits.push_back({goOn, nullptr, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT});
    run(r, Request("print", "GetStatus"), waits, &info);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.answers != nullptr, c.code == PICOTT_OK) << c.what;
    EXPECT_LT(r.elapsed.count(), kHostileBoundMs) << c.what;
  }
}

// A stream of interim answers that never stops coming before the final one is refused once it
// passes the count of interim answers a call takes. Alone, with time-outs long enough that only the
// count can end it however slowly the 10001 parts are read (the sanitizers, a loaded machine).
TEST_F(TransportTest, AFloodOfInterimAnswersIsRefusedByItsCount) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "20000", 1);
  setenv("VELMORA_PICOTT_OVERALL_LIMIT_MS", "40000", 1);
  const StatusAnswerParts parts;
  const std::string& b = parts.boundary;
  const std::string &interimPart = parts.interimPart, &finalPart = parts.finalPart;
  HostilePeer peer({{HostilePeer::httpHead(b)}, {interimPart, 10001}, {finalPart}});
  tagConnectInfo info = connectionTo(peer.endpoint());
  Result r;
  run(r, Request("print", "GetStatus"), {}, &info);
  EXPECT_EQ(r.code, PICOTT_E_INVALID_RESPONSE);
  EXPECT_EQ(r.answers, nullptr);
  EXPECT_LT(r.elapsed.count(), 40000);
}

size_t openDescriptors() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    n += entry.path().empty() ? 0 : 1;
  return n;  // with the listing's own descriptor, the same at each count
}

// While a query's exchange waits for its answer it holds one descriptor of the process, its socket
// (the loopback peer holds the other end), and once answered it leaves none: a refresh of many
// printers at once depends on it, and asks each printer for its status and configuration. The
// first exchange of a thread sets up what the thread keeps.
TEST_F(TransportTest, AQueryHoldsOneDescriptorWhileItWaitsAndLeavesNone) {
  const StatusAnswerParts parts;
  const std::string& b = parts.boundary;
  const std::string &interimPart = parts.interimPart, &finalPart = parts.finalPart;
  struct Counted {
    size_t most = 0;
    static unsigned wait(_tagCmdSpec*, void* self, void*) {
      auto* counted = static_cast<Counted*>(self);
      counted->most = std::max(counted->most, openDescriptors());
      return 0;
    }
  } counted;
  const tagPICOTT_CALLBACK_INFO callbacks[] = {
      {&Counted::wait, &counted, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT}};
  const Request request("print", "GetStatus");
  for (const char* operation : {"GetStatus", "GetCapability", "GetConfiguration"}) {
    for (int round = 0; round < 2; ++round) {
      const size_t before = openDescriptors();
      size_t waiting = 0;
      {
        HostilePeer peer({{HostilePeer::httpHead(b)}, {interimPart, 3, milliseconds(30)}, {finalPart}});
        const tagConnectInfo info = connectionTo(peer.endpoint());
        waiting = openDescriptors();  // with the peer's listener
        counted.most = 0;
        HPICOTT h = plugin().Initialize(&info, info.connType, "print", operation);
        ASSERT_NE(h, nullptr) << operation;
        tagCmdSpec* answers = nullptr;
        unsigned count = 0;
        bool bidi = false;
        EXPECT_EQ(plugin().SendCommand(&info, nullptr, nullptr, &request.rec, &kNamespace, 1, &answers,
                                       &count, &bidi, h, callbacks, 1),
                  PICOTT_OK)
            << operation;
        plugin().freeCommandResponse(answers, count);
        plugin().Terminate(h);
      }
      if (round == 0) continue;
      EXPECT_EQ(counted.most, waiting + PICOTT_COMMAND_DESCRIPTORS + 1) << operation;  // and the peer's end
      EXPECT_EQ(openDescriptors(), before) << operation;
    }
  }
}

// Starts one printer, "busy", of one service, which serves `threads` connections at once and
// answers each request after delayMs, so that the exchanges of as many threads overlap; the
// connection record that reaches it.
tagConnectInfo startBusyPrinter(velmora::simulator::Fleet& fleet, const char* service, unsigned threads,
                                unsigned delayMs) {
  velmora::simulator::PrinterProfile busy;
  busy.name = "busy";
  busy.address = "127.0.0.6";
  busy.services = {{service, nlohmann::json::object()}};
  velmora::simulator::SimulatorOptions options;
  options.threads = threads;
  fleet.start({busy}, options);
  fleet.printer("busy").injectFault(Fault{.kind = FaultKind::Delay, .delayMs = delayMs});
  return connectionTo(fleet.printer("busy").endpoint());
}

// A body read from a data file as it is sent, by a connection of one command and of several: the
// connection holds no more than the transport states a connection may (the printer's end of its
// sockets besides), and nothing once closed. The first round sets up what the process keeps.
TEST_F(TransportTest, AConnectionSendingADataFileHoldsNoMoreThanTheTransportStates) {
  registerEcho();
  const std::string path = (velmora::test::currentTestRoot() / "media.bin").string();
  velmora::test::writeFile(path, randomBytes(1u << 20));
  struct Counted {
    size_t most = 0;
    static unsigned sending(_tagCmdSpec*, void*, void* self) {
      auto* counted = static_cast<Counted*>(self);
      counted->most = std::max(counted->most, openDescriptors());
      return 0;
    }
  };
  onBothRoutes([&] {
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {  // a connection of several commands ends the thread's kept one, if any
        plugin().Terminate(plugin().Initialize(&connection, connection.connType, "test", "StartResource"));
      }
      Counted counted;
      uint32_t progress = 0;
      const size_t before = openDescriptors();
      {
        Request request("test", "Echo");
        std::strcpy(request.rec.appDataPath, path.c_str());
        request.rec.appDataChunkSize = 64u << 10;
        Result r;
        run(r, request, {{&Counted::sending, &progress, &counted, PICOTT_CALLBACK_SEND_PROGRESS}});
        ASSERT_EQ(r.code, 0u);
        plugin().Terminate(handles.back());
        handles.pop_back();
      }
      if (round == 0) continue;
      EXPECT_GT(counted.most, before + 1) << "the socket and the data file were seen while it sent";
      // The printer runs in this process: its end of the socket counts, and on a loaded machine so
      // may the end of a connection the transport has closed and the printer not yet.
      EXPECT_LE(counted.most, before + PICOTT_CONNECTION_DESCRIPTORS + 2);
      EXPECT_TRUE(velmora::test::waitUntil([&] { return openDescriptors() <= before; }, seconds(5)))
          << openDescriptors() << " open, " << before << " before";
    }
  });
}

// Status exchanges of many threads at once each hold their socket and nothing more (the peer holds
// the other end), and every one is answered in its time, round after round: a refresh of a thousand
// printers depends on both.
TEST_F(TransportTest, ManyStatusExchangesAtOnceHoldASocketEachAndAreAllAnswered) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "10000", 1);  // an exchange left waiting fails by it
  constexpr int kThreads = 48;
  constexpr int kRounds = 6;
  velmora::simulator::Fleet many;
  const tagConnectInfo info = startBusyPrinter(many, "print", kThreads, 40);
  // kThreads threads at once, each making `rounds` exchanges; how many failed.
  auto together = [&](int rounds) {
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        for (int round = 0; round < rounds; ++round)
          if (statusQuery(info) != PICOTT_OK) ++failed;
      });
    }
    for (std::thread& t : threads) t.join();
    return failed.load();
  };
  // What the process keeps for its exchanges is set up: the printer's server by one exchange, every
  // place for driving an exchange by as many in flight at once, the transfer loops by a first round
  // from every thread at once (as many as it had in flight).
  ASSERT_EQ(statusQuery(info), PICOTT_OK);
  onThreadHandingItsExchangesToTheLoops([] {});
  ASSERT_EQ(together(1), 0);
  // Once the printer has closed its ends of those (on its own threads): two readings agree.
  size_t before = openDescriptors();
  velmora::test::waitUntil(
      [&] {
        const size_t now = std::exchange(before, openDescriptors());
        return now == before;
      },
      seconds(5), milliseconds(100));

  const size_t loopsBefore = loopThreads();
  std::atomic<bool> finished{false};
  size_t most = 0;
  std::thread sampler([&] {
    velmora::test::waitUntil(
        [&] {
          most = std::max(most, openDescriptors());
          return finished.load();
        },
        seconds(60), milliseconds(2));
  });
  const int failed = together(kRounds);
  finished = true;
  sampler.join();
  EXPECT_EQ(failed, 0);
  // A round may have had more in flight at once than the first: the loops it started stay.
  const size_t kept = before + 4 * (loopThreads() - loopsBefore);
  // Each socket, its peer's end, the wake-up pairs of the few places for driving exchanges, the
  // sampler's listing.
  EXPECT_LE(most, kept + 2 * kThreads + 2 * kDrivingPlaces + 4);
  EXPECT_GE(most, before + kThreads);  // the exchanges were in flight together
  // Nothing else is left once the printer has closed its ends, which it does on its own threads.
  EXPECT_TRUE(velmora::test::waitUntil([&] { return openDescriptors() <= kept; }, seconds(5)))
      << openDescriptors() << " open, " << kept << " kept";
}

// Bytes of their own for each seed: two requests never carry the same data.
std::string bytesOf(uint64_t seed, size_t n) {
  std::string s(n, '\0');
  std::mt19937_64 rng(seed);
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

// Many threads at once, on connections of one command and of several, with bodies that go out in
// one piece (carried by the transfer loops once the driving places are taken) and bodies read as
// they are sent: every answer is its own request's, byte for byte, not only a success.
TEST_F(TransportTest, ConcurrentAnswersAreEachTheirOwnRequests) {
  constexpr int kThreads = 32;
  constexpr int kRounds = 3;
  registerEcho();
  velmora::simulator::Fleet many;
  const tagConnectInfo info = startBusyPrinter(many, "test", kThreads, 20);
  std::mutex mutex;
  std::vector<std::string> wrong;  // one line for each answer that was not its request's
  auto exchange = [&](HPICOTT h, const std::string& data, const std::string& what) {
    Request request("test", "Echo");
    request.rec.pAppData = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    request.rec.appDataSize = uint32_t(data.size());
    Result r;
    r.code = plugin().SendCommand(&info, nullptr, nullptr, &request.rec, &kNamespace, 1, &r.answers, &r.count,
                                  &r.bidi, h, nullptr, 0);
    const bool own = r.code == 0 && r.count == 1 && r.first().appDataSize == data.size() &&
                     std::memcmp(r.first().pAppData, data.data(), data.size()) == 0;
    if (!own) {
      std::lock_guard lock(mutex);
      wrong.push_back(what + ": code " + std::to_string(r.code));
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const bool several = t % 2 != 0;
      for (int round = 0; round < kRounds; ++round) {
        HPICOTT h =
            plugin().Initialize(&info, info.connType, "test", several ? "StartResource" : "GetStatus");
        if (!h) {
          std::lock_guard lock(mutex);
          wrong.push_back("no connection");
          continue;
        }
        for (int command = 0; command < (several ? 2 : 1); ++command) {
          const uint64_t seed = uint64_t(t) * 100 + uint64_t(round) * 10 + uint64_t(command);
          // Small bodies in one piece, every fourth thread's read as they are sent.
          const size_t size = t % 4 == 3 ? 100000 + seed : 200 + seed;
          exchange(h, bytesOf(seed, size),
                   "thread " + std::to_string(t) + " round " + std::to_string(round) + " command " +
                       std::to_string(command));
        }
        plugin().Terminate(h);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " answers not their own, first " << wrong.front();
  EXPECT_EQ(many.printer("busy").receivedCount("test", "Echo"), size_t(kThreads / 2 * 3 * kRounds));
}

// A command cancelled while its answer is awaited leaves its connection of several commands fit for
// the next one, whose answer is its own and not the late one of the cancelled command; whether its
// thread drives its exchanges itself or hands them to the loops.
TEST_F(TransportTest, AKeptConnectionServesItsNextCommandAfterACancelMidExchange) {
  registerEcho();
  onBothRoutes([&] {
    fleet.printer("v4").clearReceived();
    fleet.printer("v4").injectFault(
        Fault{.kind = FaultKind::Delay, .service = "test", .operation = "Echo", .delayMs = 3000, .count = 1});
    struct Waited {
      std::atomic<bool> answerAwaited{false};
    } waited;
    tagConnectInfo cancelling = connection;
    cancelling.pfnCancelCheck = [](void* user) {
      return static_cast<Waited*>(user)->answerAwaited.load() ? 1 : 0;
    };
    cancelling.pCancelCheckArg = &waited;
    auto onWait = [](_tagCmdSpec*, void* user, void*) -> unsigned {
      static_cast<Waited*>(user)->answerAwaited = true;  // the request is out: cancel from now on
      return 0;
    };
    const tagPICOTT_CALLBACK_INFO waiting{onWait, &waited, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT};
    HPICOTT h = plugin().Initialize(&connection, 1, "test", "StartResource");
    ASSERT_NE(h, nullptr);
    std::string first = bytesOf(1, 300), second = bytesOf(2, 300);
    Request request("test", "Echo");
    request.rec.pAppData = reinterpret_cast<unsigned char*>(first.data());
    request.rec.appDataSize = uint32_t(first.size());
    {
      Result r;
      const auto start = steady_clock::now();
      r.code = plugin().SendCommand(&cancelling, nullptr, nullptr, &request.rec, &kNamespace, 1, &r.answers,
                                    &r.count, &r.bidi, h, &waiting, 1);
      EXPECT_EQ(r.code, PICOTT_E_CANCELLED);
      EXPECT_LT(steady_clock::now() - start, milliseconds(2500)) << "the cancel did not end the wait";
    }
    request.rec.pAppData = reinterpret_cast<unsigned char*>(second.data());
    Result r;
    r.code = plugin().SendCommand(&connection, nullptr, nullptr, &request.rec, &kNamespace, 1, &r.answers,
                                  &r.count, &r.bidi, h, nullptr, 0);
    ASSERT_EQ(r.code, 0u);
    ASSERT_EQ(r.count, 1u);
    ASSERT_EQ(r.first().appDataSize, second.size());
    EXPECT_EQ(std::memcmp(r.first().pAppData, second.data(), second.size()), 0) << "not its own answer";
    EXPECT_EQ(fleet.printer("v4").receivedCount("test", "Echo"), 2u);
    plugin().Terminate(h);
  });
}

// A printer may close a kept HTTP connection while it is idle between two commands: the next
// command goes over a new connection and is answered.
TEST_F(TransportTest, AKeptConnectionServesItsNextCommandAfterThePrinterClosedItWhileIdle) {
  const StatusAnswerParts parts;
  const std::string kept = "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=" + parts.boundary +
                           "\r\nContent-Length: " + std::to_string(parts.finalPart.size()) + "\r\n\r\n" +
                           parts.finalPart;
  onBothRoutes([&] {
    // Each connection: one whole answer that leaves the connection open, then the close.
    HostilePeer peer({{kept}}, 2);
    const tagConnectInfo info = connectionTo(peer.endpoint());
    HPICOTT h = plugin().Initialize(&info, 1, "print", "StartResource");
    ASSERT_NE(h, nullptr);
    const Request request("print", "GetStatus");
    EXPECT_EQ(sendOn(h, info, request), PICOTT_OK);
    // On loopback the close has reached this end once the peer's close returned.
    ASSERT_TRUE(velmora::test::waitUntil([&] { return peer.closed() == 1; }, seconds(10)));
    EXPECT_EQ(sendOn(h, info, request), PICOTT_OK);
    EXPECT_TRUE(velmora::test::waitUntil([&] { return peer.closed() == 2; }, seconds(10)))
        << "the second command did not go over a connection of its own";
    plugin().Terminate(h);
  });
}

TEST_F(TransportTest, MapsFailuresToTransportCodes) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "300", 1);
  setenv("VELMORA_PICOTT_MAX_ANSWER_BYTES", "1048576", 1);
  struct Case {
    const char* what;
    Fault fault;
    unsigned code;
  } cases[] = {
      {"stalled printer", Fault{.kind = FaultKind::NoAnswer}, PICOTT_E_RESPONSE_TIMEOUT},
      {"dropped connection", Fault{.kind = FaultKind::Drop}, PICOTT_E_COMMUNICATION},
      {"malformed answer", Fault{.kind = FaultKind::Malformed}, PICOTT_E_INVALID_RESPONSE},
      {"oversized answer",
       [] {
         Fault f{FaultKind::Oversized};
         f.bytes = 2u << 20;
         return f;
       }(),
       PICOTT_E_INVALID_RESPONSE},
  };
  for (Case& c : cases) {
    c.fault.count = 1;
    fleet.printer("v4").injectFault(c.fault);
    Result r;
    run(r, Request("print", "GetStatus"));
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(r.answers, nullptr) << c.what;
    EXPECT_LT(r.elapsed.count(), 3000) << c.what;
  }

  Result refused;
  tagConnectInfo nobody = connectionTo("127.0.0.5:" + std::to_string(closedPort()));
  run(refused, Request("print", "GetStatus"), {}, &nobody);
  EXPECT_EQ(refused.code, PICOTT_E_NOT_CONNECTED);

  // An "NG" answer is a successful exchange: the command layer reads the detail.
  fleet.printer("v4").injectFault([] {
    Fault f{FaultKind::Ng};
    f.detail = "Suspended";
    f.count = 1;
    return f;
  }());
  Result ng;
  run(ng, Request("print", "GetStatus"));
  ASSERT_EQ(ng.code, 0u);
  EXPECT_EQ(valueOf(ng.first(), "qolt:response_detail"), "Suspended");

  auto stop = [](_tagCmdSpec*, void*, void*) -> unsigned { return 1; };
  Result byCallback;
  run(byCallback, Request("print", "GetStatus"), {{stop, nullptr, nullptr, PICOTT_CALLBACK_SEND_PROGRESS}});
  EXPECT_EQ(byCallback.code, PICOTT_E_CANCELLED);
}

TEST_F(TransportTest, RefusesBadArgumentsAndAddresses) {
  for (const char* address : {"127.0.0.5/evil", "127.0.0.5:99999", "user@127.0.0.5"}) {
    tagConnectInfo c = connectionTo(address);
    EXPECT_EQ(plugin().Initialize(&c, 1, "print", "GetStatus"), nullptr) << address;
  }
  tagConnectInfo bonjour = connectionTo("Printer._velmora-vrmp._tcp.local.", 6);
  EXPECT_EQ(plugin().Initialize(&bonjour, 6, "print", "GetStatus"), nullptr);
  EXPECT_EQ(plugin().Initialize(nullptr, 1, "print", "GetStatus"), nullptr);

  Request req("print", "GetStatus");
  tagCmdSpec* answers = reinterpret_cast<tagCmdSpec*>(1);
  unsigned count = 7;
  int notAHandle = 0;
  EXPECT_EQ(plugin().SendCommand(&connection, nullptr, nullptr, &req.rec, &kNamespace, 1, &answers, &count,
                                 nullptr, &notAHandle, nullptr, 0),
            PICOTT_E_PARAMETER);
  EXPECT_EQ(answers, nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(plugin().Terminate(&notAHandle), PICOTT_E_PARAMETER);
  plugin().freeCommandResponse(nullptr, 0);
}

TEST_F(TransportTest, UsbWithoutAPrinterIsNotConnected) {
  tagConnectInfo usb = connectionTo("usb-1", 3);
  usb.locationId = 0xFA123400;  // no such port here
  Result r;
  run(r, Request("print", "GetStatus"), {}, &usb);
  EXPECT_EQ(r.code, PICOTT_E_NOT_CONNECTED);
}

}  // namespace velmora::picott::test
