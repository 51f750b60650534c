// Hostile and broken input, interrupted writes, the plug-in's exact export list and its binding table.

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pipsMedia/media_test_support.h"

namespace velmora::pipsmedia::test {
namespace {

class Robustness : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(media.complete) << media.missing; }
  MediaPlugin& media = plugin();
};

// Every reader of one kind of file, each record released. Each answers how many of its readers
// succeeded, so a test can tell a refused file from a read one (a crash or an ASan report fails too).
int readMit(MediaPlugin& media, const fs::path& mit, const fs::path& map) {
  mitData* record = nullptr;
  unsigned long mask[2] = {~0ul, ~0ul};
  if (media.ReadMitFile(mit.c_str(), map.c_str(), &record, mask) != 0) return 0;
  media.ReleaseMitData(record);
  return 1;
}

int readHmn(MediaPlugin& media, const fs::path& path) {
  int read = 0;
  hmnData* one = nullptr;
  if (media.ReadHmnFile(path.c_str(), &one) == 0) media.ReleaseHmnData(one), ++read;
  hmnData2* two = nullptr;
  if (media.ReadHmnFile2(path.c_str(), &two) == 0) media.ReleaseHmnData2(two), ++read;
  sMediaNames* all = nullptr;
  if (media.pmdReadMediaNames(path.c_str(), &all) == 0) media.pmdReleaseMediaNames(all), ++read;
  return read;
}

int readHmi(MediaPlugin& media, const fs::path& path) {
  int read = 0;
  hmiData* basic = nullptr;
  if (media.ReadHmiFile(path.c_str(), &basic) == 0) media.ReleaseHmiData(basic), ++read;
  tagHMI_DATA_EX* extended = nullptr;
  if (media.ReadHmiFileEx(path.c_str(), &extended) == 0) media.ReleaseHmiDataEx(extended), ++read;
  unsigned quality = 0;
  if (media.ReadDefaultPrintQuality(path.c_str(), 1, 1, 1, &quality) == 0) ++read;
  return read;
}

TEST_F(Robustness, FilesCutAtAnyByteAreRefusedAndWholeOnesRead) {
  // A cut file reads only once all it needs is there: whatever lies past that (padding, a final
  // newline) may go, nothing before it.
  auto expectOnlyLongCutsRead = [](const std::string& whole, int readers, const auto& readCut) {
    size_t longestRefused = 0, shortestRead = whole.size();
    for (size_t n = 0; n < whole.size(); ++n) {
      if (readCut(whole.substr(0, n)) > 0)
        shortestRead = std::min(shortestRead, n);
      else
        longestRefused = n;
    }
    EXPECT_LT(longestRefused, shortestRead) << "a shorter cut read where a longer one was refused";
    EXPECT_EQ(readCut(whole), readers) << "the whole file";
  };
  const fs::path map = copyFixture("mit_map.xml");
  expectOnlyLongCutsRead(readBytes(copyFixture("MIT.bin")), 1, [&](const std::string& bytes) {
    return readMit(media, writeTestFile("cut.bin", bytes), map);
  });
  expectOnlyLongCutsRead(readBytes(copyFixture("HMN.xml")), 3, [&](const std::string& bytes) {
    return readHmn(media, writeTestFile("cut.xml", bytes));
  });
}

// A cut XML document no longer parses; what reaches the readers' own paths is a document that
// lacks one of its elements. Every line of the fixtures holds one element or one tag.
TEST_F(Robustness, EveryLineOfTheXmlFixturesCanBeMissing) {
  // Answers how many of the variants were read by at least one reader; the whole document must be.
  auto withoutEachLine = [](const std::string& text, auto read) {
    EXPECT_GT(read(writeTestFile("variant.xml", text)), 0) << "the whole document";
    size_t variantsRead = 0;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (size_t skip = 0; skip < lines.size(); ++skip) {
      std::string variant;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i != skip) variant += lines[i] + "\n";
      }
      if (read(writeTestFile("variant.xml", variant)) > 0) ++variantsRead;
    }
    // Without its root's opening or closing tag a document is refused, so not every variant reads.
    EXPECT_LT(variantsRead, lines.size());
  };
  const fs::path mit = copyFixture("MIT.bin");
  withoutEachLine(readBytes(copyFixture("mit_map.xml")),
                  [&](const fs::path& map) { return readMit(media, mit, map); });
  withoutEachLine(readBytes(copyFixture("HMN.xml")),
                  [&](const fs::path& path) { return readHmn(media, path); });
  withoutEachLine(readBytes(copyFixture("HMI.xml")),
                  [&](const fs::path& path) { return readHmi(media, path); });
}

