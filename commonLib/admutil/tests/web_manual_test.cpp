// The online manual's address and its opening, through a test opener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/admutil_api.h"
#include "web_manual.h"

namespace {

std::vector<std::string> gOpened;
bool gOpenSucceeds = true;

bool recordingOpener(const std::string& url) {
  gOpened.push_back(url);
  return gOpenSucceeds;
}

class WebManual : public testing::Test {
 protected:
  void SetUp() override {
    gOpened.clear();
    gOpenSucceeds = true;
    admutil::setUrlOpener(&recordingOpener);
  }
  void TearDown() override { admutil::setUrlOpener(nullptr); }

  static int start(const char* base, const char* model, uint16_t lang) {
    return StartWebManual(nullptr, base, "&", "FUNC=help", model, "VER=2.1", lang, "CNT=top", "PG=1");
  }
};

TEST_F(WebManual, BuildsTheAddress) {
  struct Case {
    const char* model;
    uint16_t lang;
    const char* url;
  } cases[] = {
      {nullptr, 1041, "https://m.example.test/r?FUNC=help&OSV=M&VER=2.1&LNG=JP&CNT=top&PG=1"},
      {"", 1033, "https://m.example.test/r?FUNC=help&OSV=M&VER=2.1&LNG=EN&CNT=top&PG=1"},
      {"X1", 2052, "https://m.example.test/r?FUNC=help&X1&OSV=M&VER=2.1&LNG=SC&CNT=top&PG=1"},
      {"Model A 100", 3076, "https://m.example.test/r?FUNC=help&Model%20A%20100&OSV=M&VER=2.1&LNG=TC&CNT=top&PG=1"},
      {"A&B=C/d?e#f", 1043, "https://m.example.test/r?FUNC=help&A%26B%3DC%2Fd%3Fe%23f&OSV=M&VER=2.1&LNG=NL&CNT=top&PG=1"},
      {"a-b.c_d~e\xC3\xA9", 9999, "https://m.example.test/r?FUNC=help&a-b.c_d~e%C3%A9&OSV=M&VER=2.1&LNG=EN&CNT=top&PG=1"},
  };
  for (const Case& c : cases) {
    gOpened.clear();
    EXPECT_EQ(1, start("https://m.example.test/r?", c.model, c.lang)) << c.url;
    ASSERT_EQ(1u, gOpened.size());
    EXPECT_EQ(c.url, gOpened[0]);
  }
}

TEST_F(WebManual, OpensOnlyWebAddressesAndReportsFailures) {
  EXPECT_EQ(1, start("HTTP://m.example.test/?", nullptr, 1033));
  for (const char* base : {"file:///etc/passwd?", "-x http://m.example.test/?", "javascript:alert(1)//", ""})
    EXPECT_EQ(0, start(base, nullptr, 1033)) << base;
  EXPECT_EQ(1u, gOpened.size());
  gOpenSucceeds = false;
  EXPECT_EQ(0, start("https://m.example.test/?", nullptr, 1033));
  EXPECT_EQ(0, StartWebManual(nullptr, "https://m.example.test/?", nullptr, "q", nullptr, "v", 1033, "c", "p"));
  EXPECT_EQ(0, StartWebManual(nullptr, nullptr, "&", "q", nullptr, "v", 1033, "c", "p"));
  EXPECT_EQ(0, StartWebManual(nullptr, "https://m.example.test/?", "&", "q", nullptr, "v", 1033, "c", nullptr));
}

}  // namespace
