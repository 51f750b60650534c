// Media-quality parameter data: the checks of joined mini-POPs against their size stamps, the
// folder a paper type names, the search of a medium's files, and the whole download against the
// scriptable fake transport (saved, expanded, listed; hostile data writes nothing).

#include "media_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange_api.h"
#include "minipop.h"
#include "picott/fake_transport.h"
#include "tarLib/tar_lib.h"
#include "test_env.h"

namespace velmora::pipsmedia::test {
namespace {

namespace fs = std::filesystem;
using velmora::picott::test::json;
using velmora::test::currentTestRoot;
using velmora::test::readFile;
using velmora::test::writeFile;

using Files = std::vector<std::pair<std::string, std::string>>;

// A mini-POP as a printer joins it: archived, ordered and stamped by the tar library, without its
// two end blocks.
std::string miniPop(const std::string& folder, const Files& files, const std::string& type) {
  const fs::path scratch = currentTestRoot() / ("build-" + folder);
  for (const auto& [name, content] : files) writeFile(scratch / folder / name, content);
  const fs::path unordered = scratch / "unordered.tar", ordered = scratch / "ordered.tar";
  // The type string is stored with the archive and comes back as the start of the entry's prefix
  // in the download test.
  EXPECT_EQ(velmora::tarlib::archiveTarFile({(scratch / folder).string()}, unordered.string(), type), 0);
  EXPECT_EQ(velmora::tarlib::remakeTarFile(unordered.string(), ordered.string(),
                                           velmora::pipsmedia::kMiniPopOrderWords, 1),
            0);
  std::string bytes = readFile(ordered);
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. A shorter
  // archive would make the subtraction below wrap.
  EXPECT_GE(bytes.size(), 1024u);
  // A tar archive ends with two 512-byte blocks of zeros. Without them the next mini-POP can
  // follow directly, as in the joined data.
  bytes.resize(bytes.size() - 1024);
  // The same folder name is built twice in one test with different files. A leftover MIT.bin from
  // the first build would slip into the second and shift its headers.
  fs::remove_all(scratch);
  return bytes;
}

// Two mini-POPs of 2048 and 1536 bytes.
std::string twoMiniPops() {
  // The first takes 512 bytes for the folder header, 512 for the header of the empty MIT.bin, and
  // 512 plus one padded block for HMN.xml: 2048. The second lacks MIT.bin and takes 1536.
  return miniPop("miniPOP_A1", {{"MIT.bin", ""}, {"HMN.xml", "<hmn/>"}}, "0101A1B20101") +
         miniPop("miniPOP_B1", {{"HMN.xml", "<hmn/>"}}, "0101A1B20102");
}

// Writes the stamp of the mini-POP whose first header starts at offset.
void stamp(std::string& data, size_t offset, const std::string& reversedDigits, const std::string& version) {
  std::string digits = reversedDigits;
  // The size is written with its digits reversed, so 2048 becomes "8402", and padded with zero
  // bytes to the eight the field holds. Replacing equal lengths keeps the offsets behind it valid;
  // the version must be two characters for the same reason.
  digits.resize(8, '\0');
  data.replace(offset + 358, 8, digits);
  data.replace(offset + 366, 2, version);
}

bool verify(const std::string& data) {
  return VerifyMediaQualityParamFilesData(reinterpret_cast<const unsigned char*>(data.data()),
                                          static_cast<unsigned>(data.size()));
}

TEST(MediaQualityData, ChecksAgainstTheSizeStamps) {
  const std::string good = twoMiniPops();
  ASSERT_EQ(good.size(), 2048u + 1536u);
  struct Case {
    const char* name;
    size_t offset;
    const char* digits;
    const char* version;
    bool valid;
  } cases[] = {
      {"as stamped", 0, "8402", "01", true},
      {"second stamp says 2048", 2048, "8402", "01", false},
      {"version 00", 0, "8402", "00", false},
      {"no digits", 0, "", "01", false},
      {"length 0", 0, "0", "01", false},
      {"entries end 512 bytes after the stamp", 0, "6351", "01", false},   // 1536
      {"entries end 512 bytes before the stamp", 0, "0652", "01", false},  // 2560
      {"stamp past the data", 2048, "2953", "01", false},                  // 3592
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = good;
    stamp(data, c.offset, c.digits, c.version);
    EXPECT_EQ(verify(data), c.valid);
  }
  // Empty data behind a valid pointer passes, since there is no mini-POP to object to; a null
  // pointer fails even with a size of 0.
  EXPECT_TRUE(verify(""));
  EXPECT_FALSE(VerifyMediaQualityParamFilesData(nullptr, 0));
  EXPECT_FALSE(verify(miniPop("miniPOP_C1", {{"HMI1.xml", "<hmi/>"}}, "0101A1B20101")));  // no HMN entry
}

TEST(MediaQualityData, AHugeEntrySizeNeverWrapsToAShortEntry) {
  std::string data = miniPop("miniPOP_A1", {{"HMN.xml", "<hmn/>"}}, "0101A1B20101");
  ASSERT_EQ(data.size(), 1536u);
  // 4294967808 bytes: 512 plus its padded size wraps in 32 bits to exactly the 1024 bytes left.
  const char size[12] = {'4', '0', '0', '0', '0', '0', '0', '1', '0', '0', '0', '\0'};
  // The first 512 bytes are the folder's header, so this is the size field, at offset 124, of the
  // HMN entry's header.
  data.replace(512 + 124, 12, std::string(size, 12));
  EXPECT_FALSE(verify(data));
  bool hasHmn = false;
  // A return of 0 marks an entry that does not fit into the bytes left. The name is still looked
  // at, so the HMN flag is set even then.
  EXPECT_EQ(GetOneFileInfomation(reinterpret_cast<const unsigned char*>(data.data()) + 512, 1024, &hasHmn),
            0u);
  EXPECT_TRUE(hasHmn);
  // The padding fills up to the next multiple of 512: 513 needs 511 to reach 1024, and 1024 is
  // already full.
  EXPECT_EQ(GetPaddingSize(513), 511u);
  EXPECT_EQ(GetPaddingSize(1024), 0u);
}

TEST(MediaQualityData, PaperTypesNameOneFolderInside) {
  struct Case {
    std::string paperType;
    int result;
    const char* folder;
  } cases[] = {
      {"custom-media-type-velmora-ABC", 0, "miniPOP_ABC"},
      {"ABC", 0, "ABC"},
      {"custom-media-type-velmora-..", 0, "miniPOP_.."},
      {"../x", PIPS_ERR_PARAMETER, ""},
      {"a/b", PIPS_ERR_PARAMETER, ""},
      {"a\\b", PIPS_ERR_PARAMETER, ""},
      {"..", PIPS_ERR_PARAMETER, ""},
      {".", PIPS_ERR_PARAMETER, ""},
      {"", PIPS_ERR_PARAMETER, ""},
      {"tab\there", PIPS_ERR_PARAMETER, ""},
      {std::string(256, 'x'), PIPS_ERR_PARAMETER, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paperType);
    std::string folder;
    EXPECT_EQ(velmora::pipsmedia::mediaQualityFolderName(c.paperType.c_str(), &folder), c.result);
    EXPECT_EQ(folder, c.folder);
  }
}

TEST(MediaQualityData, SearchFindsTheFileOfEachType) {
  const fs::path root = currentTestRoot() / "received";
  writeFile(root / "miniPOP_ABC" / "HMI2.xml", "<hmi/>");
  writeFile(root / "miniPOP_ABC" / "HMN.xml", "<hmn/>");
  // This file must not be found. The paper type "../received" would lead back to the root and hit
  // it if separators were let through.
  writeFile(root / "HMN.xml", "outside the medium's folder");
  const std::string hmi2 = (root / "miniPOP_ABC" / "HMI2.xml").string();
  const char* paperType = "custom-media-type-velmora-ABC";
  char path[1024];
  unsigned size = static_cast<unsigned>(hmi2.size());
  // A buffer of exactly the path's length lacks room for the terminator: 9 with the size needed.
  EXPECT_EQ(localSearchFileInMediaQualityParamFiles(root.c_str(), paperType, FILE_TYPE_HMI, path, &size),
            PIPS_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, hmi2.size() + 1);
  // The size goes in as the capacity and came back as the size needed, so the same variable now
  // suffices for a second call.
  EXPECT_EQ(localSearchFileInMediaQualityParamFiles(root.c_str(), paperType, FILE_TYPE_HMI, path, &size), 0);
  EXPECT_EQ(path, hmi2);
  struct Case {
    const char* paperType;
    int fileType;
    int result;
  } cases[] = {
      {paperType, FILE_TYPE_HMN, 0},
      {paperType, FILE_TYPE_HMI1, MEDIA_ERR_FILE_NOT_FOUND},
      {paperType, FILE_TYPE_MIT, MEDIA_ERR_FILE_NOT_FOUND},
      {paperType, 4, PIPS_ERR_PARAMETER},
      {"custom-media-type-velmora-NONE", FILE_TYPE_HMN, MEDIA_ERR_FILE_NOT_FOUND},
      {"../received", FILE_TYPE_HMN, PIPS_ERR_PARAMETER},
      {"custom-media-type-velmora-ABC/../..", FILE_TYPE_HMN, PIPS_ERR_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paperType) + " " + std::to_string(c.fileType));
    // The call may overwrite the size, so each case starts again with the full capacity.
    size = sizeof path;
    EXPECT_EQ(localSearchFileInMediaQualityParamFiles(root.c_str(), c.paperType, c.fileType, path, &size),
              c.result);
  }
}

// The download against the fake transport: one resource transfer carrying data.
class MediaQualityDownload : public ::testing::Test {
 protected:
  // Scripts the two answers a transfer needs: the first opens it and names the job R1, the second
  // is an OK that carries the whole data at once.
  void serve(const std::string& data) {
    json start{{"params", json::array({json{{"name", "qolt:response"}, {"value", "OK"}},
                                       json{{"name", "qolt:jobID"}, {"value", "R1"}}})}};
    json body{{"params", json::array({json{{"name", "qolt:response"}, {"value", "OK"}}})}, {"appData", data}};
    fake.script({{"steps", json::array({velmora::picott::test::step(json::array({start})),
                                        velmora::picott::test::step(json::array({body}))})}});
  }
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  velmora::picott::test::FakeTransport fake;
  tagPipsConfig config = velmora::picott::test::makeConfig(PIPS_PORT_IPV4);
  fs::path folder = currentTestRoot() / "received";
  // The folder has to exist even if a download writes nothing, because iterating a missing
  // directory throws.
  void SetUp() override { fs::create_directories(folder); }
};

TEST_F(MediaQualityDownload, SavesExpandsAndListsTheMiniPops) {
  serve(twoMiniPops());
  MINIPOP_INFO_EX* list = nullptr;
  int count = 0;
  ASSERT_EQ(localReceiveMediaQualityParamFiles(&config, folder.c_str(), &list, &count), 0);
  const json sent = fake.commands();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[1]["operation"], "ReceiveData");
  EXPECT_EQ(velmora::picott::test::paramOf(sent[1], "qolt:format"), "media_block_header_all");
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0].folderPath, "miniPOP_A1");
  EXPECT_STREQ(list[1].folderPath, "miniPOP_B1");
  // The two type strings differ only in their last digit, and that difference comes back as groups
  // 1 and 2.
  EXPECT_EQ(int(list[0].info.calibLinkGroup), 1);
  EXPECT_EQ(int(list[1].info.calibLinkGroup), 2);
  EXPECT_EQ(std::string(list[0].info.prefix).substr(0, 12), "0101A1B20101");
  // The list belongs to the caller and is released together with its count.
  localReleaseMiniPopInfoEx(list, unsigned(count));
  // Being an exact list of folders and files, this also shows that no downloaded archive stays
  // behind.
  EXPECT_EQ(entries(), (std::vector<std::string>{"miniPOP_A1", "miniPOP_A1/HMN.xml", "miniPOP_A1/MIT.bin",
                                                 "miniPOP_B1", "miniPOP_B1/HMN.xml"}));
}

