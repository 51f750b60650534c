// The transport plug-in through its entry points against simulated printers on loopback.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cmdspec_tree.h"
#include "platform/bundle.h"
#include "qoltwire/command_document.h"
#include "qoltwire/multipart.h"
#include "simulator/printer.h"
#include "simulator/service_registry.h"
#include "test_env.h"
#include "velmora/qolt_transport_binding.h"

using namespace std::chrono;
using simulator::Fault;
using simulator::FaultKind;

namespace {

// Binds the plug-in's entry points on the first call and returns the same binding afterwards. A
// failed bind is recorded as a test failure but does not stop anything here, so callers assert
// that Initialize is not null before using it.
velmora::TransportBinding& plugin() {
  static velmora::TransportBinding bound = [] {
    velmora::TransportBinding binding;
    platform::Bundle bundle(VELMORA_TEST_PLUGINS_DIR "/" PICOTT_BUNDLE_NAME);
    if (!bundle.bindAll(binding)) ADD_FAILURE() << bundle.error();
    return binding;
  }();
  return bound;
}

// Static arrays, because kNamespace keeps pointers to them and is handed to the transport in call
// after call.
char kVzq[] = QOLT_NS_VENDOR_PREFIX;
char kVzqUri[] = QOLT_NS_VENDOR_URI;
const tagXmlNameSpace kNamespace = {kVzq, kVzqUri};

// A request record with its own storage.
struct Request {
  // Zeroed, so a request without parameters or data has null pointers and zero counts.
  tagCmdSpec rec{};
  std::vector<tagXmlElemKeyValue> params;
  std::vector<std::string> texts;

