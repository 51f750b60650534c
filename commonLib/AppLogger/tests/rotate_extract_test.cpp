// alRotate and alExtract through the built plug-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_test_support.h"
#include "test_env.h"

namespace velmora::applogger::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// A record line with a fixed time, as the logger writes it.
std::string recordAt(const std::string& time, char level, const std::string& message,
                     const std::string& fs = ";") {
  // Two separators in a row leave the fifth field empty, which makes eleven fields in all with the
  // message at index 8, the layout the write tests check on real records.
  return time + fs + level + fs + "0x000004d2" + fs + "app" + fs + fs + "c" + fs + "d" + fs + "0" + fs +
         message + fs + "f.c" + fs + "1\r\n";
}

// The text ends in a separator, so split() gives one empty part after the last record and that
// part is dropped: "a\r\nb\r\n" gives "a" and "b". An unfinished last line would stay in the
// result.
std::vector<std::string> lines(const std::string& text) {
  auto parts = split(text, "\r\n");
  if (!parts.empty() && parts.back().empty()) parts.pop_back();
  return parts;
}

// Extending an empty file with truncate gives it the wanted length without writing that many
// bytes. A failed ASSERT leaves only this helper, and the calling test runs on.
void makeSparse(const fs::path& path, off_t size) {
  writeFile(path, "");
  ASSERT_EQ(truncate(path.c_str(), size), 0);
}

struct Collected {
  std::vector<std::string> records;
  std::vector<uint32_t> lineNumbers;
  int stopAfter = -1;
};

// The pointer to the Collected travels through alExtract as its integer user value, so the object
// must outlive the call. Returning 0 ends the extraction and 1 asks for the next record; with
// stopAfter at -1 it goes on to the end.
int collect(const char* record, uint32_t lineNumber, uint64_t user) {
  auto* c = reinterpret_cast<Collected*>(user);
  c->records.emplace_back(record);
  c->lineNumbers.push_back(lineNumber);
  return c->stopAfter >= 0 && static_cast<int>(c->records.size()) >= c->stopAfter ? 0 : 1;
}

}  // namespace

TEST(AlRotate, ModeTwoMovesTheFullFileAside) {
  const fs::path path = logFolder() / "app.log";
  auto info = makeInfo(path);
  info.maxSize = 1000;
  info.rotationMode = 2;
  writeFile(path, std::string(999, 'a'));
  EXPECT_EQ(logger().alRotate(&info), 1);  // below the threshold
  // At exactly maxSize the log counts as full, where 999 bytes did not. No alRotate call is
  // needed: alWrite moves the log aside first, replacing the older backup, and then starts a new
  // log that holds only its own record.
  writeFile(path, std::string(1000, 'a'));
  writeFile(logFolder() / "app.log.bak", "older backup");
  ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', "fresh"), 0);
  EXPECT_EQ(readFile(logFolder() / "app.log.bak"), std::string(1000, 'a'));
  const auto now = lines(readFile(path));
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0].find(";fresh;"), std::string::npos);
}

TEST(AlRotate, ModeFourDropsOldestRecordsToBelowTheMaximum) {
  const fs::path path = logFolder() / "app.log";
  auto info = makeInfo(path);
  info.maxSize = 1000;
  info.rotationMode = 4;
  int written = 0;
  for (int i = 0; i < 60; ++i) {
    char message[32];
    std::snprintf(message, sizeof message, "record-%03d", i);
    ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, 'e', message), 0);
    ++written;
    const std::string text = readFile(path);
    const auto all = lines(text);
    // The size bound below adds 2 to the last record's length because lines() has taken off its
    // "\r\n".
    ASSERT_FALSE(all.empty());
    // Never above the maximum by more than the record just written; never far below it once full.
    EXPECT_LT(text.size(), 1000u + all.back().size() + 2);
    for (size_t k = 1; k < all.size(); ++k) {  // whole records, oldest first, none skipped
      const auto a = split(all[k - 1], ";"), b = split(all[k], ";");
      ASSERT_EQ(a.size(), 11u);
      ASSERT_EQ(b.size(), 11u);
      // "record-" is seven characters long, so "record-042" yields 42. A step of exactly one
      // between neighbours shows that trimming removes records from the front only and leaves no
      // gap.
      EXPECT_EQ(std::stoi(b[8].substr(7)), std::stoi(a[8].substr(7)) + 1);
    }
    EXPECT_EQ(split(all.back(), ";")[8], message);
  }
  // A rotation that threw away nearly everything would still pass the upper bound in the loop;
  // this lower bound catches it.
  EXPECT_GT(readFile(path).size(), 700u);
  // No work files left behind.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(logFolder())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
  EXPECT_GT(written, 0);
}

