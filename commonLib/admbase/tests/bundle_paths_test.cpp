// Own-bundle paths, the temporary folder, the bundle identifier and lock file names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "admbase/admbase.h"
#include "platform/bundle.h"
#include "platform/hash.h"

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