  // The record's name fields are fixed arrays filled by strcpy, so both names must fit with their
  // terminator. Reserving room for 64 texts keeps the pointers from keep() valid: growing the
  // vector would move the strings, and a short string's characters move with it.
  Request(const char* service, const char* operation) {
    std::strcpy(rec.service, service);
    std::strcpy(rec.operation, operation);
    texts.reserve(64);
    params.reserve(16);
  }
  // The pointer stays valid as long as no more than 64 texts are kept. A parameter takes two of
  // them, its name and its value.
  char* keep(const std::string& s) { return texts.emplace_back(s).data(); }
  // Points the record at the vector again after each push, since growth may have moved the
  // elements. Attributes and children stay null; a test that needs them sets them on
  // params.back(). Copying a filled request would leave the copy's record pointing into the
  // source.
  Request& param(const std::string& name, const std::string& value, bool cdata = false) {
    tagXmlElemKeyValue n{};
    n.pName = keep(name);
    n.pValue = keep(value);
    n.cdata = cdata;
    params.push_back(n);
    rec.pParamSet = params.data();
    rec.paramSetNum = uint32_t(params.size());
    return *this;
  }
};

// Looks at the top level only, not into children, and returns the first of several equal names.
// The pointer leads into the answer's own storage, so it must not be used after the answer is
// freed.
const tagXmlElemKeyValue* findParam(const tagCmdSpec& answer, const char* name) {
  for (uint32_t i = 0; i < answer.paramSetNum; ++i)
    if (std::strcmp(answer.pParamSet[i].pName, name) == 0) return &answer.pParamSet[i];
  return nullptr;
}

// A missing parameter and one with a null value both give an empty string, so a comparison fails
// with a readable message instead of building a string from null.
std::string valueOf(const tagCmdSpec& answer, const char* name) {
  const tagXmlElemKeyValue* n = findParam(answer, name);
  return n && n->pValue ? n->pValue : "";
}

// Owns the answer array that SendCommand hands out and gives it back to the plug-in that allocated
// it. It must not be copied, or the array would be freed twice.
struct Result {
  unsigned code = 0;
  tagCmdSpec* answers = nullptr;
  unsigned count = 0;
  bool bidi = false;
  milliseconds elapsed{0};
  // Also runs after a failed command, with null and zero, which the plug-in has to accept.
  ~Result() { plugin().freeCommandResponse(answers, count); }
  // Does no check of its own: assert the code or the count before calling it, as a failed exchange
  // leaves answers null.
  const tagCmdSpec& first() const { return answers[0]; }
};

tagConnectInfo connectionTo(const std::string& endpoint, uint32_t type = 1) {
  tagConnectInfo c{};
  c.connType = type;
  // Copies at most one byte less than the field holds. The record was zeroed, so the text ends in
  // a terminator even when a long endpoint is cut.
  std::strncpy(c.address, endpoint.c_str(), sizeof(c.address) - 1);
  return c;
}

// Gives each test its own pair of simulated printers, a connection record for the IPv4 one, and a
// list of the handles opened. Tests usually go through run(), which opens a handle, sends one
// command and fills a Result.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test calls through an
    // unbound entry point.
    ASSERT_NE(plugin().Initialize, nullptr);
    simulator::PrinterProfile v4;
    v4.name = "v4";
    v4.address = "127.0.0.5";
    // The "test" service is where tests register their own operations, such as Echo; "print"
    // answers GetStatus.
    v4.services = {{"print", nlohmann::json::object()}, {"test", nlohmann::json::object()}};
    simulator::PrinterProfile v6 = v4;
    v6.name = "v6";
    v6.address = "::1";
    fleet.start({v4, v6});
    connection = connectionTo(fleet.printer("v4").endpoint());
  }
  // The service registry and the environment are shared by the whole process, so whatever a test
  // put there is taken out before the next one starts. This also runs when an assertion ended the
  // test early, and for operations the test did not register.
  void TearDown() override {
    for (const char* op : {"Echo", "Progress", "Sized"})
      simulator::ServiceRegistry::instance().remove("test", op);
    unsetenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS");
    unsetenv("VELMORA_PICOTT_MAX_ANSWER_BYTES");
  }

  // Remembers the handle so that the destructor terminates it; a refused connection gives null and
  // is not remembered.
  HPICOTT open(const tagConnectInfo& c) {
    HPICOTT h = plugin().Initialize(&c, c.connType, "print", "GetStatus");
    if (h) handles.push_back(h);
    return h;
  }

  // Opens a new handle for each call and sends one command on it. The outcome goes into r because
  // ASSERT_ macros need a function returning void. Without c the command goes to the fixture's
  // connection, including any cancel check a test has set on it.
  void run(Result& r, const Request& req, const std::vector<tagPICOTT_CALLBACK_INFO>& callbacks = {},
           const tagConnectInfo* c = nullptr) {
    const tagConnectInfo& info = c ? *c : connection;
    HPICOTT h = open(info);
    ASSERT_NE(h, nullptr);
    tagCommRetry retry{}, retryExt{};
    // The clock starts after the handle is open, so elapsed covers SendCommand alone.
    auto t0 = steady_clock::now();
    r.code = plugin().SendCommand(&info, &retry, &retryExt, &req.rec, &kNamespace, 1, &r.answers, &r.count,
                                  &r.bidi, h, callbacks.empty() ? nullptr : callbacks.data(),
                                  unsigned(callbacks.size()));
    r.elapsed = duration_cast<milliseconds>(steady_clock::now() - t0);
  }

  // The body runs before the members are destroyed, so the handles are closed while the simulated
  // printers still exist.
  ~TransportTest() override {
    for (HPICOTT h : handles) plugin().Terminate(h);
  }

  simulator::Fleet fleet;
  tagConnectInfo connection{};
  std::vector<HPICOTT> handles;
};

// Registers an operation that sends the request's data back unchanged and states its length as
// decimal text in qolt:datasize, which the data size callback test reads.
void registerEcho() {
  simulator::ServiceRegistry::instance().add(
      "test", "Echo",
      [](const simulator::ServiceRequest& req, simulator::ServiceContext&, simulator::ServiceAnswer& a) {
        a.add("qolt:datasize", std::to_string(req.appData.size()));
        a.appData = req.appData;
      });
}

// The fixed seed gives the same bytes in each run, so a failure can be repeated. Only whole groups
// of eight are filled: for n = 20 the loop writes bytes 0 to 15 and the last four stay zero.
std::string randomBytes(size_t n) {
  std::string s(n, '\0');
  std::mt19937_64 rng(42);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

uint16_t closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000005);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);  // nothing listens there any more
  return ntohs(a.sin_port);
}

