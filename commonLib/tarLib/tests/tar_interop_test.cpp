// Interchange with GNU tar and bsdtar: what one writes, the other lists and expands to the same
// bytes, permissions and times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "comlog/log_capture.h"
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

bool bsdtarInstalled() { return runProgram({"bsdtar", "--version"}) == 0; }

// bsdtar ends number fields with a space; "tar -C dir ." stores "./" and names below "./"; either
// program stores a named member "./x" as it is. All expand to the tree the program itself makes.
TEST_F(TarInterop, BsdtarArchivesAndDotNamesExpandWhereTheProgramsPutThem) {
  if (!bsdtarInstalled()) GTEST_SKIP() << "bsdtar is not installed (Debian package libarchive-tools)";
  const std::string folder = (src / "miniPOP_01").string();
  const struct {
    const char* label;
    std::vector<std::string> create;  // followed by the archive path
    std::vector<std::string> members;
    fs::path expected;  // the tree the archive holds
  } cases[] = {
      {"bsdtar", {"bsdtar", "-C", src.string(), "-cf"}, {"miniPOP_01"}, src},
      {"bsdtar ustar", {"bsdtar", "--format=ustar", "-C", src.string(), "-cf"}, {"miniPOP_01"}, src},
      {"bsdtar of .", {"bsdtar", "-C", folder, "-cf"}, {"."}, folder},
      {"GNU tar of .", {"tar", "-C", folder, "-cf"}, {"."}, folder},
      {"GNU tar of ./miniPOP_01",
       {"tar", "--format=ustar", "-C", src.string(), "-cf"},
       {"./miniPOP_01"},
       src},
      {"bsdtar of ./miniPOP_01", {"bsdtar", "-C", src.string(), "-cf"}, {"./miniPOP_01"}, src},
  };
  int index = 0;
  for (const auto& c : cases) {
    const std::string number = std::to_string(++index);
    const fs::path archive = root / (number + ".tar");
    std::vector<std::string> create = c.create;
    create.push_back(archive.string());
    create.insert(create.end(), c.members.begin(), c.members.end());
    ASSERT_EQ(runProgram(create), 0) << c.label;
    const fs::path theirs = root / ("theirs " + number);
    const fs::path ours = root / ("ours " + number);
    fs::create_directories(theirs);
    fs::create_directories(ours);
    ASSERT_EQ(runProgram({c.create[0], "-xf", archive.string(), "-C", theirs.string()}), 0) << c.label;
    velmora::comlog::test::LogCapture log;
    ASSERT_EQ(expandTarFile(archive.string(), ours.string(), kTarRestorePermissions, nullptr), kTarSuccess)
        << c.label;
    EXPECT_EQ(snapshot(ours), snapshot(theirs)) << c.label;
    expectSameTree(c.expected, ours);
    const fs::path file = ours / fs::relative(src / "miniPOP_01/MIT.bin", c.expected);
    EXPECT_EQ(permissionsOf(file), permissionsOf(src / "miniPOP_01/MIT.bin")) << c.label;
  }
}

// Written by the real programs with -P, which keeps such names as given (in ustar form, where the
// long absolute path of the test's folder needs no extension entry): a name with ".." or an
// absolute one is still refused, and nothing is expanded.
TEST_F(TarInterop, ParentStepsAndAbsoluteNamesFromEitherProgramAreRefused) {
  if (!bsdtarInstalled()) GTEST_SKIP() << "bsdtar is not installed (Debian package libarchive-tools)";
  writeFileAt(root / "outside.txt", "outside", 1600000030);
  const std::string absolute = (root / "outside.txt").string();
  for (const char* program : {"tar", "bsdtar"}) {
    for (const std::string& member : {std::string("../../outside.txt"), absolute}) {
      const std::string label = std::string(program) + " " + member;
      const fs::path archive = root / "refused.tar";
      ASSERT_EQ(runProgram({program, "-P", "--format=ustar", "-C", (src / "miniPOP_01").string(), "-cf",
                            archive.string(), member}),
                0)
          << label;
      const fs::path dest = root / "dest";
      fs::remove_all(dest);
      fs::create_directories(dest);
      velmora::comlog::test::LogCapture log;
      EXPECT_EQ(expandTarFile(archive.string(), dest.string(), 0, nullptr), kTarFailure) << label;
      EXPECT_TRUE(fs::is_empty(dest)) << label;
      EXPECT_EQ(readFile(root / "outside.txt"), "outside") << label;
      bool said = false;
      for (const auto& line : log.lines())
        said = said || line.text.find("leaves the destination folder") != std::string::npos;
      EXPECT_TRUE(said) << label;
    }
  }
}