TEST_F(Robustness, HostileDocumentsAreRefusedOrBounded) {
  const std::string laughs =
      "<!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>";
  const fs::path hmn =
      writeTestFile("laughs_hmn.xml",
                    laughs + "<medianame><medianame_item language=\"EN\">&c;</medianame_item></medianame>");
  hmnData2* two = nullptr;
  EXPECT_EQ(media.ReadHmnFile2(hmn.c_str(), &two), 8);
  const fs::path external =
      writeTestFile("external.xml",
                    "<!DOCTYPE medium [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><medium>"
                    "<format_version>&x;</format_version></medium>");
  hmiData* basic = nullptr;
  EXPECT_EQ(media.ReadHmiFile(external.c_str(), &basic), 8u);
  EXPECT_EQ(basic, nullptr);

  // A map whose items claim far more than the file holds.
  const MitFiles huge = writeMit("huge", {{"MIT_MEDIA_THICKNESS", "integer", "short", 2, le(1, 2)}});
  std::string map = readBytes(huge.map);
  map.replace(map.find("size=\"2\""), 8, "size=\"4294967295\"");
  writeTestFile("huge.xml", map);
  mitData* record = nullptr;
  unsigned long mask[2] = {~0ul, 0};
  EXPECT_EQ(media.ReadMitFile(huge.mit.c_str(), huge.map.c_str(), &record, mask), 3002);

  // Many items (as many as a map may hold), each one byte, over a ten-byte file.
  std::ostringstream many;
  many << "<mit>";
  for (int i = 0; i < 4096; ++i) {
    many << "<param id=\"I" << i
         << "\" type=\"integer\" element_signed=\"signed\" element_type=\"char\" size=\"1\" "
         << "offset=\"" << i << "\"/>";
  }
  many << "</mit>";
  const fs::path manyMap = writeTestFile("many.xml", many.str());
  const fs::path tenBytes = writeTestFile("ten.bin", std::string(10, '\1'));
  mask[0] = ~0ul;
  EXPECT_EQ(media.ReadMitFile(tenBytes.c_str(), manyMap.c_str(), &record, mask), 3002);

  // Many names, each with its short name: every item finds its own (and the reading stays linear).
  std::ostringstream names;
  names << "<medianame>";
  for (int i = 0; i < 20000; ++i) {
    names << "<medianame_item language=\"L" << i << "\">full<medianame_item_short language=\"l" << i << "\">s"
          << i << "</medianame_item_short></medianame_item>";
  }
  names << "</medianame>";
  sMediaNames* list = nullptr;
  ASSERT_EQ(media.pmdReadMediaNames(writeTestFile("names.xml", names.str()).c_str(), &list), 0);
  ASSERT_EQ(field(list->count), 20000u);
  EXPECT_STREQ(list->names[19999].name, "s19999");
  media.pmdReleaseMediaNames(list);

  // A bin list of 100000 empty fields is read as such.
  std::string hmi = readBytes(copyFixture("HMI.xml"));
  hmi.replace(hmi.find("roll1,roll2,cutsheet"), 20, std::string(99999, ','));
  const fs::path bins = writeTestFile("bins.xml", hmi);
  ASSERT_EQ(media.ReadHmiFile(bins.c_str(), &basic), 0u);
  EXPECT_EQ(field(basic->inputBinIdCount), 100000u);
  media.ReleaseHmiData(basic);
}

