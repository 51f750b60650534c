// The simulated printer over HTTP: command dispatch, the job state machine, faults, the web page
// and fleet files.

#include "simulator/printer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qoltwire/command_document.h"
#include "qoltwire/multipart.h"
#include "qoltwire/wire_protocol.h"
#include "simulator/service_registry.h"
#include "velmora/qolt_transport.h"
#include "waits.h"

namespace velmora::simulator::test {

using velmora::qoltwire::Document;
using velmora::qoltwire::Node;

namespace {

const std::vector<velmora::qoltwire::Namespace> kNs = {{QOLT_NS_VENDOR_PREFIX, QOLT_NS_VENDOR_URI}};

struct Part {
  std::string name, body;
};

// What a post brought back. The status stays 0 when no HTTP answer came, and complete is true only
// when the multipart decoder reached the end of the body, so a cut answer can be told from a whole
// one.
struct Answer {
  int status = 0;
  std::vector<Part> parts;
  bool complete = false;
  // Parses the body of the response part. Without such a part the document stays as constructed,
  // so the caller's comparison fails rather than the helper.
  Document response() const {
    Document d;
    for (const Part& p : parts)
      if (p.name == "response") velmora::qoltwire::parseDocument(p.body, kNs, d);
    return d;
  }
  // Joins the bodies of the application data parts in their order of arrival, leaving out interim
  // and response parts.
  std::string data() const {
    std::string out;
    for (const Part& p : parts)
      if (p.name == "appdata") out += p.body;
    return out;
  }
};

// Gathers decoded parts straight into the caller's vector, which must outlive the decoder.
struct Collect : velmora::qoltwire::PartHandler {
  std::vector<Part>& parts;
  explicit Collect(std::vector<Part>& p) : parts(p) {}
  bool onPartBegin(const velmora::qoltwire::PartInfo& i) override {
    parts.push_back({i.name, {}});
    return true;
  }
  bool onPartData(const char* d, size_t n) override {
    // Appends rather than assigns, because a part's body may come in several pieces.
    parts.back().body.append(d, n);
    return true;
  }
  bool onPartEnd() override { return true; }
};

// A command's multipart body, closed by boundary b.
std::string commandBody(const Document& cmd, const std::string& appData, const std::string& b) {
  std::string xml;
  // EXPECT rather than ASSERT, since ASSERT's bare return does not compile in a function that
  // returns a string.
  EXPECT_TRUE(velmora::qoltwire::writeDocument(cmd, QOLT_NS_COMMON_URI, kNs, xml));
  // The part header carries the body's size, so the XML has to be written before the part is
  // opened.
  std::string body =
      velmora::qoltwire::partOpen(b, "command", velmora::qoltwire::kXmlContentType, xml.size()) + xml +
      std::string(velmora::qoltwire::partClose());
  // Empty application data sends no such part at all, not an empty one.
  if (!appData.empty())
    body += velmora::qoltwire::partOpen(b, "appdata", velmora::qoltwire::kBinaryContentType, appData.size()) +
            appData + std::string(velmora::qoltwire::partClose());
  return body + std::string(velmora::qoltwire::bodyClose(b));
}

// Sends one command over a new connection and decodes the answer. It does not assert, so tests of
// dropped, stalled or refused requests can look at the partial Answer themselves.
Answer post(SimulatedPrinter& printer, const Document& cmd, const std::string& appData = {},
            std::chrono::milliseconds readTimeout = std::chrono::seconds(5)) {
  std::string b = velmora::qoltwire::makeBoundary();
  std::string body = commandBody(cmd, appData, b);
  httplib::Client client(printer.address(), printer.port());
  client.set_read_timeout(readTimeout);
  Answer answer;
  auto res = client.Post("/qolt", body, velmora::qoltwire::multipartContentType(b));
  // No answer within the read time-out, or a broken connection, returns the untouched Answer with
  // status 0.
  if (!res) return answer;
  answer.status = res->status;
  std::string rb = velmora::qoltwire::boundaryFromContentType(res->get_header_value("Content-Type"));
  // An answer that is not multipart, such as a plain error status, keeps its status but has no
  // parts and is not complete.
  if (rb.empty()) return answer;
  Collect c(answer.parts);
  velmora::qoltwire::MultipartDecoder d(rb, c);
  answer.complete =
      d.feed(res->body.data(), res->body.size()) == velmora::qoltwire::MultipartDecoder::Status::Done;
  return answer;
}

Document command(const std::string& service, const std::string& operation, std::vector<Node> params = {}) {
  Document d;
  d.service = service;
  d.operation = operation;
  d.params = std::move(params);
  return d;
}

// A minimal loopback printer with no port of its own. The serial number contains angle brackets so
// that the web page test can see them escaped.
PrinterProfile profile(const std::string& address = "127.0.0.2") {
  PrinterProfile p;
  p.name = "lab";
  p.address = address;
  p.model = "VZ-TEST";
  p.serial = "S<1>";
  // Only these two services are offered, which is why a command to "scanner" is refused below.
  p.services = {{"print", nlohmann::json::object()}, {"media", nlohmann::json::object()}};
  return p;
}

// Starts a new printer for each test, so request counts and injected faults do not carry over.
// Handlers in ServiceRegistry::instance() are shared by the whole process and do carry over unless
// a test removes them.
class PrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printer = std::make_unique<SimulatedPrinter>(profile());
    printer->start();
  }
  std::unique_ptr<SimulatedPrinter> printer;
};

}  // namespace

