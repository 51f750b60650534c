// Working folders, deletion, the path join and waiting for threads.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "CommonUtil/CommonUtil.h"
#include "platform/folders.h"
#include "test_env.h"
#include "waits.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace velmora::commonutil::test {
namespace {

// Covers three starting states in turn: nothing at the path, the pass's own folder with an old
// file in it, and a plain file where the folder belongs.
TEST(WorkingFolder, PreparedEmptyInThePrivateTemporaryFolder) {
  // Printer 26 is 0x1a, which getWorkingPath pads to eight hex digits, 0000001a. The temporary
  // folder's path already ends in a slash; PrepareWorkingPath adds the closing one.
  const std::string expected = velmora::platform::temporaryDirectory() + "VelmoraOVC_PRINTER_0000001a/";
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: the folders emptied below lie inside the test's own root.
  EXPECT_EQ(expected.rfind((velmora::test::currentTestRoot() / "tmp").string(), 0), 0u) << expected;
  EXPECT_EQ(CommonUtil::PrepareWorkingPath(26), expected);
  EXPECT_TRUE(fs::is_directory(expected));

  velmora::test::writeFile(expected + "POPHeader.xml", "old pass");
  EXPECT_EQ(CommonUtil::PrepareWorkingPath(26), expected);
  EXPECT_TRUE(fs::is_empty(expected));  // every pass starts empty

  fs::remove_all(expected);
  // The closing slash is cut off so that the path can name a file. emptyOwnFolder then refuses it
  // as no folder, and it is deleted and replaced by mkdir.
  velmora::test::writeFile(expected.substr(0, expected.size() - 1), "a file in the folder's place");
  EXPECT_EQ(CommonUtil::PrepareWorkingPath(26), expected);
  EXPECT_TRUE(fs::is_directory(expected));
}

TEST(WorkingFolder, APassEmptiesItsOwnFolderInPlaceAndReplacesAnyOther) {
  const std::string folder = CommonUtil::PrepareWorkingPath(28);
  ASSERT_FALSE(folder.empty());
  // The path ends in a slash, so parent_path drops only that slash and still names the folder
  // itself. Without the slash, lstat and the link calls act on the entry, not on what it leads to.
  const fs::path place = fs::path(folder).parent_path();
  const auto inodeOf = [](const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inodeOf(place);
  velmora::test::writeFile(place / "nested" / "deep.txt", "old pass");
  fs::create_directory_symlink(velmora::test::currentTestRoot(), place / "link");
  EXPECT_EQ(CommonUtil::PrepareWorkingPath(28), folder);
  EXPECT_TRUE(fs::is_empty(place));
  EXPECT_EQ(inodeOf(place), before) << "the same folder, emptied";
  EXPECT_TRUE(fs::exists(velmora::test::currentTestRoot())) << "the link went, not what it points at";

  // A folder others may write into is not the printer's own: it is made afresh, private.
  fs::permissions(place, fs::perms::owner_all | fs::perms::group_all);
  // The mode is now 0770, and 0770 & 077 leaves 070, so emptyOwnFolder refuses the folder although
  // its owner is right. It is removed with its contents and made again with 0700.
  velmora::test::writeFile(place / "planted.txt", "x");
  EXPECT_EQ(CommonUtil::PrepareWorkingPath(28), folder);
  EXPECT_TRUE(fs::is_empty(place));
  EXPECT_EQ(fs::status(place).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(WorkingFolder, APlantedLinkIsRemovedNotFollowed) {
  const fs::path outside = velmora::test::currentTestRoot() / "outside";
  velmora::test::writeFile(outside / "keep.txt", "not the console's");
  const std::string folder = CommonUtil::PrepareWorkingPath(27);
  ASSERT_FALSE(folder.empty());
  const fs::path place = fs::path(folder).parent_path();
  fs::remove_all(place);
  // The link takes the exact place of the folder. lstat reports a link rather than a folder, so it
  // is not emptied in place, which would have deleted keep.txt through it.
  fs::create_directory_symlink(outside, place);

  EXPECT_EQ(CommonUtil::PrepareWorkingPath(27), folder);
  EXPECT_FALSE(fs::is_symlink(place));
  EXPECT_TRUE(fs::is_directory(place));
  EXPECT_EQ(velmora::test::readFile(outside / "keep.txt"), "not the console's");

  // A link inside a working folder goes without what it points at as well.
  fs::create_directory_symlink(outside, place / "link");
  EXPECT_TRUE(CommonUtil::deleteWorkingFolder(false, place.c_str()));
  EXPECT_FALSE(fs::exists(place));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST(WorkingFolder, PathThatDoesNotFitFails) {
  char small[16] = "unchanged";
  // The folder name alone has 27 characters, too many for 16 bytes. The length is checked before
  // anything is copied, so the buffer keeps its old text.
  EXPECT_FALSE(CommonUtil::getWorkingPath(true, 26, sizeof small, small));
  EXPECT_STREQ(small, "unchanged");
  EXPECT_FALSE(CommonUtil::getWorkingPath(true, 26, 16, nullptr));
}

TEST(Files, DeletionAndCreation) {
  const fs::path root = velmora::test::currentTestRoot() / "files";
  const fs::path file = root / "a.txt";
  const fs::path folder = root / "folder";
  velmora::test::writeFile(file, "x");
  velmora::test::writeFile(folder / "inner.txt", "y");

  // Leaving a filled folder alone counts as success, so the result does not tell whether the
  // folder is gone.
  EXPECT_TRUE(CommonUtil::deleteWorkingFolder(true, folder.c_str()));  // not empty: left alone
  EXPECT_TRUE(fs::exists(folder / "inner.txt"));
  EXPECT_FALSE(CommonUtil::isEmptyFolder(folder.c_str()));
  EXPECT_TRUE(CommonUtil::isEmptyFolder((root / "missing").c_str()));
  EXPECT_FALSE(CommonUtil::isEmptyFolder(""));

  EXPECT_FALSE(CommonUtil::deleteFile(folder.c_str()));
  EXPECT_TRUE(CommonUtil::deleteFile((root / "missing").c_str()));
  EXPECT_TRUE(CommonUtil::deleteFile(file.c_str()));
  EXPECT_FALSE(fs::exists(file));
  // A missing folder is a failure here, while deleteFile above reports a missing file as success.
  EXPECT_FALSE(CommonUtil::deleteFolder((root / "missing").c_str()));
  EXPECT_TRUE(CommonUtil::deleteFolder(folder.c_str()));
  EXPECT_FALSE(fs::exists(folder));

  // mkdir makes one level only, so a missing parent fails.
  EXPECT_FALSE(CommonUtil::createFolder((root / "no" / "parent").c_str()));
  velmora::test::writeFile(root / "taken", "a file");
  EXPECT_TRUE(CommonUtil::createFolder((root / "taken").c_str()));  // the item is replaced
  EXPECT_TRUE(fs::is_directory(root / "taken"));
  EXPECT_FALSE(CommonUtil::createFolder(""));
}

TEST(PathJoin, OneSlashBetweenFolderAndName) {
  struct Case {
    std::string folder, name, expected;
  } cases[] = {
      {"/a/b///", "//x.xml", "/a/b/x.xml"},
      {"/", "x.xml", "/x.xml"},  // the root stays
      {"//", "/x.xml", "/x.xml"},
      {"a", "x.xml", "a/x.xml"},  // a one-character folder counts
      {"", "/x.xml", "/x.xml"},
      {"/app", "", "/app/"},
      {"/" + std::string(1019, 'f'), "x.xml", ""},  // longer than 1024: no cut path
      {"/" + std::string(1017, 'f'), "x.xml", "/" + std::string(1017, 'f') + "/x.xml"},
  };
  // The two long cases sit around the limit: 1018 + 1 + 5 characters make 1024 and fit, while 1020
  // + 1 + 5 make 1026 and give an empty result.
  for (const Case& c : cases)
    EXPECT_EQ(velmora::commonutil::joinPath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(ThreadWait, JoinsAnEndedThreadAtOnce) {
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr),
            0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // ended, not yet joined
  const auto start = Clock::now();
  EXPECT_EQ(CommonUtil::pthread_wait(thread, 5000), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(), 500);
}

TEST(ThreadWait, GivesUpOnALiveThreadAfterTheLimitAndDetachesIt) {
  // Static, because the thread function must be a lambda without captures to convert to the plain
  // function pointer pthread_create takes.
  static std::atomic<bool> release, left;
  release = left = false;  // a repeated run (--gtest_repeat) starts with a thread that stays
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                  velmora::test::waitUntil([] { return release.load(); }, std::chrono::seconds(30),
                                           std::chrono::milliseconds(10));
                  left = true;
                  return nullptr;
                },
                nullptr),
            0);
  const auto start = Clock::now();
  // The wait gives up once the whole-second difference times 1000 exceeds 1000, so at a difference
  // of 2. Started at 10.9 it ends at about 12.0, after 1.1 seconds; started at 10.0, after 2.
  EXPECT_EQ(CommonUtil::pthread_wait(thread, 1000), 2);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(waited, 1000);
  EXPECT_LE(waited, 2500);  // N to N + 1 seconds (whole seconds, a poll of 0.1 s), and some room
  pthread_attr_t attributes;
  // The handle of a detached thread is valid only while the thread runs, so its state is read
  // before release lets it end.
  ASSERT_EQ(pthread_getattr_np(thread, &attributes), 0);
  int state = 0;
  pthread_attr_getdetachstate(&attributes, &state);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(state, PTHREAD_CREATE_DETACHED);
  release = true;  // it ends on its own; nobody joins it
  // Waiting here keeps a repeated run from resetting the flags while this thread still polls them.
  EXPECT_TRUE(velmora::test::waitUntil([] { return left.load(); }));
}

}  // namespace
}  // namespace velmora::commonutil::test