// A file far larger than any real one of its kind is refused before it is parsed, one that lists
// more names than such a file holds likewise, by every reader (8, the readers' failure; the log
// says why); a file just within its bound is read.
TEST_F(Robustness, MediaFilesPastTheirBoundsAreRefused) {
  const auto padded = [](const std::string& text, size_t bytes) {
    return std::string(text).insert(text.find("?>") + 2, "<!--" + std::string(bytes, 'x') + "-->");
  };
  const auto names = [](int count) {
    std::string text = "<?xml version=\"1.0\"?><medianame><format_version>1.10</format_version>";
    for (int i = 0; i < count; ++i) text += "<medianame_item language=\"EN\">n</medianame_item>";
    return text + "</medianame>";
  };
  const std::string hmi = readBytes(copyFixture("HMI.xml"));
  const std::string hmn = readBytes(copyFixture("HMN.xml"));
  const struct {
    const char* what;
    std::string text;
    int (*read)(MediaPlugin&, const fs::path&);
    int readers;  // how many readers read it
  } cases[] = {
      {"HMI just within its bound", padded(hmi, (2u << 20) - hmi.size() - 16), readHmi, 3},
      {"HMI larger than such a file is", padded(hmi, 2u << 20), readHmi, 0},
      {"HMN just within its bound", padded(hmn, (4u << 20) - hmn.size() - 16), readHmn, 3},
      {"HMN larger than such a file is", padded(hmn, 4u << 20), readHmn, 0},
      {"HMN with as many names as such a file holds", names(65536), readHmn, 3},
      {"HMN with more names than such a file holds", names(65537), readHmn, 0},
  };
  for (const auto& c : cases) {
    const fs::path file = writeTestFile("bounded.xml", c.text);
    EXPECT_EQ(c.read(media, file), c.readers) << c.what << " (" << c.text.size() << " bytes)";
  }
}

// ---- Interrupted writes ----

struct WriteCall {
  MediaPlugin* media;
  fs::path path, map;
  int expected;
  int kind;
};

int callWriter(void* context) {
  auto& call = *static_cast<WriteCall*>(context);
  MediaPlugin& media = *call.media;
  int result = -1;
  switch (call.kind) {
    case 0: {  // the MIT file, every item
      mitData* record = nullptr;
      unsigned long mask[2] = {~0ul, ~0ul};
      if (media.ReadMitFile(call.path.c_str(), call.map.c_str(), &record, mask) != 0) return 100;
      result = media.WriteMitFile(call.path.c_str(), call.map.c_str(), record, mask);
      media.ReleaseMitData(record);
      break;
    }
    case 1: {  // the HMN file's names
      hmnData* data = nullptr;
      if (media.ReadHmnFile(call.path.c_str(), &data) != 0) return 100;
      unsigned int flags = ~0u;
      result = media.WriteHmnFile(call.path.c_str(), data, &flags);
      media.ReleaseHmnData(data);
      break;
    }
    case 2: {  // the HMN file's media names
      sMediaNames* names = nullptr;
      if (media.pmdReadMediaNames(call.path.c_str(), &names) != 0) return 100;
      result = media.pmdModifyMediaNames(call.path.c_str(), names);
      media.pmdReleaseMediaNames(names);
      break;
    }
    case 3: {  // the HMI file
      hmiData* data = nullptr;
      if (media.ReadHmiFile(call.path.c_str(), &data) != 0) return 100;
      result = static_cast<int>(media.WriteHmiFile(call.path.c_str(), data));
      media.ReleaseHmiData(data);
      break;
    }
  }
  return result == call.expected ? 0 : 1;
}

