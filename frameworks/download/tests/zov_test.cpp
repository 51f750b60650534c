// Downloads against a loopback file server: progress, the destination, failures that keep the
// old file, cancellation, and a delegate that answers only some messages.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "platform/temp_files.h"
#include "platform/test_https.h"
#include "test_env.h"
#include "waits.h"
#include "zov/ZOVManager.h"
#include "zov/file_server.h"
#include "zov/raw_http_peer.h"

namespace velmora::download::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;
using Piece = RawHttpPeer::Piece;

namespace {

// One delegate call as it arrived. value holds the number a progress message carried, or the code
// of an error; record fills in thread and at, so that tests can check where and when the call
// came.
struct Message {
  std::string name;
  int64_t value = 0;
  ZOVError error{};
  std::thread::id thread{};
  std::chrono::steady_clock::time_point at{};
};

// A delegate that answers the messages it is told to and records them in order.
class Recorder {
 public:
  // A message left out of answers keeps its member of the delegate empty, and Session::tell then
  // returns false for it, as for a delegate that does not handle it. The callbacks capture this,
  // so a Recorder is declared before the manager that uses it and outlives it.
  explicit Recorder(std::set<std::string> answers = {"startProgress", "updateProgressIndex",
                                                     "finishedDownloading", "downloadCancelled",
                                                     "cancelledAuth", "showURLError"}) {
    if (answers.count("startProgress"))
      delegate.startProgress = [this](int64_t n) { record({"startProgress", n}); };
    if (answers.count("updateProgressIndex"))
      delegate.updateProgressIndex = [this](uint64_t n) {
        record({"updateProgressIndex", static_cast<int64_t>(n)});
      };
    if (answers.count("finishedDownloading"))
      delegate.finishedDownloading = [this] { record({"finishedDownloading"}); };
    if (answers.count("downloadCancelled"))
      delegate.downloadCancelled = [this] { record({"downloadCancelled"}); };
    if (answers.count("cancelledAuth")) delegate.cancelledAuth = [this] { record({"cancelledAuth"}); };
    if (answers.count("showURLError"))
      delegate.showURLError = [this](const ZOVError& e) { record({"showURLError", e.code, e}); };
  }

  // Waits (up to 30 s) until a message of that name has arrived.
  bool waitFor(const std::string& name) {
    // The whole list is searched under the lock, so a message that came before this call is found
    // as well, and none can slip in between the check and the wait.
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const Message& m : messages_)
        if (m.name == name) return true;
      return false;
    });
  }
  bool waitForOutcome() {
    std::unique_lock lock(mutex_);
    // Only the last message counts, and any name but the two progress ones is an outcome. After
    // one download has ended this returns at once, so a second outcome on the same Recorder needs
    // waitFor.
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
      return !messages_.empty() && messages_.back().name != "startProgress" &&
             messages_.back().name != "updateProgressIndex";
    });
  }
  // Returns a copy, so that a test can walk through it while the download thread may still be
  // adding messages.
  std::vector<Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    // Updates are left out because their number depends on how the bytes happen to arrive; the
    // names that remain can be compared with an exact list.
    for (const Message& m : messages())
      if (m.name != "updateProgressIndex") out.push_back(m.name);
    return out;
  }

  ZOVDelegate delegate;

 private:
  // Runs on the thread that delivers the message: the download's own for most, but the caller's
  // for cancelledAuth, which cancelProgress sends directly. The mutex is released before the
  // notification, so a woken waiter does not have to wait for it again.
  void record(Message m) {
    m.thread = std::this_thread::get_id();
    m.at = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(std::move(m));
    }
    arrived_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
};

// Gives the same text for the same size, so tests rebuild the expected content instead of keeping
// it. It starts "ahovc" and repeats after 26 letters. Since 1024 % 26 is 10, two 1 KiB blocks in
// the wrong order would not compare equal.
std::string content(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7) % 26);
  return text;
}