// A NUL byte in a damaged record must not cut that record or join it to the next in the copy;
// the copy replaces the log with the log's own permissions.
TEST(AlRotate, ModeFourCopiesDamagedLinesAndKeepsPermissions) {
  const fs::path path = logFolder() / "damaged.log";
  auto info = makeInfo(path);
  info.maxSize = 200;
  info.rotationMode = 4;
  const std::string kept = std::string("ab\0cd\r\n", 6) + std::string(98, 'z') + "\r\n";
  // The first line takes 100 bytes with its "\r\n". Once it is dropped the rest is below the
  // maximum of 200, so nothing more may go.
  writeFile(path, std::string(98, 'o') + "\r\n" + kept);
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(logger().alRotate(&info), 0);
  EXPECT_EQ(readFile(path), kept);
  // The trimmed copy keeps the private log's permissions.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A rotation killed part-way leaves its work file (the log path, "." and three digits) behind.
// The next rotation removes every one of them, so that even all thousand names taken never stop
// rotation; files that only look alike stay.
TEST(AlRotate, ModeFourRemovesStaleWorkFiles) {
  const fs::path path = logFolder() / "app.log";
  auto info = makeInfo(path);
  info.maxSize = 200;
  info.rotationMode = 4;
  // The log has 152 + 100 = 252 bytes, above the maximum of 200, and dropping the first record
  // leaves 100.
  writeFile(path, std::string(150, 'o') + "\r\n" + std::string(98, 'k') + "\r\n");
  for (int n = 0; n < 1000; ++n) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", n);
    if (n == 555)
      fs::create_directory(path.string() + suffix);  // not a file: left alone
    else
      writeFile(path.string() + suffix, "stale copy\r\n");
  }
  // Each name misses the work file pattern in one way: no digits, two digits, four digits, a
  // letter among the digits, or another log's name in front.
  const std::vector<std::string> alike = {"app.log.bak", "app.log.12", "app.log.1234", "app.log.12a",
                                          "other.log.123"};
  for (const std::string& name : alike) writeFile(logFolder() / name, "kept");
  ASSERT_EQ(logger().alRotate(&info), 0);
  EXPECT_EQ(readFile(path), std::string(98, 'k') + "\r\n");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(logFolder())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = alike;
  expected.push_back("app.log");
  expected.push_back("app.log.555");
  // A directory is listed in no fixed order, so both lists are sorted before they are compared.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST(AlRotate, ThresholdDefaultsAndOtherModes) {
  const fs::path path = logFolder() / "big.log";
  auto info = makeInfo(path);
  info.rotationMode = 2;  // maxSize 0: 104857600
  makeSparse(path, 104857599);
  EXPECT_EQ(logger().alRotate(&info), 1);
  // One byte more than before reaches the default threshold, and the log is moved to the ".bak"
  // name. No new log is made until something is written, so the next call finds nothing and
  // answers 1.
  makeSparse(path, 104857600);
  EXPECT_EQ(logger().alRotate(&info), 0);
  EXPECT_TRUE(fs::exists(logFolder() / "big.log.bak"));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(logger().alRotate(&info), 1);  // nothing left to rotate

  auto odd = makeInfo(logFolder() / "odd.log");
  odd.maxSize = 10;
  odd.rotationMode = 3;
  writeFile(odd.logPath, std::string(20, 'x'));
  // The log is over its maximum, but mode 3 is not carried out and the answer is 2. alWrite is not
  // held up by that and appends its record all the same.
  EXPECT_EQ(logger().alRotate(&odd), 2);
  EXPECT_EQ(logger().alWrite("f.c", 1, &odd, "c", "d", 0, 'e', "m"), 0);  // keeps growing
  EXPECT_GT(fs::file_size(odd.logPath), 20u);

  odd.rotationMode = 0;
  // Mode 0 means no rotation: the answer is 1 although the log is still over its maximum. Null
  // settings get the same answer here, whereas alWrite and alExtract return 3 for them.
  EXPECT_EQ(logger().alRotate(&odd), 1);
  EXPECT_EQ(logger().alRotate(nullptr), 1);
}

