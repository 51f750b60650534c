// The transport's exchanges: answers over IPv4 and IPv6, one connection for several commands,
// large data both ways, data files in chunks, the loop an exchange goes to, and the command document
// of a record.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cmdspec_tree.h"
#include "qoltwire/command_document.h"
#include "test_env.h"
#include "transfer_loop.h"
#include "transport_fixture.h"
#include "waits.h"

namespace velmora::picott::test {

TEST_F(TransportTest, GetStatusOverIpv4AndIpv6) {
  for (const char* name : {"v4", "v6"}) {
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

// The sockets of this process, the simulated printers' ends among them.
std::set<std::string> openSockets() {
  std::set<std::string> sockets;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind("socket:", 0) == 0) sockets.insert(target);
  }
  return sockets;
}

// A connection opened for other than a single query sends its commands over one HTTP connection,
// which it holds between them, and nothing else, and closes with itself; whether its thread drives
// its own exchanges or hands them to the loops.
TEST_F(TransportTest, AConnectionOfSeveralCommandsKeepsOneHttpConnectionAloneUntilItIsClosed) {
  const Request req("print", "GetStatus");
  auto send = [&](HPICOTT h) { return sendOn(h, connection, req); };
  auto session = [&](const char* thread) {
    SCOPED_TRACE(thread);
    HPICOTT warm = plugin().Initialize(&connection, 1, "print", "StartResource");
    ASSERT_EQ(send(warm), 0u);  // what the process keeps for its exchanges is set up
    plugin().Terminate(warm);
    const size_t receivedBefore = fleet.printer("v4").receivedCount("print", "GetStatus");
    const std::set<std::string> before = openSockets();
    HPICOTT h = plugin().Initialize(&connection, 1, "print", "StartResource");
    ASSERT_NE(h, nullptr);
    std::set<std::string> held;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(send(h), 0u);
      std::set<std::string> now;
      for (const std::string& s : openSockets())
        if (!before.count(s)) now.insert(s);
      if (i == 0) held = now;
      EXPECT_EQ(now, held) << "command " << i + 1;
    }
    EXPECT_EQ(held.size(), 2u);  // the connection's socket and the printer's end
    plugin().Terminate(h);
    auto closed = [&] {
      const std::set<std::string> now = openSockets();
      return std::none_of(held.begin(), held.end(), [&](const std::string& s) { return now.count(s) > 0; });
    };
    EXPECT_TRUE(velmora::test::waitUntil(closed, seconds(5)));
    EXPECT_EQ(fleet.printer("v4").receivedCount("print", "GetStatus"), receivedBefore + 3);
  };
  session("the test's own thread");
  onThreadHandingItsExchangesToTheLoops([&] { session("a thread handing its exchanges on"); });
}

// A thread's queries of one printer (a connection each, as the plug-ins open them) go over one HTTP
// connection, kept between them, whether the thread drives its exchanges or hands them to the
// loops; it is closed a moment after the last, so that the printer is not held by it.
TEST_F(TransportTest, AThreadsQueriesOfOnePrinterShareOneHttpConnectionClosedAMomentAfterTheLast) {
  const Request req("print", "GetStatus");
  velmora::simulator::SimulatedPrinter& printer = fleet.printer("v4");
  const tagConnectInfo other = connectionTo(fleet.printer("v6").endpoint(), 2);
  auto queries = [&](const char* thread) {
    SCOPED_TRACE(thread);
    ASSERT_EQ(statusQuery(other), 0u);  // what the process keeps for its exchanges is set up
    const std::set<std::string> before = openSockets();
    const size_t accepted = printer.acceptedConnections();
    for (const char* operation : {"GetStatus", "GetCapability", "GetConfiguration", "GetStatus"}) {
      HPICOTT h = plugin().Initialize(&connection, 1, "print", operation);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(sendOn(h, connection, req), 0u) << operation;
      plugin().Terminate(h);
    }
    EXPECT_EQ(printer.acceptedConnections() - accepted, 1u);
    std::set<std::string> kept;
    for (const std::string& s : openSockets())
      if (!before.count(s)) kept.insert(s);
    EXPECT_EQ(kept.size(), 2u);  // the connection's socket and the printer's end
    auto closed = [&] {
      const std::set<std::string> now = openSockets();
      return std::none_of(kept.begin(), kept.end(), [&](const std::string& s) { return now.count(s) > 0; });
    };
    EXPECT_TRUE(velmora::test::waitUntil(closed, seconds(5)));
  };
  queries("the test's own thread");
  onThreadHandingItsExchangesToTheLoops([&] { queries("a thread handing its exchanges on"); });
}