// Files in a folder other than the ones named: a left-over temporary file shows here.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fixture of its own, with a plain HTTP server and a folder under the current
// test's root. The tests can therefore compare the folder's entries with an exact list.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = velmora::test::currentTestRoot() / "downloads";
    fs::create_directories(folder_);
    server_.put("/files/condition.xml", content(100000));
  }

  // Downloads url into destination and waits for the outcome.
  static void download(Recorder& recorder, const std::string& url, const fs::path& destination,
                       ZOVSessionSettings settings = {}) {
    // The manager ends with this function, and its destructor joins the download thread. When
    // download returns, no further message can arrive and the thread no longer touches the folder,
    // so callers can check both without waiting.
    ZOVManager manager(std::move(settings));
    manager.setDelegate(&recorder.delegate);
    manager.startDownloading(url, destination.string());
    // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
    ASSERT_TRUE(recorder.waitForOutcome()) << url;
  }

  fs::path folder_;
  FileServer server_;
};

TEST_F(Download, WithALengthTheTotalComesFirstThenEveryLaterBlockOffTheCallersThread) {
  // The old content makes this a replacement, so the final comparison also shows that nothing of
  // it is left.
  writeFile(folder_ / "condition.xml", "old");
  Recorder recorder;
  download(recorder, server_.url("/files/condition.xml"), folder_ / "condition.xml");
  const std::vector<Message> messages = recorder.messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front().name, "startProgress");
  EXPECT_EQ(messages.front().value, 100000);
  EXPECT_EQ(messages.back().name, "finishedDownloading");
  int64_t later = 0;
  // Skips the first and last messages, which were checked above; everything between them has to be
  // an update.
  for (size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i].name, "updateProgressIndex");
    later += messages[i].value;
  }
  // The updates have to add up to more than 0 but less than the 100000 announced bytes, because
  // the block that came with startProgress gets no update of its own.
  EXPECT_GT(later, 0);
  EXPECT_LT(later, 100000);
  for (const Message& m : messages) EXPECT_NE(m.thread, std::this_thread::get_id()) << m.name;
  EXPECT_EQ(readFile(folder_ / "condition.xml"), content(100000));
  EXPECT_EQ(entries(folder_), (std::vector<std::string>{"condition.xml"}));
}

TEST_F(Download, WithoutALengthTheTotalIsNegativeAndNoUpdatesFollow) {
  Recorder recorder;
  download(recorder, server_.url("/chunked/files/condition.xml"), folder_ / "out.xml");
  // Counted on messages(), since names() would hide the very updates that must not come.
  ASSERT_EQ(recorder.messages().size(), 2u);
  EXPECT_LT(recorder.messages()[0].value, 0);
  EXPECT_EQ(recorder.names(), (std::vector<std::string>{"startProgress", "finishedDownloading"}));
  EXPECT_EQ(readFile(folder_ / "out.xml"), content(100000));
}