TEST_F(Robustness, AWriteThatRunsOutOfSpaceLeavesTheOldFile) {
  const fs::path map = copyFixture("mit_map.xml");
  struct Case {
    const char* what;
    const char* fixture;
    int kind;
    int expected;
  };
  const Case cases[] = {{"WriteMitFile", "MIT.bin", 0, 3003},
                        {"WriteHmnFile", "HMN.xml", 1, 3003},
                        {"pmdModifyMediaNames", "HMN.xml", 2, 3003},
                        {"WriteHmiFile", "HMI.xml", 3, 1}};
  for (const Case& c : cases) {
    const fs::path path = copyFixture(c.fixture);
    const std::string before = readBytes(path);
    WriteCall call{&media, path, map, c.expected, c.kind};
    // Files may not grow past 64 bytes: the temporary copy cannot be written whole.
    EXPECT_EQ(runWithFileSizeLimit(64, callWriter, &call), 0) << c.what;
    EXPECT_EQ(readBytes(path), before) << c.what;
    // Without the limit the same write succeeds.
    WriteCall unlimited{&media, path, map, 0, c.kind};
    EXPECT_EQ(callWriter(&unlimited), 0) << c.what;
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(velmora::test::currentTestRoot())) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.starts_with(".")) << "temporary file left behind: " << name;
    ++files;
  }
  EXPECT_GT(files, 0u);
}

// ---- Exports ----

// The names a shared object exports: defined global or weak symbols of its dynamic table.
std::set<std::string> dynamicExports(const std::string& bytes) {
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
  if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64)
    return names;
  auto section = [&](size_t index) -> const Elf64_Shdr* {
    const uint64_t at = header->e_shoff + index * sizeof(Elf64_Shdr);
    if (index >= header->e_shnum || at + sizeof(Elf64_Shdr) > bytes.size()) return nullptr;
    return reinterpret_cast<const Elf64_Shdr*>(bytes.data() + at);
  };
  for (size_t i = 0; i < header->e_shnum; ++i) {
    const Elf64_Shdr* symbols = section(i);
    if (!symbols || symbols->sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr* strings = section(symbols->sh_link);
    if (!strings || symbols->sh_offset + symbols->sh_size > bytes.size() ||
        strings->sh_offset + strings->sh_size > bytes.size()) {
      return names;
    }
    const auto* table = reinterpret_cast<const Elf64_Sym*>(bytes.data() + symbols->sh_offset);
    for (size_t s = 1; s < symbols->sh_size / sizeof(Elf64_Sym); ++s) {
      const Elf64_Sym& sym = table[s];
      const unsigned bind = ELF64_ST_BIND(sym.st_info);
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK) ||
          sym.st_name >= strings->sh_size) {
        continue;
      }
      names.insert(bytes.data() + strings->sh_offset + sym.st_name);
    }
  }
  return names;
}

TEST_F(Robustness, ThePlugInExportsExactlyItsDeclaredNames) {
  std::set<std::string> declared;
  std::istringstream list(PIPSMEDIA_EXPORT_NAMES);
  for (std::string name; std::getline(list, name, ',');) declared.insert(name);
  ASSERT_FALSE(declared.empty());
  EXPECT_EQ(dynamicExports(readBytes(std::string(VELMORA_TEST_PLUGINS_DIR) + "/qelbclMedia.plugin")),
            declared);
}

// The binding table its callers use must name exactly the same exports, but the command layer's.
TEST(MediaBinding, NamesExactlyTheDeclaredExports) {
  std::set<std::string> declared;
  std::istringstream list(PIPSMEDIA_EXPORT_NAMES);
  for (std::string name; std::getline(list, name, ',');) declared.insert(name);
  ASSERT_FALSE(declared.empty());
  // The command layer's data exports are declared by the command layer, not the records headers.
  EXPECT_EQ(declared.erase("KNOWN_TAGS_ORDER") + declared.erase("RESERVED_JOBIDS"), 2u);
  std::set<std::string> bound;
  velmora::MediaBinding table;
  table.forEachExport([&](auto&, const char* name) { bound.insert(name); });
  EXPECT_EQ(bound, declared);
}

}  // namespace
}  // namespace velmora::pipsmedia::test