TEST_F(PrinterTest, AnswersGetStatusWithTheDeviceState) {
  EXPECT_NE(printer->port(), 0);
  Answer a = post(*printer, command("print", "GetStatus"));
  ASSERT_EQ(a.status, 200);
  ASSERT_TRUE(a.complete);
  Document r = a.response();
  EXPECT_EQ(r.operation, "GetStatusResponse");
  EXPECT_EQ(r.value("qolt:response"), "OK");
  EXPECT_EQ(r.value("qolt:status"), "idle");

  // Changes the profile of the running printer; the next GetStatus must show it without a restart.
  printer->update([](PrinterProfile& p) { p.state["status"] = "printing"; });
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:status"), "printing");
  // Both posts above are counted, the one before the update and the one after it.
  EXPECT_EQ(printer->receivedCount("print", "GetStatus"), 2u);
}

// Each refusal is an ordinary answer whose response is NG, with the reason in response_detail. The
// cases cover an unknown service, an unknown operation, two uses of a job that was not started,
// and an empty service name.
TEST_F(PrinterTest, RefusesUnknownServicesOperationsAndJobs) {
  struct Case {
    Document cmd;
    const char* detail;
  } cases[] = {
      {command("scanner", "GetStatus"), "NotSupportService"},
      {command("print", "Teleport"), "NotSupportOperation"},
      {command("print", "ReceiveData", {Node("qolt:jobID", "999")}), "IllegalJobID"},
      {command("print", "EndJob", {Node("qolt:jobID", "999")}), "IllegalJobID"},
      {command("", "GetStatus"), "ParameterError"},
  };
  for (const Case& c : cases) {
    Document r = post(*printer, c.cmd).response();
    EXPECT_EQ(r.value("qolt:response"), "NG") << c.detail;
    EXPECT_EQ(r.value("qolt:response_detail"), c.detail);
  }
}