// A loopback peer that reads one request and answers it with a script of byte runs, for answers
// the simulator does not play (dripped bytes, floods). Bounded: each run's pauses are short and
// the destructor ends the script.
class HostilePeer {
 public:
  struct Run {
    std::string bytes;
    int repeat = 1;
    milliseconds pause{0};  // before each repeat
  };

  // Listens before it returns, so a client can connect at once, even before the thread reaches
  // accept. If a socket call fails, the port stays 0 and no thread is started, which the
  // destructor allows for. The thread starts last, when the fields it reads are set.
  explicit HostilePeer(std::vector<Run> script) : script_(std::move(script)) {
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
  // The flag is set before the join, as the waiting and pausing loops end by looking at it. The
  // listener is closed after the join because the thread may still be polling it.
  ~HostilePeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  std::string endpoint() const { return "127.0.0.5:" + std::to_string(port_); }

  // Gives no Content-Length and announces that the connection closes, so the body ends where the
  // script does, even in the middle of a part.
  static std::string httpHead(const std::string& boundary) {
    return "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=" + boundary +
           "\r\nConnection: close\r\n\r\n";
  }

 private:
  // Polls in slices of 20 ms so that a stop is noticed soon. An error or hang-up on the socket
  // also counts as ready, and the following accept or recv then reports it. False means the peer
  // is stopping.
  bool wait(int fd, int events) {
    pollfd p{fd, short(events), 0};
    while (!stop_)
      if (::poll(&p, 1, 20) > 0) return true;
    return false;
  }
  // Serves a single connection, so a test needs a new peer for each exchange.
  void serve() {
    if (!wait(listener_, POLLIN)) return;
    int c = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    std::string request;
    char buffer[4096];
    // The request counts as complete when the bytes so far end in the tail of a closing multipart
    // boundary; nothing else is parsed. The size test comes first because size() - 4 would wrap
    // around on a shorter text.
    while (!(request.size() >= 4 && request.compare(request.size() - 4, 4, "--\r\n") == 0) &&
           wait(c, POLLIN)) {
      ssize_t n = recv(c, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, size_t(n));
    }
    for (const Run& run : script_)
      for (int i = 0; i < run.repeat && !stop_; ++i) {
        // Sleeps in steps of 5 ms rather than for the whole pause, so the destructor does not have
        // to sit it out.
        for (auto until = steady_clock::now() + run.pause; !stop_ && steady_clock::now() < until;)
          std::this_thread::sleep_for(milliseconds(5));
        // The plug-in may hang up in the middle of the script, as it should in the failing cases.
        // MSG_NOSIGNAL turns that into an error return instead of a SIGPIPE that would end the
        // test process.
        if (send(c, run.bytes.data(), run.bytes.size(), MSG_NOSIGNAL) < 0) goto done;
      }
  done:
    close(c);
  }

  std::vector<Run> script_;
  int listener_ = -1;
  uint16_t port_ = 0;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Builds a print answer whose one parameter is qolt:response, the same shape for interim and final
// answers.
std::string answerDocument(const char* operation, const char* response) {
  qolt::wire::Document doc;
  doc.service = "print";
  doc.operation = operation;
  doc.params.emplace_back("qolt:response", response);
  std::string xml;
  qolt::wire::writeDocument(doc, QOLT_NS_COMMON_URI, {}, xml);
  return xml;
}

}  // namespace

// Far below the minute-long answer time-outs that a missing bound would let run; ThreadSanitizer
// parses the 10001 interim answers of the flood several times slower.
#if defined(__SANITIZE_THREAD__)
constexpr long kHostileBoundMs = 10000;
#else
constexpr long kHostileBoundMs = 2500;
#endif

TEST_F(TransportTest, HostileAnswersEndWithTheirCodeInBoundedTime) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "300", 1);
  const std::string b = "peer-boundary";
  const std::string interim = answerDocument("GetStatusResponse", "processing");
  const std::string final = answerDocument("GetStatusResponse", "OK");
  // The part header states the document's length, and the line break after the document belongs to
  // the boundary that follows it.
  const std::string interimPart =
      qolt::wire::partOpen(b, "interim", "application/xml", interim.size()) + interim + "\r\n";
  const std::string finalPart = qolt::wire::partOpen(b, "response", "application/xml", final.size()) + final +
                                "\r\n" + qolt::wire::bodyClose(b);
  // The drip lasts at least 200 × 20 ms = 4 s with gaps far below the 300 ms time-out, so a limit
  // that restarted at each byte would not fire. The flood sends 10001 interim answers where the
  // good case sends 50. The last case announces 60u << 20 = 62914560 bytes and delivers four
  // before closing, which has to count as an invalid answer.
  struct Case {
    const char* what;
    std::vector<HostilePeer::Run> script;
    unsigned code;
  } cases[] = {
      // One byte every 20 ms of a long document: data keeps coming, yet nothing moves on.
      {"dripped answer",
       {{HostilePeer::httpHead(b) + qolt::wire::partOpen(b, "response", "application/xml", 100000)},
        {"x", 200, milliseconds(20)}},
       PICOTT_E_RESPONSE_TIMEOUT},
      // A stream of interim answers that never stops coming before the final one.
      {"interim flood",
       {{HostilePeer::httpHead(b)}, {interimPart, 10001}, {finalPart}},
       PICOTT_E_INVALID_RESPONSE},
      // The same within bounds is a normal exchange.
      {"interim answers", {{HostilePeer::httpHead(b)}, {interimPart, 50}, {finalPart}}, PICOTT_OK},
      // A document that claims far more than it brings, then the connection goes.
      {"claimed length",
       {{HostilePeer::httpHead(b) + qolt::wire::partOpen(b, "response", "application/xml", 60u << 20) +
         "<cmd"}},
       PICOTT_E_INVALID_RESPONSE},
  };
  for (Case& c : cases) {
    HostilePeer peer(c.script);
    tagConnectInfo info = connectionTo(peer.endpoint());
    Result r;
    run(r, Request("print", "GetStatus"), {}, &info);
    EXPECT_EQ(r.code, c.code) << c.what;
    // Answers are handed out exactly when the exchange succeeded.
    EXPECT_EQ(r.answers != nullptr, c.code == PICOTT_OK) << c.what;
    EXPECT_LT(r.elapsed.count(), kHostileBoundMs) << c.what;
  }
}

