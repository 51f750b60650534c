// Internals of the logger: RFC 3339 parsing, separators, unique names and the log streams.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "applogger_internal.h"
#include "log_writers.h"
#include "test_env.h"

namespace velmora::applogger::test {

namespace fs = std::filesystem;

namespace {

fs::path root() { return velmora::test::currentTestRoot(); }

// Reads every line of path through CLogReader.
std::vector<std::string> readAllLines(const fs::path& path, int* finalState = nullptr) {
  std::vector<std::string> lines;
  CLogReader reader;
  // EXPECT rather than ASSERT, because a function that returns a value cannot use the fatal form.
  // After a failed start the loop ends at once with READ_ERROR.
  EXPECT_TRUE(reader.start(path.c_str()));
  char* line = nullptr;
  int state = 0;
  while (reader.readLine(&line, &state)) {
    // Copies only up to the first NUL byte, so this helper suits text files; tests with NUL bytes
    // use the length from readLine instead.
    lines.emplace_back(line);
    std::free(line);
  }
  // The state comes from the call that ended the loop, so it tells a normal end of file from a
  // read error.
  if (finalState) *finalState = state;
  return lines;
}

}  // namespace

TEST(FromRfc3339, ConvertsValidTimes) {
  const struct {
    const char* text;
    int64_t expected;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2024-05-01T09:30:00+09:00", 1714523400},
      {"2024-05-01T00:30:00z", 1714523400},
      {"2024-05-01 00:30:00.123Z", 1714523400},
      {"2024-05-01t00:30:00.5+00:00;e;0x0000;rest of the record", 1714523400},
      {"2024-04-30T21:00:00-03:30", 1714523400},  // local time plus three and a half hours
      {"2024-05-01T06:00:00+05:30", 1714523400},
  };
  // All rows but the first name the same instant, 00:30 UTC on 1 May 2024: 09:30 less nine hours,
  // or 06:00 less five and a half. Fractions of a second are dropped, and text after the zone is
  // ignored.
  for (const auto& c : cases) EXPECT_EQ(from_rfc3339(c.text), c.expected) << c.text;
}

TEST(FromRfc3339, RefusesMalformedTimes) {
  const char* cases[] = {nullptr,
                         "",
                         "2024",
                         "2024-05",
                         "2024-05-01",
                         "2024-05-01X00:30:00Z",
                         "2024-05-01T00",
                         "2024-05-01T00:30",
                         "2024-05-01T00:30:",
                         "2024-05-01T00:30:00.Z",
                         "2024-05-01T00:30:00",
                         "2024-05-01T00:30:00Q",
                         "2024-05-01T00:30:00+09",
                         "2024-05-01T00:30:00+09:",
                         "2024-05-01T00:30:00+99999999999999999999:00",
                         "2024-05-01T00:30:00+9223372036854775807:00",
                         "99999999999-05-01T00:30:00Z"};
  // -1 is the failure value. The rows cut a valid time short at successive points, then try a
  // wrong separator or zone, and finally offsets and a year too large for the arithmetic.
  for (const char* text : cases) EXPECT_EQ(from_rfc3339(text), -1) << (text ? text : "(null)");
}

// Damaged and hostile record lines: the time parser and the selection only ever answer.
TEST(FromRfc3339, MutatedRecordsNeverCrash) {
  const std::string valid = "2024-05-01T09:30:00.25+09:30;e;0x000004d2;app;;c;d;0;m;f.c;1\r\n";
  const char alphabet[] = "0123456789-+:.TtZz ;e*\t\r\n\x7f\xff";
  // A fixed seed gives the same mutations in every run, so a failure can be repeated.
  std::mt19937 random(20240501);
  int converted = 0;
  for (int round = 0; round < 4000; ++round) {
    std::string text = valid.substr(0, random() % (valid.size() + 1));
    // Counts down to 0 inclusive, so a start value of 0 to 3 makes one to four edits.
    for (int edits = static_cast<int>(random() % 4); edits >= 0; --edits) {
      // An empty text takes position 0, which avoids a modulo by zero. Insertion works there, but
      // overwriting and erasing need the emptiness checks below.
      const size_t at = text.empty() ? 0 : random() % text.size();
      // The - 1 leaves the literal's terminator out of the choice.
      const char c = alphabet[random() % (sizeof alphabet - 1)];
      switch (random() % 3) {
        case 0:
          if (!text.empty()) text[at] = c;
          break;
        case 1: text.insert(at, 1, c); break;
        default:
          if (!text.empty()) text.erase(at, 1 + random() % 3);
          break;
      }
    }
    const int64_t time = from_rfc3339(text.c_str());
    if (time != -1) ++converted;
    const bool selected = log_should_be_extracted(text.c_str(), 26, "*", INT64_MIN, INT64_MAX);
    // With every level and the widest time window allowed, a record may still be selected only if
    // it is longer than the offset 26 and its time parses.
    EXPECT_TRUE(!selected || (text.size() > 26 && time != -1)) << text;
  }
  // Shows that some mutated texts still parsed; otherwise the loop would have exercised nothing
  // but refusals.
  EXPECT_GT(converted, 0);
}

TEST(RecordSeparator, TrailingSeparatorsAreCutRepeatedly) {
  char a[] = "record\r\n\r\n";
  EXPECT_TRUE(remove_trailing_record_separator(a, "\r\n"));
  EXPECT_STREQ(a, "record");
  // A lone "\n" is only part of the separator "\r\n", so nothing is cut and the result is false.
  char b[] = "record\n";
  EXPECT_FALSE(remove_trailing_record_separator(b, "\r\n"));
  EXPECT_STREQ(b, "record\n");
  // A text made of separators alone shrinks to the empty string.
  char c[] = "##";
  EXPECT_TRUE(remove_trailing_record_separator(c, "#"));
  EXPECT_STREQ(c, "");
}

TEST(UniquePath, NamesAFreeThreeDigitSibling) {
  const std::string base = (root() / "app.log").string();
  char out[1024];
  ASSERT_TRUE(create_uniq_path(base.c_str(), out, sizeof out));
  const std::string name(out);
  // The four extra characters are the dot and three digits.
  ASSERT_EQ(name.size(), base.size() + 4);
  EXPECT_EQ(name.substr(0, base.size() + 1), base + ".");
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name.back())));
  EXPECT_FALSE(fs::exists(name));
  // A buffer too small for any candidate fails.
  char small[8];
  // Eight bytes cannot even hold "/app.log" with its terminator, so no candidate fits.
  EXPECT_FALSE(create_uniq_path(base.c_str(), small, sizeof small));
}

