/*
 * Checks which folders the platform picks from the environment and which it accepts as private.
 * The temporary folder is looked for in TMPDIR under the user's own name, then with .1 to .3
 * added, then below the cache home; the tests block these places and look at the folder chosen,
 * its mode and the notice. Lock files follow the same sequence but go to the runtime folder before
 * the one below the home. TMPDIR, HOME and the XDG variables must be set before the tests that
 * read them.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "test_env.h"

namespace velmora::platform::test {

namespace fs = std::filesystem;

namespace {

unsigned modeOf(const std::string& path) {
  // lstat reports a link itself instead of its target. The mask keeps the setuid, setgid and
  // sticky bits, so a comparison with 0700 fails if one of them is set.
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// TMPDIR /t and effective user 1000 give /t/velmora-1000. TMPDIR must be set, since a std::string
// cannot be made from null.
std::string expectedTemporaryFolder() {
  return std::string(std::getenv("TMPDIR")) + "/velmora-" + std::to_string(geteuid());
}

// The folder after the usual one in the fixed sequence: velmora-<uid>.<n>.
std::string nextTemporaryFolder(int n) { return expectedTemporaryFolder() + "." + std::to_string(n); }

}  // namespace

TEST(TemporaryDirectory, IsCreatedPrivate) {
  // Starts non-empty, so the check below shows that success clears it.
  std::string notice = "unset";
  std::string dir = velmora::platform::temporaryDirectory(&notice);
  EXPECT_EQ(dir, expectedTemporaryFolder() + "/");
  EXPECT_EQ(notice, "");
  EXPECT_EQ(modeOf(expectedTemporaryFolder()), 0700u);
  EXPECT_EQ(velmora::platform::temporaryDirectory(), dir);  // an existing private folder is accepted
}

// Someone else made or replaced the usual folder: the next of the sequence serves every caller,
// and the notice says why.
TEST(TemporaryDirectory, TakenFolderIsPassedOverForTheNextOfTheSequence) {
  const std::string folder = expectedTemporaryFolder();
  const fs::path elsewhere = velmora::test::currentTestRoot() / "elsewhere";
  fs::create_directories(elsewhere);
  // Exactly 0700, so in the link case only the link itself can be the reason for refusal.
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  struct Case {
    const char* label;
    // Puts the obstacle in place. The modes are set with chmod after creation because the umask
    // would cut bits from a mode given at creation.
    std::function<void()> take;
    const char* problem;
  } cases[] = {
      {"mode 0777", [&] { fs::create_directory(folder), chmod(folder.c_str(), 0777); },
       "is open to group or others"},
      {"mode 0770", [&] { fs::create_directory(folder), chmod(folder.c_str(), 0770); },
       "is open to group or others"},
      {"mode 0701", [&] { fs::create_directory(folder), chmod(folder.c_str(), 0701); },
       "is open to group or others"},
      {"a link", [&] { fs::create_directory_symlink(elsewhere, folder); }, "is not a real folder"},
      {"a plain file", [&] { velmora::test::writeFile(folder, "not a folder"); }, "is not a real folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // remove_all on a link removes the link, not elsewhere. The .1 folder goes too, so each case
    // must create it anew.
    fs::remove_all(folder);
    fs::remove_all(nextTemporaryFolder(1));
    c.take();
    std::string notice;
    EXPECT_EQ(velmora::platform::temporaryDirectory(&notice), nextTemporaryFolder(1) + "/");
    EXPECT_NE(notice.find(folder + " " + c.problem), std::string::npos) << notice;
    EXPECT_NE(notice.find("using " + nextTemporaryFolder(1)), std::string::npos) << notice;
    EXPECT_EQ(modeOf(nextTemporaryFolder(1)), 0700u);
    // Now .1 already exists and must be accepted again; moving on to .2 would give callers
    // different folders.
    EXPECT_EQ(velmora::platform::temporaryDirectory(), nextTemporaryFolder(1) + "/");  // every time
    EXPECT_EQ(velmora::platform::lockDirectory(), nextTemporaryFolder(1) + "/");
  }
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(TemporaryDirectory, AnotherUsersFolderIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  const std::string folder = expectedTemporaryFolder();
  // Mode 0700 is right, so the owner is the only thing left to object to.
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);  // nobody
  std::string notice;
  EXPECT_EQ(velmora::platform::temporaryDirectory(&notice), nextTemporaryFolder(1) + "/");
  EXPECT_NE(notice.find(folder + " belongs to another user"), std::string::npos) << notice;
}

// With every folder of the sequence in the temporary folder taken, lock files go to the runtime
// folder and working folders below the home; the runtime folder never holds working folders.
TEST(TemporaryDirectory, WholeSequenceTaken) {
  velmora::test::writeFile(expectedTemporaryFolder(), "taken");
  // Plain files take all four names, the usual one and .1 to .3.
  for (int n = 1; n <= 3; ++n) velmora::test::writeFile(nextTemporaryFolder(n), "taken");
  const std::string belowHome = std::string(std::getenv("XDG_CACHE_HOME")) + "/Velmora/Temporary";
  const std::string runtime = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/velmora";
  EXPECT_EQ(velmora::platform::temporaryDirectory(), belowHome + "/");
  EXPECT_EQ(velmora::platform::lockDirectory(), runtime + "/");
  EXPECT_EQ(modeOf(belowHome), 0700u);
  EXPECT_EQ(modeOf(runtime), 0700u);
  // Without a runtime folder the locks join the working folders below the home.
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(velmora::platform::lockDirectory(), belowHome + "/");

  // Read access for others is enough to refuse a temporary folder, though isPrivateUserDirectory()
  // accepts 0755. With no place left the result is empty and the notice carries the reason.
  ASSERT_EQ(chmod(belowHome.c_str(), 0755), 0);
  std::string notice;
  EXPECT_EQ(velmora::platform::temporaryDirectory(&notice), "");
  EXPECT_NE(notice.find("no private folder is usable"), std::string::npos) << notice;
}

// Every folder the private temporary folder may be is recognised, none made; a name that only
// begins like one is not inside it, nor is the folder itself, nor the runtime folder of the locks.
TEST(TemporaryDirectory, TellsWhatLiesInsideAnyFolderOfTheSequence) {
  const std::string belowHome = std::string(std::getenv("XDG_CACHE_HOME")) + "/Velmora/Temporary";
  const std::string runtime = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/velmora";
  // The false cases mark the edges: the folder with or without its slash, velmora-1000 extended to
  // velmora-10000 for user 1000, and .4, one past the end of the sequence.
  const struct Case {
    std::string path;
    bool inside;
  } cases[] = {
      {expectedTemporaryFolder() + "/VelmoraOVC_PRINTER_00000001/tmp_HMN", true},
      {nextTemporaryFolder(3) + "/file", true},
      {belowHome + "/file", true},
      {expectedTemporaryFolder() + "/", false},
      {expectedTemporaryFolder(), false},
      {expectedTemporaryFolder() + "0/file", false},
      {nextTemporaryFolder(4) + "/file", false},
      {runtime + "/file", false},
      {std::string(std::getenv("XDG_CONFIG_HOME")) + "/Velmora/settings.plist", false},
      {"relative/file", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velmora::platform::isInTemporaryDirectory(c.path), c.inside) << c.path;
  // The answers must come without creating a folder on the way.
  EXPECT_FALSE(fs::exists(expectedTemporaryFolder()));
  EXPECT_FALSE(fs::exists(belowHome));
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
  // Names that would climb out of the base folder give an empty path.
  EXPECT_EQ(velmora::platform::userDefaultsPath("../evil"), "");
  EXPECT_EQ(velmora::platform::groupContainerDirectory(".."), "");

  // Unset or relative XDG values fall back to the defaults below HOME.
  unsetenv("XDG_DATA_HOME");
  // XDG asks for absolute paths, so a relative one counts as unset, as does the empty string
  // below.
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
  // The mode applies to the parents made along the way, not just to the last folder.
  EXPECT_EQ(modeOf((root / "a").string()), 0700u);
  EXPECT_TRUE(velmora::platform::isPrivateUserDirectory(deep));

  // 0757 lets others write and 0775 lets the group write; either one is enough to fail.
  ASSERT_EQ(chmod(deep.c_str(), 0757), 0);
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory(deep));
  ASSERT_EQ(chmod(deep.c_str(), 0775), 0);
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory(deep));
  ASSERT_EQ(chmod(deep.c_str(), 0755), 0);
  EXPECT_TRUE(velmora::platform::isPrivateUserDirectory(deep));  // read access alone is allowed

  // The target a is 0700 and a real folder; the link to it must still be refused.
  fs::create_directory_symlink(root / "a", root / "link");
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory((root / "link").string()));

  velmora::test::writeFile(root / "file", "x");
  EXPECT_FALSE(velmora::platform::createDirectories((root / "file").string()));
  EXPECT_FALSE(velmora::platform::createDirectories((root / "file/sub").string()));
  EXPECT_FALSE(velmora::platform::isPrivateUserDirectory((root / "file").string()));
}

// What stops a folder is named: the file standing where a folder of its path would go.
TEST(Folders, AFolderThatCannotBeMadeSaysWhatIsInTheWay) {
  const fs::path root = velmora::test::currentTestRoot();
  velmora::test::writeFile(root / "file", "x");
  // For file/sub/deeper the report names file, the first part that is not a folder, rather than
  // the path asked for.
  const struct {
    std::string path;
    std::string inTheWay;
  } cases[] = {{(root / "file").string(), (root / "file").string()},
               {(root / "file/sub/deeper").string(), (root / "file").string()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    velmora::platform::FolderFailure failure;
    EXPECT_FALSE(velmora::platform::createDirectories(c.path, 0700, &failure));
    EXPECT_EQ(failure.path, c.inTheWay);
    EXPECT_EQ(failure.error, ENOTDIR);
  }
  // Success must leave the caller's failure record as it was.
  velmora::platform::FolderFailure none{"untouched", 0};
  EXPECT_TRUE(velmora::platform::createDirectories((root / "made/here").string(), 0700, &none));
  EXPECT_EQ(none.path, "untouched");
}

}  // namespace velmora::platform::test
