// mini-POP exports of the staged plug-in: the prefix of the type string, archiving, spreading,
// reordering and the list of stored names, and the codes that replace the tar library's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "pipsMedia/media_test_support.h"
#include "tarLib/tar_lib.h"
#include "test_env.h"
#include "velmora/media_minipop.h"

namespace velmora::pipsmedia::test {
namespace {

namespace fs = std::filesystem;
using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

// Runs the mini-POP exports through function pointers bound by the shared plug-in loader, working
// on real tar files in the current test's folder. The fixture fetches the pointers before a test,
// makes a small source folder, and lists an archive's names through the plug-in's own reader. The
// tests cover decoding the type string, a round trip of archive, sort and spread, the code each
// kind of failure gives, and the ownership of returned lists. Records and lists come from the
// plug-in, so they go back through the matching release export after their values have been
// checked or copied.
class MiniPop : public ::testing::Test {
 protected:
  void SetUp() override {
    MediaPlugin& media = plugin();
    // A fatal failure in SetUp keeps gtest from running the test body, so an export that did not
    // bind never leads to a call through a null pointer.
    ASSERT_TRUE(media.complete) << media.missing;
    readInfo = media.ReadMiniPOPInfo;
    releaseInfo = media.ReleaseMiniPopInfo;
    spread = media.SpreadMiniPOP;
    archive = media.ArchiveMiniPOP;
    sort = media.SortFileOrderOnMiniPOP;
    readPaths = media.ReadArchivedPaths;
    releasePaths = media.ReleaseArchivedPaths;
    releaseInfoEx = media.ReleaseMiniPopInfoEx;
  }

  // A mini-POP folder as a printer sends it, in a listing order of our choosing.
  fs::path makeSource() {
    // The sizes are picked for tar's 512-byte blocks: 6 bytes fill part of one block, while 1000
    // and 769 bytes both round up to 1024. The offset checked after sorting depends on them.
    const fs::path source = root / "source";
    writeFile(source / "miniPOP_0102A1B2/HMN.xml", "<hmn/>");
    writeFile(source / "miniPOP_0102A1B2/HMI2.xml", std::string(1000, 'i'));
    writeFile(source / "miniPOP_0102A1B2/MIT.bin", std::string(769, 'm'));
    return source;
  }

  std::vector<std::string> paths(const fs::path& tar) {
    archivedPathInfo* list = nullptr;
    unsigned count = 0;
    std::vector<std::string> names;
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
    // On failure the count stays 0 and an empty list comes back.
    EXPECT_EQ(readPaths(tar.c_str(), &list, &count), 0);
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_EQ(list[i].index, i);
      // Copied into a std::string because the release below ends the life of the plug-in's own
      // text.
      names.emplace_back(list[i].path);
    }
    if (list) releasePaths(list, count);
    return names;
  }

  fs::path root = currentTestRoot();
  PFN_ReadMiniPOPInfo readInfo = nullptr;
  PFN_ReleaseMiniPopInfo releaseInfo = nullptr;
  PFN_SpreadMiniPOP spread = nullptr;
  PFN_ArchiveMiniPOP archive = nullptr;
  PFN_SortFileOrderOnMiniPOP sort = nullptr;
  PFN_ReadArchivedPaths readPaths = nullptr;
  PFN_ReleaseArchivedPaths releasePaths = nullptr;
  PFN_ReleaseMiniPopInfoEx releaseInfoEx = nullptr;
};

TEST_F(MiniPop, DecodesThePrefixOfTheTypeString) {
  // The numbers default to 0, so a row for a refused string gives just the text and the code.
  struct Case {
    std::string type;
    int result;
    unsigned type_ = 0, version = 0, usbId = 0, formatVersion = 0, linkGroup = 0;
  };
  // The string splits by position: two digits of type, two of version, four hexadecimal digits of
  // usbId, then optionally two of format version and two of link group. "0102A1B20305" gives 1, 2,
  // 0xA1B2, 3 and 5. An absent optional pair reads as 0, but a malformed one such as "0X" fails
  // the whole string.
  const Case cases[] = {
      {"0102A1B20305", 0, 1, 2, 0xA1B2, 3, 5},
      {"0102A1B2", 0, 1, 2, 0xA1B2, 0, 0},
      {"0102A1B203", 0, 1, 2, 0xA1B2, 3, 0},
      {"0102A1B20305 (extra)", 0, 1, 2, 0xA1B2, 3, 5},  // only the first 12 decode
      {"99990000", 0, 99, 99, 0, 0, 0},
      {"0102A1G2", 1},  // usbId is not hexadecimal
      {"01", 1},        // minipopVersion missing
      {"0102A1B20X", 1},
      {"", 1},
  };
  const fs::path file = root / "f";
  writeFile(file, "x");
  const fs::path tar = root / "t.tar";
  for (const Case& c : cases) {
    // The tar library must store even the malformed strings, so that a refusal below comes from
    // the decoding and not from the archiving.
    ASSERT_EQ(velmora::tarlib::archiveTarFile({file.string()}, tar.string(), c.type), 0) << c.type;
    miniPOPInfo* info = nullptr;
    ASSERT_EQ(readInfo(tar.c_str(), &info), c.result) << c.type;
    if (c.result != 0) {
      EXPECT_EQ(info, nullptr) << c.type;
      continue;
    }
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->type, c.type_) << c.type;
    EXPECT_EQ(info->minipopVersion, c.version) << c.type;
    EXPECT_EQ(info->usbId, c.usbId) << c.type;
    EXPECT_EQ(info->minipopFormatVersion, c.formatVersion) << c.type;
    EXPECT_EQ(info->calibLinkGroup, c.linkGroup) << c.type;
    // The prefix keeps the whole stored text, including " (extra)", though the numbers come from
    // its first 12 characters.
    EXPECT_STREQ(info->prefix, c.type.c_str());
    EXPECT_EQ(releaseInfo(info), 0);
  }
  miniPOPInfo* info = nullptr;
  EXPECT_EQ(readInfo((root / "missing.tar").c_str(), &info), 1);
  EXPECT_EQ(readInfo(nullptr, &info), 6);
  EXPECT_EQ(readInfo(tar.c_str(), nullptr), 6);
  EXPECT_EQ(releaseInfo(nullptr), 6);
}