TEST(LogReader, ReturnsLinesOfAnyLengthWhole) {
  const std::string long1500(1500, 'a');
  // The stream reads in steps of 511 bytes, one less than its buffer of 512. Last lines of 511 and
  // 1022 bytes end exactly on a step, and 3 ends within one. None has a newline, so the end of the
  // file must not lose the line or add an empty one.
  for (size_t lastLength : {511u, 1022u, 3u}) {
    const fs::path file = root() / ("lines" + std::to_string(lastLength));
    const std::string last(lastLength, 'z');
    velmora::test::writeFile(file, long1500 + "\n" + "short\r\n" + last);
    int state = 0;
    const auto lines = readAllLines(file, &state);
    ASSERT_EQ(lines.size(), 3u) << lastLength;
    EXPECT_EQ(lines[0], long1500 + "\n");
    EXPECT_EQ(lines[1], "short\r\n");
    EXPECT_EQ(lines[2], last);
    EXPECT_EQ(state, CLogReader::END_OF_FILE);
  }
}

TEST(LogReader, NulBytesNeitherCutNorSplitALine) {
  const fs::path file = root() / "damaged";
  // The explicit length 6 keeps the NUL and stops after "\r", leaving the "\n" out. The whole is
  // therefore one line of 6 + 600 + 1 + 4 = 611 bytes, which also needs more than one read step.
  const std::string damaged =
      std::string("ab\0cd\r\n", 6) + std::string(600, 'q') + std::string(1, '\0') + "end\n";
  velmora::test::writeFile(file, damaged + "next\n");
  CLogReader reader;
  ASSERT_TRUE(reader.start(file.c_str()));
  char* line = nullptr;
  size_t length = 0;
  ASSERT_TRUE(reader.readLine(&line, nullptr, &length));
  EXPECT_EQ(std::string(line, length), damaged);
  std::free(line);
  ASSERT_TRUE(reader.readLine(&line, nullptr, &length));
  EXPECT_EQ(std::string(line, length), "next\n");
  std::free(line);
  EXPECT_FALSE(reader.readLine(&line, nullptr, &length));
  // readLine clears the length before it reads, so the previous line's 5 does not remain at the
  // end of the file.
  EXPECT_EQ(length, 0u);
}

