// alWrite through the built plug-in: record format, level filtering, results and the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <thread>

#include "platform/named_lock.h"
#include "plugin_test_support.h"
#include "test_env.h"

namespace velmora::applogger::test {

namespace fs = std::filesystem;
using velmora::test::readFile;

namespace {

// readlink adds no terminator, so one byte of the buffer is kept free for it. If the link cannot
// be read, the result is an empty name.
std::string exeName() {
  char exe[1024];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  return fs::path(exe).filename().string();
}

// Together the three getters cover what a getter can answer: returning 1 makes its list replace
// the default levels, even when the list is empty, and returning 0 leaves the defaults in force.
int gotLevelsEmpty(char* buf, size_t) {
  buf[0] = '\0';
  return 1;
}
int gotLevelsD(char* buf, size_t size) {
  std::snprintf(buf, size, "d");
  return 1;
}
int gotNothing(char*, size_t) { return 0; }

// The time zone is a setting of the whole process, so the plug-in sees it too, and tzset makes the
// C library take it over. The destructor removes it even when a failed ASSERT leaves the test
// early.
struct ForcedTimeZone {
  explicit ForcedTimeZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ForcedTimeZone() {
    unsetenv("TZ");
    tzset();
  }
};

}  // namespace

TEST(AlWrite, RecordCarriesEveryFieldInOrder) {
  // In TZ the sign counts westwards, so "-9:30" there means +09:30 in the record. The last zone is
  // less than an hour west: -1800 seconds has a whole-hour part of 0, and the minus sign must
  // still be written.
  const struct {
    const char* tz;
    const char* offset;
    long seconds;
  } zones[] = {{"<+0930>-9:30", "+09:30", 34200},
               {"UTC0", "+00:00", 0},
               {"<-0330>3:30", "-03:30", -12600},
               {"<-0030>0:30", "-00:30", -1800}};
  for (const auto& zone : zones) {
    ForcedTimeZone tz(zone.tz);
    const fs::path path = logFolder() / (std::string("fields") + zone.offset + ".log");
    auto info = makeInfo(path, "e");
    std::strcpy(info.appId, "APP:7");
    const time_t before = time(nullptr);
    ASSERT_EQ(
        logger().alWrite("/src/deep/unit.src", 321, &info, "comp", "det", 4294967295u, 'e', "hello world"),
        0);
    const time_t after = time(nullptr);
    const std::string text = readFile(path);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    const auto f = split(text.substr(0, text.size() - 2), ";");
    ASSERT_EQ(f.size(), 11u) << text;
    ASSERT_TRUE(std::regex_match(f[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)"))) << f[0];
    // Date and clock such as "2024-05-01T09:30:00" take 19 characters; the offset follows
    // directly.
    EXPECT_EQ(f[0].substr(19), zone.offset);
    // The clock part is local time at that offset.
    bool matched = false;
    // The second may change between the two time() calls, so each second from before to after is
    // tried. Adding the offset and converting with gmtime_r gives the local clock without using
    // the zone under test.
    for (time_t t = before; t <= after && !matched; ++t) {
      const time_t shifted = t + zone.seconds;
      struct tm u {};
      gmtime_r(&shifted, &u);
      char expect[32];
      std::strftime(expect, sizeof expect, "%Y-%m-%dT%H:%M:%S", &u);
      matched = f[0].substr(0, 19) == expect;
    }
    EXPECT_TRUE(matched) << f[0];
    char pid[16];
    // The process id is written in hexadecimal, padded to eight digits: 1234 becomes 0x000004d2.
    std::snprintf(pid, sizeof pid, "0x%08x", static_cast<unsigned>(getpid()));
    EXPECT_EQ(f[1], "e");
    EXPECT_EQ(f[2], pid);
    EXPECT_EQ(f[3], exeName());
    EXPECT_EQ(f[4], "APP:7");
    EXPECT_EQ(f[5], "comp");
    EXPECT_EQ(f[6], "det");
    // The largest 32-bit value must come out unsigned, not as -1.
    EXPECT_EQ(f[7], "4294967295");
    EXPECT_EQ(f[8], "hello world");
    EXPECT_EQ(f[9], "unit.src");
    EXPECT_EQ(f[10], "321");
  }
}

TEST(AlWrite, NullTextsSourceNamesAndSeparators) {
  const std::string longPath = "/" + std::string(1100, 'p') + "/x.c";
  const struct {
    const char* file;
    std::string expected;
  } sources[] = {{"/a/b/unit.src", "unit.src"},
                 {"unit.src", "unit.src"},
                 {"/a/b/", "b/"},
                 {nullptr, ""},
                 {longPath.c_str(), longPath}};  // too long to examine: kept as it stands
  for (const auto& s : sources) {
    const fs::path path = logFolder() / "names.log";
    // All the sources share one log path, so the log is removed each time and the text read back
    // holds a single record.
    fs::remove(path);
    auto info = makeInfo(path);
    ASSERT_EQ(logger().alWrite(s.file, 1, &info, nullptr, nullptr, 0, 'i', nullptr), 0);
    const std::string text = readFile(path);
    const auto f = split(text.substr(0, text.size() - 2), ";");
    ASSERT_EQ(f.size(), 11u);
    EXPECT_EQ(f[4], "");
    EXPECT_EQ(f[5], "(null)");
    EXPECT_EQ(f[6], "(null)");
    EXPECT_EQ(f[8], "(null)");
    EXPECT_EQ(f[9], s.expected);
  }

  const fs::path custom = logFolder() / "custom.log";
  auto info = makeInfo(custom);
  std::strcpy(info.fieldSep, ",");
  std::strcpy(info.recordSep, "\n");
  ASSERT_EQ(logger().alWrite("f.c", 9, &info, "c", "d", 1234, 'w', "m"), 0);
  const std::string text = readFile(custom);
  ASSERT_EQ(text.back(), '\n');
  // With "\n" as the record separator, no "\r" of the default may be left in front of it.
  EXPECT_NE(text[text.size() - 2], '\r');
  const auto f = split(text.substr(0, text.size() - 1), ",");
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[1], "w");
  EXPECT_EQ(f[7], "1234");
  EXPECT_EQ(f[10], "9");

  // Unterminated separator fields are bounded to two characters.
  const fs::path wide = logFolder() / "wide.log";
  auto bounded = makeInfo(wide);
  // Three bytes fill the field and leave no room for a terminator. The logger uses the first two,
  // so the fields are split at "||" below and the record ends in "##".
  std::memcpy(bounded.fieldSep, "|||", 3);
  std::memcpy(bounded.recordSep, "##!", 3);
  std::memset(bounded.appId, 'A', sizeof bounded.appId);  // no terminator: cut to 127
  ASSERT_EQ(logger().alWrite("f.c", 9, &bounded, "c", "d", 1, 'w', "m"), 0);
  const std::string wideText = readFile(wide);
  EXPECT_EQ(wideText.substr(wideText.size() - 2), "##");
  const auto wf = split(wideText.substr(0, wideText.size() - 2), "||");
  ASSERT_EQ(wf.size(), 11u);
  EXPECT_EQ(wf[4], std::string(127, 'A'));
}

TEST(AlWrite, LineBreaksInCallerTextsCannotForgeRecords) {
  const fs::path path = logFolder() / "forge.log";
  auto info = makeInfo(path);
  ASSERT_EQ(logger().alWrite("f.c", 1, &info, "co\nmp", "de\rt", 0, 'e',
                             "ok\r\n2024-01-01T00:00:00+00:00;e;0x0;forged"),
            0);
  const std::string text = readFile(path);
  // The only line break left is the record's own at the very end, so the text is still one record
  // to whoever reads the log line by line.
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_EQ(text.find('\r'), text.size() - 2);
  const auto f = split(text.substr(0, text.size() - 2), ";");
  // Field separators inside the message are not replaced. The three semicolons here add three
  // fields, so 14 come out and index 8 holds the message only up to its first semicolon.
  ASSERT_GE(f.size(), 11u);
  EXPECT_EQ(f[5], "co mp");
  EXPECT_EQ(f[6], "de t");
  // Each line break character becomes one space, so "\r\n" leaves two.
  EXPECT_EQ(f[8], "ok  2024-01-01T00:00:00+00:00");
}

TEST(AlWrite, LevelsFromDefaultsAndGetter) {
  // A getter's list replaces the defaults instead of adding to them: with defaults "e" and a
  // getter that gives "d", level e is filtered out. Level '\0' is refused even under "*"; it must
  // not match the terminator of a level list.
  const struct {
    const char* defaults;
    PFN_APPLOGGER_GET_LEVELS getter;
    int level;
    int expected;
  } cases[] = {
      {"ew", nullptr, 'd', 1},   {"ew", nullptr, 'e', 0},   {"ew", nullptr, 'w', 0},
      {"*", nullptr, 't', 0},    {"", nullptr, 'e', 1},     {"e", gotLevelsEmpty, 'e', 1},
      {"e", gotLevelsD, 'd', 0}, {"e", gotLevelsD, 'e', 1}, {"e", gotNothing, 'e', 0},
      {"e", gotNothing, 'd', 1}, {"e", nullptr, '\0', 1},   {"*", nullptr, '\0', 1},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path path = logFolder() / ("level" + std::to_string(n++) + ".log");
    auto info = makeInfo(path, c.defaults);
    info.getLevels = c.getter;
    EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, c.level, "m"), c.expected)
        << c.defaults << " " << static_cast<char>(c.level);
    // A filtered record must not even create the log, and a log of its own for every case lets
    // this be checked.
    EXPECT_EQ(fs::exists(path), c.expected == 0);
  }
  // Unterminated default levels are still read within their width.
  auto info = makeInfo(logFolder() / "full.log", "");
  std::memset(info.defaultLevels, 'x', sizeof info.defaultLevels);
  // The field is full of 'x' with no terminator, so the 'e' in its middle is found only if the
  // whole width is searched, and the search must end at that width.
  info.defaultLevels[10] = 'e';
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0);
}