TEST_F(MiniPop, ArchivesSpreadsAndSortsAMiniPop) {
  const fs::path source = makeSource();
  const fs::path tar = root / "minipop.tar";
  ASSERT_EQ(archive(source.c_str(), tar.c_str(), "0102A1B20305"), 0);
  // The folder itself is not stored: its entries are the top-level entries.
  std::vector<std::string> names = paths(tar);
  // One folder entry and three files. Just the folder's position is checked before sorting,
  // because the files may come in whatever order the folder is listed.
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "miniPOP_0102A1B2/");

  char dest[256];
  // The export takes its destination as a non-const char*, hence a writable buffer instead of
  // c_str().
  std::snprintf(dest, sizeof dest, "%s", (root / "sorted.tar").c_str());
  ASSERT_EQ(sort(tar.c_str(), dest, 1), 0);
  EXPECT_EQ(paths(dest), (std::vector<std::string>{"miniPOP_0102A1B2/", "miniPOP_0102A1B2/MIT.bin",
                                                   "miniPOP_0102A1B2/HMI2.xml", "miniPOP_0102A1B2/HMN.xml"}));
  // Ordered part 512 + 1536 + 1536 + 1024 = 4608, stamped after the 12-character prefix.
  EXPECT_EQ(readFile(dest).substr(346, 22), std::string("0102A1B20305"
                                                        "8064\0\0\0\0"
                                                        "01",
                                                        22));
  miniPOPInfo* info = nullptr;
  // Read again after sorting: the length stamped behind the prefix must not disturb the decoded
  // fields.
  ASSERT_EQ(readInfo(dest, &info), 0);
  EXPECT_EQ(info->calibLinkGroup, 5);
  releaseInfo(info);

  // In place, and a version other than 1 touches nothing.
  const std::string before = readFile(tar);
  // Source and destination are now the same path. The refused version comes first, while the bytes
  // saved above still describe the archive.
  std::snprintf(dest, sizeof dest, "%s", tar.c_str());
  EXPECT_EQ(sort(tar.c_str(), dest, 2), 6);
  EXPECT_EQ(readFile(tar), before);
  EXPECT_EQ(sort(tar.c_str(), dest, 1), 0);
  EXPECT_EQ(paths(tar)[1], "miniPOP_0102A1B2/MIT.bin");

  fs::create_directories(root / "spread");
  ASSERT_EQ(spread(tar.c_str(), (root / "spread").c_str()), 0);
  // Exactly 769 bytes come back, so the zero padding of the last tar block is not written out.
  EXPECT_EQ(readFile(root / "spread/miniPOP_0102A1B2/MIT.bin"), std::string(769, 'm'));
  EXPECT_EQ(readFile(root / "spread/miniPOP_0102A1B2/HMN.xml"), "<hmn/>");
}

