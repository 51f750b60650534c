// Interchange with GNU tar in both directions: what one writes, the other lists and expands to
// the same bytes, permissions and times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tar_fixture.h"
#include "tar_internal.h"
#include "test_env.h"

namespace velmora::tarlib::test {
namespace {

using velmora::test::currentTestRoot;
using velmora::test::readFile;

class TarInterop : public ::testing::Test {
 protected:
  fs::path root = currentTestRoot();
  fs::path src = root / "src";

  void SetUp() override {
    if (runProgram({"tar", "--version"}) != 0) GTEST_SKIP() << "GNU tar is not installed";
    writeFileAt(src / "miniPOP_01/MIT.bin", std::string(769, '\x01') + std::string(3, '\xff'), 1600000001);
    writeFileAt(src / "miniPOP_01/HMI1.xml", "<hmi>" + std::string(70000, 'h') + "</hmi>", 1600000002);
    writeFileAt(src / "miniPOP_01/empty", "", 1600000003);
    writeFileAt(src / "miniPOP_01/deep/HMN.xml", "<hmn/>", 1600000004);
    struct timespec t[2] = {{1500000000, 0}, {1500000000, 0}};
    utimensat(AT_FDCWD, (src / "miniPOP_01/deep").c_str(), t, 0);
    utimensat(AT_FDCWD, (src / "miniPOP_01").c_str(), t, 0);
  }

  // Same items, same bytes, same modification times.
  void expectSameTree(const fs::path& a, const fs::path& b) {
    EXPECT_EQ(snapshot(a), snapshot(b));
    for (const auto& item : fs::recursive_directory_iterator(a)) {
      const fs::path other = b / fs::relative(item.path(), a);
      EXPECT_EQ(mtimeOf(item.path()), mtimeOf(other)) << other;
    }
  }
};

TEST_F(TarInterop, GnuTarReadsOurArchives) {
  const fs::path archive = root / "ours.tar";
  ASSERT_EQ(archiveTarFile({(src / "miniPOP_01").string()}, archive.string(), "0102A1B20305"), kTarSuccess);

  ASSERT_EQ(runProgram({"tar", "-tf", archive.string()}, root / "list.txt"), 0);
  std::vector<std::string> ours;
  ASSERT_EQ(getArchivedPathList(archive.string(), &ours), kTarSuccess);
  std::string expected;
  for (const std::string& name : ours) expected += name + "\n";
  EXPECT_EQ(readFile(root / "list.txt"), expected);

  fs::create_directories(root / "gnu");
  ASSERT_EQ(runProgram({"tar", "-xf", archive.string(), "-C", (root / "gnu").string()}), 0);
  expectSameTree(src, root / "gnu");
  // Stored as 0666 and 0777; GNU tar applies the umask except for root.
  const mode_t mask = umask(0);
  umask(mask);
  const unsigned applied = geteuid() == 0 ? 0 : mask;
  EXPECT_EQ(permissionsOf(root / "gnu/miniPOP_01/MIT.bin"), 0666u & ~applied);
  EXPECT_EQ(permissionsOf(root / "gnu/miniPOP_01/deep"), 0777u & ~applied);
}

TEST_F(TarInterop, WeExpandGnuTarUstarArchives) {
  const fs::path archive = root / "gnu.tar";
  ASSERT_EQ(runProgram({"tar", "--format=ustar", "-cf", archive.string(), "-C", src.string(), "miniPOP_01"}),
            0);
  fs::create_directories(root / "ours");
  std::vector<std::pair<std::string, std::string>> types;
  ASSERT_EQ(expandTarFile(archive.string(), (root / "ours").string(), kTarRestorePermissions, &types),
            kTarSuccess);
  expectSameTree(src, root / "ours");
  EXPECT_EQ(permissionsOf(root / "ours/miniPOP_01/MIT.bin"), permissionsOf(src / "miniPOP_01/MIT.bin"));
  std::vector<std::string> names;
  ASSERT_EQ(getArchivedPathList(archive.string(), &names), kTarSuccess);
  EXPECT_EQ(names.size(), types.size());
  EXPECT_EQ(names.front(), "miniPOP_01/");
}

}  // namespace
}  // namespace velmora::tarlib::test
