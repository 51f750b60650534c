// Reordering an archive by words and the size stamp in its first header.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/temp_files.h"
#include "tar_fixture.h"
#include "tar_internal.h"
#include "tar_io.h"
#include "test_env.h"

namespace velmora::tarlib::test {
namespace {

using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

const std::vector<std::string> kMiniPopWords = {"miniPOP_", "MIT", "HMI1", "HMI2", "HMI3", "HMN"};

class TarRemake : public ::testing::Test {
 protected:
  fs::path root = currentTestRoot();
  fs::path source = root / "src.tar";

  // A mini-POP in listing order: folder, HMN.xml (500), HMI2.xml (1000), MIT.bin (769), other.
  void writeMiniPop() {
    writeFile(source, rawArchive({{"miniPOP_0102A1B2/", "", '5'},
                                  {"miniPOP_0102A1B2/HMN.xml", std::string(500, 'N')},
                                  {"miniPOP_0102A1B2/HMI2.xml", std::string(1000, 'I')},
                                  {"miniPOP_0102A1B2/MIT.bin", std::string(769, 'M')},
                                  {"miniPOP_0102A1B2/notes.txt", "other"}},
                                 2, "0102A1B20305"));
  }

  std::vector<std::string> names(const fs::path& archive) {
    std::vector<std::string> list;
    EXPECT_EQ(getArchivedPathList(archive.string(), &list), kTarSuccess);
    return list;
  }
};

TEST_F(TarRemake, PutsAMiniPopInOrderAndStampsItsLength) {
  writeMiniPop();
  const fs::path dest = root / "sorted.tar";
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), kMiniPopWords, 1), kTarSuccess);
  EXPECT_EQ(names(dest), (std::vector<std::string>{"miniPOP_0102A1B2/", "miniPOP_0102A1B2/MIT.bin",
                                                   "miniPOP_0102A1B2/HMI2.xml", "miniPOP_0102A1B2/HMN.xml",
                                                   "miniPOP_0102A1B2/notes.txt"}));
  // The ordered part: 512 + 1536 + 1536 + 1024 = 4608 bytes, stamped units digit first.
  const std::string data = readFile(dest);
  EXPECT_EQ(data.substr(346, 12), "0102A1B20305");
  EXPECT_EQ(data.substr(358, 8), std::string("8064\0\0\0\0", 8));
  EXPECT_EQ(data.substr(366, 2), "01");
  HEADERINFO first;
  std::memcpy(&first, data.data(), sizeof first);
  EXPECT_EQ(checkTarFormat(first), kTarSuccess);
  // Content travels with its entry.
  fs::create_directories(root / "out");
  ASSERT_EQ(expandTarFile(dest.string(), (root / "out").string(), 0, nullptr), kTarSuccess);
  EXPECT_EQ(readFile(root / "out/miniPOP_0102A1B2/MIT.bin"), std::string(769, 'M'));
  EXPECT_EQ(readFile(root / "out/miniPOP_0102A1B2/notes.txt"), "other");
}

TEST_F(TarRemake, StampsVersionAndLengthEdges) {
  writeMiniPop();
  const std::string original = readFile(source);
  const fs::path dest = root / "d.tar";
  // Version 100 leaves offsets 366 and 367 as they were.
  std::string typed = original;
  typed[366] = 'Q';
  typed[367] = 'R';
  fixChecksum(&typed, 0);
  writeFile(source, typed);
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), kMiniPopWords, 100), kTarSuccess);
  EXPECT_EQ(readFile(dest).substr(366, 2), "QR");

  // Words that place nothing: the single digit 0; order unchanged.
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), {"nothing-matches"}, 7), kTarSuccess);
  EXPECT_EQ(readFile(dest).substr(358, 10), std::string("0\0\0\0\0\0\0\0"
                                                        "07",
                                                        10));
  EXPECT_EQ(names(dest), names(source));

  // An empty word places every entry: the stamp covers the whole archive but its end blocks.
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), {""}, 1), kTarSuccess);
  EXPECT_EQ(readFile(dest).substr(358, 8), std::string("2365\0\0\0\0", 8));  // 5632 bytes

  // A type text longer than the stamp's 12 characters is cut there.
  writeFile(source, rawArchive({{"x", "x"}}, 2, "0102A1B20305LONGER"));
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), {"x"}, 1), kTarSuccess);
  EXPECT_EQ(readFile(dest).substr(346, 22), std::string("0102A1B20305"
                                                        "4201\0\0\0\0"
                                                        "01",
                                                        22));
}