TEST_F(TransportTest, GetStatusOverIpv4AndIpv6) {
  for (const char* name : {"v4", "v6"}) {
    // The connection type has to match the address family: 1 for the IPv4 printer, 2 for the one
    // at ::1.
    tagConnectInfo c = connectionTo(fleet.printer(name).endpoint(), std::string(name) == "v6" ? 2 : 1);
    Result r;
    run(r, Request("print", "GetStatus"), {}, &c);
    ASSERT_EQ(r.code, 0u) << name;
    ASSERT_EQ(r.count, 1u);
    EXPECT_TRUE(r.bidi);
    EXPECT_STREQ(r.first().service, "print");
    EXPECT_STREQ(r.first().operation, "GetStatusResponse");
    EXPECT_EQ(valueOf(r.first(), "qolt:response"), "OK");
    EXPECT_EQ(valueOf(r.first(), "qolt:status"), "idle");
  }
}

// Sends three commands on one handle instead of using run(), which would open a handle for each.
// The retry records are passed as null here, so they are optional.
TEST_F(TransportTest, KeepsOneConnectionForSeveralCommands) {
  HPICOTT h = open(connection);
  ASSERT_NE(h, nullptr);
  Request req("print", "GetStatus");
  for (int i = 0; i < 3; ++i) {
    tagCmdSpec* answers = nullptr;
    unsigned count = 0;
    bool bidi = false;
    ASSERT_EQ(plugin().SendCommand(&connection, nullptr, nullptr, &req.rec, &kNamespace, 1, &answers, &count,
                                   &bidi, h, nullptr, 0),
              0u);
    plugin().freeCommandResponse(answers, count);
  }
  EXPECT_EQ(fleet.printer("v4").receivedCount("print", "GetStatus"), 3u);
}