TEST(AlWrite, FailureResults) {
  // Null settings give 3. The other cases give 2, as no log can be opened: an empty path, a path
  // without a terminator, and a folder that does not exist, which the logger does not create.
  EXPECT_EQ(logger().alWrite("f.c", 1, nullptr, "c", "d", 0, 'e', "m"), 3);
  auto empty = makeInfo("");
  EXPECT_EQ(logger().alWrite("f.c", 1, &empty, "c", "d", 0, 'e', "m"), 2);
  auto unterminated = makeInfo("");
  std::memset(unterminated.logPath, 'a', sizeof unterminated.logPath);
  EXPECT_EQ(logger().alWrite("f.c", 1, &unterminated, "c", "d", 0, 'e', "m"), 2);
  auto missingFolder = makeInfo(logFolder() / "no" / "such.log");
  EXPECT_EQ(logger().alWrite("f.c", 1, &missingFolder, "c", "d", 0, 'e', "m"), 2);
}

TEST(AlWrite, BusyLockDropsTheRecordAfterFiftyMilliseconds) {
  const fs::path path = logFolder() / "busy.log";
  auto info = makeInfo(path);
  const std::string lockPath = lockFileFor(path.string());
  ASSERT_FALSE(lockPath.empty());
  velmora::platform::FileLock held;
  ASSERT_EQ(held.lock(lockPath, 1000, 10), velmora::platform::LockResult::Held);

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 4);
  auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound leaves a little room under the fifty milliseconds. The upper one allows for a
  // slow host but stays below the wait of about a second that alExtract is checked for further
  // down.
  EXPECT_GE(waited, std::chrono::milliseconds(45));
  EXPECT_LT(waited, std::chrono::milliseconds(900));
  EXPECT_FALSE(fs::exists(path));

  velmora::test::writeFile(path, "2024-05-01T09:30:00+09:00;e;x\r\n");
  int count = -1;
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(logger().alExtract(&info, "*", 0, INT64_MAX, &count, nullptr, 0), 4);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // When the lock is not obtained the count is left untouched, whereas a log that cannot be opened
  // sets it to 0.
  EXPECT_EQ(count, -1);

  held.unlock();
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0);
}