TEST_F(TarRemake, DuplicateNamesKeepTheirOwnContent) {
  writeFile(source, rawArchive({{"HMN.xml", "first"}, {"MIT.bin", "mit"}, {"HMN.xml", "second, longer"}}));
  const fs::path dest = root / "d.tar";
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), kMiniPopWords, 1), kTarSuccess);
  EntryList entries;
  ASSERT_EQ(getTarHeader(dest.string(), &entries), kTarSuccess);
  const std::string data = readFile(dest);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(storedName(entries[0].headerInfo), "MIT.bin");
  EXPECT_EQ(data.substr(entries[1].sourceOffset + 512, 5), "first");
  EXPECT_EQ(data.substr(entries[2].sourceOffset + 512, 14), "second, longer");
}

TEST_F(TarRemake, RewritesInPlaceUnderAnyNameAndKeepsTheSourceOnFailure) {
  writeMiniPop();
  const fs::path folder = root;
  ASSERT_EQ(chdir(folder.c_str()), 0);
  for (const std::string& dest :
       std::vector<std::string>{"src.tar", "./src.tar", (root / "src.tar").string()}) {
    writeMiniPop();
    ASSERT_EQ(remakeTarFile("src.tar", dest, kMiniPopWords, 1), kTarSuccess) << dest;
    EXPECT_EQ(names(source)[1], "miniPOP_0102A1B2/MIT.bin") << dest;
    EXPECT_EQ(readFile(source).substr(358, 4), "8064") << dest;
  }
  // Only the rewritten archive is left.
  std::vector<std::string> left;
  for (const auto& item : fs::directory_iterator(folder))
    if (item.is_regular_file()) left.push_back(item.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"src.tar"});

  // A damaged source or an unwritable destination leaves both as they were.
  const std::string before = readFile(source);
  writeFile(root / "bad.tar", rawArchive({{"a", "A"}}, 1));
  EXPECT_EQ(remakeTarFile((root / "bad.tar").string(), source.string(), kMiniPopWords, 1), kTarFailure);
  EXPECT_EQ(remakeTarFile((root / "missing.tar").string(), source.string(), kMiniPopWords, 1), kTarNotFound);
  EXPECT_EQ(remakeTarFile(source.string(), (root / "no/such/folder.tar").string(), kMiniPopWords, 1),
            kTarFailure);
  EXPECT_EQ(readFile(source), before);
  writeFile(root / "empty.tar", std::string(1024, '\0'));
  EXPECT_EQ(remakeTarFile((root / "empty.tar").string(), source.string(), kMiniPopWords, 1), kTarFailure);
  EXPECT_EQ(readFile(source), before);
}

// A rewrite killed before its rename leaves its temporary file; the next write of the same
// archive removes what writers that are gone left, and keeps a running writer's file.
TEST_F(TarRemake, TemporaryFilesOfKilledRewritesAreRemovedByTheNext) {
  writeMiniPop();
  const fs::path dest = root / "sorted.tar";
  TempFileBeside running;
  ASSERT_TRUE(running.create(AT_FDCWD, dest.string()));
  for (int killed = 0; killed < 3; ++killed) {
    const pid_t child = fork();
    if (child == 0) {
      // Ends without removing its file, as a killed writer does.
      std::string path;
      _exit(platform::createTempFileBeside(dest.string(), 0666, &path) >= 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
  }
  auto files = [&] {
    size_t count = 0;
    for (const auto& item : fs::directory_iterator(root)) count += item.is_regular_file();
    return count;
  };
  EXPECT_EQ(files(), 5u);  // the source, three left behind, the running writer's
  ASSERT_EQ(remakeTarFile(source.string(), dest.string(), kMiniPopWords, 1), kTarSuccess);
  EXPECT_EQ(files(), 3u);  // the source, the result, the running writer's
  EXPECT_TRUE(fs::exists(running.path()));
  ASSERT_EQ(archiveTarFile({(root / "src.tar").string()}, dest.string(), ""), kTarSuccess);
  EXPECT_EQ(files(), 3u);
}

TEST(TarRemakeHelpers, LastDirectoryName) {
  const std::pair<const char*, const char*> cases[] = {{"a/b/c", "c"}, {"a/b/", "b"}, {"name", "name"},
                                                       {"", ""},       {"a//", ""},   {"/", ""}};
  for (const auto& [path, expected] : cases) EXPECT_EQ(GetLastDirectoryName(path), expected) << path;
}

}  // namespace
}  // namespace velmora::tarlib::test
