// The per-user request channel: who may talk on it, what it refuses, and that it keeps going.
#include "platform/request_channel.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/property_list.h"
#include "platform/raw_peer.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::platform::test {
namespace {

namespace fs = std::filesystem;

RequestEvent requestOf(RequestDictionary dictionary, const char* kind = kOpenApplicationEvent) {
  RequestEvent event;
  event.kind = kind;
  event.request = std::move(dictionary);
  return event;
}

// The length that goes before a message body, highest byte first: 11 becomes the bytes 0, 0, 0,
// 11. Each cast keeps only the low eight bits of the shifted value.
std::string bigEndian(uint32_t length) {
  return {static_cast<char>(length >> 24), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
          static_cast<char>(length)};
}

using platform::testing::connectRaw;

// A server on its own thread that records what it is handed and every log line.
class RecordingServer {
 public:
  // Both callbacks run on whichever thread drives the server, so they take the mutex that events()
  // and logs() take. Every event gets the same fixed answer.
  explicit RecordingServer(std::string name, RequestAnswer answer = RequestAnswer::Accepted)
      : server_(
            std::move(name),
            [this, answer](const RequestEvent& event) {
              std::lock_guard<std::mutex> lock(mutex_);
              events_.push_back(event);
              return answer;
            },
            [this](const std::string& line) {
              std::lock_guard<std::mutex> lock(mutex_);
              logs_.push_back(line);
            }) {}

  RequestServer& server() { return server_; }

  // Returns a copy made under the lock, so a test can look through it while the server thread goes
  // on appending.
  std::vector<RequestEvent> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::string> logs() {
    std::lock_guard<std::mutex> lock(mutex_);
    return logs_;
  }
  // Serves connections on a thread until stop().
  void serveInBackground() {
    // stop_ is looked at only between calls, so the short wait of 20 bounds how long stop() has to
    // wait for the join. Calling this again while the thread is still joinable would end the
    // program, as a running std::thread may not be assigned over.
    thread_ = std::thread([this] {
      while (!stop_.load()) server_.acceptOne(20);
    });
  }
  // May be called more than once, or without a thread ever started: the joinable check covers
  // both, and the destructor relies on it. stop_ is not set back, so a thread started afterwards
  // would end at once.
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // The thread uses server_ and stop_, so it has to be joined before any member is destroyed.
  ~RecordingServer() { stop(); }

 private:
  RequestServer server_;
  std::mutex mutex_;
  std::vector<RequestEvent> events_;
  std::vector<std::string> logs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string socketPath(const std::string& name) { return requestChannelDirectory() + "/" + name + ".sock"; }

TEST(RequestMessage, RoundTripKeepsKindAndTexts) {
  // The texts include UTF-8 bytes beyond ASCII and an empty value. Comparing the whole dictionary
  // below shows that the empty one stays an entry and is not dropped.
  const RequestEvent sent = requestOf(
      {{"targetapp", "qelztkcm"}, {"displayname", "Drucker \xC3\xA4 1"}, {"m", ""}}, kReopenApplicationEvent);
  const std::optional<RequestEvent> read = decodeRequestMessage(encodeRequestMessage(sent));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->kind, "rapp");
  ASSERT_TRUE(read->request);
  EXPECT_EQ(*read->request, *sent.request);