TEST_F(PrinterTest, RunsTheJobStateMachineAndCallsServiceHandlers) {
  // The handler replies with data derived from the request, so the checks below show that job,
  // application data and interims all pass through it.
  ServiceRegistry::instance().add("media", "SendData",
                                  [](const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& a) {
                                    // The request names a started job, so the printer must have
                                    // looked it up before calling the handler.
                                    ASSERT_NE(ctx.job, nullptr);
                                    a.add("vzq:received", std::to_string(req.appData.size()));
                                    a.appData = req.appData + "!";
                                    a.interims.push_back({10, {Node("qolt:jobprogress", "processing")}});
                                  });
  Document start = post(*printer, command("media", "StartJob")).response();
  ASSERT_EQ(start.value("qolt:response"), "OK");
  std::string id = start.value("qolt:jobID");
  ASSERT_FALSE(id.empty());

  // The explicit length of 16 keeps the NUL bytes at both ends, where a plain C string would stop
  // at once. The "\r\n--" inside looks like the start of a multipart delimiter and must still pass
  // as data.
  std::string data("\0\x01\x02 binary \r\n--\0", 16);
  Answer body = post(*printer, command("media", "SendData", {Node("qolt:jobID", id)}), data);
  ASSERT_TRUE(body.complete);
  // At least an interim, the response and the application data; the assertion also guards the
  // parts[0] access below.
  ASSERT_GE(body.parts.size(), 3u);
  EXPECT_EQ(body.parts[0].name, "interim");
  EXPECT_EQ(body.response().value("vzq:received"), "16");
  // The handler does not add the job id itself; the printer puts it in the answer.
  EXPECT_EQ(body.response().value("qolt:jobID"), id);
  EXPECT_EQ(body.data(), data + "!");

  EXPECT_EQ(
      post(*printer, command("media", "EndJob", {Node("qolt:jobID", id)})).response().value("qolt:response"),
      "OK");
  // The job has ended: a second end is refused, and a start with the host's own id is honoured.
  EXPECT_EQ(post(*printer, command("media", "EndJob", {Node("qolt:jobID", id)}))
                .response()
                .value("qolt:response_detail"),
            "IllegalJobID");
  EXPECT_EQ(post(*printer, command("media", "StartJob", {Node("qolt:jobID", "00004242")}))
                .response()
                .value("qolt:jobID"),
            "00004242");
  // The id is the same as in the start just before, and that job is still open, so it is refused
  // instead of restarted.
  EXPECT_EQ(post(*printer, command("media", "StartJob", {Node("qolt:jobID", "00004242")}))
                .response()
                .value("qolt:response_detail"),
            "AlreadyStart");
  // Takes the handler out of the shared registry so that later tests do not meet it.
  ServiceRegistry::instance().remove("media", "SendData");
}

// An added handler takes over from the printer's own GetStatus, and removing it brings the former
// answer back.
TEST_F(PrinterTest, HigherPriorityHandlerReplacesTheFallback) {
  ServiceRegistry::instance().add(
      "print", "GetStatus",
      [](const ServiceRequest&, ServiceContext&, ServiceAnswer& a) { a.add("qolt:status", "replaced"); });
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:status"), "replaced");
  ServiceRegistry::instance().remove("print", "GetStatus");
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:status"), "idle");
}

// Injects one kind of fault after another into the same printer. Each has a count of 1 and is used
// up by the request that checks it, so the order of posts matters: an extra GetStatus would shift
// a fault onto the wrong check.
TEST_F(PrinterTest, PlaysInjectedFaults) {
  Fault ng;
  ng.kind = FaultKind::Ng;
  ng.detail = "Suspended";
  ng.operation = "GetStatus";
  ng.count = 1;
  printer->injectFault(ng);
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:response_detail"),
            "Suspended");
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:response"),
            "OK");  // count used up

  Fault third;  // at the third matching request only
  third.kind = FaultKind::Ng;
  third.detail = "DeviceBusy";
  third.operation = "GetStatus";
  third.count = 1;
  // Two matching requests pass before the fault starts to count, so the four posts below give OK,
  // OK, NG, OK.
  third.skip = 2;
  printer->injectFault(third);
  for (const char* expected : {"OK", "OK", "NG", "OK"})
    EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:response"), expected);

  Fault malformed;
  malformed.kind = FaultKind::Malformed;
  malformed.count = 1;
  printer->injectFault(malformed);
  Answer m = post(*printer, command("print", "GetStatus"));
  // The multipart framing is still whole; only the XML inside the first part is broken, which the
  // parse below shows.
  ASSERT_TRUE(m.complete);
  Document ignored;
  EXPECT_FALSE(velmora::qoltwire::parseDocument(m.parts.at(0).body, kNs, ignored));

  Fault oversized;
  oversized.kind = FaultKind::Oversized;
  // 3 << 20 is 3145728 bytes, and all of them must arrive as application data.
  oversized.bytes = 3 << 20;
  oversized.count = 1;
  printer->injectFault(oversized);
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).data().size(), size_t(3 << 20));

  Fault drop;
  drop.kind = FaultKind::Drop;
  drop.count = 1;
  printer->injectFault(drop);
  // The connection ends before the multipart body does, so the decoder does not reach Done.
  EXPECT_FALSE(post(*printer, command("print", "GetStatus")).complete);

  Fault refused;
  refused.kind = FaultKind::HttpStatus;
  refused.status = 503;
  refused.count = 1;
  printer->injectFault(refused);
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).status, 503);
  // The second post shows that the count of 1 is spent and normal service is back.
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).status, 200);
  // A fault read from JSON may carry an error status such as 403, while 200 is rejected because it
  // would not be a failure.
  EXPECT_EQ(velmora::simulator::parseFault({{"kind", "http_status"}, {"status", 403}}).status, 403u);
  EXPECT_THROW(velmora::simulator::parseFault({{"kind", "http_status"}, {"status", 200}}),
               std::runtime_error);

  Fault delay;
  delay.kind = FaultKind::Delay;
  delay.delayMs = 150;
  delay.count = 1;
  printer->injectFault(delay);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(post(*printer, command("print", "GetStatus")).response().value("qolt:response"), "OK");
  // Only a lower bound is checked, as a loaded host may take longer than the 150 ms delay.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
}

