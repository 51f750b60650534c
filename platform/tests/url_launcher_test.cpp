// Opening web addresses: which addresses are accepted, and that the opener's own exit status is
// what the caller hears.
#include "platform/url_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmora::platform::test {
namespace {

namespace fs = std::filesystem;

TEST(WebUrls, OnlyAbsoluteHttpAndHttpsWithAHost) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.2/", true},
      {"https://[::1]:8443/a?b=c", true},
      {"HTTP://127.0.0.2/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:///path", false},
      {"http://", false},
      {"http://a b/", false},
      {"http://host/\nx", false},
      {"--help", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWebUrl(c.url), c.accepted) << c.url;
}

// Uses a shell script as the opener. makeOpener sets record_, so it has to run before recorded()
// can find anything.
class FakeOpener : public ::testing::Test {
 protected:
  // A stand-in opener that records its arguments and exits with `status`.
  std::string makeOpener(int status) {
    const fs::path dir = fs::path(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") / "opener";
    fs::create_directories(dir);
    record_ = (dir / "args").string();
    const fs::path script = dir / "fake-open";
    // The unnamed stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record_ << "'\nexit " << status
                          << "\n";
    chmod(script.c_str(), 0700);
    return script.string();
  }
  std::string recorded() {
    std::ifstream in(record_);
    // A file that does not exist reads as an empty string, which is how a script that never ran
    // shows up.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string record_;
};

TEST_F(FakeOpener, ReportsTheOpenersExitStatusAndPassesTheUrlAsOneArgument) {
  XdgOpenLauncher ok(makeOpener(0));
  EXPECT_TRUE(ok.openUrl("http://127.0.0.2/a;b&c"));
  // The script prints one line per argument, so a single line shows that the semicolon and
  // ampersand did not split the address.
  EXPECT_EQ(recorded(), "http://127.0.0.2/a;b&c\n");
  XdgOpenLauncher noHandler(makeOpener(3));
  // The script exits with 3 here; a status other than zero must come back as false.
  EXPECT_FALSE(noHandler.openUrl("http://127.0.0.2/"));
}

TEST_F(FakeOpener, RefusedAddressNeverReachesTheOpener) {
  XdgOpenLauncher launcher(makeOpener(0));
  EXPECT_FALSE(launcher.openUrl("file:///etc/passwd"));
  EXPECT_EQ(recorded(), "");
}

TEST(XdgOpen, MissingOpenerIsAFailure) {
  XdgOpenLauncher launcher("/nonexistent/opener");
  EXPECT_FALSE(launcher.openUrl("http://127.0.0.2/"));
}

}  // namespace
}  // namespace velmora::platform::test