// Times before 1970 and after 2242 do not fit the octal field: GNU tar's own format keeps them in
// base 256 and they are set as stored; the pax form both programs use otherwise is an extension
// entry, refused as a whole rather than expanded with a wrong time.
TEST_F(TarInterop, TimesBefore1970AndAfter2242AreSetOrTheArchiveRefused) {
  if (!bsdtarInstalled()) GTEST_SKIP() << "bsdtar is not installed (Debian package libarchive-tools)";
  constexpr int64_t k1960 = -315619200, k2300 = 10413792000;
  writeFileAt(src / "times/old.txt", "old", k1960);
  writeFileAt(src / "times/new.txt", "new", k2300);
  struct timespec t[2] = {{k1960, 0}, {k1960, 0}};
  utimensat(AT_FDCWD, (src / "times").c_str(), t, 0);
  ASSERT_EQ(mtimeOf(src / "times/old.txt"), k1960) << "the file system cannot hold the time";
  ASSERT_EQ(mtimeOf(src / "times/new.txt"), k2300) << "the file system cannot hold the time";
  const struct {
    const char* label;
    std::vector<std::string> create;
    bool expands;
  } cases[] = {
      {"GNU tar, GNU format", {"tar", "--format=gnu"}, true},
      {"GNU tar, pax format", {"tar", "--format=posix"}, false},
      {"bsdtar, pax format", {"bsdtar"}, false},
  };
  for (const auto& c : cases) {
    const fs::path archive = root / (std::string(c.label) + ".tar");
    std::vector<std::string> create = c.create;
    create.insert(create.end(), {"-C", src.string(), "-cf", archive.string(), "times"});
    ASSERT_EQ(runProgram(create), 0) << c.label;
    const fs::path dest = root / ("ours " + std::string(c.label));
    fs::create_directories(dest);
    velmora::comlog::test::LogCapture log;
    const int result = expandTarFile(archive.string(), dest.string(), 0, nullptr);
    if (c.expands) {
      ASSERT_EQ(result, kTarSuccess) << c.label;
      EXPECT_EQ(mtimeOf(dest / "times/old.txt"), k1960) << c.label;
      EXPECT_EQ(mtimeOf(dest / "times/new.txt"), k2300) << c.label;
      EXPECT_EQ(mtimeOf(dest / "times"), k1960) << c.label;
    } else {
      EXPECT_EQ(result, kTarFailure) << c.label;
      EXPECT_TRUE(fs::is_empty(dest)) << c.label;
      EXPECT_FALSE(log.lines().empty()) << c.label;
    }
  }
}

