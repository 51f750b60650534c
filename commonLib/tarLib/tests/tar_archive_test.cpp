// Writing, listing and expanding archives: the byte layout, the name and type checks, the folder
// walk, and what expansion restores.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tar_fixture.h"
#include "tar_internal.h"
#include "test_env.h"

namespace velmora::tarlib::test {
namespace {

using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

// Gives each test its own paths. The archive path is built from root, so root must stay declared
// first. Nothing creates the archive here, and bytes() reads the file afresh on each call, so it
// reflects the latest write.
class TarArchive : public ::testing::Test {
 protected:
  fs::path root = currentTestRoot();
  fs::path archive = root / "out.tar";
  std::string bytes() const { return readFile(archive); }
};

TEST_F(TarArchive, LaysOutHeadersContentAndEndBlocks) {
  // One byte over a 512-byte block, so the file needs a second block that is almost all padding.
  // The empty file after it shows that a size of 0 adds no content block.
  writeFileAt(root / "src/a513", std::string(513, 'x'), 1700000123);
  writeFileAt(root / "src/empty", "", 1700000456);
  ASSERT_EQ(archiveTarFile({(root / "src/a513").string(), (root / "src/empty").string()}, archive.string(),
                           "0102A1B20305"),
            kTarSuccess);
  const std::string data = bytes();
  // 513 bytes: one header and two content blocks, the last 511 bytes NUL; 0 bytes: no block.
  ASSERT_EQ(data.size(), 512u + 1024u + 512u + 1024u);
  // Content fills bytes 512 to 1024 and padding runs to 1535. The second header takes 1536 to
  // 2047, and the two end blocks follow from 2048.
  EXPECT_EQ(data.substr(512, 513), std::string(513, 'x'));
  EXPECT_EQ(data.substr(1025, 511), std::string(511, '\0'));
  EXPECT_EQ(data.substr(2048), std::string(1024, '\0'));

  const char* first = data.data();
  EXPECT_STREQ(first, "a513");
  // The explicit lengths here and below make the closing NUL part of the comparison; a plain C
  // string would stop before it.
  EXPECT_EQ(std::string(first + 100, 8), std::string("0100666\0", 8));
  // 513 is 1001 in octal, padded with zeros to eleven digits.
  EXPECT_EQ(std::string(first + 124, 12), std::string("00000001001\0", 12));
  EXPECT_STREQ(first + 136, "14524770573");  // 1700000123 in octal, unpadded
  EXPECT_EQ(first[156], '0');
  // The literal is split because an octal escape takes up to three digits: written in one piece,
  // the two zeros would be read as part of the NUL.
  EXPECT_EQ(std::string(first + 257, 8), std::string("ustar\0"
                                                     "00",
                                                     8));
  EXPECT_STREQ(first + 346, "0102A1B20305");
  // The checksum is seven digits and a NUL. A header's 512 bytes add up to at most 130560, six
  // octal digits, so the leading digit is a zero.
  EXPECT_EQ(first[148 + 7], '\0');
  EXPECT_EQ(std::string(first + 148, 1), "0");  // seven zero-padded digits

  const char* second = data.data() + 1536;
  EXPECT_EQ(std::string(second + 124, 12), std::string("00000000000\0", 12));
  EXPECT_EQ(second[346], '\0') << "only the first header carries the type";

  HEADERINFO parsed;
  std::memcpy(&parsed, first, sizeof parsed);
  EXPECT_EQ(checkTarFormat(parsed), kTarSuccess);
  // The old element must be gone afterwards: the list is replaced, not appended to.
  std::vector<std::string> names{"stale"};
  ASSERT_EQ(getArchivedPathList(archive.string(), &names), kTarSuccess);
  EXPECT_EQ(names, (std::vector<std::string>{"a513", "empty"}));
}

TEST_F(TarArchive, FolderTreeRoundTripsWithTimes) {
  writeFileAt(root / "src/miniPOP_x/MIT.bin", std::string(769, '\x7f'), 1600000000);
  writeFileAt(root / "src/miniPOP_x/sub/HMN.xml", "<hmn/>", 1600000100);
  writeFileAt(root / "src/top.txt", "top", 1600000200);
  // Folder times are set once the files exist, because creating an item in a folder changes that
  // folder's time. Expansion faces the same order, which the folder checks below rely on.
  struct timespec t[2] = {{1500000000, 0}, {1500000000, 0}};
  utimensat(AT_FDCWD, (root / "src/miniPOP_x/sub").c_str(), t, 0);
  utimensat(AT_FDCWD, (root / "src/miniPOP_x").c_str(), t, 0);
  // One target ends in a slash and the other has a "./" step. Neither may show in the stored
  // names, which start at the target's own last part.
  ASSERT_EQ(archiveTarFile({(root / "src/miniPOP_x/").string(), (root / "src/./top.txt").string()},
                           archive.string(), ""),
            kTarSuccess);

  std::vector<std::string> names;
  ASSERT_EQ(getArchivedPathList(archive.string(), &names), kTarSuccess);
  // Two folders and three files: the folders inside a target get entries of their own.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names.front(), "miniPOP_x/") << "a folder comes before its content";
  EXPECT_EQ(names.back(), "top.txt");

  fs::create_directories(root / "dest");
  std::vector<std::pair<std::string, std::string>> types{{"stale", "stale"}};
  ASSERT_EQ(expandTarFile(archive.string(), (root / "dest").string(), 0, &types), kTarSuccess);
  ASSERT_EQ(types.size(), 5u);
  EXPECT_EQ(types[0], (std::pair<std::string, std::string>{"miniPOP_x/", ""}));
  // Comparing whole trees also catches items that are missing or extra, which checks on single
  // files would not.
  EXPECT_EQ(snapshot(root / "dest"), snapshot(root / "src"));
  EXPECT_EQ(mtimeOf(root / "dest/miniPOP_x/MIT.bin"), 1600000000);
  EXPECT_EQ(mtimeOf(root / "dest/miniPOP_x/sub"), 1500000000) << "folder times are set after their content";
  EXPECT_EQ(mtimeOf(root / "dest/miniPOP_x"), 1500000000);

  // Expanding again over the same items replaces files and accepts folders.
  writeFile(root / "dest/top.txt", "changed, and longer than before");
  // The file now on disk is longer than the archived one, so a tail of the old text would show if
  // it were overwritten without being cut. The trailing slash on the destination must make no
  // difference.
  ASSERT_EQ(expandTarFile(archive.string(), (root / "dest/").string(), 0, nullptr), kTarSuccess);
  EXPECT_EQ(readFile(root / "dest/top.txt"), "top");
}

// Entries that leave a folder for a sibling, for a folder of the same name elsewhere, and come
// back: each file lands in its own folder, whatever the entry before it opened.
TEST_F(TarArchive, EntriesMovingBetweenFoldersLandInTheirOwn) {
  // Three folders are named x, under a, b and a/y, and a fourth lies at the top. Type '5' marks a
  // folder. The last entries return to a/x and a/y/x after others were visited, and each content
  // names its own path, so a misplaced file shows in the comparison.
  const std::vector<RawEntry> entries = {
      {"a/", "", '5'},      {"a/x/", "", '5'},
      {"a/x/f", "a-x"},     {"b/", "", '5'},
      {"b/x/", "", '5'},    {"b/x/f", "b-x"},
      {"a/y/", "", '5'},    {"a/y/x/", "", '5'},
      {"a/y/x/f", "a-y-x"}, {"x/", "", '5'},
      {"x/f", "x"},         {"a/x/g", "a-x again"},
      {"top", "top"},       {"a/y/x/g", "a-y-x again"},
  };
  writeFile(archive, rawArchive(entries));
  fs::create_directories(root / "dest");
  ASSERT_EQ(expandTarFile(archive.string(), (root / "dest").string(), 0, nullptr), kTarSuccess);
  // Listed in path order rather than archive order, with "/" standing for a folder's content.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "/"},   {"a/x", "/"},   {"a/x/f", "a-x"},     {"a/x/g", "a-x again"},
      {"a/y", "/"}, {"a/y/x", "/"}, {"a/y/x/f", "a-y-x"}, {"a/y/x/g", "a-y-x again"},
      {"b", "/"},   {"b/x", "/"},   {"b/x/f", "b-x"},     {"top", "top"},
      {"x", "/"},   {"x/f", "x"},
  };
  EXPECT_EQ(snapshot(root / "dest"), expected);
}

TEST_F(TarArchive, RestoresPermissionsOnlyWhenAsked) {
  writeFileAt(root / "src/f", "data", 1600000000);
  // The source is made 0600 to show that its own permissions are not what gets stored: the
  // restored file below comes out as 0666.
  chmod((root / "src/f").c_str(), 0600);
  ASSERT_EQ(archiveTarFile({(root / "src/f").string()}, archive.string(), ""), kTarSuccess);
  // The mask applies to the whole process, so it has to be put back. That is why the two
  // expansions use EXPECT: a failing ASSERT would leave the test before the old mask returns.
  const mode_t oldMask = umask(022);
  fs::create_directories(root / "plain");
  fs::create_directories(root / "restored");
  EXPECT_EQ(expandTarFile(archive.string(), (root / "plain").string(), 0, nullptr), kTarSuccess);
  EXPECT_EQ(expandTarFile(archive.string(), (root / "restored").string(), kTarRestorePermissions, nullptr),
            kTarSuccess);
  umask(oldMask);
  // Without the flag the mask decides: 0666 less 022 is 0644. With the flag the stored bits win
  // over the mask.
  EXPECT_EQ(permissionsOf(root / "plain/f"), 0644u);
  EXPECT_EQ(permissionsOf(root / "restored/f"), 0666u) << "stored as 0100666";

  std::string data = rawArchive({{"f", "x"}});
  data[104] = '9';  // first permission digit
  // The checksum is made right again so that the header passes it and the refusal comes from the
  // mode, where 9 is no octal digit.
  fixChecksum(&data, 0);
  writeFile(root / "badmode.tar", data);
  EXPECT_EQ(expandTarFile((root / "badmode.tar").string(), (root / "restored").string(),
                          kTarRestorePermissions, nullptr),
            kTarBadMode);
}

// One item to archive. With folder set, the name is a folder holding a single file x, since an
// empty folder would be refused for another reason.
struct NameCase {
  std::string name;
  bool folder;
  int expected;
};

TEST_F(TarArchive, ChecksStoredNamesAndTypeStrings) {
  // The name field has 100 bytes and needs a NUL, so 99 characters is the limit. A folder of 97
  // plus "/x" reaches exactly 99.
  const NameCase names[] = {
      {std::string(99, 'n'), false, kTarSuccess},    {std::string(100, 'n'), false, kTarNameTooLong},
      {std::string(97, 'n'), true, kTarSuccess},      // its child "x" has 99 characters
      {std::string(99, 'n'), true, kTarNameTooLong},  // the trailing "/" counts
      {"bad*name", false, kTarBadNameCharacter},     {"caf\xc3\xa9", false, kTarBadNameCharacter},
  };
  for (const NameCase& c : names) {
    const fs::path item = root / "names" / c.name;
    fs::create_directories(item.parent_path());
    if (c.folder) {
      writeFile(item / "x", "x");
    } else {
      writeFile(item, "x");
    }
    EXPECT_EQ(archiveTarFile({item.string()}, archive.string(), ""), c.expected)
        << c.name.size() << (c.folder ? " folder" : " file");
    fs::remove_all(item);
  }

  writeFile(root / "f", "x");
  // The type field runs from byte 346 to 499, which makes 154 characters the longest that fits.
  const struct {
    std::string type;
    int expected;
  } types[] = {{std::string(154, 'T'), kTarSuccess},
               {std::string(155, 'T'), kTarTypeTooLong},
               {"01\x01", kTarBadTypeCharacter},
               {"0102A1B2 (x)-./:_", kTarSuccess}};
  for (const auto& t : types) {
    EXPECT_EQ(archiveTarFile({(root / "f").string()}, archive.string(), t.type), t.expected) << t.type;
  }
  // 154 characters fill the field without a terminator; the reader gives back 153 of them.
  ASSERT_EQ(archiveTarFile({(root / "f").string()}, archive.string(), std::string(154, 'T')), kTarSuccess);
  // Byte 499 is the last of the field and 500 the first after it, so the pair shows a full field
  // that does not spill over.
  EXPECT_EQ(bytes()[346 + 153], 'T');
  EXPECT_EQ(bytes()[500], '\0');
  std::string type;
  ASSERT_EQ(getMinipopType(archive.string(), &type), kTarSuccess);
  EXPECT_EQ(type, std::string(153, 'T'));
}

TEST_F(TarArchive, RefusesWhatCannotBeArchivedAndKeepsTheOldArchive) {
  writeFile(archive, "old archive");
  writeFile(root / "full/a", "a");
  // This makes full a folder with one good file and one empty folder, which is enough to refuse
  // the whole target.
  fs::create_directories(root / "full/hollow");
  fs::create_directories(root / "hollow");
  fs::create_directories(root / "loop");
  // The link leads back to root, which contains loop, so a walk that followed it would come round
  // again.
  fs::create_directory_symlink("..", root / "loop/up");
  writeFile(root / "linked/a", "a");
  fs::create_symlink(root / "full/a", root / "linked/to_a");
  // Opening a FIFO for reading normally waits for a writer, so a walk that opened it like a file
  // could hang this test.
  mkfifo((root / "fifo").c_str(), 0600);
  const struct {
    std::vector<std::string> targets;
    int expected;
  } cases[] = {
      {{}, kTarEmptyArgument},
      {{(root / "hollow").string()}, kTarEmptyFolder},
      {{(root / "full").string()}, kTarEmptyFolder},  // an empty folder inside a target
      {{(root / "missing").string()}, kTarNotFound},
      {{(root / "loop").string()}, kTarUnreadable},  // a link is never followed: no loop
      {{(root / "linked").string()}, kTarUnreadable},
      {{(root / "fifo").string()}, kTarUnreadable},
      {{"~other/x"}, kTarNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(archiveTarFile(c.targets, archive.string(), ""), c.expected)
        << (c.targets.empty() ? "(none)" : c.targets[0]);
    // Checked after every case, because a refusal must not touch the archive already there,
    // however far the walk got.
    EXPECT_EQ(readFile(archive), "old archive");
  }
  EXPECT_EQ(archiveTarFile({(root / "full/a").string()}, "", ""), kTarEmptyArgument);
  // Only the archive itself is left in the folder: no temporary file stays behind.
  for (const auto& item : fs::directory_iterator(root))
    EXPECT_EQ(item.path().filename().string().rfind(".out.tar", 0), std::string::npos) << item.path();

  // 8589934592 bytes (a sparse file) is one byte over the largest size.
  const fs::path huge = root / "huge";
  writeFile(huge, "");
  // The size is 8 to the 11th power, which takes twelve octal digits where the field holds eleven.
  // Extending the file with truncate avoids writing the data.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kTarMaxFileSize + 1)), 0);
  EXPECT_EQ(archiveTarFile({huge.string()}, archive.string(), ""), kTarFileTooLarge);
}

// What permissions keep from the archiver: a target, a folder in it or a file in that folder. Each
// is refused as unreadable, and the archive that was there stays as it was.
TEST(TarArchiveUnreadable, RefusesWhatItMayNotReadAndKeepsTheOldArchive) {
  // Permission bits do not stop root, so the body runs as another user; otherwise the locked items
  // could still be read.
  velmora::test::runAsUnprivilegedUser([](const fs::path& folder) {
    const fs::path archive = folder / "out.tar";
    writeFile(archive, "old archive");
    // Each case pairs the target to archive with the item that is locked. In the last one
    // tree/set/a stays readable, so a tree that can be read in part must still be refused as a
    // whole.
    const struct {
      const char* target;
      const char* locked;
    } cases[] = {{"file", "file"}, {"tree", "tree"}, {"tree", "tree/set"}, {"tree", "tree/set/b"}};
    for (const auto& c : cases) {
      writeFile(folder / "file", "f");
      writeFile(folder / "tree/set/a", "a");
      writeFile(folder / "tree/set/b", "b");
      const fs::path locked = folder / c.locked;
      fs::permissions(locked, fs::perms::none);
      EXPECT_EQ(archiveTarFile({(folder / c.target).string()}, archive.string(), ""), kTarUnreadable)
          << c.locked;
      EXPECT_EQ(readFile(archive), "old archive") << c.locked;
      // Access is given back so that the next round can write the same files again.
      fs::permissions(locked, fs::perms::owner_all);
    }
    for (const auto& item : fs::directory_iterator(folder))
      EXPECT_NE(item.path().filename().string().rfind(".out.tar", 0), 0u) << "left behind: " << item.path();
  });
}

TEST_F(TarArchive, ReadsSizesOverFourGigabytes) {
  // The largest size, followed by a hole: listing and offsets work in 64 bits.
  const fs::path big = root / "big.tar";
  // Eleven sevens in octal are 8589934591, the largest size the field can hold.
  writeFile(big, rawHeader({"big", "", '0', "", "77777777777"}));
  // Padding adds one byte to reach a block boundary, so the entry ends at 512 + 8589934592 =
  // 8589935104. Cut to 32 bits, that would be 512.
  const uint64_t end = 512 + kTarMaxFileSize + 1;
  // The hole reads as zeros, so its last 1024 bytes serve as the two end blocks.
  ASSERT_EQ(truncate(big.c_str(), static_cast<off_t>(end + 1024)), 0);
  std::vector<std::string> names;
  ASSERT_EQ(getArchivedPathList(big.string(), &names), kTarSuccess);
  EXPECT_EQ(names, std::vector<std::string>{"big"});
  EntryList entries;
  ASSERT_EQ(getTarHeader(big.string(), &entries), kTarSuccess);
  uint64_t offset = 0;
  ASSERT_EQ(getTargetOffsetInTar(entries, 1, &offset), kTarSuccess);
  EXPECT_EQ(offset, end);
}

TEST_F(TarArchive, DamagedArchivesExpandNothing) {
  std::string threeFiles = rawArchive({{"a", "A"}, {"b", "B"}, {"c", "C"}});
  // Each one-byte file takes a header and a content block, 1024 bytes, so the third header starts
  // at 2048. Flipping the lowest bit turns one octal digit into its neighbour, leaving a readable
  // but wrong checksum.
  threeFiles[1024 + 1024 + 148 + 3] ^= 1;  // the third header's checksum digits
  const struct {
    const char* label;
    std::string data;
    int expected;
  } cases[] = {
      {"wrong checksum in the third header", threeFiles, kTarChecksumMismatch},
      {"no end blocks", rawArchive({{"a", "A"}}, 0), kTarFailure},
      {"one end block", rawArchive({{"a", "A"}}, 1), kTarFailure},
      {"cut inside content", rawArchive({{"a", std::string(2000, 'A')}}).substr(0, 1500), kTarFailure},
      {"checksum field zero",
       [] {
         std::string d = rawArchive({{"a", "A"}});
         // Seven zeros read as a checksum of 0, which is reported as a plain failure and not as a
         // mismatch.
         std::memset(d.data() + 148, '0', 7);
         return d;
       }(),
       kTarFailure},
      {"size ended by a letter", rawArchive({{"a", "A", '0', "", "00000000001x"}}), kTarFailure},
      {"time beyond any date",
       [] {
         std::string d = rawArchive({{"a", "A"}});
         // A set high bit in the first byte is the GNU tar mark for a binary number, and the
         // eleven bytes after it make that number huge. The checksum is then redone so that only
         // the time is at fault.
         d[136] = '\x80';
         std::memset(d.data() + 137, '\x7f', 11);
         fixChecksum(&d, 0);
         return d;
       }(),
       kTarBadTime},
      {"file in a missing folder", rawArchive({{"nofolder/a", "A"}}), kTarCannotCreate},
  };
  for (const auto& c : cases) {
    const fs::path dest = root / "dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    writeFile(root / "damaged.tar", c.data);
    EXPECT_EQ(expandTarFile((root / "damaged.tar").string(), dest.string(), 0, nullptr), c.expected)
        << c.label;
    // Holds for the first case too, where a and b have good headers: one bad header later in the
    // archive keeps them from being written.
    EXPECT_TRUE(fs::is_empty(dest)) << c.label;
  }
  // Arguments and destinations.
  writeFile(root / "good.tar", rawArchive({{"a", "A"}}));
  // The destination must be a folder that already exists. A missing one, a plain file and an empty
  // path each give their own code.
  EXPECT_EQ(expandTarFile("", root.string(), 0, nullptr), kTarEmptyArgument);
  EXPECT_EQ(expandTarFile((root / "good.tar").string(), "", 0, nullptr), kTarEmptyArgument);
  EXPECT_EQ(expandTarFile((root / "good.tar").string(), (root / "none").string(), 0, nullptr), kTarNotFound);
  EXPECT_EQ(expandTarFile((root / "good.tar").string(), (root / "good.tar").string(), 0, nullptr),
            kTarNotFolder);
  EXPECT_EQ(expandTarFile((root / "none.tar").string(), root.string(), 0, nullptr), kTarNotFound);
  std::string type;
  EXPECT_EQ(getMinipopType((root / "none.tar").string(), &type), kTarNotFound);
  EXPECT_EQ(getMinipopType((root / "good.tar").string(), nullptr), kTarEmptyArgument);
  EXPECT_EQ(getArchivedPathList((root / "good.tar").string(), nullptr), kTarEmptyArgument);
}

// Names with bytes of 128 and above: the standard unsigned sum and the older signed one both
// verify; any other value is a mismatch.
TEST_F(TarArchive, ChecksumsSummedUnsignedOrSignedVerify) {
  // The name is split because a hex escape takes every hex digit that follows, and the "e" would
  // be read as part of it. It also shows that expansion accepts bytes that archiving refuses in a
  // name.
  const std::string name =
      "gr\xc3\xb6\xc3\x9f"
      "e.txt";
  // The sum is taken with the checksum field itself filled with spaces, as the tar format defines
  // it. The name has four bytes of 128 or more, each counting 256 less when signed, so the two
  // sums differ by 1024 and adding 1 to the unsigned one matches neither.
  auto withSum = [&](int adjust, bool signedSum) {
    std::string data = rawArchive({{name, "content"}});
    std::memset(data.data() + 148, ' ', 8);
    int sum = 0;
    for (size_t i = 0; i < 512; ++i)
      sum += signedSum ? static_cast<signed char>(data[i]) : static_cast<unsigned char>(data[i]);
    // Six digits and a NUL fill seven of the eight bytes; the last keeps its space.
    std::snprintf(data.data() + 148, 8, "%06o", static_cast<unsigned>(sum + adjust));
    return data;
  };
  const struct {
    const char* label;
    std::string data;
    int expected;
  } cases[] = {
      {"unsigned", withSum(0, false), kTarSuccess},
      {"signed", withSum(0, true), kTarSuccess},
      {"neither", withSum(1, false), kTarChecksumMismatch},
  };
  for (const auto& c : cases) {
    const fs::path dest = root / "dest";
    fs::remove_all(dest);
    fs::create_directories(dest);
    writeFile(root / "utf8.tar", c.data);
    EXPECT_EQ(expandTarFile((root / "utf8.tar").string(), dest.string(), 0, nullptr), c.expected) << c.label;
    if (c.expected == kTarSuccess) {
      EXPECT_EQ(readFile(dest / name), "content") << c.label;
    }
  }
}

}  // namespace
}  // namespace velmora::tarlib::test