// A place for driving exchanges where they are made is held while an exchange runs, not by a thread
// that drove one before: another thread's query is then driven on its own thread, where with every
// place in flight it goes to a transfer loop.
TEST_F(TransportTest, APlaceForDrivingAnExchangeIsTakenOnlyWhileTheExchangeRuns) {
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  bool release = false;
  ASSERT_EQ(statusQuery(connection), 0u);  // the printer's first answer, on this thread
  std::vector<std::thread> before;         // threads that drove a query each and stay, idle
  for (int i = 0; i < kDrivingPlaces; ++i) {
    before.emplace_back([&] {
      EXPECT_EQ(statusQuery(connection), 0u);
      std::unique_lock lock(mutex);
      ++done;
      changed.notify_all();
      changed.wait_for(lock, seconds(60), [&] { return release; });
    });
  }
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, seconds(30), [&] { return done == kDrivingPlaces; }));
  }
  const std::map<std::string, long> idle = loopActivity();
  std::thread([&] { EXPECT_EQ(statusQuery(connection), 0u); }).join();
  EXPECT_EQ(loopActivity(), idle) << "the query was handed to a transfer loop";
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  for (std::thread& t : before) t.join();

  onThreadHandingItsExchangesToTheLoops([&] {
    const std::map<std::string, long> quiet = loopActivity();
    EXPECT_EQ(statusQuery(connection), 0u);
    EXPECT_NE(loopActivity(), quiet) << "with every place taken the query was not handed on";
  });
}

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

// A large answer to a small request arrives whole and in order.
TEST_F(TransportTest, ReceivesALargeAnswerToASmallRequestIntact) {
  const std::string data = randomBytes(12u << 20);
  velmora::simulator::ServiceRegistry::instance().add(
      "test", "Sized",
      [&data](const velmora::simulator::ServiceRequest&, velmora::simulator::ServiceContext&,
              velmora::simulator::ServiceAnswer& a) {
        a.add("qolt:datasize", std::to_string(data.size()));
        a.appData = data;
      });
  HPICOTT h = plugin().Initialize(&connection, 1, "test", "Sized");
  ASSERT_NE(h, nullptr);
  handles.push_back(h);
  Request req("test", "Sized");
  Result r;
  r.code = plugin().SendCommand(&connection, nullptr, nullptr, &req.rec, &kNamespace, 1, &r.answers, &r.count,
                                &r.bidi, h, nullptr, 0);
  ASSERT_EQ(r.code, 0u);
  ASSERT_EQ(r.count, 1u);
  ASSERT_EQ(r.first().appDataSize, data.size());
  EXPECT_EQ(std::memcmp(r.first().pAppData, data.data(), data.size()), 0);
}

TEST_F(TransportTest, SendsADataFileInChunksWithProgress) {
  registerEcho();
  std::string data = randomBytes(3u << 20);
  std::string path = (velmora::test::currentTestRoot() / "firmware.bin").string();
  velmora::test::writeFile(path, data);
  Request req("test", "Echo");
  std::strcpy(req.rec.appDataPath, path.c_str());
  req.rec.appDataChunkSize = 1u << 20;
  struct Progress {
    uint32_t counter = 0;
    std::vector<uint32_t> seen;
  } progress;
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

  std::strcpy(req.rec.appDataPath, (path + ".missing").c_str());
  Result missing;
  run(missing, req);
  EXPECT_EQ(missing.code, PICOTT_E_DATA_FILE);
}