// Long paths (kept in the prefix field of a ustar header) and UTF-8 names land where GNU tar
// itself puts them, in both of its formats; the long name GNU's own format stores in an extra
// entry is refused as unsupported, never expanded elsewhere.
TEST_F(TarInterop, GnuTarArchivesExpandWhereGnuTarPutsThem) {
  const std::string longFolder = "gbasic/" + std::string(60, 'f') + "/" + std::string(40, 'g');
  const std::string longLeaf = std::string(90, 'n') + ".txt";
  writeFileAt(src / "tree" / longFolder / longLeaf, "deep", 1600000010);
  writeFileAt(src / "tree/short.txt", "short", 1600000011);
  writeFileAt(src / "utf8/größe/媒体.txt", "utf8", 1600000012);
  writeFileAt(src / "tree" / longLeaf, "top-level file of the same name", 1600000013);
  struct Case {
    const char* format;
    const char* folder;
    std::string deepest;
    bool expands;
  } const cases[] = {
      {"ustar", "tree", longFolder + "/" + longLeaf, true},
      {"ustar", "utf8", "größe/媒体.txt", true},
      {"gnu", "utf8", "größe/媒体.txt", true},
      {"gnu", "tree", "", false},  // the long path needs a long-name entry in this format
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.format) + " " + c.folder;
    const fs::path archive = root / (label + ".tar");
    ASSERT_EQ(runProgram({"tar", std::string("--format=") + c.format, "-cf", archive.string(), "-C",
                          src.string(), c.folder}),
              0)
        << label;
    const fs::path gnu = root / ("gnu " + label);
    const fs::path ours = root / ("ours " + label);
    fs::create_directories(gnu);
    fs::create_directories(ours);
    ASSERT_EQ(runProgram({"tar", "-xf", archive.string(), "-C", gnu.string()}), 0) << label;
    velmora::comlog::test::LogCapture log;
    const int result = expandTarFile(archive.string(), ours.string(), 0, nullptr);
    if (c.expands) {
      EXPECT_EQ(result, kTarSuccess) << label;
      EXPECT_EQ(snapshot(ours), snapshot(gnu)) << label;
      EXPECT_EQ(snapshot(ours / c.folder), snapshot(src / c.folder)) << label;
      std::vector<std::string> names;
      ASSERT_EQ(getArchivedPathList(archive.string(), &names), kTarSuccess) << label;
      EXPECT_NE(std::find(names.begin(), names.end(), std::string(c.folder) + "/" + c.deepest), names.end())
          << label;
    } else {
      EXPECT_EQ(result, kTarFailure) << label;
      EXPECT_TRUE(fs::is_empty(ours)) << label;
      bool said = false;
      for (const auto& line : log.lines())
        said = said || line.text.find("long-name entries are not supported") != std::string::npos;
      EXPECT_TRUE(said) << label;
    }
  }
}

// The size stamp goes where a standard writer keeps a long path's leading folders: an archive
// whose first entry keeps its path there is refused rather than given a damaged name.
TEST_F(TarInterop, AFirstEntryWithAPrefixIsNotStamped) {
  const std::string deep = "miniPOP_01/" + std::string(70, 'f') + "/" + std::string(60, 'n') + ".bin";
  writeFileAt(src / deep, "deep", 1600000020);
  const fs::path archive = root / "prefixed.tar";
  ASSERT_EQ(runProgram({"tar", "--format=ustar", "-cf", archive.string(), "-C", src.string(), deep}), 0);
  std::vector<std::string> names;
  ASSERT_EQ(getArchivedPathList(archive.string(), &names), kTarSuccess);
  EXPECT_EQ(names, std::vector<std::string>{deep});
  EXPECT_EQ(remakeTarFile(archive.string(), (root / "sorted.tar").string(), {"MIT"}, 1), kTarFailure);
  EXPECT_FALSE(fs::exists(root / "sorted.tar"));
}

// An archive path that is a FIFO is refused at once rather than waited on for good.
TEST_F(TarInterop, AFifoAtTheArchivePathIsRefusedWithoutWaiting) {
  const fs::path fifo = root / "archive.tar";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(root / "d");
  alarm(20);  // a wait on the FIFO ends the run instead of hanging it
  std::vector<std::string> names;
  std::string type;
  EXPECT_NE(expandTarFile(fifo.string(), (root / "d").string(), 0, nullptr), kTarSuccess);
  EXPECT_NE(getArchivedPathList(fifo.string(), &names), kTarSuccess);
  EXPECT_NE(getMinipopType(fifo.string(), &type), kTarSuccess);
  EXPECT_NE(remakeTarFile(fifo.string(), (root / "out.tar").string(), {"MIT"}, 1), kTarSuccess);
  alarm(0);
  EXPECT_FALSE(fs::exists(root / "out.tar"));
}

}  // namespace
}  // namespace velmora::tarlib::test
