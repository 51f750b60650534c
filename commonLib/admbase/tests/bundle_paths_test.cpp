// Own-bundle paths, the temporary folder, the bundle identifier and lock file names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "admbase/admbase.h"
#include "comlog/log_capture.h"
#include "platform/bundle.h"
#include "platform/hash.h"
#include "test_env.h"

namespace admbase::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSibling = "admbase-fixture-sibling.txt";

fs::path executablePath() { return fs::read_symlink("/proc/self/exe"); }

std::string expectedTemporaryFolder() {
  return std::string(std::getenv("TMPDIR")) + "/velmora-" + std::to_string(geteuid()) + "/";
}

TEST(OwnBundlePaths, PluginFindsFilesBesideItselfNotBesideTheProgram) {
  const fs::path pluginPath = fs::path(ADMBASE_FIXTURE_DIR) / "admbaseFixture.plugin";
  velmora::platform::Bundle plugin(pluginPath.string());
  ASSERT_TRUE(plugin.loaded()) << plugin.error();
  using LibPath = bool (*)(const char*, char*, size_t);
  auto libPath = plugin.bind<LibPath>("admbaseFixtureLibPath");
  ASSERT_NE(libPath, nullptr);

  char out[1024];
  ASSERT_TRUE(libPath(kSibling, out, sizeof out));
  EXPECT_EQ(fs::weakly_canonical(out), fs::weakly_canonical(pluginPath.parent_path() / kSibling));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(libPath(kSibling, out, 1023));

  // The same code linked into the test program answers for the program's folder.
  char own[1024];
  ASSERT_TRUE(admbase::getLibPath(kSibling, own, sizeof own));
  EXPECT_EQ(fs::path(own), executablePath().parent_path() / kSibling);
  EXPECT_FALSE(fs::exists(own));
}

TEST(OwnBundlePaths, RefusesSmallBuffersAndBadNames) {
  char out[1024];
  EXPECT_FALSE(admbase::createFilePathFromModulePath("x", out, 1023));
  EXPECT_TRUE(admbase::createFilePathFromModulePath("x", out, 1024));
  EXPECT_FALSE(admbase::createFilePathFromModulePath(nullptr, out, sizeof out));
  EXPECT_FALSE(admbase::createFilePathFromModulePath("x", nullptr, sizeof out));
  EXPECT_FALSE(admbase::createFilePathFromModulePath("bad\xC3(", out, sizeof out));  // not UTF-8
  EXPECT_FALSE(admbase::createFilePathFromModulePath(std::string(1100, 'n').c_str(), out, sizeof out));
}

TEST(PlatformTexts, TemporaryFolderAndBundleId) {
  char buffer[1024];
  ASSERT_EQ(admbase::getTemporaryDirectoryPath(buffer, sizeof buffer), buffer);
  EXPECT_EQ(std::string(buffer), expectedTemporaryFolder());
  EXPECT_EQ(admbase::getTemporaryDirectoryPath(buffer, 4), nullptr);
  EXPECT_EQ(admbase::getTemporaryDirectoryPath(nullptr, 1024), nullptr);

  // A bare executable has no identifier: its file name stands in.
  ASSERT_EQ(admbase::getBundleId(buffer, sizeof buffer), buffer);
  EXPECT_EQ(std::string(buffer), executablePath().filename().string());
  EXPECT_EQ(admbase::getBundleId(buffer, 2), nullptr);
  EXPECT_EQ(admbase::getBundleId(nullptr, 1024), nullptr);
}

// Asks three times, by turns, for the working folder and a lock name; both must lie in the folders
// given. The log lines written meanwhile.
std::vector<std::string> askByTurns(const std::string& working, const std::string& locks) {
  velmora::comlog::test::LogCapture log;
  char buffer[1024];
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(admbase::getTemporaryDirectoryPath(buffer, sizeof buffer), buffer);
    EXPECT_EQ(std::string(buffer), working);
    EXPECT_NE(admbase::create_standard_mutex_name("comlog", buffer, sizeof buffer), nullptr);
    EXPECT_EQ(std::string(buffer).rfind(locks, 0), 0u) << buffer;
  }
  std::vector<std::string> texts;
  for (const auto& line : log.lines()) texts.push_back(line.text);
  return texts;
}

std::string withoutSlash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

// Someone else's folder where the usual one should be does not stop the work: the next folder of
// the sequence serves, for working folders and lock files alike, with one log line saying why.
TEST(PlatformTexts, TakenTemporaryFolderIsPassedOverWithOneLogLine) {
  const std::string usual = expectedTemporaryFolder();
  ASSERT_EQ(mkdir(usual.c_str(), 0777), 0);
  ASSERT_EQ(chmod(usual.c_str(), 0777), 0);
  const std::string next = withoutSlash(usual) + ".1/";
  EXPECT_EQ(askByTurns(next, next),
            std::vector<std::string>{"private folder " + withoutSlash(usual) +
                                     " is open to group or others; using " + withoutSlash(next)});
}

// With the whole sequence in the temporary folder taken, working folders and lock files go to
// different folders; each reason is logged once, however the calls of the two kinds alternate.
TEST(PlatformTexts, WorkingAndLockFoldersPassedOverLogOnceEach) {
  const std::string usual = expectedTemporaryFolder();
  velmora::test::writeFile(withoutSlash(usual), "taken");
  for (int n = 1; n <= 3; ++n)
    velmora::test::writeFile(withoutSlash(usual) + "." + std::to_string(n), "taken");
  const std::string working = std::string(std::getenv("XDG_CACHE_HOME")) + "/Velmora/Temporary/";
  const std::string locks = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/velmora/";
  const std::vector<std::string> lines = askByTurns(working, locks);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("; using " + withoutSlash(working)), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("; using " + withoutSlash(locks)), std::string::npos) << lines[1];
}

TEST(LockNames, FolderOfTheApplicationAndHashOfTheStandardisedName) {
  char out[1024];
  ASSERT_EQ(admbase::create_standard_mutex_name("comlog", out, sizeof out), out);
  EXPECT_EQ(std::string(out), expectedTemporaryFolder() + executablePath().filename().string() + "/" +
                                  std::to_string(velmora::platform::fnv1a64("comlog")));

  char a[1024], b[1024];
  ASSERT_NE(admbase::createMutexName("/f", "/var/log/./x//y.log", a, sizeof a), nullptr);
  ASSERT_NE(admbase::createMutexName("/f/", "/var/log/x/y.log", b, sizeof b), nullptr);
  EXPECT_STREQ(a, b);
  EXPECT_EQ(std::string(a), "/f/" + std::to_string(velmora::platform::fnv1a64("/var/log/x/y.log")));

  EXPECT_EQ(admbase::createMutexName("/f", "x", out, 4), nullptr);
  EXPECT_EQ(admbase::createMutexName(nullptr, "x", out, sizeof out), nullptr);
  EXPECT_EQ(admbase::create_standard_mutex_name(nullptr, out, sizeof out), nullptr);
  EXPECT_EQ(admbase::create_standard_mutex_name("x", out, 8), nullptr);
}

}  // namespace

}  // namespace admbase::test
