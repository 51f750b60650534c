// The online manual's address and its opening, through a test opener.
#include "web_manual.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"
#include "velmora/admutil_api.h"
#include "waits.h"

namespace velmora::admutil::test {

namespace {

// Tests the manual's address and its opening at two levels. The WebManual tests replace the opener
// with a function that records addresses in these globals, so no browser starts and the exact
// string can be compared. The UrlOpenerProcess tests run spawnUrlOpener against a real shell
// script found through PATH, to check argument passing, exit codes and the time limit. The globals
// are shared between tests and therefore reset in SetUp.
std::vector<std::string> gOpened;
bool gOpenSucceeds = true;

// The result is switchable, so a test can let the opener fail after the address has been built.
bool recordingOpener(const std::string& url) {
  gOpened.push_back(url);
  return gOpenSucceeds;
}

class WebManual : public testing::Test {
 protected:
  void SetUp() override {
    gOpened.clear();
    gOpenSucceeds = true;
    velmora::admutil::setUrlOpener(&recordingOpener);
  }
  // Takes the recording function out again, so it doesn't stay installed for tests outside this
  // fixture.
  void TearDown() override { velmora::admutil::setUrlOpener(nullptr); }

  static int start(const char* base, const char* model, uint16_t lang) {
    return StartWebManual(nullptr, base, "&", "FUNC=help", model, "VER=2.1", lang, "CNT=top", "PG=1");
  }
};

// The model goes between the function and OSV=M, and a null or empty one disappears together with
// its separator. It is percent-encoded byte by byte: a space becomes %20 and the two UTF-8 bytes
// of the accented letter become %C3%A9, while letters, digits and - . _ ~ stay. The other parts
// keep their "=" because they are already complete pairs. An unknown language id such as 9999
// falls back to EN.
TEST_F(WebManual, BuildsTheAddress) {
  struct Case {
    const char* model;
    uint16_t lang;
    const char* url;
  } cases[] = {
      {nullptr, 1041, "https://m.example.test/r?FUNC=help&OSV=M&VER=2.1&LNG=JP&CNT=top&PG=1"},
      {"", 1033, "https://m.example.test/r?FUNC=help&OSV=M&VER=2.1&LNG=EN&CNT=top&PG=1"},
      {"X1", 2052, "https://m.example.test/r?FUNC=help&X1&OSV=M&VER=2.1&LNG=SC&CNT=top&PG=1"},
      {"Model A 100", 3076,
       "https://m.example.test/r?FUNC=help&Model%20A%20100&OSV=M&VER=2.1&LNG=TC&CNT=top&PG=1"},
      {"A&B=C/d?e#f", 1043,
       "https://m.example.test/r?FUNC=help&A%26B%3DC%2Fd%3Fe%23f&OSV=M&VER=2.1&LNG=NL&CNT=top&PG=1"},
      {"a-b.c_d~e\xC3\xA9", 9999,
       "https://m.example.test/r?FUNC=help&a-b.c_d~e%C3%A9&OSV=M&VER=2.1&LNG=EN&CNT=top&PG=1"},
  };
  for (const Case& c : cases) {
    // Each case must open exactly one address, so those of the case before are dropped first.
    gOpened.clear();
    EXPECT_EQ(1, start("https://m.example.test/r?", c.model, c.lang)) << c.url;
    ASSERT_EQ(1u, gOpened.size());
    EXPECT_EQ(c.url, gOpened[0]);
  }
}

TEST_F(WebManual, OpensOnlyWebAddressesAndReportsFailures) {
  EXPECT_EQ(1, start("HTTP://m.example.test/?", nullptr, 1033));
  // The address has to begin with a web scheme, compared without regard to case. Containing one
  // further in isn't enough, as the entry starting with "-x" shows.
  for (const char* base : {"file:///etc/passwd?", "-x http://m.example.test/?", "javascript:alert(1)//", ""})
    EXPECT_EQ(0, start(base, nullptr, 1033)) << base;
  // The single entry comes from the uppercase HTTP call above; the refused addresses didn't reach
  // the opener.
  EXPECT_EQ(1u, gOpened.size());
  gOpenSucceeds = false;
  EXPECT_EQ(0, start("https://m.example.test/?", nullptr, 1033));
  EXPECT_EQ(0,
            StartWebManual(nullptr, "https://m.example.test/?", nullptr, "q", nullptr, "v", 1033, "c", "p"));
  EXPECT_EQ(0, StartWebManual(nullptr, nullptr, "&", "q", nullptr, "v", 1033, "c", "p"));
  EXPECT_EQ(0,
            StartWebManual(nullptr, "https://m.example.test/?", "&", "q", nullptr, "v", 1033, "c", nullptr));
}

// A stand-in opener script in a PATH of its own: it records its arguments, then behaves as told.
class UrlOpenerProcess : public testing::Test {
 protected:
  // The folder goes in front of PATH and the old value stays behind it, so the script is found by
  // its bare name and can still find commands such as sleep.
  void SetUp() override {
    bin = velmora::test::currentTestRoot() / "bin";
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
  }
  // Writes the argument count and the first argument, joined by "|", before running the given
  // body. An address split at a space would show as a count above 1.
  void script(const std::string& body) {
    const auto path = bin / "fake-open";
    velmora::test::writeFile(path, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + (bin / "args").string() +
                                       "\"\n" + body + "\n");
    // The script is started by name, which needs the execute bit.
    chmod(path.c_str(), 0700);
  }
  std::filesystem::path bin;
};

TEST_F(UrlOpenerProcess, PassesTheAddressAsOneArgumentAndReportsTheExit) {
  // The address is full of characters a shell would act on. It must arrive unchanged, which holds
  // only if it is passed directly as an argument and not through a command line.
  const std::string url = "https://m.example.test/?a=1&b=$(id);c `x` 'y'";
  script("exit 0");
  EXPECT_TRUE(velmora::admutil::spawnUrlOpener("fake-open", url, 5000));
  EXPECT_EQ("1|" + url, velmora::test::readFile(bin / "args"));
  script("exit 3");
  EXPECT_FALSE(velmora::admutil::spawnUrlOpener("fake-open", url, 5000));
  EXPECT_FALSE(velmora::admutil::spawnUrlOpener("no-such-opener", url, 5000));
}

// The script loops for up to 100 × 0.05 s, about 5 s, while the caller allows 200 ms. Returning
// true in under 3 s shows that an opener still running at the limit counts as success and isn't
// waited for.
TEST_F(UrlOpenerProcess, ABrowserRunInTheForegroundDoesNotHoldTheCaller) {
  const auto stop = bin / "stop";
  const auto pid = bin / "pid";
  script("echo $$ > '" + pid.string() + "'; i=0; while [ ! -e '" + stop.string() +
         "' ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(velmora::admutil::spawnUrlOpener("fake-open", "https://m.example.test/", 200));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // The opener still runs, holding the test's output; it is told to stop and reaped before the
  // test ends, so that it neither outlives the test nor holds the runner's output.
  velmora::test::writeFile(stop, "");
  // The script writes its process id before it looks for the stop file, so the id appears even
  // though stop already exists. Polling covers the time the script needs to get that far.
  velmora::test::waitUntil([&] { return !velmora::test::readFile(pid).empty(); }, std::chrono::seconds(5),
                           std::chrono::milliseconds(10));
  const pid_t opener = static_cast<pid_t>(std::atoi(velmora::test::readFile(pid).c_str()));
  ASSERT_GT(opener, 0);
  int status = 0;
  // waitpid works only on a direct child that hasn't been reaped yet, so this also depends on
  // spawnUrlOpener starting the script as its own child and leaving it unreaped after the time
  // limit.
  EXPECT_EQ(waitpid(opener, &status, 0), opener);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

}  // namespace velmora::admutil::test