// Whatever bytes a file holds, the lines read give back exactly those bytes.
TEST(LogReader, RandomBytesComeBackExactlyAsLines) {
  std::mt19937 random(1234);
  const fs::path file = root() / "random";
  for (int round = 0; round < 40; ++round) {
    std::string content(random() % 3000, '\0');
    for (char& c : content) {
      // Newlines and NUL bytes are made frequent, at least one in sixteen each, so that many lines
      // are short or contain a NUL.
      const unsigned r = random() % 16;
      c = r == 0 ? '\n' : r == 1 ? '\0' : static_cast<char>(random());
    }
    // A leading FE FF pair is skipped on open and would be missing from the joined lines.
    if (content.size() >= 2 && content[0] == '\xFE' && content[1] == '\xFF') content[0] = 'x';
    velmora::test::writeFile(file, content);
    CLogReader reader;
    ASSERT_TRUE(reader.start(file.c_str()));
    std::string joined;
    char* line = nullptr;
    size_t length = 0;
    int state = 0;
    while (reader.readLine(&line, &state, &length)) {
      const std::string text(line, length);
      std::free(line);
      ASSERT_FALSE(text.empty());
      // A newline may stand only at the end of a line, and a line without one has none anywhere.
      // Only the last line of the file can lack it.
      ASSERT_EQ(text.find('\n'), text.back() == '\n' ? text.size() - 1 : std::string::npos);
      joined += text;
    }
    EXPECT_EQ(state, CLogReader::END_OF_FILE);
    ASSERT_EQ(joined, content) << round;
  }
}

TEST(LogReader, SkipsOnlyALeadingFeFfPair) {
  const fs::path marked = root() / "marked", plain = root() / "plain";
  // The byte pair is a literal of its own because a hex escape takes in every hex digit that
  // follows, and the "f" of "first" is one.
  velmora::test::writeFile(marked, std::string("\xFE\xFF") + "first\n");
  velmora::test::writeFile(plain, std::string("\xFF\xFE") + "first\n");
  EXPECT_EQ(readAllLines(marked), std::vector<std::string>{"first\n"});
  EXPECT_EQ(readAllLines(plain), std::vector<std::string>{"\xFF\xFE"
                                                          "first\n"});
}

// A very long line is read in a loop: even a small stack never overflows.
TEST(LogReader, VeryLongLineNeedsNoDeepStack) {
  const fs::path file = root() / "huge";
  velmora::test::writeFile(file, std::string(4 * 1024 * 1024, 'x') + "\nnext\n");
  struct Job {
    std::string path;
    size_t firstLength = 0;
    size_t count = 0;
  } job{file.string()};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // The line of 4 MiB takes 8,209 steps of 511 bytes. One call nested per step would have under 16
  // bytes of this 128 KiB stack, so recursion would overflow it.
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto* j = static_cast<Job*>(arg);
                  CLogReader reader;
                  // A failed start leaves count at 0, which the check after the join reports.
                  if (!reader.start(j->path.c_str())) return nullptr;
                  char* line = nullptr;
                  while (reader.readLine(&line, nullptr)) {
                    if (j->count++ == 0) j->firstLength = std::strlen(line);
                    std::free(line);
                  }
                  return nullptr;
                },
                &job),
            0);
  // job lives on this stack and is filled by the thread, so it may be read only after the join.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(job.count, 2u);
  // The extra byte is the newline, which stays part of the line.
  EXPECT_EQ(job.firstLength, 4u * 1024 * 1024 + 1);
}

