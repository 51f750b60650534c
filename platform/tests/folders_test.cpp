#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_env.h"

namespace velmora::platform::test {

namespace fs = std::filesystem;

namespace {

unsigned modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string expectedTemporaryFolder() {
  return std::string(std::getenv("TMPDIR")) + "/velmora-" + std::to_string(geteuid());
}

}  // namespace

TEST(TemporaryDirectory, IsCreatedPrivate) {
  std::string error;
  std::string dir = velmora::platform::temporaryDirectory(&error);
  EXPECT_EQ(dir, expectedTemporaryFolder() + "/") << error;
  EXPECT_EQ(modeOf(expectedTemporaryFolder()), 0700u);
  EXPECT_EQ(velmora::platform::temporaryDirectory(), dir);  // an existing private folder is accepted
}

TEST(TemporaryDirectory, RefusesFolderOpenToOthers) {
  const std::string folder = expectedTemporaryFolder();
  for (unsigned mode : {0770u, 0707u, 0740u, 0701u}) {
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), mode), 0);
    std::string error;
    EXPECT_EQ(velmora::platform::temporaryDirectory(&error), "") << std::oct << mode;
    EXPECT_NE(error, "");
  }
}

TEST(TemporaryDirectory, RefusesLinkAndFile) {
  const std::string folder = expectedTemporaryFolder();
  const fs::path target = velmora::test::currentTestRoot() / "elsewhere";
  fs::create_directories(target);
  fs::permissions(target, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(target, folder);
  std::string error;
  EXPECT_EQ(velmora::platform::temporaryDirectory(&error), "");
  EXPECT_NE(error, "");

  fs::remove(folder);
  velmora::test::writeFile(folder, "not a folder");
  EXPECT_EQ(velmora::platform::temporaryDirectory(), "");
}

TEST(Folders, FollowEnvironment) {
  const std::string home = std::getenv("HOME");
  setenv("XDG_DATA_HOME", "/d", 1);
  setenv("XDG_CACHE_HOME", "/c", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("VELMORA_SYSTEM_SUPPORT", "/sys-support", 1);
  EXPECT_EQ(velmora::platform::applicationSupportDirectory(), "/d");
  EXPECT_EQ(velmora::platform::cachesDirectory(), "/c");
  EXPECT_EQ(velmora::platform::configDirectory(), "/cfg");
  EXPECT_EQ(velmora::platform::systemSupportDirectory(), "/sys-support");
  EXPECT_EQ(velmora::platform::userDefaultsPath("com.example.app"), "/cfg/Velmora/com.example.app.plist");
  EXPECT_EQ(velmora::platform::groupContainerDirectory("group.x"), "/d/Velmora/Group Containers/group.x/");
  EXPECT_EQ(velmora::platform::userDefaultsPath("../evil"), "");
  EXPECT_EQ(velmora::platform::groupContainerDirectory(".."), "");

  // Unset or relative XDG values fall back to the defaults below HOME.
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CACHE_HOME", "relative", 1);
  setenv("XDG_CONFIG_HOME", "", 1);
  unsetenv("VELMORA_SYSTEM_SUPPORT");
  EXPECT_EQ(velmora::platform::applicationSupportDirectory(), home + "/.local/share");
  EXPECT_EQ(velmora::platform::cachesDirectory(), home + "/.cache");
  EXPECT_EQ(velmora::platform::configDirectory(), home + "/.config");
  EXPECT_EQ(velmora::platform::systemSupportDirectory(), "/etc/xdg");
  EXPECT_EQ(velmora::platform::homeDirectory(), home);
}

TEST(Folders, CreateDirectoriesAndPrivacy) {
  const fs::path root = velmora::test::currentTestRoot();
  const std::string deep = (root / "a/b/c").string();
  EXPECT_TRUE(velmora::platform::createDirectories(deep, 0700));
  EXPECT_TRUE(velmora::platform::createDirectories(deep, 0700));  // already there
  EXPECT_EQ(modeOf((root / "a").string()), 0700u);
  EXPECT_TRUE(velmora::platform::isPrivateUserDirectory(deep));

  ASSERT_EQ(chmod(deep.c_str(), 0757), 0);
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory(deep));
  ASSERT_EQ(chmod(deep.c_str(), 0775), 0);
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory(deep));
  ASSERT_EQ(chmod(deep.c_str(), 0755), 0);
  EXPECT_TRUE(velmora::platform::isPrivateUserDirectory(deep));  // read access alone is allowed

  fs::create_directory_symlink(root / "a", root / "link");
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory((root / "link").string()));

  velmora::test::writeFile(root / "file", "x");
  EXPECT_FALSE(velmora::platform::createDirectories((root / "file").string()));
  EXPECT_FALSE(velmora::platform::createDirectories((root / "file/sub").string()));
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory((root / "file").string()));
}

}  // namespace velmora::platform::test