// The request record points at data without copying it, so the string has to outlive run(). The
// sizes are asserted before memcmp, which would otherwise read past a shorter answer.
TEST_F(TransportTest, SendsAndReceivesFiftyMebibytesIntact) {
  registerEcho();
  std::string data = randomBytes(50u << 20);
  Request req("test", "Echo");
  req.rec.pAppData = reinterpret_cast<unsigned char*>(data.data());
  req.rec.appDataSize = uint32_t(data.size());
  Result r;
  run(r, req);
  ASSERT_EQ(r.code, 0u);
  ASSERT_EQ(r.first().appDataSize, data.size());
  EXPECT_EQ(std::memcmp(r.first().pAppData, data.data(), data.size()), 0);
}

TEST_F(TransportTest, SendsADataFileInChunksWithProgress) {
  registerEcho();
  std::string data = randomBytes(3u << 20);
  std::string path = (velmora::test::currentTestRoot() / "firmware.bin").string();
  velmora::test::writeFile(path, data);
  Request req("test", "Echo");
  // The data comes from the file this time: pAppData stays null, and 3 MiB at a chunk size of 1
  // MiB makes more than one chunk.
  std::strcpy(req.rec.appDataPath, path.c_str());
  req.rec.appDataChunkSize = 1u << 20;
  struct Progress {
    uint32_t counter = 0;
    std::vector<uint32_t> seen;
  } progress;
  // The first pointer registered with the callback is the counter, which the transport writes
  // before it calls; the second is the test's own state. The values must not fall and must end at
  // 100.
  auto onProgress = [](_tagCmdSpec*, void* counter, void* user) -> unsigned {
    static_cast<Progress*>(user)->seen.push_back(*static_cast<uint32_t*>(counter));
    return 0;
  };
  Result r;
  run(r, req, {{onProgress, &progress.counter, &progress, PICOTT_CALLBACK_SEND_PROGRESS}});
  ASSERT_EQ(r.code, 0u);
  ASSERT_EQ(r.first().appDataSize, data.size());
  EXPECT_EQ(std::memcmp(r.first().pAppData, data.data(), data.size()), 0);
  ASSERT_FALSE(progress.seen.empty());
  EXPECT_EQ(progress.seen.back(), 100u);
  EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));

  // The same request with a path that does not exist must fail with the data file code.
  std::strcpy(req.rec.appDataPath, (path + ".missing").c_str());
  Result missing;
  run(missing, req);
  EXPECT_EQ(missing.code, PICOTT_E_DATA_FILE);
}

TEST_F(TransportTest, CallsTheWaitCallbacksWithEachInterimAnswerAndWhileIdle) {
  simulator::ServiceRegistry::instance().add(
      "test", "Progress",
      [](const simulator::ServiceRequest&, simulator::ServiceContext&, simulator::ServiceAnswer& a) {
        for (const char* step : {"processing", "busying", "success"})
          a.interims.push_back({60, {qolt::wire::Node("qolt:jobprogress", step)}});
        // With ticks at least every 100 ms, this silence alone brings the three idle calls
        // expected below.
        a.finalDelayMs = 350;
      });
  struct Seen {
    std::vector<std::string> interims;
    int idle = 0;
    int expected = 0;
  } seen;
  // A null answer marks an idle tick, a non-null one an interim answer. The test's state is the
  // first registered pointer here, unlike in the progress callback.
  auto onWait = [](_tagCmdSpec* answer, void* user, void*) -> unsigned {
    auto* s = static_cast<Seen*>(user);
    if (answer)
      s->interims.push_back(valueOf(*answer, "qolt:jobprogress"));
    else
      ++s->idle;
    return 0;
  };
  auto onExpected = [](_tagCmdSpec* answer, void* user, void*) -> unsigned {
    if (answer) ++static_cast<Seen*>(user)->expected;
    return 0;
  };
  Result r;
  run(r, Request("test", "Progress"),
      {{onWait, &seen, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT},
       {onExpected, &seen, nullptr, PICOTT_CALLBACK_EXP_RESPONSE_WAIT}});
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(seen.interims, (std::vector<std::string>{"processing", "busying", "success"}));
  EXPECT_EQ(seen.expected, 3);
  EXPECT_GE(seen.idle, 3);  // ~530 ms of waiting, ticks at least every 100 ms
  EXPECT_EQ(r.count, 1u);   // interim answers are not part of the result
}

