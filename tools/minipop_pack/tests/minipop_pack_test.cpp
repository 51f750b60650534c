// The packing tool run as the build runs it: with a temporary folder that does not exist, and
// with the medium's own file times in the archive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_env.h"

// Runs the packing tool as a child process on a small made-up medium, then lists the archive with
// the system's tar to check names and times. The children get this process's environment through
// environ, so a variable set in the test reaches the tool.
extern char** environ;

namespace velmora::tools::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

// Returns the child's exit code, or -1 if it could not be spawned or did not exit normally. A
// non-empty out receives standard output only.
int run(const std::vector<std::string>& args, const fs::path& out = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty())
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void setTime(const fs::path& path, time_t seconds) {
  // Access and modification time are both set to the same whole second.
  struct timespec t[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(MinipopPack, PacksWithAMissingTemporaryFolderAndStampsTheSourceTimes) {
  const fs::path root = currentTestRoot();
  const fs::path medium = root / "media/miniPOP_0102A1B2";
  writeFile(medium / "MIT.bin", std::string(769, 'm'));
  writeFile(medium / "HMN.xml", "<hmn/>");
  setTime(medium / "MIT.bin", 1500000001);
  setTime(medium / "HMN.xml", 1500000002);
  // Set last, because creating files in the folder changes its modification time.
  setTime(medium, 1500000003);
  setenv("TMPDIR", (root / "no/such/folder").c_str(), 1);
  const fs::path archive = root / "out/miniPOP_0102A1B2.tar";
  ASSERT_EQ(run({VELMORA_MINIPOP_PACK, medium.string(), "0102A1B20305", archive.string()}), 0);
  ASSERT_TRUE(fs::is_regular_file(archive));
  // Only the archive is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(archive.parent_path()), fs::directory_iterator()), 1);

  // UTC makes the listing independent of the local time zone: 1500000001 reads 2017-07-14
  // 02:40:01. The differing seconds tie each stamp to one entry.
  ASSERT_EQ(run({"tar", "--utc", "--full-time", "-tvf", archive.string()}, root / "list.txt"), 0);
  const std::string listing = readFile(root / "list.txt");
  for (const char* stamp :
       {"2017-07-14 02:40:01 miniPOP_0102A1B2/MIT.bin", "2017-07-14 02:40:02 miniPOP_0102A1B2/HMN.xml",
        "2017-07-14 02:40:03 miniPOP_0102A1B2/"})
    EXPECT_NE(listing.find(stamp), std::string::npos) << stamp << "\n" << listing;
}

}  // namespace
}  // namespace velmora::tools::test