// The log's lock file is ours alone: a FIFO or a link standing in its place is replaced, so that
// records are written again instead of being refused for good.
TEST(AlWrite, WhatIsNotALockFileAtTheLogsLockIsReplaced) {
  const fs::path target = logFolder() / "elsewhere.txt";
  velmora::test::writeFile(target, "keep");
  for (const bool fifo : {true, false}) {
    const fs::path path = logFolder() / (fifo ? "fifo-locked.log" : "link-locked.log");
    const std::string lockPath = lockFileFor(path.string());
    ASSERT_FALSE(lockPath.empty());
    // No record has been written for this log yet, so the folder for its lock file may not exist.
    fs::create_directories(fs::path(lockPath).parent_path());
    if (fifo) {
      ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
    } else {
      fs::create_symlink(target, lockPath);
    }
    auto info = makeInfo(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0) << path;
    // The second write finds the lock file that the first one put in place, so it succeeds without
    // another message.
    EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0) << path;
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string line = "the lock file " + lockPath + " was " + (fifo ? "a FIFO" : "a symbolic link") +
                             "; it is replaced by a lock file\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;
    EXPECT_NE(readFile(path).find(";m"), std::string::npos) << path;
    // symlink_status looks at the path itself; a link still standing there would not count as a
    // regular file. That the target still reads "keep" at the end shows the link was replaced and
    // not followed.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lockPath))) << path;
  }
  EXPECT_EQ(readFile(target), "keep");
}