// Kind 8 answering non-zero means "the expected answer is here": success with that interim answer
// as the one answer, without waiting for the final one. Kind 2 answering non-zero still cancels.
TEST_F(TransportTest, ExpectedResponseWaitEndsTheExchangeWithTheInterimAnswer) {
  simulator::ServiceRegistry::instance().add(
      "test", "Progress",
      [](const simulator::ServiceRequest&, simulator::ServiceContext&, simulator::ServiceAnswer& a) {
        for (const char* step : {"processing", "busying", "success"})
          a.interims.push_back({60, {qolt::wire::Node("qolt:jobprogress", step)}});
        a.finalDelayMs = 20000;  // held back far longer than any case may take; the fleet stop ends it
      });
  struct Watch {
    std::string stopAt;  // the interim answer to stop at; empty: the first idle tick after one
    std::string last;    // the latest interim answer seen
  };
  // With stopAt "busying" it returns 0 for "processing" and 1 for "busying", so "success" is not
  // awaited. With an empty stopAt it lets ticks pass until an interim answer has been seen, then
  // stops at the next tick.
  auto onWait = [](_tagCmdSpec* answer, void* user, void*) -> unsigned {
    auto* w = static_cast<Watch*>(user);
    if (answer) w->last = valueOf(*answer, "qolt:jobprogress");
    if (w->stopAt.empty()) return !answer && !w->last.empty();
    return answer && w->last == w->stopAt;
  };
  struct Case {
    const char* what;
    uint32_t kind;
    std::string stopAt;
    unsigned code;
  } cases[] = {
      {"expected interim answer", PICOTT_CALLBACK_EXP_RESPONSE_WAIT, "busying", PICOTT_OK},
      {"idle tick after an interim answer", PICOTT_CALLBACK_EXP_RESPONSE_WAIT, "", PICOTT_OK},
      {"response wait", PICOTT_CALLBACK_RESPONSE_WAIT, "busying", PICOTT_E_CANCELLED},
  };
  for (const Case& c : cases) {
    Watch watch{c.stopAt, {}};
    Result r;
    run(r, Request("test", "Progress"), {{onWait, &watch, nullptr, c.kind}});
    EXPECT_EQ(r.code, c.code) << c.what;
    // Far below the 20 s the final answer is held back, so the exchange cannot have waited for it.
    EXPECT_LT(r.elapsed.count(), 5000) << c.what;
    if (c.code != PICOTT_OK) {
      EXPECT_EQ(r.answers, nullptr) << c.what;
      continue;
    }
    ASSERT_EQ(r.count, 1u) << c.what;
    // Compared with what the callback saw last, since the idle tick case cannot know beforehand
    // which interim answer that will be.
    EXPECT_EQ(valueOf(r.first(), "qolt:jobprogress"), watch.last) << c.what;
    EXPECT_STREQ(r.first().operation, "ProgressResponse") << c.what;
  }

  // Nothing to hand back before any interim answer: a non-zero tick cancels.
  simulator::Fault slow{.kind = FaultKind::Delay};
  slow.delayMs = 20000;
  // The fault applies to one request only.
  slow.count = 1;
  fleet.printer("v4").injectFault(slow);
  auto always = [](_tagCmdSpec*, void*, void*) -> unsigned { return 1; };
  Result early;
  run(early, Request("print", "GetStatus"), {{always, nullptr, nullptr, PICOTT_CALLBACK_EXP_RESPONSE_WAIT}});
  EXPECT_EQ(early.code, PICOTT_E_CANCELLED);
  EXPECT_EQ(early.answers, nullptr);
  EXPECT_LT(early.elapsed.count(), 5000);
}