  RequestEvent bare;  // an open event without request data stays one
  const std::optional<RequestEvent> readBare = decodeRequestMessage(encodeRequestMessage(bare));
  ASSERT_TRUE(readBare);
  EXPECT_EQ(readBare->kind, "oapp");
  // Absent request data must stay distinct from an empty dictionary.
  EXPECT_FALSE(readBare->request);
}

TEST(RequestMessage, RefusesEverythingButItsOwnForm) {
  // Takes over the tree it is given: the holder frees it once the bytes are made, so a root must
  // not be used again after being passed in.
  auto binary = [](plist_t root) {
    PlistPtr holder(root);
    return serializePropertyList(root, PlistFormat::Binary);
  };
  // Starts from a valid kind, so what is added under the key is the only thing left to object to.
  // Setting an item hands it to the dictionary, and freeing the root then frees everything below
  // it.
  auto dictionaryWith = [](const char* key, plist_t value) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "kind", plist_new_string("oapp"));
    plist_dict_set_item(root, key, value);
    return root;
  };
  auto requestWith = [&](plist_t member) {
    plist_t request = plist_new_dict();
    plist_dict_set_item(request, "targetapp", member);
    return dictionaryWith("request", request);
  };
  plist_t otherKind = plist_new_dict();
  plist_dict_set_item(otherKind, "kind", plist_new_string("quit"));
  plist_t noKind = plist_new_dict();
  plist_dict_set_item(noKind, "request", plist_new_dict());
  // Held here because the XML case does not go through the binary helper, which would otherwise
  // free the tree.
  PlistPtr xmlRoot(dictionaryWith("request", plist_new_dict()));
  const struct {
    const char* label;
    // Some bodies fail late on purpose. The cut list keeps its 8-byte header but has only 20
    // bytes, too few for the 32-byte trailer a binary property list ends with. The oversized one
    // starts with a proper header and exceeds the limit by those 8 bytes.
    std::string body;
  } cases[] = {
      {"text", "targetapp=qelztk"},
      {"XML property list", serializePropertyList(xmlRoot.get(), PlistFormat::Xml)},
      {"array root", binary(plist_new_array())},
      {"unknown kind", binary(otherKind)},
      {"no kind", binary(noKind)},
      {"number member", binary(requestWith(plist_new_uint(7)))},
      {"nested member", binary(requestWith(plist_new_dict()))},
      {"request not a dictionary", binary(dictionaryWith("request", plist_new_string("x")))},
      {"unknown key", binary(dictionaryWith("reply", plist_new_string("x")))},
      {"cut binary list", binary(requestWith(plist_new_string("qelztk"))).substr(0, 20)},
      {"over the limit", "bplist00" + std::string(kMaxRequestMessageBytes, 'x')},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so a message left by an earlier refusal cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(decodeRequestMessage(c.body, &error)) << c.label;
    EXPECT_FALSE(error.empty()) << c.label;
  }
}