// A folder with content at the log's lock cannot be replaced: no record is written, and that is
// said once on standard error, as the log cannot say it.
TEST(AlWrite, AFolderWithContentAtTheLogsLockIsSaidOnce) {
  const fs::path path = logFolder() / "folder-locked.log";
  const std::string lockPath = lockFileFor(path.string());
  ASSERT_FALSE(lockPath.empty());
  // The file inside is what keeps the folder from being removed to make way for a lock file.
  velmora::test::writeFile(lockPath + "/inside", "held");
  auto info = makeInfo(path);
  ::testing::internal::CaptureStderr();
  EXPECT_NE(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0);
  EXPECT_NE(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string line =
      "the lock file " + lockPath + " cannot be used (Directory not empty); nothing is logged\n";
  EXPECT_NE(said.find(line), std::string::npos) << said;
  // Finding the same position from the front and from the back means the message appears once,
  // although two records were refused.
  EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;
  EXPECT_EQ(readFile(lockPath + "/inside"), "held");
  // The folder is taken away so that no unusable lock stays behind for this log path.
  fs::remove_all(lockPath);
}

// A FIFO, folder or device at a log path is refused at once, never waited on (a FIFO without a
// reader would block an open, one with a reader would swallow the records).
TEST(AlWrite, NonRegularLogPathFailsAtOnce) {
  const fs::path fifo = logFolder() / "fifo.log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const fs::path folder = logFolder() / "folder.log";
  fs::create_directory(folder);
  const fs::path device = logFolder() / "device.log";
  fs::create_symlink("/dev/null", device);
  for (const fs::path& path : {fifo, folder, device}) {
    auto info = makeInfo(path);
    // As 0 stands for the default, 1 is the smallest maximum that can be set. Rotation is thus
    // asked for as early as possible, and alRotate must still answer 2 for what is not a regular
    // file.
    info.maxSize = 1;
    info.rotationMode = 4;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 2) << path;
    EXPECT_EQ(logger().alRotate(&info), 2) << path;  // never renamed or read as a log
    int count = -1;
    EXPECT_EQ(logger().alExtract(&info, "*", 0, INT64_MAX, &count, nullptr, 0), 2) << path;
    EXPECT_EQ(count, 0) << path;
    // Well below the 50 ms that retrying the open would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40)) << path;
  }
  // A reader on the FIFO receives nothing either.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // A non-blocking open for reading succeeds without a writer. From here on the FIFO has a reader,
  // so opening it for writing would no longer fail by itself and the logger must refuse it by its
  // type.
  ASSERT_GE(reader, 0);
  auto info = makeInfo(fifo);
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 2);
  char byte;
  // Without a writer read gives 0, or -1 if nothing is there yet; 1 would mean that part of a
  // record got through.
  EXPECT_LE(read(reader, &byte, 1), 0);
  close(reader);
}