TEST_F(TransportTest, CallsTheDataSizeCallbackBeforeTheData) {
  registerEcho();
  std::string data = "0123456789";
  Request req("test", "Echo");
  req.rec.pAppData = reinterpret_cast<unsigned char*>(data.data());
  req.rec.appDataSize = uint32_t(data.size());
  uint32_t size = 0;
  // Receives the answer's document before its data. For the ten bytes sent, Echo states "10",
  // which ends up in size through the second registered pointer.
  auto onSize = [](_tagCmdSpec* answer, void*, void* out) -> unsigned {
    *static_cast<uint32_t*>(out) = uint32_t(std::stoul(valueOf(*answer, "qolt:datasize")));
    return 0;
  };
  Result r;
  run(r, req, {{onSize, nullptr, &size, PICOTT_CALLBACK_DATASIZE}});
  ASSERT_EQ(r.code, 0u);
  EXPECT_EQ(size, 10u);

  // A non-zero return refuses the data: the exchange counts as cancelled and hands out no answer.
  auto refuse = [](_tagCmdSpec*, void*, void*) -> unsigned { return 0xFFFFFFFFu; };
  Result stopped;
  run(stopped, req, {{refuse, nullptr, nullptr, PICOTT_CALLBACK_DATASIZE}});
  EXPECT_EQ(stopped.code, PICOTT_E_CANCELLED);
  EXPECT_EQ(stopped.answers, nullptr);
}

TEST_F(TransportTest, CancelCheckStopsALongWaitWithinAboutATick) {
  fleet.printer("v4").injectFault(Fault{.kind = FaultKind::NoAnswer});
  std::atomic<bool> cancel{false};
  connection.pfnCancelCheck = [](void* flag) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
  };
  connection.pCancelCheckArg = &cancel;
  steady_clock::time_point cancelledAt;
  std::thread trigger([&] {
    std::this_thread::sleep_for(milliseconds(300));
    // Noted before the flag is set, so the measured time includes all of the transport's reaction.
    cancelledAt = steady_clock::now();
    cancel = true;
  });
  auto onWait = [](_tagCmdSpec*, void*, void*) -> unsigned {
    std::this_thread::sleep_for(milliseconds(100));  // as the command layer's wait callback does
    return 0;
  };
  Result r;
  run(r, Request("print", "GetStatus"), {{onWait, nullptr, nullptr, PICOTT_CALLBACK_RESPONSE_WAIT}});
  // Taken before the join so that waiting for the thread is not counted; cancelledAt is read after
  // the join, when the thread can no longer be writing it.
  auto returnedAt = steady_clock::now();
  trigger.join();
  EXPECT_EQ(r.code, PICOTT_E_CANCELLED);
  // Leaves room for one 100 ms sleep in the wait callback plus about as much again.
  EXPECT_LT(duration_cast<milliseconds>(returnedAt - cancelledAt).count(), 200);
}

TEST_F(TransportTest, MapsFailuresToTransportCodes) {
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "300", 1);
  // A limit of 1 MiB, which the oversized answer of 2u << 20 = 2097152 bytes exceeds twofold.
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
    // Each fault is used up by its own request, so it cannot spill over into the next case.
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
  // run() asserts that the handle opens, so a printer that refuses connections has to show up in
  // SendCommand and not in Initialize.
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

  // A request without data still calls the progress callback, and a non-zero return cancels it.
  auto stop = [](_tagCmdSpec*, void*, void*) -> unsigned { return 1; };
  Result byCallback;
  run(byCallback, Request("print", "GetStatus"), {{stop, nullptr, nullptr, PICOTT_CALLBACK_SEND_PROGRESS}});
  EXPECT_EQ(byCallback.code, PICOTT_E_CANCELLED);
}

TEST_F(TransportTest, RefusesBadArgumentsAndAddresses) {
  // A path, a port above 65535 and a user name are each refused when the connection is opened,
  // before any command is sent.
  for (const char* address : {"127.0.0.5/evil", "127.0.0.5:99999", "user@127.0.0.5"}) {
    tagConnectInfo c = connectionTo(address);
    EXPECT_EQ(plugin().Initialize(&c, 1, "print", "GetStatus"), nullptr) << address;
  }
  tagConnectInfo bonjour = connectionTo("Printer._velmora-vrmp._tcp.local.", 6);
  EXPECT_EQ(plugin().Initialize(&bonjour, 6, "print", "GetStatus"), nullptr);
  EXPECT_EQ(plugin().Initialize(nullptr, 1, "print", "GetStatus"), nullptr);

  Request req("print", "GetStatus");
  // Filled with junk on purpose: SendCommand must reset both outputs even when it refuses the
  // call, or a caller would free a pointer it was not given.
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
  // As with the refusing port, the handle opens without a device and the command reports that it
  // is missing.
  tagConnectInfo usb = connectionTo("usb-1", 3);
  usb.locationId = 0xFA123400;  // no such port here
  Result r;
  run(r, Request("print", "GetStatus"), {}, &usb);
  EXPECT_EQ(r.code, PICOTT_E_NOT_CONNECTED);
}