TEST(AlExtract, SelectsByLevelAndTimeWindow) {
  const fs::path path = logFolder() / "x.log";
  // 1714523400 = 2024-05-01T00:30:00Z
  writeFile(path, recordAt("2024-05-01T09:30:00+09:00", 'e', "one") +        // line 1, t0
                      recordAt("2024-05-01T09:30:10+09:00", 'd', "two") +    // line 2, t0+10
                      "short line of 20 ch\n" +                              // line 3
                      recordAt("2024-04-30T21:00:20-03:30", 'e', "three") +  // line 4, t0+20
                      recordAt("not a time at all........", 'e', "four"));   // line 5
  auto info = makeInfo(path);
  const int64_t t0 = 1714523400;
  const struct {
    const char* levels;
    int64_t from, to;
    int expected;
  } cases[] = {{"e", t0, t0 + 20, 2}, {"e", t0 + 1, t0 + 20, 1}, {"*", 0, INT64_MAX, 3},
               {"d", t0, t0 + 20, 1}, {"", 0, INT64_MAX, 0},     {nullptr, 0, INT64_MAX, 0},
               {"e", t0 + 20, t0, 2},  // from later than to: swapped
               {"w", 0, INT64_MAX, 0}};
  for (const auto& c : cases) {
    int count = -1;
    EXPECT_EQ(logger().alExtract(&info, c.levels, c.from, c.to, &count, nullptr, 0), 0);
    EXPECT_EQ(count, c.expected) << (c.levels ? c.levels : "(null)") << " " << c.from;
  }

  Collected got;
  EXPECT_EQ(logger().alExtract(&info, "e", t0, t0 + 20, nullptr, collect, reinterpret_cast<uint64_t>(&got)),
            0);
  ASSERT_EQ(got.records.size(), 2u);
  EXPECT_EQ(got.records[0] + "\r\n", recordAt("2024-05-01T09:30:00+09:00", 'e', "one"));
  EXPECT_EQ(got.lineNumbers, (std::vector<uint32_t>{1, 4}));

  Collected first;
  first.stopAfter = 1;
  int count = -1;
  EXPECT_EQ(logger().alExtract(&info, "*", 0, INT64_MAX, &count, collect, reinterpret_cast<uint64_t>(&first)),
            0);
  // The record at which the callback stops is still counted, and stopping early is a success, not
  // an error.
  EXPECT_EQ(count, 1);
  EXPECT_EQ(first.records.size(), 1u);
}

TEST(AlExtract, LongerFieldSeparatorAndFailures) {
  const fs::path path = logFolder() / "sep.log";
  writeFile(path, recordAt("2024-05-01T09:30:00+09:00", 'e', "one", "||") +
                      recordAt("2024-05-01T09:30:00+09:00", 'd', "two", "||"));
  auto info = makeInfo(path);
  std::strcpy(info.fieldSep, "||");
  int count = -1;
  EXPECT_EQ(logger().alExtract(&info, "d", 0, INT64_MAX, &count, nullptr, 0), 0);
  EXPECT_EQ(count, 1);

  auto missing = makeInfo(logFolder() / "absent.log");
  count = -1;
  EXPECT_EQ(logger().alExtract(&missing, "*", 0, INT64_MAX, &count, nullptr, 0), 2);
  // A log that cannot be opened sets the count to 0 along with result 2.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(logger().alExtract(nullptr, "*", 0, INT64_MAX, &count, nullptr, 0), 3);
}

TEST(AlExtract, ReadsBackWhatWasWritten) {
  const fs::path path = logFolder() / "round.log";
  auto info = makeInfo(path);
  std::strcpy(info.recordSep, "\n");
  for (int level : {int{'e'}, int{'d'}, int{'e'}, int{'i'}})
    ASSERT_EQ(logger().alWrite("f.c", 1, &info, "c", "d", 0, level, "m"), 0);
  Collected got;
  int count = -1;
  // The records were written just before this moment, so a minute on either side surely covers
  // them. Of the levels e, d, e and i, the list "ei" leaves out one.
  const int64_t now = time(nullptr);
  EXPECT_EQ(
      logger().alExtract(&info, "ei", now - 60, now + 60, &count, collect, reinterpret_cast<uint64_t>(&got)),
      0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(got.records.size(), 3u);
  EXPECT_NE(got.records[0].back(), '\n');
}

}  // namespace velmora::applogger::test