// A link planted at a log path is never written through, whatever it points to.
TEST(AlWrite, ALinkAtTheLogPathIsNeverWrittenThrough) {
  const fs::path target = logFolder() / "elsewhere.txt";
  velmora::test::writeFile(target, "keep");
  const fs::path link = logFolder() / "linked.log";
  fs::create_symlink(target, link);
  auto info = makeInfo(link);
  // Unlike a link at the lock file's path, which is replaced, one at the log path stays as it is
  // and the record is refused.
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 2);
  EXPECT_EQ(readFile(target), "keep");
  EXPECT_TRUE(fs::is_symlink(link));
}

// The log is kept open between records, but every record goes into the file at the log path:
// also after another process rotated the log aside or the user removed it.
TEST(AlWrite, FollowsTheFileAtTheLogPath) {
  const fs::path path = logFolder() / "moved.log";
  auto info = makeInfo(path);
  ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "first"), 0);
  fs::rename(path, logFolder() / "moved.log.old");
  // An open descriptor stays with the renamed file, so a logger that only reused it would add
  // "second" to moved.log.old. The path has to be checked again before each record.
  ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "second"), 0);
  EXPECT_NE(readFile(logFolder() / "moved.log.old").find(";first;"), std::string::npos);
  const std::string now = readFile(path);
  EXPECT_EQ(now.find(";first;"), std::string::npos);
  EXPECT_NE(now.find(";second;"), std::string::npos);
  fs::remove(path);
  ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "third"), 0);
  // One record and the empty part after its "\r\n" make two, so the new file holds only the third
  // record.
  EXPECT_EQ(split(readFile(path), "\r\n").size(), 2u);
}

// The lock file is kept open too. When a cleaner of temporary folders removes it, the writers of
// other processes lock a new file at its path; within a second this process does so as well.
TEST(AlWrite, LockFileRemovedUnderAWriterIsFoundAgain) {
  const fs::path path = logFolder() / "relocked.log";
  auto info = makeInfo(path);
  ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0);
  const std::string lockPath = lockFileFor(path.string());
  ASSERT_TRUE(fs::remove(lockPath));
  velmora::platform::FileLock other;
  // This creates a new file at the path and locks it. The logger may still have the removed file
  // open, and a lock on that one would not keep the two apart.
  ASSERT_EQ(other.lock(lockPath, 1000, 10), velmora::platform::LockResult::Held);
  std::this_thread::sleep_for(
      std::chrono::milliseconds(1100));  // the writer looks for a new file each second
  // Result 4 shows that the logger now competes for the new file; with the removed one it would
  // have obtained the lock and written.
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 4);
  other.unlock();
  EXPECT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "m"), 0);
}

TEST(AlWrite, SelfDiagnosisLogOnlyWhenAsked) {
  const fs::path work = logFolder();
  // The diagnosis log is looked for in the current folder, so the process moves into this test's
  // own folder first.
  ASSERT_EQ(chdir(work.c_str()), 0);
  unsetenv("APPLOGGER_DOGFOOD_LEVEL");
  EXPECT_EQ(logger().alExtract(nullptr, "*", 0, 1, nullptr, nullptr, 0), 3);
  EXPECT_FALSE(fs::exists(work / "AppLoggerDF.log"));

  setenv("APPLOGGER_DOGFOOD_LEVEL", "ew", 1);
  // The same call is made twice in one process, and only the variable differs, so its value must
  // be looked up again and not kept from the first call. The result stays 3 either way.
  EXPECT_EQ(logger().alExtract(nullptr, "*", 0, 1, nullptr, nullptr, 0), 3);
  // The variable is removed before the checks, so that a failed ASSERT cannot leave it set for
  // tests that follow.
  unsetenv("APPLOGGER_DOGFOOD_LEVEL");
  const std::string text = readFile(work / "AppLoggerDF.log");
  const auto f = split(text.substr(0, text.size() - 2), ";");
  ASSERT_EQ(f.size(), 11u) << text;
  EXPECT_EQ(f[1], "e");
  EXPECT_EQ(f[4], "ALDF:1");
  EXPECT_EQ(f[5], "alExtract");
  EXPECT_EQ(f[6], "(null)");
  EXPECT_EQ(f[7], "0");
  EXPECT_EQ(f[8], "NULL LOGGERINFO received in alExtract.");
}

}  // namespace velmora::applogger::test