TEST_F(MiniPop, FailuresBecomeTheExportsOwnCodes) {
  const fs::path source = makeSource();
  const fs::path tar = root / "t.tar";
  fs::create_directories(root / "holds_empty/empty");
  fs::create_directories(root / "empty");
  // The calls run while this array is being built, in the order of the rows, and the loop further
  // down merely compares the stored results. The folders they need must therefore exist before
  // this point.
  const struct {
    const char* label;
    int result;
    int expected;
  } cases[] = {
      {"archive: not a folder", archive((root / "nowhere").c_str(), tar.c_str(), "01"), 3005},
      {"archive: empty folder", archive((root / "empty").c_str(), tar.c_str(), "01"), 3005},
      {"archive: an empty sub-folder", archive((root / "holds_empty").c_str(), tar.c_str(), "01"), 3005},
      {"archive: bad type", archive(source.c_str(), tar.c_str(), "01*"), 3005},
      {"archive: null", archive(nullptr, tar.c_str(), "01"), 6},
      {"spread: missing archive", spread((root / "nowhere.tar").c_str(), root.c_str()), 3006},
      {"spread: null", spread(tar.c_str(), nullptr), 6},
      {"sort: missing archive", sort((root / "nowhere.tar").c_str(), const_cast<char*>(tar.c_str()), 1),
       3010},
      {"sort: null", sort(nullptr, const_cast<char*>(tar.c_str()), 1), 6},
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, c.expected) << c.label;
  // Neither the refused archive calls nor the failed sorts may leave a file at their destination.
  EXPECT_FALSE(fs::exists(tar));

  // A hostile archive spreads nothing outside the destination.
  ASSERT_EQ(velmora::tarlib::archiveTarFile({(source / "miniPOP_0102A1B2/MIT.bin").string()},
                                            (root / "evil.tar").string(), ""),
            0);
  std::string evil = readFile(root / "evil.tar");
  // The name field opens the header. The eleven bytes are the ten characters of the new name and
  // the NUL that ends it, whatever the old name left behind.
  std::memcpy(evil.data(), "../MIT.bin\0", 11);
  // A tar checksum is the sum of the 512 header bytes with its own eight bytes, at offset 148,
  // counted as spaces.
  std::memset(evil.data() + 148, ' ', 8);  // the checksum again, so that only the name is wrong
  unsigned sum = 0;
  for (int i = 0; i < 512; ++i) sum += static_cast<unsigned char>(evil[i]);
  // Writes six octal digits and a NUL; the eighth byte keeps the space set above, which is the
  // usual layout of this field.
  std::snprintf(evil.data() + 148, 8, "%06o", sum);
  writeFile(root / "evil.tar", evil);
  fs::create_directories(root / "spread");
  EXPECT_EQ(spread((root / "evil.tar").c_str(), (root / "spread").c_str()), 3006);
  // "../MIT.bin" taken from the "spread" folder would land here, directly in the test's root.
  EXPECT_FALSE(fs::exists(root / "MIT.bin"));
}

// A FIFO at the archive path of any of the four exports is refused, never waited on.
TEST_F(MiniPop, AFifoAtTheArchivePathIsRefusedAtOnce) {
  const fs::path fifo = root / "fifo.tar";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(root / "spread");
  // SIGALRM is left at its default action, which ends the process. Opening a FIFO for reading
  // normally blocks until a writer appears, and here none does.
  alarm(20);  // a wait on the FIFO ends the run instead of hanging it
  miniPOPInfo* info = nullptr;
  archivedPathInfo* list = nullptr;
  unsigned count = 0;
  char dest[256];
  std::snprintf(dest, sizeof dest, "%s", (root / "sorted.tar").c_str());
  EXPECT_EQ(readInfo(fifo.c_str(), &info), 1);
  EXPECT_EQ(spread(fifo.c_str(), (root / "spread").c_str()), 3006);
  EXPECT_EQ(sort(fifo.c_str(), dest, 1), 3010);
  EXPECT_EQ(readPaths(fifo.c_str(), &list, &count), 1);
  alarm(0);
  EXPECT_EQ(info, nullptr);
  EXPECT_TRUE(fs::is_empty(root / "spread"));
  EXPECT_FALSE(fs::exists(root / "sorted.tar"));
}

TEST_F(MiniPop, ListsStoredNames) {
  // Starting from values that are neither null nor 0 shows that the call itself clears both
  // outputs when it finds no names.
  archivedPathInfo* list = reinterpret_cast<archivedPathInfo*>(1);
  unsigned count = 99;
  EXPECT_EQ(readPaths((root / "missing.tar").c_str(), &list, &count), 31);
  // Two zero blocks are the end mark of a tar file, so this is a complete archive without entries
  // and gives 10. A single zero block, as in "cut.tar" below, gives 1.
  writeFile(root / "ends.tar", std::string(1024, '\0'));
  EXPECT_EQ(readPaths((root / "ends.tar").c_str(), &list, &count), 10);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(count, 0u);
  writeFile(root / "cut.tar", std::string(512, '\0'));
  EXPECT_EQ(readPaths((root / "cut.tar").c_str(), &list, &count), 1);
  EXPECT_EQ(readPaths(nullptr, &list, &count), 6);
  EXPECT_EQ(readPaths((root / "ends.tar").c_str(), &list, nullptr), 6);
  releasePaths(nullptr, 3);  // logged, nothing else

  // The media-quality list's release frees each record's texts and the list itself.
  auto* records = static_cast<MINIPOP_INFO_EX*>(std::calloc(2, sizeof(MINIPOP_INFO_EX)));
  records[0].info.prefix = new char[13]{"0102A1B20305"};
  records[0].folderPath = strdup("miniPOP_0102A1B2");
  releaseInfoEx(records, 2);
  releaseInfoEx(nullptr, 1);
}

}  // namespace
}  // namespace velmora::pipsmedia::test
