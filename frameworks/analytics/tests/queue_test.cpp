// The hit queue: admission, keys, the per-id cap, the files and their reload after a restart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "analytics_fixture.h"
#include "archive.h"
#include "platform/folders.h"
#include "request_service.h"
#include "statlyn4/log.h"
#include "test_env.h"

namespace velmora::analytics::test {

namespace fs = std::filesystem;
using velmora::platform::ArchiveValue;

namespace {

constexpr const char* kTid = "G-QUEUE01";

CGARequestService& service() { return CGARequestService::getInstance(); }

// Numbers the payloads from {"n":0} upward on each call. It waits for the service's queues before
// returning, so that a test can check counts and files straight away.
void admit(int count, const std::optional<std::string>& secret = "secret") {
  for (int i = 0; i < count; ++i) service().sendPayload("{\"n\":" + std::to_string(i) + "}", kTid, secret);
  service().waitForQueues();
}

// Empties the queue: hits are taken until dequeue() returns no value, and stay in the order they
// came out.
std::vector<CGAQueuedHit> drain(CGAQueue& queue) {
  std::vector<CGAQueuedHit> hits;
  while (std::optional<CGAQueuedHit> hit = queue.dequeue()) hits.push_back(*hit);
  return hits;
}

// Runs a program without a shell and returns what it printed.
std::string output(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    // The child prints into the pipe through its standard output, so both original descriptors can
    // be closed once that is in place.
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // execv finds the end of the arguments by this null pointer. The other pointers borrow from
    // argv, which outlives the call.
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv failed. _exit skips the exit handlers and the buffered output that
    // the child copied from the test process.
    _exit(127);
  }
  // While the parent held its own write end open, the read loop below would never see the end of
  // the output.
  close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  // The child is reaped only after its output has been read: waiting first could hang both sides
  // once the pipe is full. The status is not passed on, so the caller has to judge by the text.
  waitpid(child, &status, 0);
  return text;
}

class HitQueue : public ::testing::Test {
 protected:
  // The tests look for messages in the log, hence the info level. The opt-out is cleared because
  // the service is one shared instance.
  void SetUp() override {
    system_ = &installFakeSystem();
    CGALog::getInstance().setLogLevel(CGALogLevelInfo);
    service().setOptOut(false);
  }
  velmora::analytics::test::FakeSystem* system_ = nullptr;
};

TEST_F(HitQueue, HitsOfOneMillisecondGetDifferentKeysInOrder) {
  admit(3);  // the clock does not move
  const std::vector<CGAQueuedHit> hits = drain(service().waitQueue());
  ASSERT_EQ(hits.size(), 3u);
  // The first key is the fake clock's time in milliseconds. The two later ones must still compare
  // greater as strings, since that is how the keys are ordered here.
  EXPECT_EQ(hits[0].key, "1781524800000");
  EXPECT_LT(hits[0].key, hits[1].key);
  EXPECT_LT(hits[1].key, hits[2].key);
  for (const CGAQueuedHit& hit : hits) {
    EXPECT_EQ(hit.path, CGAArchive::tidDir(kTid) + "/" + hit.key + ".qdt");
    EXPECT_TRUE(fs::exists(hit.path));
  }
}

TEST_F(HitQueue, AHitHandedOverWhileOptedOutLeavesNoFile) {
  service().setOptOut(true);
  admit(1);
  // The hit must be missing from both the queue and the disk, and the log must give the opt-out as
  // the reason.
  EXPECT_EQ(service().waitQueue().count(), 0u);
  EXPECT_TRUE(hitFiles().empty());
  EXPECT_NE(logText().find("no send Payload reason optOut = true"), std::string::npos);
}

TEST_F(HitQueue, TheFiftyFirstWaitingHitIsDroppedWithoutAFile) {
  // Steps up to the limit: 49 hits, then the 50th, which is still taken, then a 51st that changes
  // neither the count nor the number of files.
  admit(49);
  EXPECT_EQ(service().waitQueue().count(), 49u);
  admit(1);
  EXPECT_EQ(service().waitQueue().count(), 50u);
  admit(1);
  EXPECT_EQ(service().waitQueue().count(), 50u);
  EXPECT_EQ(hitFiles().size(), 50u);
  EXPECT_NE(logText().find("over max, current[50] max[50]"), std::string::npos);
}

TEST_F(HitQueue, PendingHitsCountTowardTheCapAndTheOldestGoesFirst) {
  // Sends go to a port meant to refuse them, so the pass leaves all 50 hits pending instead of
  // delivering them.
  system_->collection.host = "127.0.0.1:" + std::to_string(refusedPort());
  system_->install();
  service().setAgreement(true);
  admit(50);
  ASSERT_TRUE(completedPass());
  ASSERT_EQ(service().pendingQueue().count(), 50u);
  const std::vector<std::string> before = hitFiles();
  ASSERT_EQ(before.size(), 50u);
  // The stored files are not read again while the id has pending hits, so none is held twice.
  system_->advance(1);
  admit(1);
  // Fifty pending hits already fill the cap, so the new one displaces a pending one: 49 pending
  // and 1 waiting make 50 again, matched by 50 files.
  EXPECT_EQ(service().pendingQueue().count(), 49u);
  EXPECT_EQ(service().waitQueue().count(), 1u);
  const std::vector<std::string> after = hitFiles();
  EXPECT_EQ(after.size(), 50u);
  // Relies on hitFiles() listing the oldest file first.
  EXPECT_FALSE(fs::exists(before.front())) << "the oldest pending hit keeps its file";
  EXPECT_TRUE(fs::exists(before.back()));
}

// Files as an earlier run left them, including ones that must not be admitted or trusted.
class StoredHits : public HitQueue {
 protected:
  void SetUp() override {
    HitQueue::SetUp();
    dir_ = CGAArchive::tidDir(kTid);
    // The second key is written before the first, so the order in which the hits come back cannot
    // simply be the order of writing.
    store("1000000000002", dir_ + "/1000000000002.qdt", false);
    store("1000000000001", dir_ + "/1000000000001.qdt", true);  // with the "apisecret" of old files
    store("1000000000003", dir_ + "/older/1000000000003.qdt", false);
    // The key inside this archive is a path and differs from the file's name, which tells apart
    // code that goes by the key from code that goes by the file.
    store("../../victim", dir_ + "/1000000000004.qdt", false);
    velmora::test::writeFile(dir_ + "/1000000000000.txt", "not a hit");
    velmora::test::writeFile(dir_ + "/1000000000005.qdt", "damaged");
    victim_ = velmora::platform::cachesDirectory() + "/victim";
    velmora::test::writeFile(victim_, "keep me");
  }