TEST_F(Download, AFolderReceivesTheLastPathComponentOfTheUrl) {
  // The query and fragment are cut from the name in the first case. The other two URLs, one ending
  // in a slash and one without a path, leave no name to store the file under.
  const struct {
    const char* path;
    const char* stored;  // null: refused
  } cases[] = {
      {"/files/condition.xml?lang=en#top", "condition.xml"},
      {"/files/", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    download(recorder, server_.url(c.path), folder_);
    if (c.stored) {
      EXPECT_EQ(recorder.names().back(), "finishedDownloading") << c.path;
      EXPECT_EQ(entries(folder_), (std::vector<std::string>{c.stored}));
    } else {
      // destinationFor refuses these before the download starts, so the error is the only message
      // and no startProgress comes before it.
      ASSERT_EQ(recorder.names(), (std::vector<std::string>{"showURLError"})) << c.path;
      EXPECT_EQ(recorder.messages()[0].error.code, -1000);
    }
    // Empties the folder, so that the next case's entries are its own.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
}

TEST_F(Download, AnAnswerOutside2xxIsAnErrorAndTheOldFileStays) {
  writeFile(folder_ / "condition.xml", "old");
  Recorder recorder;
  // The server's 404 comes with a small HTML page. That body must neither be announced by
  // startProgress nor replace the old file.
  download(recorder, server_.url("/files/missing.xml"), folder_ / "condition.xml");
  ASSERT_EQ(recorder.names(), (std::vector<std::string>{"showURLError"}));
  EXPECT_EQ(recorder.messages()[0].error.domain, "HTTP");
  EXPECT_EQ(recorder.messages()[0].error.code, 404);
  EXPECT_EQ(readFile(folder_ / "condition.xml"), "old");
  EXPECT_EQ(entries(folder_), (std::vector<std::string>{"condition.xml"}));
}

// Downloads killed before their rename leave their partial files beside the destination; the
// next download of the same destination removes them.
TEST_F(Download, PartialFilesOfKilledDownloadsAreRemovedByTheNext) {
  const fs::path target = folder_ / "condition.xml";
  for (int killed = 0; killed < 3; ++killed) {
    // The child leaves through _exit, which runs no destructors or exit handlers, so its partial
    // file stays behind. A normal exit would be wrong here too: only the forking thread exists in
    // the child, and the server's threads could not be joined there.
    const pid_t child = fork();
    if (child == 0) {
      std::string partial;
      const int fd = velmora::platform::createTempFileBeside(target.string(), 0600, &partial);
      _exit(fd >= 0 && write(fd, "partial", 7) == 7 ? 0 : 1);  // ends as a killed download does
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
  }
  // Three entries mean that each child made a file under a name of its own; the destination itself
  // does not exist yet.
  ASSERT_EQ(entries(folder_).size(), 3u);
  Recorder recorder;
  download(recorder, server_.url("/files/condition.xml"), target);
  EXPECT_EQ(readFile(target), content(100000));
  EXPECT_EQ(entries(folder_), (std::vector<std::string>{"condition.xml"}));
}

TEST_F(Download, ACancelEndsInDownloadCancelledOrElseInTheCancelError) {
  // At 1 KiB for each pause of 0.05 s, these 400 blocks take at least 20 s, so the cancel below
  // arrives long before the transfer could finish.
  server_.put("/big.bin", content(400 * 1024));
  const struct {
    const char* label;
    // Leaving out downloadCancelled makes tell return false for it, and the cancellation is then
    // expected as showURLError. The first case answers both, so an error sent ahead of
    // downloadCancelled would show in the names.
    std::set<std::string> answers;
    bool authentication;  // cancelProgress rather than cancelDownloading
    // In the authentication case the order is fixed: cancelProgress holds the delegate mutex from
    // the cancel until cancelledAuth is delivered, so the download thread's downloadCancelled has
    // to wait.
    std::vector<std::string> expected;
  } cases[] = {
      {"answered",
       {"startProgress", "downloadCancelled", "showURLError"},
       false,
       {"startProgress", "downloadCancelled"}},
      {"not answered", {"startProgress", "showURLError"}, false, {"startProgress", "showURLError"}},
      {"authentication",
       {"startProgress", "downloadCancelled", "cancelledAuth"},
       true,
       {"startProgress", "cancelledAuth", "downloadCancelled"}},
  };
  for (const auto& c : cases) {
    writeFile(folder_ / "big.bin", "old");
    Recorder recorder(c.answers);
    ZOVManager manager;
    manager.setDelegate(&recorder.delegate);
    manager.startDownloading(server_.url("/slow/big.bin"), (folder_ / "big.bin").string());
    // Waiting for startProgress makes sure that the cancel meets a transfer under way and not one
    // that has yet to connect.
    ASSERT_TRUE(recorder.waitFor("startProgress")) << c.label;
    if (c.authentication)
      manager.cancelProgress();
    else
      manager.cancelDownloading();
    ASSERT_TRUE(recorder.waitFor(c.expected.back())) << c.label;
    EXPECT_EQ(recorder.names(), c.expected) << c.label;
    if (c.expected.back() == "showURLError") {
      EXPECT_EQ(recorder.messages().back().error.code, kZOVErrorCancelled);
    }
    EXPECT_EQ(readFile(folder_ / "big.bin"), "old") << c.label;
    // The manager is still alive here and its thread not yet joined, so the partial file has to be
    // gone by the time the last message is delivered.
    EXPECT_EQ(entries(folder_), (std::vector<std::string>{"big.bin"})) << c.label;
  }
}

// A loopback port that takes connections and never answers: the kernel completes them unaccepted.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    // sin_port stays 0, so the kernel picks a free port and getsockname reads it back. If a call
    // fails, port_ stays 0 and ok() is false.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(fd_, 4) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
      port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { close(fd_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/condition.xml"; }
  bool ok() const { return port_ != 0; }

 private:
  int fd_;
  int port_ = 0;
};

// The idle time counts from the last data that arrived, before any and after some: a peer that
// stalls fails the download once the idle time has passed, not seconds later.
TEST_F(Download, AStalledTransferFailsAtTheIdleTime) {
  constexpr double kIdle = 2;
  SilentListener silent;
  ASSERT_TRUE(silent.ok());
  const struct {
    const char* label;
    std::string url;
    bool dataFirst;
  } cases[] = {
      {"after the first block", server_.url("/stall/files/condition.xml"), true},
      {"before any data", silent.url(), false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    const auto start = std::chrono::steady_clock::now();
    // The third setting is the idle time. The server's stall lasts 30 s by default, far longer
    // than these 2 s, so the rest of the file cannot arrive in time to save the transfer.
    download(recorder, c.url, folder_ / "stalled.xml", {"", 5, kIdle, 60});
    const std::vector<Message> messages = recorder.messages();
    ASSERT_EQ(recorder.names(), c.dataFirst ? (std::vector<std::string>{"startProgress", "showURLError"})
                                            : std::vector<std::string>{"showURLError"})
        << c.label;
    const Message& outcome = messages.back();
    EXPECT_EQ(outcome.error.code, -1001) << c.label << ": " << outcome.error.description;
    // With data first, the time runs from startProgress, the nearest visible sign of the first
    // block; without any, from just before the download was started.
    const auto lastData = c.dataFirst ? messages.front().at : start;
    const double idle = std::chrono::duration<double>(outcome.at - lastData).count();
    // Accepts 1.95 s up to just under 2.75 s. The lower bound gives way a little because
    // startProgress is recorded slightly after its data arrived, which shortens the measured time.
    EXPECT_GE(idle, kIdle - 0.05) << c.label;
    EXPECT_LT(idle, kIdle + 0.75) << c.label;
    EXPECT_FALSE(fs::exists(folder_ / "stalled.xml")) << c.label;
  }
}

// The idle time counts every byte that arrives, not only the body's: a server that is slow with its
// headers is not cut as one from which nothing arrived.
TEST_F(Download, HeadersTrickledWithinTheIdleTimeAreNotCut) {
  std::vector<Piece> pieces;
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 13\r\n\r\n";
  // The 63 bytes go out as eight pieces, the first at once and seven after 0.3 s each. The headers
  // thus take about 2.1 s, twice the idle time of 1 s set below, though no single gap comes near
  // it.
  for (size_t at = 0; at < answer.size(); at += 8) pieces.push_back({answer.substr(at, 8), at ? 0.3 : 0});
  pieces.push_back({"<conditions/>", 0.3});
  RawHttpPeer peer(pieces);
  ASSERT_TRUE(peer.ok());
  Recorder recorder;
  download(recorder, peer.url("/condition.xml"), folder_ / "condition.xml", {"", 5, 1, 60});
  ASSERT_EQ(recorder.names().back(), "finishedDownloading") << recorder.messages().back().error.description;
  EXPECT_EQ(readFile(folder_ / "condition.xml"), "<conditions/>");
}

// The first answer offers to keep the connection, and the peer closes it a moment later with the
// next request unread: curl's request on it is reset, and curl tries it again on a new connection.
// That recovered failure is not what the loop reports.
TEST_F(Download, ARedirectLoopFailsAsTooManyRedirects) {
  // The blank line that ends the headers is left off, so that the second answer can still add
  // "Connection: close" before it.
  const std::string redirect = "HTTP/1.1 302 Found\r\nLocation: /again.xml\r\nContent-Length: 0\r\n";
  // The empty second piece sends nothing; its pause keeps the first connection open for 0.2 s
  // before the peer closes it. Every later connection gets the second answer, which points to the
  // same place again, so the redirects have no end of their own.
  RawHttpPeer loop({{{redirect + "\r\n"}, {"", 0.2}}, {{redirect + "Connection: close\r\n\r\n"}}}, 40,
                   std::chrono::seconds(60));
  ASSERT_TRUE(loop.ok());
  writeFile(folder_ / "condition.xml", "old");
  Recorder recorder;
  download(recorder, loop.url("/condition.xml"), folder_ / "condition.xml");
  ASSERT_EQ(recorder.names(), (std::vector<std::string>{"showURLError"}));
  const ZOVError error = recorder.messages()[0].error;
  EXPECT_EQ(error.domain, "URL");
  EXPECT_EQ(error.code, -1007) << error.description;
  EXPECT_NE(error.description.find("redirect"), std::string::npos) << error.description;
  EXPECT_EQ(readFile(folder_ / "condition.xml"), "old");
}

// The limit holds for the bytes written, whatever the server announces; a refused answer leaves the
// old file and nothing beside it.
TEST_F(Download, ALimitRefusesALargerAnswerWhateverItsAnnouncedLength) {
  constexpr uint64_t kLimit = 64 * 1024;
  // One file of exactly 65536 bytes and one of 65537 pin the limit down to the byte: the first has
  // to be stored and the second refused.
  server_.put("/limit.xml", content(kLimit));
  server_.put("/over.xml", content(kLimit + 1));
  // Twenty nines do not fit in 64 bits. Only three body bytes follow, far below the limit, so this
  // refusal has to come from the announced length and not from the bytes received.
  RawHttpPeer unparsable({{"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nabc"}});
  ASSERT_TRUE(unparsable.ok());
  const struct {
    const char* label;
    std::string url;
    bool stored;
  } cases[] = {
      {"at the limit, announced", server_.url("/limit.xml"), true},
      {"at the limit, chunked", server_.url("/chunked/limit.xml"), true},
      {"over, announced", server_.url("/over.xml"), false},
      {"over, chunked", server_.url("/chunked/over.xml"), false},
      {"a length too large to parse", unparsable.url("/condition.xml"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(folder_ / "condition.xml", "old");
    Recorder recorder;
    ZOVSessionSettings settings;
    settings.maxBytes = kLimit;
    download(recorder, c.url, folder_ / "condition.xml", settings);
    const Message outcome = recorder.messages().back();
    if (c.stored) {
      EXPECT_EQ(outcome.name, "finishedDownloading");
      EXPECT_EQ(readFile(folder_ / "condition.xml").size(), kLimit);
    } else {
      EXPECT_EQ(outcome.name, "showURLError");
      EXPECT_EQ(outcome.error.code, kZOVErrorDataLengthExceedsMaximum) << outcome.error.description;
      // Compared inside EXPECT_TRUE, so that a failure does not print up to 64 KiB of file
      // content, as EXPECT_EQ would.
      EXPECT_TRUE(readFile(folder_ / "condition.xml") == "old");
    }
    EXPECT_EQ(entries(folder_), (std::vector<std::string>{"condition.xml"}));
  }
}

// The bytes go to a private temporary file first; the file they replace keeps its permissions.
TEST_F(Download, AReplacedFileKeepsItsModeAndANewOneIsPrivate) {
  const struct {
    const char* name;
    std::optional<fs::perms> old;
    fs::perms stored;
  } cases[] = {
      {"shared.xml", fs::perms(0644), fs::perms(0644)},
      {"group.xml", fs::perms(0640), fs::perms(0640)},
      {"new.xml", std::nullopt, fs::perms(0600)},
  };
  for (const auto& c : cases) {
    const fs::path target = folder_ / c.name;
    if (c.old) {
      writeFile(target, "old");
      // Set explicitly, because the mode a newly written file gets depends on the umask of the
      // process running the tests.
      fs::permissions(target, *c.old);
    }
    Recorder recorder;
    download(recorder, server_.url("/files/condition.xml"), target);
    ASSERT_EQ(recorder.names().back(), "finishedDownloading") << c.name;
    EXPECT_EQ(fs::status(target).permissions(), c.stored) << c.name;
  }
}

TEST_F(Download, WithoutADelegateOrOneThatAnswersNothingTheFileIsStillStored) {
  for (bool withDelegate : {false, true}) {
    const fs::path target = folder_ / (withDelegate ? "silent.xml" : "nobody.xml");
    // Answers nothing, so tell returns false because the members are empty; in the round without a
    // delegate it returns false because the pointer is null. Both ways must leave the download
    // itself untouched.
    Recorder silent(std::set<std::string>{});
    {
      ZOVManager manager;
      if (withDelegate) manager.setDelegate(&silent.delegate);
      manager.startDownloading(server_.url("/files/condition.xml"), target.string());
      // With no message to wait for, the file itself is the signal. It takes its final name by a
      // rename once complete, so it is whole when first seen; the manager's destructor then joins
      // the thread before the content is read.
      velmora::test::waitUntil([&] { return fs::exists(target); }, std::chrono::seconds(30),
                               std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readFile(target), content(100000)) << withDelegate;
    EXPECT_TRUE(silent.messages().empty());
  }
}

TEST_F(Download, HttpsTrustsOnlyTheGivenAuthority) {
  velmora::platform::test::TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  FileServer secure(&ca);
  secure.put("/condition.xml", "<conditions/>");
  for (bool trusted : {true, false}) {
    Recorder recorder;
    // Both rounds ask the same server for the same file, and only the authority given to the
    // download differs. Without it the server's certificate cannot be verified, so the error comes
    // before any startProgress.
    download(recorder, secure.url("/condition.xml"), folder_ / "condition.xml",
             {trusted ? ca.caFile() : "", 5, 5, 30});
    if (trusted) {
      EXPECT_EQ(recorder.names().back(), "finishedDownloading");
      EXPECT_EQ(readFile(folder_ / "condition.xml"), "<conditions/>");
    } else {
      ASSERT_EQ(recorder.names(), (std::vector<std::string>{"showURLError"}));
      EXPECT_EQ(recorder.messages()[0].error.code, -1202) << recorder.messages()[0].error.description;
    }
  }
}

TEST_F(Download, AManagerServesOneDownload) {
  // Declared before the manager, so it is destroyed after it. The refusal below runs on a detached
  // thread that nobody joins; the manager's destructor clears the delegate under its mutex, so
  // that thread cannot reach a Recorder that is gone.
  Recorder recorder;
  ZOVManager manager;
  manager.setDelegate(&recorder.delegate);
  manager.startDownloading(server_.url("/files/condition.xml"), (folder_ / "a.xml").string());
  ASSERT_TRUE(recorder.waitFor("finishedDownloading"));
  manager.startDownloading(server_.url("/files/condition.xml"), (folder_ / "b.xml").string());
  // waitForOutcome would return at once here, as finishedDownloading is already the last message.
  // The second call finds started set and only reports the error, without a request, so b.xml is
  // never made.
  ASSERT_TRUE(recorder.waitFor("showURLError"));
  EXPECT_FALSE(fs::exists(folder_ / "b.xml"));
}

}  // namespace

}  // namespace velmora::download::test
