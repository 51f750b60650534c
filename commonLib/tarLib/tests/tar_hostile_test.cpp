// Hostile archives: whatever an archive holds, nothing outside the destination changes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "comlog/log_capture.h"
#include "tar_fixture.h"
#include "tar_internal.h"
#include "test_env.h"

namespace velmora::tarlib::test {
namespace {

using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

struct HostileCase {
  const char* label;
  std::vector<RawEntry> entries;
  int expected;
  bool writesNothing;  // refused while reading the headers
};

class TarHostile : public ::testing::Test {
 protected:
  // root/o/x is the outside target; root/d the destination.
  fs::path root = currentTestRoot();
  fs::path outside = root / "o";
  fs::path dest = root / "d";

  void SetUp() override {
    writeFile(outside / "x", "keep");
    fs::create_directories(dest);
  }

  void expectOutsideUnchanged(const char* label) {
    EXPECT_EQ(snapshot(outside), (std::vector<std::pair<std::string, std::string>>{{"x", "keep"}})) << label;
  }
};

TEST_F(TarHostile, RuleBreakingEntriesAreRefused) {
  const std::string absolute = (outside / "x").string();
  const HostileCase cases[] = {
      {"parent step", {{"../o/x", "evil"}}, kTarFailure, true},
      {"absolute name", {{absolute, "evil"}}, kTarFailure, true},
      {"parent steps inside", {{"a/", "", '5'}, {"a/../../o/x", "evil"}}, kTarFailure, true},
      {"dot component inside", {{"a/", "", '5'}, {"a/./x", "evil"}}, kTarFailure, true},
      {"dot step before a parent step", {{"./../o/x", "evil"}}, kTarFailure, true},
      {"lone dot as a file", {{".", "evil"}}, kTarFailure, true},
      {"empty component", {{"a//x", "evil"}}, kTarFailure, true},
      {"symlink entry", {{"link", "", '2', "../o/x"}, {"link", "evil"}}, kTarFailure, true},
      {"hard link entry", {{"hard", "", '1', "../o/x"}}, kTarFailure, true},
      {"device entry", {{"dev", "", '3'}}, kTarFailure, true},
      {"long-name extension", {{"././@LongLink", "../o/x", 'L'}}, kTarFailure, true},
      {"folder with size", {{"f/", "../o/x padding", '5'}, {"x", "evil"}}, kTarFailure, true},
      {"size past the end", {{"x", "", '0', "", "", 1u << 30}}, kTarFailure, true},
      {"size of twelve digits", {{"x", "A", '0', "", "777777777777"}}, kTarFailure, true},
  };
  for (const HostileCase& c : cases) {
    fs::remove_all(dest);
    fs::create_directories(dest);
    writeFile(root / "h.tar", rawArchive(c.entries));
    EXPECT_EQ(expandTarFile((root / "h.tar").string(), dest.string(), 0, nullptr), c.expected) << c.label;
    if (c.writesNothing) {
      EXPECT_TRUE(fs::is_empty(dest)) << c.label;
    }
    expectOutsideUnchanged(c.label);
  }
}

TEST_F(TarHostile, AZeroBlockInTheMiddleIsDamage) {
  std::string data = rawArchive({{"a", "A"}}, 1) + rawArchive({{"x", "evil"}});
  writeFile(root / "h.tar", data);
  EXPECT_EQ(expandTarFile((root / "h.tar").string(), dest.string(), 0, nullptr), kTarFailure);
  EXPECT_TRUE(fs::is_empty(dest));
  std::vector<std::string> names;
  EXPECT_EQ(getArchivedPathList((root / "h.tar").string(), &names), kTarFailure);
}

TEST_F(TarHostile, PlantedLinksInTheDestinationAreNeverFollowed) {
  // A link to the outside folder on the way to an entry: the entry cannot be made.
  fs::create_directory_symlink(outside, dest / "via");
  writeFile(root / "h.tar", rawArchive({{"via/x", "evil"}}));
  EXPECT_EQ(expandTarFile((root / "h.tar").string(), dest.string(), 0, nullptr), kTarCannotCreate);
  writeFile(root / "h.tar", rawArchive({{"via/", "", '5'}, {"via/x", "evil"}}));
  EXPECT_NE(expandTarFile((root / "h.tar").string(), dest.string(), 0, nullptr), kTarSuccess);
  expectOutsideUnchanged("link on the way");

  // A link, or a second name of an outside file, where a file is to go: the name is replaced.
  fs::create_symlink(outside / "x", dest / "soft");
  ASSERT_EQ(link((outside / "x").c_str(), (dest / "hard").c_str()), 0);
  writeFile(root / "h.tar", rawArchive({{"soft", "new soft"}, {"hard", "new hard"}}));
  ASSERT_EQ(expandTarFile((root / "h.tar").string(), dest.string(), 0, nullptr), kTarSuccess);
  EXPECT_FALSE(fs::is_symlink(dest / "soft"));
  EXPECT_EQ(readFile(dest / "soft"), "new soft");
  EXPECT_EQ(readFile(dest / "hard"), "new hard");
  expectOutsideUnchanged("link as the item");
}

// A time the file system cannot hold (twelve octal digits: the year 4147, past what ext4 keeps) is
// cosmetic: the items are expanded, their content kept, and the time that could not be set logged.
TEST_F(TarHostile, ATimeTheFileSystemCannotHoldKeepsTheItems) {
  std::string archive = rawArchive({{"f/", "", '5'}, {"f/a", "content"}});
  for (size_t header : {size_t{0}, size_t{512}}) {
    std::memcpy(archive.data() + header + 136, "777777777777", 12);
    fixChecksum(&archive, header);
  }
  writeFile(root / "far.tar", archive);
  velmora::comlog::test::LogCapture log;
  EXPECT_EQ(expandTarFile((root / "far.tar").string(), dest.string(), 0, nullptr), kTarSuccess);
  EXPECT_EQ(readFile(dest / "f/a"), "content");
  bool said = false;
  for (const auto& line : log.lines()) said = said || line.text.find("68719476735") != std::string::npos;
  // A file system that holds the time has nothing to say.
  EXPECT_TRUE(said || mtimeOf(dest / "f/a") == 68719476735);
}

TEST_F(TarHostile, EntryCountIsCapped) {
  // 200,000 empty files: far over the cap, refused before anything is written.
  const std::string block = rawHeader({"e", ""});
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += block;
  {
    std::ofstream out(root / "many.tar", std::ios::binary);
    for (int i = 0; i < 200; ++i) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    out.write(std::string(1024, '\0').data(), 1024);
  }
  EXPECT_EQ(expandTarFile((root / "many.tar").string(), dest.string(), 0, nullptr), kTarFailure);
  EXPECT_TRUE(fs::is_empty(dest));
  std::vector<std::string> names;
  EXPECT_EQ(getArchivedPathList((root / "many.tar").string(), &names), kTarFailure);
}

}  // namespace
}  // namespace velmora::tarlib::test