TEST_F(PrinterTest, StopEndsAStalledAnswerAtOnce) {
  Fault stall;
  stall.kind = FaultKind::NoAnswer;
  printer->injectFault(stall);
  std::thread client([&] { post(*printer, command("print", "GetStatus")); });
  // The stop must come while the answer is stalled, so the test first waits until the printer has
  // counted the request.
  EXPECT_TRUE(velmora::test::waitUntil([&] { return printer->receivedCount("print", "GetStatus") != 0; }));
  auto t0 = std::chrono::steady_clock::now();
  printer->stop();
  client.join();
  // The limit is below the client's read time-out of 5 s, so the test cannot pass just because the
  // client gave up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// A held answer waits for its release, its command already received; then it comes as usual.
TEST_F(PrinterTest, AHeldAnswerComesOnceReleased) {
  printer->holdAnswers();
  std::atomic<bool> answered{false};
  Answer answer;
  std::thread client([&] {
    // A minute of read time-out keeps a slow host from ending the request while the answer is
    // held.
    answer = post(*printer, command("print", "GetStatus"), {}, std::chrono::seconds(60));
    answered = true;
  });
  // Once the command is counted as received, a missing answer is due to the hold and not to a
  // request still on its way.
  EXPECT_TRUE(velmora::test::waitUntil([&] { return printer->receivedCount("print", "GetStatus") == 1; }));
  EXPECT_FALSE(answered) << "answered while held";
  printer->releaseAnswers();
  // The join also makes it safe to read answer, which is not atomic, from this thread.
  client.join();
  EXPECT_EQ(answer.response().value("qolt:response"), "OK");
}

// A client that gives up on a stalled answer frees the connection's thread: with one thread, the
// next client is answered at once, not after the stall.
TEST(Printer, ReleasesAStalledConnectionWhenTheClientLeaves) {
  SimulatorOptions one;
  // With a second thread the next client would be served even if the stalled one were never
  // released.
  one.threads = 1;
  SimulatedPrinter printer(profile(), one);
  printer.start();
  Fault stall;
  stall.kind = FaultKind::NoAnswer;
  // Only the first request stalls; the second must be answered normally.
  stall.count = 1;
  printer.injectFault(stall);
  // Status 0 means the client gave up after 200 ms without an HTTP answer.
  EXPECT_EQ(post(printer, command("print", "GetStatus"), {}, std::chrono::milliseconds(200)).status, 0);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(post(printer, command("print", "GetStatus")).response().value("qolt:response"), "OK");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

namespace {

// A socket connected to the printer; -1 when it cannot be.
int connectTo(const SimulatedPrinter& printer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(printer.port());
  // inet_pton takes IPv4 literals only here, so a printer on an IPv6 address gives -1. The caller
  // owns the returned descriptor.
  if (fd < 0 || inet_pton(AF_INET, printer.address().c_str(), &at.sin_addr) != 1 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// Sends a command over fd and reads the answer until the printer closes the connection (or the
// receive time-out passes): what came.
std::string exchangeOver(int fd, const Document& cmd) {
  const std::string b = velmora::qoltwire::makeBoundary();
  const std::string body = commandBody(cmd, {}, b);
  // The request is written by hand because the test controls when it follows the connect.
  // "Connection: close" makes the printer close after its answer, and that close ends the read
  // loop.
  const std::string request = "POST " + std::string(velmora::qoltwire::kCommandPath) +
                              " HTTP/1.1\r\nHost: printer\r\nConnection: close\r\nContent-Type: " +
                              velmora::qoltwire::multipartContentType(b) +
                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // MSG_NOSIGNAL turns a connection the printer has already closed into an error instead of a
  // SIGPIPE that would kill the test. A partial send also counts as failure.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
    return {};
  // The 30 s apply to each recv, not to the whole exchange.
  const timeval wait{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  char piece[4096];
  // Stops at end of stream, an error or the time-out, and at about 1 MiB so that a runaway answer
  // cannot grow without end.
  for (ssize_t n; answer.size() < (1u << 20) && (n = recv(fd, piece, sizeof piece, 0)) > 0;)
    answer.append(piece, static_cast<size_t>(n));
  return answer;
}

}  // namespace

// A one-thread printer and a connection to it that has sent nothing yet.
class AcceptedConnection : public ::testing::Test {
 protected:
  void SetUp() override {
    printer.start();
    fd = connectTo(printer);
    ASSERT_GE(fd, 0) << std::strerror(errno);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp failed, and then fd may still be -1.
    if (fd >= 0) close(fd);
  }
  static SimulatorOptions oneThread() {
    SimulatorOptions one;
    one.threads = 1;
    return one;
  }
  // With a single thread, the silent connection is waited on by the only thread the printer has.
  SimulatedPrinter printer{profile(), oneThread()};
  int fd = -1;
};

// A client held off the processor between its connect and its request, as on a loaded host, is
// answered once the request comes: a printer waits a minute for it. A wait as short as that for a
// next request on a kept connection (5 s) closed it unanswered: the client saw nothing come back.
TEST_F(AcceptedConnection, ARequestSentLongAfterTheConnectIsAnswered) {
  std::this_thread::sleep_for(std::chrono::seconds(6));  // past the 5 s a kept connection idles
  const std::string answer = exchangeOver(fd, command("print", "GetStatus"));
  // The first 12 characters are the HTTP version and status code; on failure the first 200 are
  // printed.
  EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << answer.substr(0, 200);
  EXPECT_EQ(printer.receivedCount("print", "GetStatus"), 1u);
}

// The wait for a first request is long, and a stop still ends it at once.
TEST_F(AcceptedConnection, AStopEndsTheWaitForTheRequest) {
  const auto t0 = std::chrono::steady_clock::now();
  printer.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30)) << "not the minute's wait";
}

// A followed answer that asks for a 1 ms pause gets one each time: a pause cut to nothing would
// let a held answer send a burst of interim answers at the end of a job.
TEST_F(PrinterTest, AFollowedAnswerPausesAsLongAsItAsks) {
  ServiceRegistry::instance().add(
      "media", "HoldForTest", [](const ServiceRequest&, ServiceContext&, ServiceAnswer& a) {
        // The lambda is not mutable, so the countdown lives behind a shared pointer, which copies
        // of the callback also share.
        auto left = std::make_shared<int>(20);
        a.followed.next = [left](nlohmann::json&, std::vector<Node>& params, unsigned& delayMs) {
          params = {Node("qolt:jobprogress", "processing")};
          delayMs = 1;
          // Counts down from 20: the first 19 calls return true and the 20th returns false, which
          // ends the answer.
          return --*left > 0;
        };
      });
  const auto before = std::chrono::steady_clock::now();
  Answer held = post(*printer, command("media", "HoldForTest"));
  // Nineteen continued steps of 1 ms each give the 19 ms lower bound.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(19));
  EXPECT_TRUE(held.complete);
}

TEST_F(PrinterTest, RefusesMalformedRequests) {
  httplib::Client client(printer->address(), printer->port());
  // The first request has the wrong content type; the second has the right one but a body that
  // breaks the multipart format. Both must get 400.
  EXPECT_EQ(client.Post("/qolt", "<cmd/>", "application/xml")->status, 400);
  EXPECT_EQ(client.Post("/qolt", "--b\r\nnonsense", "multipart/mixed; boundary=b")->status, 400);
}

TEST_F(PrinterTest, ServesItsWebPageEscaped) {
  httplib::Client client(printer->address(), printer->port());
  auto res = client.Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("VZ-TEST"), std::string::npos);
  // The profile's serial S<1> must reach the page as text, not as a tag.
  EXPECT_NE(res->body.find("S&lt;1&gt;"), std::string::npos);
}

TEST(Printer, ServesOnIpv6Loopback) {
  SimulatedPrinter printer(profile("::1"));
  printer.start();
  // An IPv6 address needs brackets, or its colons would run into the one before the port.
  EXPECT_EQ(printer.endpoint(), "[::1]:" + std::to_string(printer.port()));
  EXPECT_EQ(post(printer, command("print", "GetStatus")).response().value("qolt:status"), "idle");
}

TEST(Fleet, RefusesNonLoopbackAddressesAndDuplicates) {
  // Besides private and public ranges, this rejects the wildcard addresses, a host name, and the
  // IPv4-mapped form of a loopback address.
  for (const char* address : {"192.168.1.10", "0.0.0.0", "::", "localhost", "10.0.0.1", "::ffff:127.0.0.1"}) {
    nlohmann::json fleet = {{"printers", {{{"name", "a"}, {"address", address}}}}};
    EXPECT_THROW(parseFleet(fleet), std::runtime_error) << address;
  }
  // The two printers differ in address, so it is the repeated name that is refused.
  nlohmann::json dup = {
      {"printers", {{{"name", "a"}, {"address", "127.0.0.2"}}, {{"name", "a"}, {"address", "127.0.0.3"}}}}};
  EXPECT_THROW(parseFleet(dup), std::runtime_error);
  nlohmann::json badFault = {{"printers", {{{"name", "a"}, {"faults", {{{"kind", "explode"}}}}}}}};
  EXPECT_THROW(parseFleet(badFault), std::runtime_error);
  // Builds the profile directly instead of through parseFleet, to show that start() checks the
  // address on its own.
  SimulatedPrinter rogue([] {
    PrinterProfile p;
    p.name = "rogue";
    p.address = "8.8.8.8";
    return p;
  }());
  EXPECT_THROW(rogue.start(), std::runtime_error);
}

TEST(Fleet, StartsTheSampleFleetOnFreePorts) {
  std::vector<PrinterProfile> profiles = loadFleetFile(SIMULATOR_FLEETS_DIR "/sample.json");
  ASSERT_GE(profiles.size(), 2u);
  for (PrinterProfile& p : profiles) p.port = 0;  // never collide with a running demo
  Fleet fleet;
  fleet.start(profiles);
  for (SimulatedPrinter* p : fleet.printers()) {
    EXPECT_TRUE(isLoopbackAddress(p->address()));
    // Names the printer on failure, since the loop goes over the whole fleet.
    EXPECT_EQ(post(*p, command("print", "GetStatus")).response().value("qolt:response"), "OK") << p->name();
  }
  // The sample file gives this printer its own state, so its status differs from the idle default.
  EXPECT_EQ(post(fleet.printer("sim-lab-2"), command("print", "GetStatus")).response().value("qolt:status"),
            "sleep");
  EXPECT_THROW(fleet.printer("nobody"), std::out_of_range);
}

}  // namespace velmora::simulator::test