  // Key and path are separate parameters so that a file can hold a key unlike its name. The
  // payload repeats the key, which shows later which file a hit was read from.
  void store(const std::string& key, const std::string& path, bool withSecret) {
    ArchiveValue hit =
        ArchiveValue::dictionary({{"key", ArchiveValue::string(key)},
                                  {"tid", ArchiveValue::string(kTid)},
                                  {"payload", ArchiveValue::string("{\"old\":\"" + key + "\"}")}});
    if (withSecret) hit.set("apisecret", ArchiveValue::string("old-secret"));
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(velmora::platform::writeKeyedArchive(path, hit));
  }

  std::string dir_;
  std::string victim_;
};

TEST_F(StoredHits, TheFirstHitOfARunBringsThemBackAheadOfItself) {
  admit(1);
  const std::vector<CGAQueuedHit> hits = drain(service().waitQueue());
  std::vector<std::string> keys;
  for (const CGAQueuedHit& hit : hits) keys.push_back(hit.key);
  // This is the order of the file paths, not of the keys: the hit with the path as its key sits in
  // 1000000000004.qdt, which sorts before the folder "older". The text file and the damaged one
  // yield no hit.
  EXPECT_EQ(keys, (std::vector<std::string>{"1000000000001", "1000000000002", "../../victim", "1000000000003",
                                            "1781524800000"}));
  EXPECT_EQ(hits[0].payload, "{\"old\":\"1000000000001\"}");
  EXPECT_NE(logText().find("exception["), std::string::npos) << "the damaged file is reported";
  EXPECT_TRUE(fs::exists(dir_ + "/1000000000005.qdt")) << "the damaged file stays";
}

TEST_F(StoredHits, AHitIsDeletedByTheFileItCameFromNeverByAPathInItsKey) {
  admit(1);
  // Covers the hit with the path as its key too: its deletion must succeed by way of the stored
  // file path.
  for (const CGAQueuedHit& hit : drain(service().waitQueue())) EXPECT_TRUE(CGAArchive::deleteStoredHit(hit));
  EXPECT_TRUE(fs::exists(victim_));
  // deleteData() is given only an id and a key, so here a key that is a path must be refused.
  EXPECT_FALSE(CGAArchive::deleteData(kTid, "../../victim"));
  EXPECT_TRUE(fs::exists(victim_));
  // The damaged file never became a hit, so nothing above deleted it.
  EXPECT_EQ(hitFiles(), (std::vector<std::string>{dir_ + "/1000000000005.qdt"}));
}

// Hits an earlier run stored were handed over before an opt-out as much as those loaded in this
// one: none is left to be loaded and sent once the user opts back in.
TEST_F(StoredHits, AnOptOutRemovesTheStoredHitsNoQueueHasLoaded) {
  // Nothing has been admitted yet, so the stored files are still only on disk when the opt-out
  // comes.
  service().setOptOut(true);
  EXPECT_TRUE(hitFiles().empty());
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_TRUE(fs::exists(victim_));
  service().setOptOut(false);
  admit(1);
  // Only the new hit may be there; had the stored files survived, the four readable ones would
  // make it five.
  EXPECT_EQ(drain(service().waitQueue()).size(), 1u) << "a stored hit came back";
}

TEST_F(HitQueue, HitFilesReadBackWithPythonsPropertyListReader) {
  admit(1);
  const std::vector<std::string> files = hitFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string printed =
      output({"/usr/bin/python3", VELMORA_TEST_DATA_DIR "/read_hit_file.py", files.front()});
  // Checked before parsing, because parse() throws on text that is not JSON, such as the empty
  // output of a program that did not start.
  ASSERT_TRUE(nlohmann::json::accept(printed)) << printed;
  // The comparison is exact: admit() hands over a secret, and the file must hold no entry for it.
  EXPECT_EQ(
      nlohmann::json::parse(printed),
      nlohmann::json::parse(R"({"class":"NSDictionary","entries":{"key":"1781524800000","tid":"G-QUEUE01",)"
                            R"("payload":"{\"n\":0}"}})"));
}

TEST_F(HitQueue, FoldersArePrivateAndCleaningEmptiesThemButKeepsThem) {
  // Of the three calls only the second takes effect: an empty folder is ignored, and once one is
  // set a later one does not replace it.
  CGAArchive::setCustomCachesDir("");
  CGAArchive::setCustomCachesDir(velmora::platform::cachesDirectory() + "/console");
  CGAArchive::setCustomCachesDir(velmora::platform::cachesDirectory() + "/later");
  EXPECT_EQ(CGAArchive::getSaveDir(), velmora::platform::cachesDirectory() + "/console/cgaQueueDat");
  admit(2);
  const std::string dir = CGAArchive::tidDir(kTid);
  EXPECT_EQ(fs::path(dir).filename(), CGAArchive::convertSHA256(kTid));
  // The well-known SHA-256 test value for "abc" pins the hash and its lower-case hex form, on
  // which the folder names depend.
  EXPECT_EQ(CGAArchive::convertSHA256("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  for (const std::string& folder : {dir, CGAArchive::getSaveDir()}) {
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The mask leaves just the permission bits: full access for the owner, none for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  CGAArchive::deleteAllData();
  EXPECT_TRUE(hitFiles().empty());
  EXPECT_TRUE(fs::is_directory(dir));
}

}  // namespace

}  // namespace velmora::analytics::test