// Needs no printer and so does without the fixture, which is why it checks the binding itself.
TEST(CreateXml, SizeQueryThenFillParsesBackToTheSameRecord) {
  ASSERT_NE(plugin().Initialize, nullptr);
  Request req("media", "SendData");
  // The first value contains the sequence that ends a CDATA section, the second the characters
  // that XML text or attributes must escape. Both have to come back unchanged.
  req.param("qolt:job_description", "guid ]]> with end marker", true).param("qolt:format", "a<b & \"c\"");
  tagXmlElemKeyValue attr{};
  attr.pName = req.keep("jobID");
  attr.pValue = req.keep("42");
  tagXmlElemKeyValue child{};
  child.pName = req.keep("vzq:kqmode");
  child.pValue = req.keep("2");
  req.param("qolt:jobinfo", "");
  // params.back() is the element the record already points to, so the attribute and child set here
  // become part of the request. Both are locals that must outlive the calls below.
  req.params.back().pAttrs = &attr;
  req.params.back().attrNum = 1;
  req.params.back().pChildren = &child;
  req.params.back().childNum = 1;

  // A null buffer asks for the size only; the same size must be reported again when the buffer is
  // filled.
  unsigned long size = 0;
  ASSERT_EQ(plugin().CreateXMLfromCmdSpec(&req.rec, nullptr, 0, &size, &kNamespace, 1), 0u);
  ASSERT_GT(size, 0u);
  // One byte too small must be refused, not cut off.
  std::string small(size - 1, '\0');
  unsigned long ignored = 0;
  EXPECT_EQ(plugin().CreateXMLfromCmdSpec(&req.rec, small.data(), small.size(), &ignored, &kNamespace, 1),
            PICOTT_E_PARAMETER);
  std::string xml(size, '\0');
  unsigned long written = 0;
  ASSERT_EQ(plugin().CreateXMLfromCmdSpec(&req.rec, xml.data(), xml.size(), &written, &kNamespace, 1), 0u);
  EXPECT_EQ(written, size);
  EXPECT_NE(xml.find("xmlns:qolt=\"" QOLT_NS_COMMON_URI "\""), std::string::npos);
  EXPECT_NE(xml.find("xmlns:vzq=\"" QOLT_NS_VENDOR_URI "\""), std::string::npos);

  qolt::wire::Document parsed, original;
  ASSERT_TRUE(qolt::wire::parseDocument(xml, {{"vzq", QOLT_NS_VENDOR_URI}}, parsed));
  // Converts the record directly, without going through text, to have something to compare the
  // parsed document with.
  ASSERT_EQ(picott::documentFromRecord(req.rec, original), 0u);
  EXPECT_EQ(parsed.service, original.service);
  EXPECT_EQ(parsed.operation, original.operation);
  ASSERT_EQ(parsed.params.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed.params[i].name, original.params[i].name);
    EXPECT_EQ(parsed.params[i].value, original.params[i].value);
    EXPECT_EQ(parsed.params[i].cdata, original.params[i].cdata);
    EXPECT_EQ(parsed.params[i].attributes, original.params[i].attributes);
  }
  // The loop above does not look into children, so the nested element is checked separately.
  ASSERT_EQ(parsed.params[2].children.size(), 1u);
  EXPECT_EQ(parsed.params[2].children[0].name, "vzq:kqmode");
  EXPECT_EQ(parsed.params[2].children[0].value, "2");

  EXPECT_EQ(plugin().CreateXMLfromCmdSpec(nullptr, nullptr, 0, &size, &kNamespace, 1), PICOTT_E_PARAMETER);
}