TEST(FileStreams, OpenFailuresAreClassified) {
  CInStreamLog missing;
  ASSERT_EQ(missing.setName((root() / "absent").c_str()), STREAM_OK);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(missing.open(), STREAM_NO_FILE);
  // Ten tries have nine waits of 5 ms between them, hence at least 45 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));  // retried

  CInStreamLog unnamed;
  EXPECT_EQ(unnamed.open(), STREAM_BAD_ARGUMENT);
  // A null line is refused before the missing handle is noticed; with a valid line the same stream
  // answers STREAM_NOT_OPEN.
  EXPECT_EQ(unnamed.readLine(nullptr), STREAM_BAD_ARGUMENT);
  line_t line;
  EXPECT_EQ(unnamed.readLine(&line), STREAM_NOT_OPEN);

  // Root may read a file whatever its permission bits say, so this case needs an ordinary user.
  velmora::test::runAsUnprivilegedUser([](const fs::path& folder) {
    const fs::path locked = folder / "locked";
    velmora::test::writeFile(locked, "x\n");
    // Mode 0200 lets the owner write but not read: the file exists, yet the read access expected
    // by an input stream is refused.
    ASSERT_EQ(chmod(locked.c_str(), 0200), 0);
    CInStreamLog denied;
    denied.setName(locked.c_str());
    EXPECT_EQ(denied.open(), STREAM_ACCESS_DENIED);
  });
}

// A stream opens regular files only, and a FIFO fails at once: a FIFO without a writer would block
// a reader's open, one without a reader a writer's, while the log's lock is held.
TEST(FileStreams, NonRegularFilesFailAtOnce) {
  const fs::path fifo = root() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  CInStreamLog in;
  ASSERT_EQ(in.setName(fifo.c_str()), STREAM_OK);
  EXPECT_EQ(in.open(), STREAM_FAILED);
  COutStreamLog out(fifo.c_str());
  EXPECT_EQ(out.open(), STREAM_FAILED);
  CInStreamLog folder;
  ASSERT_EQ(folder.setName(root().c_str()), STREAM_OK);
  EXPECT_EQ(folder.open(), STREAM_FAILED);
  // One open that used all its retries would take at least 45 ms, so three opens within 40 ms show
  // that none did.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));  // no retries
}

// The work file of a rotation is made with exactly the log's permissions, whatever the umask:
// never readable to more users than the log, not even while it is written.
TEST(Writers, NewFileIsMadeWithExactlyTheGivenPermissions) {
  const struct {
    mode_t umask;
    mode_t mode;
  } cases[] = {{0, 0600}, {0077, 0644}, {0022, 0666}};
  // The umask alone would spoil two of the cases: 0644 under 0077 becomes 0600, and 0666 under
  // 0022 becomes 0644. The exact mode therefore has to be set after creation.
  int n = 0;
  for (const auto& c : cases) {
    const fs::path file = root() / ("work." + std::to_string(n++));
    const mode_t previous = umask(c.umask);
    CBulkWriter writer;
    ASSERT_TRUE(writer.Init(file.c_str()));
    ASSERT_TRUE(writer.startNew(c.mode));
    // The umask belongs to the whole process, so it is put back as soon as the file exists.
    umask(previous);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.mode;  // while it is still being written
    EXPECT_EQ(writer.write("x"), 0);
    EXPECT_TRUE(writer.end());
    CBulkWriter again;  // the name is taken now
    ASSERT_TRUE(again.Init(file.c_str()));
    EXPECT_FALSE(again.startNew(c.mode));
  }
}

TEST(Writers, WriteLineAndFailedOpen) {
  const fs::path file = root() / "out.log";
  COutStreamLog out(file.c_str());
  ASSERT_EQ(out.open(), STREAM_OK);
  EXPECT_EQ(out.writeLine("x"), STREAM_OK);
  // A null text counts as nothing to write; the content check below confirms that it adds no
  // bytes.
  EXPECT_EQ(out.write(nullptr), STREAM_OK);
  EXPECT_EQ(out.close(), STREAM_OK);
  EXPECT_EQ(out.write("late"), STREAM_NOT_OPEN);
  EXPECT_EQ(velmora::test::readFile(file), "x\n");

  CLogWriter appender;
  ASSERT_TRUE(appender.Init(file.c_str()));
  // The writer opens the file itself and appends, so the earlier line stays.
  EXPECT_EQ(appender.write("y\n"), 0);
  EXPECT_EQ(velmora::test::readFile(file), "x\ny\n");

  CLogWriter broken;
  // Init only stores the name, so the missing folder shows up at the first write.
  ASSERT_TRUE(broken.Init((root() / "no" / "such" / "folder.log").c_str()));
  EXPECT_EQ(broken.write("z"), 1);
  EXPECT_FALSE(broken.Init(nullptr));

  CBulkWriter idle;
  // Without Init there is no stream, and both calls return false.
  EXPECT_FALSE(idle.start());
  EXPECT_FALSE(idle.end());
}

}  // namespace velmora::applogger::test
