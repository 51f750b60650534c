// Item-template records, whole-file I/O, UTF-8 cutting and the calibration target.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "calibration_target.h"
#include "data_domain.h"
#include "file_io.h"
#include "pipsMedia/media_test_support.h"
#include "test_env.h"

namespace velmora::pipsmedia::test {
namespace {

// Checks the record classes that lay typed items over a block of bytes, the whole-file reader and
// writer, the UTF-8 cutter and the parser for the two-part calibration blob. The first two helpers
// build item templates, and the domain tests hand lists of them with fixed bytes to Read or
// Attach, then look the items up by id. Refusals are tested next to successes, with a check in
// several places that a refused call left the earlier state alone. The file tests work on files
// they write under the current test's own folder, so no test depends on another.
tagItemTemplate integer(const char* id, uint64_t size, ElementType element) {
  return tagItemTemplate(id, DATA_ITEM_INTEGER, size, ELEMENT_UNSIGNED, element, 0, "");
}

// The offset stays 0 as in the integer helper, because a domain places items by their order and
// sizes, not by this value.
tagItemTemplate text(const char* id, uint64_t size) {
  return tagItemTemplate(id, DATA_ITEM_STRING, size, ELEMENT_UNSIGNED, ELEMENT_CHAR, 0, "UTF-8");
}

// The first two bytes read as 0x1234 in little-endian order. Each later byte equals its position
// counted from 1, so a copy from the wrong place shows in its value.
const unsigned char kEight[8] = {0x34, 0x12, 3, 4, 5, 6, 7, 8};

TEST(DataDomain, ItemsLieOneAfterAnotherAndMustFitTheRecord) {
  CDataDomain domain;
  ASSERT_TRUE(domain.Read(
      kEight, 8,
      {integer("A", 4, ELEMENT_LONG), integer("B", 0, ELEMENT_CHAR), integer("C", 4, ELEMENT_LONG)}));
  // B has size 0, so it takes no room: A covers bytes 0 to 3, and B and C both start at 4.
  EXPECT_EQ(domain.GetItemData("B"), domain.GetData() + 4);
  EXPECT_EQ(domain.GetItemData("C"), domain.GetData() + 4);
  // 4 + 5 = 9 bytes do not fit the 8-byte record.
  EXPECT_FALSE(domain.Attach({integer("A", 4, ELEMENT_LONG), integer("B", 5, ELEMENT_LONG)}));
  EXPECT_NE(domain.GetItemData("C"), nullptr) << "a refused attach leaves the items";
  CDataDomain other;
  EXPECT_FALSE(other.Read(kEight, 8, {integer("A", 4, ELEMENT_LONG), integer("B", 5, ELEMENT_LONG)}));
  // Sizes whose sum wraps 64 bits are refused, not taken as small.
  EXPECT_FALSE(
      other.Read(kEight, 8, {integer("A", UINT64_MAX, ELEMENT_LONG), integer("B", 2, ELEMENT_LONG)}));
  // UINT64_MAX + 2 wraps to 1, which would pass a plain comparison with 8. After refused reads not
  // even the first item can be found.
  EXPECT_EQ(other.GetItemData("A"), nullptr);
}

TEST(DataDomain, IntegersTakeTheirElementAndNeverMoreThanTheirOwnBytes) {
  CDataDomain domain;
  ASSERT_TRUE(domain.Read(kEight, 8, {integer("MIT_MEDIA_WEIGHT", 2, ELEMENT_SHORT)}));
  // The pattern makes visible which bytes the getter leaves alone; a caller must clear the
  // variable first if it wants the plain number.
  INTEGER value = 0xAAAAAAAAAAAAAAAAull;
  // Ids match without regard to case.
  ASSERT_TRUE(domain.GetIntegerValue("mit_media_weight", value));
  EXPECT_EQ(value, 0xAAAAAAAAAAAA1234ull) << "only the element's bytes are written";

  // A one-byte field with a four-byte element, last in a one-byte record (ASan sees any overread).
  const unsigned char one[1] = {0x7F};
  CDataDomain tiny;
  ASSERT_TRUE(tiny.Read(one, 1, {integer("N", 1, ELEMENT_LONG)}));
  value = 0;
  ASSERT_TRUE(tiny.GetIntegerValue("N", value));
  EXPECT_EQ(value, 0x7Fu);
  // The value is cut to the field: of 0x11223344 only the low byte 0x44 is stored, and the call
  // still succeeds.
  EXPECT_TRUE(tiny.SetIntegerValue("N", 0x11223344));
  EXPECT_EQ(tiny.GetData()[0], 0x44);

  CDataDomain wide;
  // Here the field is wider than its element, so a write changes the first two bytes and leaves 3
  // and 4 after them.
  ASSERT_TRUE(wide.Read(kEight, 8, {integer("W", 8, ELEMENT_SHORT)}));
  ASSERT_TRUE(wide.SetIntegerValue("W", 0xFFFFFFFF));
  EXPECT_EQ(std::memcmp(wide.GetData(), "\xFF\xFF\x03\x04", 4), 0) << "the field's other bytes stay";
  EXPECT_FALSE(wide.GetIntegerValue("missing", value));
  CDataDomain unknown;
  // An integer item of unknown element type has no width to read by, and a string item is no
  // integer; both are refused.
  ASSERT_TRUE(unknown.Read(kEight, 8, {integer("U", 2, ELEMENT_TYPE_UNKNOWN), text("T", 2)}));
  EXPECT_FALSE(unknown.GetIntegerValue("U", value));
  EXPECT_FALSE(unknown.GetIntegerValue("T", value));
}

TEST(DataDomain, TextsFillTheirFieldWithOrWithoutTerminator) {
  CDataDomain domain;
  ASSERT_TRUE(domain.Read(reinterpret_cast<const unsigned char*>("abcdefgh"), 8, {text("T", 8)}));
  std::string value;
  // The field is full and has no terminator, so the getter has to stop at the field's size.
  ASSERT_TRUE(domain.GetStringValue("T", value));
  EXPECT_EQ(value, "abcdefgh");
  unsigned long needed = 0;
  // Writing demands room for the terminator, though reading does not: 8 characters need 9 bytes,
  // and that number is reported on refusal.
  EXPECT_FALSE(domain.SetStringValue("T", "abcdefgh", &needed));
  EXPECT_EQ(needed, 9u);
  ASSERT_TRUE(domain.SetStringValue("T", "abc", &needed));
  // The explicit length 8 makes the comparison cover the zeros that fill the rest of the field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(domain.GetData()), 8), std::string("abc\0\0\0\0\0", 8));
}

TEST(DataDomain, RawBytesCopiesAndComparison) {
  CDataDomain domain;
  ASSERT_TRUE(domain.Read(kEight, 8, {integer("A", 2, ELEMENT_SHORT), integer("B", 6, ELEMENT_SHORT)}));
  unsigned char out[6] = {};
  // The buffer must hold the whole item; 5 of 6 bytes are refused, not copied in part.
  EXPECT_FALSE(domain.GetBinaryValue("B", out, 5));
  ASSERT_TRUE(domain.GetBinaryValue("B", out, 6));
  EXPECT_EQ(out[5], 8);
  EXPECT_FALSE(domain.SetBinaryValue("B", out, 7));
  EXPECT_FALSE(domain.SetBinaryValue("B", out, 0));
  // A shorter write is allowed and clears the rest of the item: 0x34, 0x12, then four zeros.
  ASSERT_TRUE(domain.SetBinaryValue("B", kEight, 2));
  EXPECT_EQ(std::memcmp(domain.GetData() + 2, "\x34\x12\0\0\0\0", 6), 0);

  CDataDomain copy(domain);
  EXPECT_TRUE(copy == domain);
  // A copy owns its own bytes, so changing one domain does not reach the other.
  EXPECT_NE(copy.GetData(), domain.GetData());
  CDataDomain sameBytes;
  ASSERT_TRUE(sameBytes.Read(domain.GetData(), 8, {text("other", 8)}));
  EXPECT_TRUE(sameBytes == domain) << "templates are not compared";
  unsigned char target[8] = {};
  EXPECT_FALSE(domain.write(target, 7));
  EXPECT_TRUE(domain.write(target, 8));

  EXPECT_EQ(domain.GetItemData("a"), domain.GetData());
  EXPECT_EQ(domain.GetItemData(nullptr), nullptr);
  EXPECT_EQ(CDataGroup().get_item_by_index(0), nullptr);
}

TEST(DataGroup, IndexLookUp) {
  unsigned char bytes[4] = {};
  CDataGroup group;
  ASSERT_TRUE(group.Attach(bytes, {integer("A", 2, ELEMENT_SHORT), integer("B", 2, ELEMENT_SHORT)}));
  EXPECT_EQ(group.get_item_by_index(-1), nullptr);
  EXPECT_EQ(group.get_item_by_index(2), nullptr);
  // A group points into the caller's buffer instead of copying it, so that buffer must outlive the
  // group.
  EXPECT_EQ(group.get_item_by_index(1)->GetData(), bytes + 2);
  // Without a buffer the attach is refused and the earlier items stay, as B shows.
  EXPECT_FALSE(group.Attach(nullptr, {integer("A", 2, ELEMENT_SHORT)}));
  EXPECT_NE(group.GetItemById("B"), nullptr);
}

TEST(Utf8Cut, EndsOnAWholeCharacter) {
  struct Case {
    const char* text;
    unsigned long max;
    const char* expected;
  };
  // The first text is one letter and a two-byte character. A limit of 2 would split that
  // character, so the cut falls back to 1 byte; a limit of 3 keeps it whole.
  const Case cases[] = {{"a\xC3\xA9", 2, "a"},
                        {"a\xC3\xA9", 3, "a\xC3\xA9"},
                        {"\xE5\x85\x89", 2, ""},
                        {"abc", 0, ""},
                        {"abc", 5, "abc"}};
  for (const Case& c : cases) {
    // The cut works on a writable buffer, so each literal is copied first.
    std::string buffer = c.text;
    EXPECT_STREQ(cutUtf8(buffer.data(), c.max), c.expected) << c.text << " to " << c.max;
  }
  EXPECT_EQ(cutUtf8(nullptr, 3), nullptr);
}

TEST(FileIO, ReadsWholeFilesOnlyAndRefusesSizesPast32Bits) {
  const fs::path file = writeTestFile("ten.bin", "0123456789");
  unsigned int size = 0;
  // A null buffer asks for the size only. The second call must then pass exactly that size: 11 and
  // 9 are both refused for this 10-byte file.
  ASSERT_TRUE(CFileIO::ReadBinaryData(file.c_str(), nullptr, &size));
  EXPECT_EQ(size, 10u);
  unsigned char buffer[11] = {};
  size = 11;
  EXPECT_FALSE(CFileIO::ReadBinaryData(file.c_str(), buffer, &size)) << "a buffer larger than the file";
  size = 9;
  EXPECT_FALSE(CFileIO::ReadBinaryData(file.c_str(), buffer, &size));
  size = 10;
  EXPECT_TRUE(CFileIO::ReadBinaryData(file.c_str(), buffer, &size));
  EXPECT_FALSE(CFileIO::ReadBinaryData((file.string() + ".none").c_str(), nullptr, &size));

  // A sparse file of 4 GiB + 10 bytes would read as 10 bytes if its size were cut to 32 bits.
  const fs::path huge = writeTestFile("huge.bin", "");
  ASSERT_EQ(truncate(huge.c_str(), (1ll << 32) + 10), 0);
  size = 0;
  EXPECT_FALSE(CFileIO::ReadBinaryData(huge.c_str(), nullptr, &size));
  EXPECT_EQ(size, 0u);
}

TEST(FileIO, WritesReplaceTheWholeFileKeepingItsPermissions) {
  const fs::path file = writeTestFile("target.bin", "old contents");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const unsigned char data[] = "new";
  ASSERT_TRUE(CFileIO::WriteBinaryData(file.c_str(), data, 3));
  EXPECT_EQ(readBytes(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // A folder that cannot take the temporary file: the old file stays.
  const fs::path locked = velmora::test::currentTestRoot() / "locked";
  fs::create_directory(locked);
  const fs::path inside = locked / "kept.bin";
  velmora::test::writeFile(inside, "kept");
  // Without write permission on the folder no new file can be created in it, although the old file
  // itself could still be written.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  if (access(locked.c_str(), W_OK) != 0) {  // root may write anyway
    EXPECT_FALSE(CFileIO::WriteBinaryData(inside.c_str(), data, 3));
    EXPECT_EQ(readBytes(inside), "kept");
  }
  // The permissions are given back so that the folder can be emptied and removed later.
  fs::permissions(locked, fs::perms::owner_all);
  std::vector<fs::path> leftovers;
  for (const auto& entry : fs::directory_iterator(velmora::test::currentTestRoot())) {
    if (entry.path().filename().string().starts_with(".target.bin")) leftovers.push_back(entry.path());
  }
  EXPECT_TRUE(leftovers.empty()) << "no temporary file is left behind";
}

TEST(CalibrationTarget, ReadsBothPartsWithinTheBlob) {
  CCalibrationTarget target;
  unsigned long size = 99;
  EXPECT_EQ(target.GetTargetData(&size), nullptr) << "before any read";

  const unsigned char zeros[8] = {};
  // Eight zero bytes are two 32-bit counts of 0: the first part starts after its count at 4, the
  // second at 4 + 0 + 4 = 8.
  ASSERT_TRUE(target.Read(zeros, 8));
  const char* data = target.GetTargetData(&size);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(data, reinterpret_cast<const char*>(target.GetData()) + 4);
  EXPECT_EQ(target.GetInkSpectrumData(&size), reinterpret_cast<const char*>(target.GetData()) + 8);
  EXPECT_EQ(size, 0u);

  // N = 3 ("abc"), M = 2 ("xy"), then 16 ignored bytes.
  const std::string blob = le(3, 4) + "abc" + le(2, 4) + "xy" + std::string(16, '!');
  ASSERT_TRUE(target.Read(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()));
  const char* part = target.GetTargetData(&size);
  EXPECT_EQ(std::string(part, size), "abc");
  part = target.GetInkSpectrumData(&size);
  EXPECT_EQ(std::string(part, size), "xy");
  EXPECT_EQ(target.GetDataAndSize("CALIB_TARGET_DATA", nullptr), nullptr);
}

TEST(CalibrationTarget, RefusesCountsPastTheEndWithoutWrapping) {
  struct Case {
    const char* what;
    std::string blob;
  };
  // In the second case N = 5 puts the next count at bytes 9 to 12 of a 12-byte blob. In the last,
  // 8 + 4 + 0xFFFFFFF4 is 2^32, which 32 bits would hold as 0.
  const Case cases[] = {
      {"three bytes", std::string(3, '\0')},
      {"N past the end", le(5, 4) + "abcd" + le(0, 4)},
      {"M past the end", le(1, 4) + "a" + le(2, 4) + "x"},
      {"N = 0xFFFFFFF8 (8 + N wraps 32 bits to 0)", le(0xFFFFFFF8u, 4) + le(0, 4) + le(0, 4)},
      {"N + M wrap 32 bits", le(4, 4) + "abcd" + le(0xFFFFFFF4u, 4) + std::string(8, 'z')},
  };
  for (const Case& c : cases) {
    CCalibrationTarget target;
    EXPECT_FALSE(target.Read(reinterpret_cast<const unsigned char*>(c.blob.data()), c.blob.size())) << c.what;
  }
  CCalibrationTarget target;
  EXPECT_FALSE(target.Read(nullptr, 8));
}

}  // namespace
}  // namespace velmora::pipsmedia::test