TEST_F(MediaQualityDownload, HostileDataWritesNothing) {
  std::string restamped = twoMiniPops();
  // Only the second mini-POP is wrong. That the folder stays empty shows the whole data is checked
  // before the first one is expanded.
  stamp(restamped, 2048, "8402", "01");
  std::string escaping = miniPop("miniPOP_A1", {{"HMN.xml", "<hmn/>"}}, "0101A1B20101");
  // A stored name that climbs out: "miniPOP_A1/HMN.xml" becomes "../../../../../HMN.xml".
  const std::string climbing = "../../../../../HMN.xml";
  constexpr size_t kHeader = 512;  // the HMN entry's header, behind the folder's
  ASSERT_EQ(escaping.substr(kHeader, 18), "miniPOP_A1/HMN.xml");
  // Overwrites 22 bytes with 22, so nothing behind the name moves. The old name had 18 characters
  // and the four bytes after it were padding.
  escaping.replace(kHeader, climbing.size(), climbing);
  unsigned checksum = 0;  // the header's checksum again, so only the name is wrong
  // The tar checksum is the sum of the header's bytes with its own eight-byte field counted as
  // spaces, so the field is blanked before summing.
  std::fill(escaping.begin() + kHeader + 148, escaping.begin() + kHeader + 156, ' ');
  for (size_t i = kHeader; i < kHeader + 512; ++i) checksum += static_cast<unsigned char>(escaping[i]);
  char text[8];
  std::snprintf(text, sizeof text, "%06o", checksum);
  // Six octal digits and a zero byte go in; the eighth byte keeps its space. 512 bytes of at most
  // 255 sum to 130560, octal 377000, so six digits are enough.
  escaping.replace(kHeader + 148, 7, std::string(text, 6) + '\0');
  struct Case {
    const char* name;
    std::string data;
    const char* limit;
    int result;
  } cases[] = {
      {"second stamp says 2048", restamped, nullptr, PIPS_ERR_INVALID_RESPONSE},
      {"a name outside the folder", escaping, nullptr, MEDIA_ERR_SPREAD_MINIPOP},
      {"more data than the limit", twoMiniPops(), "3583", PIPS_ERR_NO_MEMORY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limit) setenv("VELMORA_MEDIA_MAX_APPDATA_BYTES", c.limit, 1);
    serve(c.data);
    // The list and the count may both be left out when only the files are wanted, but a list
    // without a count is a parameter error, as the last check shows.
    EXPECT_EQ(localReceiveMediaQualityParamFiles(&config, folder.c_str(), nullptr, nullptr), c.result);
    // The environment outlives the case, so the limit is taken back before the next one runs.
    unsetenv("VELMORA_MEDIA_MAX_APPDATA_BYTES");
    EXPECT_TRUE(entries().empty());
    EXPECT_FALSE(fs::exists(currentTestRoot() / "HMN.xml"));
  }
  MINIPOP_INFO_EX* list = nullptr;
  EXPECT_EQ(localReceiveMediaQualityParamFiles(&config, folder.c_str(), &list, nullptr), PIPS_ERR_PARAMETER);
}

}  // namespace
}  // namespace velmora::pipsmedia::test