// Each loop is one thread: many exchanges in flight at once must not all be carried by one of
// them, while a lone caller keeps to the same loop; a loop is started only once those started
// carry their share.
TEST(TransferLoop, ANewLoopTakesTheNextExchangeOnlyOnceEveryLoopCarriesItsShare) {
  // A peer that never accepts: the kernel completes the connections and the requests wait unread.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7F000005);
  socklen_t length = sizeof a;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), length), 0);
  ASSERT_EQ(listen(listener, 64), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length), 0);
  const std::string url = "http://127.0.0.5:" + std::to_string(ntohs(a.sin_port)) + "/qolt";

  // Loop threads are listed by name; the plug-in's copy of the transport may have loops of its
  // own, which this test does not use.
  const size_t before = loopThreads();
  TransferLoop* idle = TransferLoop::leastBusy();
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(TransferLoop::leastBusy(), idle) << "with nothing in flight the same loop serves";
  const size_t threads = loopThreads();
  if (before == 0) {
    EXPECT_EQ(threads, 1u) << "the first exchange of a process starts one loop";
  }

  struct InFlight {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy{curl_easy_init(), curl_easy_cleanup};
    std::unique_ptr<LoopTransfer> transfer;
    TransferLoop* loop = nullptr;
  };
  std::vector<InFlight> inFlight;
  std::map<TransferLoop*, size_t> carried;
  auto place = [&]() -> TransferLoop* {
    InFlight& one = inFlight.emplace_back();
    if (!one.easy) return nullptr;
    curl_easy_setopt(one.easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(one.easy.get(), CURLOPT_POSTFIELDS, "x");
    one.transfer = std::make_unique<LoopTransfer>(one.easy.get(), 1024, false);
    one.loop = TransferLoop::leastBusy();
    if (one.loop) one.loop->start(*one.transfer);
    return one.loop;
  };
  // The loops started, all idle, take one transfer each; the first takes the next again.
  size_t started = 0;
  for (size_t i = 0; i <= 8; ++i) {
    TransferLoop* loop = place();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loopThreads(), threads) << "exchange " << i << ": idle loops were there to take it";
    if (carried[loop]++ > 0) break;
    ++started;
  }
  const size_t most = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
  const size_t share = TransferLoop::kTransfersBeforeAnotherLoop;
  while (started < most && inFlight.size() < started * share) {
    TransferLoop* loop = place();
    ASSERT_NE(loop, nullptr);
    EXPECT_LE(++carried[loop], share) << "exchange " << inFlight.size() << ": to a loop started";
    EXPECT_EQ(loopThreads(), threads) << "exchange " << inFlight.size() << ": no loop started yet";
  }
  if (started < most) {
    TransferLoop* loop = place();
    EXPECT_EQ(carried.count(loop), 0u) << "every loop carries its share: a new one takes the next";
    EXPECT_EQ(loopThreads(), threads + 1);
  }
  for (InFlight& one : inFlight)
    if (one.loop) one.loop->stop(*one.transfer);
  EXPECT_EQ(TransferLoop::leastBusy(), idle) << "once the transfers have gone";
  close(listener);
  if (started >= most) GTEST_SKIP() << "every loop this host allows had been started";
}

TEST(CreateXml, SizeQueryThenFillParsesBackToTheSameRecord) {
  ASSERT_NE(plugin().Initialize, nullptr);
  Request req("media", "SendData");
  req.param("qolt:job_description", "guid ]]> with end marker", true).param("qolt:format", "a<b & \"c\"");
  tagXmlElemKeyValue attr{};
  attr.pName = req.keep("jobID");
  attr.pValue = req.keep("42");
  tagXmlElemKeyValue child{};
  child.pName = req.keep("vzq:kqmode");
  child.pValue = req.keep("2");
  req.param("qolt:jobinfo", "");
  req.params.back().pAttrs = &attr;
  req.params.back().attrNum = 1;
  req.params.back().pChildren = &child;
  req.params.back().childNum = 1;

  unsigned long size = 0;
  ASSERT_EQ(plugin().CreateXMLfromCmdSpec(&req.rec, nullptr, 0, &size, &kNamespace, 1), 0u);
  ASSERT_GT(size, 0u);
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

  velmora::qoltwire::Document parsed, original;
  ASSERT_TRUE(velmora::qoltwire::parseDocument(xml, {{"vzq", QOLT_NS_VENDOR_URI}}, parsed));
  ASSERT_EQ(velmora::picott::documentFromRecord(req.rec, original), 0u);
  EXPECT_EQ(parsed.service, original.service);
  EXPECT_EQ(parsed.operation, original.operation);
  ASSERT_EQ(parsed.params.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(parsed.params[i].name, original.params[i].name);
    EXPECT_EQ(parsed.params[i].value, original.params[i].value);
    EXPECT_EQ(parsed.params[i].cdata, original.params[i].cdata);
    EXPECT_EQ(parsed.params[i].attributes, original.params[i].attributes);
  }
  ASSERT_EQ(parsed.params[2].children.size(), 1u);
  EXPECT_EQ(parsed.params[2].children[0].name, "vzq:kqmode");
  EXPECT_EQ(parsed.params[2].children[0].value, "2");

  EXPECT_EQ(plugin().CreateXMLfromCmdSpec(nullptr, nullptr, 0, &size, &kNamespace, 1), PICOTT_E_PARAMETER);
}

}  // namespace velmora::picott::test