// The whole text after the equals sign has to be a usable number: 3 and 17 are taken, while 3x, an
// empty text and -4 give no descriptor.
TEST(RequestMessage, StartUpDescriptorArgument) {
  const struct {
    std::vector<std::string> arguments;
    std::optional<int> descriptor;
  } cases[] = {
      {{"/x/qelztk", "--request-fd=3"}, 3},
      {{"/x/qelztk", "--request-fd=17"}, 17},
      {{"/x/qelztk"}, std::nullopt},
      {{"/x/qelztk", "--request-fd=1"}, std::nullopt},  // never the standard streams
      {{"/x/qelztk", "--request-fd=3x"}, std::nullopt},
      {{"/x/qelztk", "--request-fd="}, std::nullopt},
      {{"/x/qelztk", "--request-fd=-4"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(requestDescriptorFromArguments(c.arguments), c.descriptor);
}

TEST(RequestChannel, FolderAndSocketAreTheUsersAlone) {
  RequestServer server("qelztk", nullptr, nullptr);
  ASSERT_EQ(server.listen(), RequestServer::ListenResult::Listening);
  const std::string folder = requestChannelDirectory();
  EXPECT_EQ(folder, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/velmora-requests");
  struct stat st {};
  // lstat does not follow links, so a symbolic link in place of the folder or the socket would be
  // seen as such.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat((folder + "/qelztk.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(RequestChannel, FolderOthersCanEnterIsPassedOver) {
  const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::create_directories(runtime / "velmora-requests");
  // Set explicitly because the mode of a newly created folder depends on the umask. 0755 lets
  // group and others enter, which is what must rule the folder out.
  chmod((runtime / "velmora-requests").c_str(), 0755);
  const std::string folder = requestChannelDirectory();
  EXPECT_NE(folder, (runtime / "velmora-requests").string());
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // folder's path begins with TMPDIR.
  EXPECT_EQ(folder.rfind(std::string(std::getenv("TMPDIR")), 0), 0u) << folder;
}

TEST(RequestChannel, OneServerPerNameAndAStaleSocketIsReplaced) {
  {
    // All three servers live only in this block; the channel has to be free again for the takeover
    // that follows.
    RequestServer first("qelztkcm", nullptr, nullptr);
    ASSERT_EQ(first.listen(), RequestServer::ListenResult::Listening);
    RequestServer second("qelztkcm", nullptr, nullptr);
    EXPECT_EQ(second.listen(), RequestServer::ListenResult::AlreadyServed);
    RequestServer other("qelztk", nullptr, nullptr);  // each application has its own channel
    EXPECT_EQ(other.listen(), RequestServer::ListenResult::Listening);
  }
  // A holder that died leaves its socket file; the next one takes the channel over.
  const std::string stale = socketPath("qelztkcm");
  // The first server is gone with its block, so nothing answers at the path any more.
  ASSERT_EQ(connectRaw(stale), -1);
  { std::ofstream(stale) << "left behind"; }
  // What now sits at the path is a plain file, not even a socket. Binding a Unix socket to a path
  // that exists fails, so listen has to clear it first.
  RecordingServer next("qelztkcm");
  ASSERT_EQ(next.server().listen(), RequestServer::ListenResult::Listening);
  next.serveInBackground();
  // Listening alone would not show that the path leads to the new server; a request that comes
  // back accepted does.
  EXPECT_TRUE(sendRequest("qelztkcm", requestOf({{"targetapp", "qelztkcm"}}), 5000).accepted());
}

// A link left where the channel's lock file goes would refuse the channel for good: it is replaced.
TEST(RequestChannel, ALinkAtTheLockFileIsReplaced) {
  {
    // Lets the server itself create the folder and the lock file, then gives the channel up before
    // the file is swapped for a link.
    RequestServer made("qelztkcm", nullptr, nullptr);
    ASSERT_EQ(made.listen(), RequestServer::ListenResult::Listening);
  }
  const std::string lock = requestChannelDirectory() + "/qelztkcm.lock";
  ASSERT_EQ(unlink(lock.c_str()), 0);
  // The link points nowhere, so neither following it nor opening its target could give a lock
  // file.
  ASSERT_EQ(symlink("/nonexistent", lock.c_str()), 0);
  RecordingServer server("qelztkcm");
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(server.server().listen(), RequestServer::ListenResult::Listening);
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The whole captured text is compared, so any further line on stderr during listen would fail
  // the test.
  EXPECT_EQ(said, "platform_requestchannel_test: the lock file " + lock +
                      " was a symbolic link; it is replaced by a lock file\n");
  server.serveInBackground();
  EXPECT_TRUE(sendRequest("qelztkcm", requestOf({{"targetapp", "qelztkcm"}}), 5000).accepted());
}

// A folder with content at the lock file cannot be replaced: the channel is refused, saying why.
TEST(RequestChannel, AFolderWithContentAtTheLockFileRefusesTheChannelSayingWhy) {
  const std::string lock = requestChannelDirectory() + "/qelztkcm.lock";
  // The path makes the lock file's own name a folder with something in it, which cannot be removed
  // as an empty one could.
  velmora::test::writeFile(lock + "/inside", "held");
  RequestServer server("qelztkcm", nullptr, nullptr);
  std::string error;
  EXPECT_EQ(server.listen(&error), RequestServer::ListenResult::Failed);
  EXPECT_EQ(error, "lock file " + lock + ": Directory not empty");
  // The refusal must not have cost the folder its content.
  EXPECT_EQ(velmora::test::readFile(lock + "/inside"), "held");
  fs::remove_all(lock);
}

TEST(RequestChannel, DeliveryReportsTheReceiversAnswer) {
  // Sent before any server listens on this name.
  EXPECT_EQ(sendRequest("qelztk", requestOf({}), 2000).status, DeliveryResult::Status::NotServing);

  RecordingServer ignoring("qelztk", RequestAnswer::Ignored);
  ASSERT_EQ(ignoring.server().listen(), RequestServer::ListenResult::Listening);
  ignoring.serveInBackground();
  // Delivery and acceptance are separate: the receiver was reached and answered, so the status is
  // Delivered, yet accepted() is false because the answer was Ignored.
  const DeliveryResult result =
      sendRequest("qelztk", requestOf({{"n", "Glossy"}}, kReopenApplicationEvent), 5000);
  EXPECT_EQ(result.status, DeliveryResult::Status::Delivered);
  EXPECT_EQ(result.answer, RequestAnswer::Ignored);
  EXPECT_FALSE(result.accepted());
  ignoring.stop();
  ASSERT_EQ(ignoring.events().size(), 1u);
  EXPECT_EQ(ignoring.events()[0].kind, "rapp");
  EXPECT_EQ(ignoring.events()[0].request->at("n"), "Glossy");
}

TEST(RequestChannel, BadMessagesAreRefusedAndTheServerGoesOn) {
  RecordingServer recorder("qelztkcm");
  RequestServer& server = recorder.server();
  // Well below the 5000 given to acceptOne, so the stalled case ends by the read time-out and not
  // by the wait for a connection.
  server.setReadTimeoutMs(300);
  ASSERT_EQ(server.listen(), RequestServer::ListenResult::Listening);
  const std::string good = encodeRequestMessage(requestOf({{"targetapp", "qelztkcm"}}));
  const struct {
    const char* label;
    // The oversized case announces one byte over the limit but sends only 1000, so the log shows
    // it was refused by its length and not as truncated. The cut length needs its size of 2
    // spelled out, since a plain C string would end at the first zero byte.
    std::string bytes;
    const char* logged;
  } cases[] = {
      {"oversized", bigEndian(kMaxRequestMessageBytes + 1) + std::string(1000, 'x'), "over the limit"},
      {"truncated", bigEndian(static_cast<uint32_t>(good.size())) + good.substr(0, good.size() / 2),
       "truncated"},
      {"cut length", std::string("\0\0", 2), "truncated"},
      {"not a property list", bigEndian(11) + "hello world", "not a binary property list"},
      {"empty", bigEndian(0), "empty message"},
      {"stalled", bigEndian(static_cast<uint32_t>(good.size())), "time-out"},
  };
  for (const auto& c : cases) {
    // Connecting and sending succeed before acceptOne runs, as the system queues the connection
    // and its bytes for the listening socket. One thread can therefore play both sides.
    const int fd = connectRaw(socketPath("qelztkcm"));
    ASSERT_GE(fd, 0) << c.label;
    ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(c.bytes.size()));
    // Closing the sending side tells the server no more bytes will come. The stalled case leaves
    // it open, so only the time-out can end that read.
    if (std::string(c.label) != "stalled") shutdown(fd, SHUT_WR);
    const size_t logsBefore = recorder.logs().size();
    EXPECT_TRUE(server.acceptOne(5000)) << c.label;
    close(fd);
    const std::vector<std::string> logs = recorder.logs();
    // Each refusal logs exactly one line, which makes the last line the one that belongs to this
    // case.
    ASSERT_EQ(logs.size(), logsBefore + 1) << c.label;
    EXPECT_NE(logs.back().find(c.logged), std::string::npos) << c.label << ": " << logs.back();
  }
  // None of the bad messages may have reached the handler; the single event counted at the end is
  // the good one.
  EXPECT_TRUE(recorder.events().empty());
  recorder.serveInBackground();
  EXPECT_TRUE(sendRequest("qelztkcm", requestOf({{"targetapp", "qelztkcm"}}), 5000).accepted());
  recorder.stop();
  EXPECT_EQ(recorder.events().size(), 1u);
}

// Driven as an event loop drives it, on its descriptor's activity only, the server never waits for
// a peer that connects and says nothing: a real sender is served meanwhile, and the silent peer is
// let go once its time is up, the descriptor waking for that too.
TEST(RequestChannel, ASilentPeerNeverHoldsTheThreadThatDrivesTheServer) {
  using Clock = std::chrono::steady_clock;
  RecordingServer recorder("qelztkcm");
  RequestServer& server = recorder.server();
  server.setReadTimeoutMs(300);
  ASSERT_EQ(server.listen(), RequestServer::ListenResult::Listening);
  const int silent = connectRaw(socketPath("qelztkcm"));
  ASSERT_GE(silent, 0);
  Clock::duration longestCall{};
  // Calls the server only when its descriptor is readable, as an event loop would, and keeps the
  // longest time a call took. Without a wake-up the server gets no chance to act.
  const auto driveOnce = [&] {
    pollfd ready{server.fileDescriptor(), POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) return;
    const auto start = Clock::now();
    server.processPending();
    longestCall = std::max(longestCall, Clock::now() - start);
  };
  // Gives the server a chance to take in the silent peer before the real sender starts.
  driveOnce();
  // sendRequest waits for an answer that this thread has to produce by driving the server, so it
  // needs a thread of its own.
  auto sent = std::async(std::launch::async, [] {
    return sendRequest("qelztkcm", requestOf({{"targetapp", "qelztkcm"}}), 5000);
  });
  EXPECT_TRUE(velmora::test::waitUntil([&] { return recorder.events().size() == 1; }, std::chrono::seconds(5),
                                       driveOnce));
  EXPECT_TRUE(sent.get().accepted());
  // This can come true only if the descriptor wakes when the silent peer's time is up, because
  // driveOnce does nothing otherwise.
  const auto timedOut = [&] {
    const std::vector<std::string> logs = recorder.logs();
    return logs.size() == 1 && logs[0].find("time-out") != std::string::npos;
  };
  EXPECT_TRUE(velmora::test::waitUntil(timedOut, std::chrono::seconds(5), driveOnce))
      << recorder.logs().size();
  // 100 ms lies well under the read time-out of 300 ms, so a call that sat out the silent peer
  // would be over it.
  EXPECT_LT(longestCall, std::chrono::milliseconds(100)) << "a call waited for the silent peer";
  char answer[64];
  EXPECT_GT(recv(silent, answer, sizeof answer, 0), 0) << "the silent peer is answered refused";
  close(silent);
}

// A server with as many connections open as it reads at once takes no more, and the ones waiting
// behind them do not wake its thread meanwhile; they are taken as room comes.
TEST(RequestChannel, AFullServerIsNotWokenByTheConnectionsWaitingBehind) {
  RecordingServer recorder("qelztkcm");
  RequestServer& server = recorder.server();
  // Longer than the 300 ms poll below, so the silent connections still fill the server while that
  // poll checks that it stays asleep.
  server.setReadTimeoutMs(1000);
  ASSERT_EQ(server.listen(), RequestServer::ListenResult::Listening);
  std::vector<int> silent;
  for (int i = 0; i < 64; ++i) {
    silent.push_back(connectRaw(socketPath("qelztkcm")));
    ASSERT_GE(silent.back(), 0);
  }
  server.processPending();  // takes the 64 at once
  auto sent = std::async(std::launch::async, [] {
    return sendRequest("qelztkcm", requestOf({{"targetapp", "qelztkcm"}}), 10000);
  });
  pollfd ready{server.fileDescriptor(), POLLIN, 0};
  // Zero means the whole 300 ms passed without the descriptor becoming readable.
  EXPECT_EQ(poll(&ready, 1, 300), 0) << "the waiting connection woke a full server";
  const auto driveOnce = [&] {
    pollfd next{server.fileDescriptor(), POLLIN, 0};
    if (poll(&next, 1, 20) > 0) server.processPending();
  };
  // Room comes once the silent peers time out after about 1000 ms. That fits within the five
  // seconds here, and the sender's own 10000 outlasts both.
  EXPECT_TRUE(velmora::test::waitUntil([&] { return recorder.events().size() == 1; }, std::chrono::seconds(5),
                                       driveOnce));
  EXPECT_TRUE(sent.get().accepted());
  // Kept open until now, since hanging up earlier would make room without any time-out.
  for (int fd : silent) close(fd);
}

TEST(RequestChannel, AnotherUserIsRefused) {
  RecordingServer recorder("qelztkcm");
  ASSERT_EQ(recorder.server().listen(), RequestServer::ListenResult::Listening);
  // Kept from before the modes are changed: a folder others can enter is passed over, so asking
  // for the path again later could give a different one.
  const std::string socket = socketPath("qelztkcm");
  const std::string message = [] {
    const std::string body =
        encodeRequestMessage(requestOf({{"targetapp", "qelztkcm"}, {"porttype", "ipv4"}}));
    return bigEndian(static_cast<uint32_t>(body.size())) + body;
  }();
  // As the folders are made, another user cannot even reach the socket.
  velmora::test::runAsUnprivilegedUser([&](const fs::path&) { EXPECT_EQ(connectRaw(socket), -1); });
  if (geteuid() != 0) GTEST_SKIP() << "the refusal by peer uid needs a second user (run as root)";
  // With the folder and socket opened up, the server itself must still refuse the stranger.
  const fs::path runtime = std::getenv("XDG_RUNTIME_DIR");
  // 0711 lets others pass through a folder without listing it, and connecting to the socket also
  // needs write permission on it, hence 0666 below.
  ASSERT_EQ(chmod(runtime.c_str(), 0711), 0);
  ASSERT_EQ(chmod(requestChannelDirectory().c_str(), 0711), 0);  // passable only; the check above is done
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  recorder.serveInBackground();
  velmora::test::runAsUnprivilegedUser([&](const fs::path&) {
    const int fd = connectRaw(socket);
    ASSERT_GE(fd, 0);
    // The server may hang up on the stranger before the message is even written.
    send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    char answer[64];
    // Zero is an orderly close and -1 an error such as a reset; which one arrives depends on when
    // the server hangs up, and both mean no answer.
    EXPECT_LE(recv(fd, answer, sizeof answer, 0), 0) << "a stranger gets no answer";
    close(fd);
  });
  // The stranger's connection was the only one; wait until it was logged.
  velmora::test::waitUntil([&] { return !recorder.logs().empty(); }, std::chrono::seconds(5),
                           std::chrono::milliseconds(10));
  recorder.stop();
  EXPECT_TRUE(recorder.events().empty());
  ASSERT_EQ(recorder.logs().size(), 1u);
  EXPECT_NE(recorder.logs()[0].find("uid 65534"), std::string::npos) << recorder.logs()[0];
}

TEST(RequestChannel, ManySendersArriveCompleteAndInOrder) {
  constexpr int kSenders = 8;
  constexpr int kEach = 25;
  RecordingServer recorder("qelztkcm");
  ASSERT_EQ(recorder.server().listen(), RequestServer::ListenResult::Listening);
  recorder.serveInBackground();
  // Each child waits for one request to be accepted before it sends the next, so its own requests
  // have a fixed order, while those of different children may interleave freely.
  const bool sent = velmora::test::runInChildrenAtOnce(kSenders, [](int sender) {
    for (int i = 0; i < kEach; ++i) {
      // Length and letter both depend on the sender and the sequence: sender 2 at sequence 3 sends
      // 250 times the letter c. Lost bytes or bytes mixed in from another sender would show in the
      // comparison below.
      const RequestEvent event =
          requestOf({{"sender", std::to_string(sender)},
                     {"seq", std::to_string(i)},
                     {"displayname", std::string(100 + i * 50, static_cast<char>('a' + sender))}});
      if (!sendRequest("qelztkcm", event, 10000).accepted()) return 1;
    }
    return 0;
  });
  recorder.stop();
  EXPECT_TRUE(sent);
  const std::vector<RequestEvent> events = recorder.events();
  ASSERT_EQ(events.size(), static_cast<size_t>(kSenders * kEach));
  // Holds the sequence number expected next from each sender. With all 200 events present and no
  // number skipped or repeated, every sender's 25 are accounted for.
  std::vector<int> next(kSenders, 0);
  for (const RequestEvent& event : events) {
    const int sender = std::stoi(event.request->at("sender"));
    const int seq = std::stoi(event.request->at("seq"));
    ASSERT_EQ(seq, next[sender]) << "sender " << sender;
    EXPECT_EQ(event.request->at("displayname"), std::string(100 + seq * 50, 'a' + sender));
    ++next[sender];
  }
  EXPECT_TRUE(recorder.logs().empty());
}

}  // namespace
}  // namespace velmora::platform::test
