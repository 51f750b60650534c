#include "platform/property_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/user_defaults.h"
#include "test_env.h"

namespace {

std::mutex gSyncedMutex;
std::vector<std::string> gSynced;  // what each fsync of this process named, in order

}  // namespace

// Every fsync of the test process is noted by the path its descriptor names, then made.
extern "C" int fsync(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  {
    const std::lock_guard<std::mutex> lock(gSyncedMutex);
    gSynced.emplace_back(length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string());
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

namespace velmora::platform::test {

namespace fs = std::filesystem;

namespace {

PlistPtr sampleDictionary() {
  PlistPtr root(plist_new_dict());
  plist_dict_set_item(root.get(), "name", plist_new_string("Müller Æ <&>"));
  plist_dict_set_item(root.get(), "count", plist_new_uint(static_cast<uint64_t>(int64_t{-5})));
  plist_dict_set_item(root.get(), "big", plist_new_uint(uint64_t{1} << 40));
  plist_dict_set_item(root.get(), "on", plist_new_bool(1));
  plist_t inner = plist_new_dict();
  plist_t innermost = plist_new_dict();
  plist_dict_set_item(innermost, "c", plist_new_string("deep"));
  plist_dict_set_item(inner, "b", innermost);
  plist_dict_set_item(root.get(), "a", inner);
  return root;
}

void expectSample(plist_t root) {
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(velmora::platform::plistString(root, "name"), "Müller Æ <&>");
  EXPECT_EQ(velmora::platform::plistInteger(root, "count"), -5);
  EXPECT_EQ(velmora::platform::plistInteger(root, "big"), int64_t{1} << 40);
  EXPECT_EQ(velmora::platform::plistBool(root, "on"), true);
  EXPECT_EQ(velmora::platform::plistString(root, "a.b.c"), "deep");
}

std::vector<std::string> folderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

std::string nestedXml(unsigned depth) {
  std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (unsigned i = 0; i < depth; ++i) xml += "<array><!-- </array> -->";
  for (unsigned i = 0; i < depth; ++i) xml += "</array>";
  return xml + "</plist>";
}

void appendBigEndian(std::string& out, uint64_t value, unsigned width) {
  for (unsigned i = width; i-- > 0;) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A binary list of arrays each holding the next, written by hand; next(i) picks the reference
// of object i so that cycles can be made too.
std::string chainedBinary(uint32_t objects, uint32_t (*next)(uint32_t, uint32_t)) {
  std::string out = "bplist00";
  std::vector<uint64_t> offsets;
  for (uint32_t i = 0; i < objects; ++i) {
    offsets.push_back(out.size());
    if (i + 1 == objects && next(i, objects) == i + 1) {
      out += '\xA0';
    } else {
      out += '\xA1';
      appendBigEndian(out, next(i, objects), 4);
    }
  }
  uint64_t table = out.size();
  for (uint64_t offset : offsets) appendBigEndian(out, offset, 4);
  out += std::string(6, '\0');
  out += '\x04';
  out += '\x04';
  appendBigEndian(out, objects, 8);
  appendBigEndian(out, 0, 8);
  appendBigEndian(out, table, 8);
  return out;
}

uint32_t nextObject(uint32_t i, uint32_t) { return i + 1; }
uint32_t backToRoot(uint32_t i, uint32_t count) { return i + 1 == count ? 0 : i + 1; }

}  // namespace

TEST(PropertyList, RefusesDeepNestingInsteadOfOverflowingTheStack) {
  EXPECT_TRUE(velmora::platform::parsePropertyList(nestedXml(200)));
  EXPECT_FALSE(velmora::platform::parsePropertyList(nestedXml(300)));
  EXPECT_FALSE(velmora::platform::parsePropertyList(nestedXml(100000)));
  EXPECT_FALSE(velmora::platform::parsePropertyList("<plist>" + std::string(300, '\0') + "<dict a='/>'>"));

  PlistPtr shallow = velmora::platform::parsePropertyList(chainedBinary(200, nextObject));
  ASSERT_TRUE(shallow);
  EXPECT_EQ(plist_get_node_type(shallow.get()), PLIST_ARRAY);
  EXPECT_FALSE(velmora::platform::parsePropertyList(chainedBinary(300, nextObject)));
  EXPECT_FALSE(velmora::platform::parsePropertyList(chainedBinary(100000, nextObject)));
  EXPECT_FALSE(velmora::platform::parsePropertyList(chainedBinary(1, backToRoot)));  // refers to itself
  EXPECT_FALSE(velmora::platform::parsePropertyList(chainedBinary(5, backToRoot)));

  // The same limit holds for a list built in memory and written out as binary.
  PlistPtr deep(plist_new_array());
  plist_t tip = deep.get();
  for (int i = 0; i < 300; ++i) {
    plist_t inner = plist_new_array();
    plist_array_append_item(tip, inner);
    tip = inner;
  }
  EXPECT_FALSE(velmora::platform::parsePropertyList(
      velmora::platform::serializePropertyList(deep.get(), PlistFormat::Binary)));
}

TEST(PropertyList, RoundTripsInBothFormats) {
  PlistPtr original = sampleDictionary();
  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    std::string bytes = velmora::platform::serializePropertyList(original.get(), format);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.rfind("bplist00", 0) == 0, format == PlistFormat::Binary);
    expectSample(velmora::platform::parsePropertyList(bytes).get());

    const fs::path file = velmora::test::currentTestRoot() / "sample.plist";
    ASSERT_TRUE(velmora::platform::writePropertyList(file.string(), original.get(), format, 0644));
    std::string error;
    PlistPtr read = velmora::platform::readPropertyList(file.string(), &error);
    EXPECT_TRUE(read) << error;
    expectSample(read.get());
  }
}

// A damaged binary list whose only object is an "ASCII" string that is not UTF-8: it reads,
// but its binary form would not read back, so writing it must fail and keep the old file.
TEST(PropertyList, ListThatCannotBeReadBackIsNeverWritten) {
  std::string bin = "bplist00";
  bin += std::string(
      "\x52"
      "\xa5"
      "i",
      3);         // object 0 at offset 8
  bin += '\x08';  // offset table at 11
  bin += std::string(6, '\0') + '\x01' + '\x01';
  bin += std::string("\0\0\0\0\0\0\0\x01", 8) + std::string(8, '\0') + std::string("\0\0\0\0\0\0\0\x0b", 8);
  PlistPtr damaged = velmora::platform::parsePropertyList(bin);
  ASSERT_TRUE(damaged);

  for (PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
    const std::string bytes = velmora::platform::serializePropertyList(damaged.get(), format);
    if (!bytes.empty()) {
      EXPECT_TRUE(velmora::platform::parsePropertyList(bytes));
    }
    const fs::path file = velmora::test::currentTestRoot() / "kept.plist";
    PlistPtr good = sampleDictionary();
    ASSERT_TRUE(velmora::platform::writePropertyList(file.string(), good.get(), format));
    EXPECT_EQ(velmora::platform::writePropertyList(file.string(), damaged.get(), format), !bytes.empty());
    PlistPtr read = velmora::platform::readPropertyList(file.string());
    ASSERT_TRUE(read);
    if (bytes.empty()) expectSample(read.get());
  }
}

// The binary writer would cut a key or string that is not UTF-8 ("a\t\xa3" came back as "a\t"):
// such a list is refused rather than written changed.
TEST(PropertyList, BinaryFormNeverChangesTextsSilently) {
  for (const char* text : {"a\t\xa3\v", "\xa5i", "x\xc0\x80", "ok \xc3\xa9"}) {
    for (bool asKey : {true, false}) {
      PlistPtr root(plist_new_dict());
      plist_dict_set_item(root.get(), asKey ? text : "k", plist_new_string(asKey ? "v" : text));
      const std::string bytes = velmora::platform::serializePropertyList(root.get(), PlistFormat::Binary);
      if (bytes.empty()) continue;
      PlistPtr again = velmora::platform::parsePropertyList(bytes);
      ASSERT_TRUE(again) << text;
      EXPECT_EQ(velmora::platform::plistString(again.get(), asKey ? text : "k"), asKey ? "v" : text) << text;
    }
  }
  PlistPtr valid(plist_new_dict());
  plist_dict_set_item(valid.get(), "ok \xc3\xa9", plist_new_string("\xe2\x82\xac"));
  EXPECT_FALSE(velmora::platform::serializePropertyList(valid.get(), PlistFormat::Binary).empty());
}

// Damaged binary lists {"k": "a\0b"} and {"a\0b": "v"} in UTF-16: libplist's string and key
// getters assert on the inner NUL and ended the process (on look-up, iteration or writing).
// Such lists are refused as damaged.
TEST(PropertyList, StringOrKeyWithInnerNulIsRefused) {
  const std::string nulText("\x63\x00\x61\x00\x00\x00\x62", 7);
  for (bool inKey : {false, true}) {
    std::string bin = "bplist00";
    bin += std::string("\xd1\x01\x02", 3);                                           // dict at 8
    bin += inKey ? nulText + "\x51v" : std::string("\x51k") + nulText;               // at 11, then 18 or 13
    bin += inKey ? std::string("\x08\x0b\x12", 3) : std::string("\x08\x0b\x0d", 3);  // table at 20
    bin += std::string(6, '\0') + '\x01' + '\x01';
    bin += std::string("\0\0\0\0\0\0\0\x03", 8) + std::string(8, '\0') + std::string("\0\0\0\0\0\0\0\x14", 8);
    PlistPtr root = velmora::platform::parsePropertyList(bin);
    if (root) {  // whatever happens, nothing here may end the process
      velmora::platform::plistString(root.get(), "k");
      velmora::platform::serializePropertyList(root.get(), PlistFormat::Binary);
    }
    EXPECT_FALSE(root) << inKey;
  }
}

TEST(PropertyList, TypedLookUpsRefuseOtherTypesAndMissingKeys) {
  PlistPtr root = sampleDictionary();
  EXPECT_EQ(velmora::platform::plistString(root.get(), "count"), std::nullopt);
  EXPECT_EQ(velmora::platform::plistInteger(root.get(), "name"), std::nullopt);
  EXPECT_EQ(velmora::platform::plistBool(root.get(), "count"), std::nullopt);
  EXPECT_EQ(velmora::platform::plistString(root.get(), "missing"), std::nullopt);
  EXPECT_EQ(velmora::platform::plistString(root.get(), "a.b"), std::nullopt);     // a dictionary
  EXPECT_EQ(velmora::platform::plistString(root.get(), "name.x"), std::nullopt);  // through a string
  EXPECT_EQ(velmora::platform::plistString(root.get(), "a.x.c"), std::nullopt);
  EXPECT_EQ(velmora::platform::plistString(root.get(), ""), std::nullopt);
  EXPECT_EQ(velmora::platform::plistString(nullptr, "name"), std::nullopt);
  EXPECT_NE(velmora::platform::plistNode(root.get(), "a.b"), nullptr);
  EXPECT_EQ(plist_get_node_type(velmora::platform::plistNode(root.get(), "a.b")), PLIST_DICT);

  PlistPtr array(plist_new_array());
  EXPECT_EQ(velmora::platform::plistString(array.get(), "name"), std::nullopt);
}

// Integers at the edges of both ranges as Python's plistlib writes them, XML and binary: each
// reads back as written through the reader whose range holds it, and through the other as
// missing, never wrapped round (2^64 - 1 once read as -1).
TEST(PropertyList, PlistlibIntegersReadAsWrittenOrNotAtAll) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
  const struct {
    const char* key;
    std::optional<int64_t> asSigned;
    std::optional<uint64_t> asUnsigned;
  } cases[] = {
      {"min", INT64_MIN, std::nullopt},
      {"minusOne", -1, std::nullopt},
      {"zero", 0, 0u},
      {"max", INT64_MAX, uint64_t{INT64_MAX}},
      {"aboveMax", std::nullopt, uint64_t{1} << 63},
      {"top", std::nullopt, UINT64_MAX},
  };
  const fs::path folder = velmora::test::currentTestRoot();
  const UserDefaults defaults("com.example.plistlib");
  const std::string script =
      "import plistlib, sys\n"
      "d = {'min': -2**63, 'minusOne': -1, 'zero': 0, 'max': 2**63 - 1, 'aboveMax': 2**63, 'top': 2**64 - "
      "1}\n"
      "for path, fmt in ((sys.argv[1], plistlib.FMT_XML), (sys.argv[2], plistlib.FMT_BINARY),\n"
      "                  (sys.argv[3], plistlib.FMT_XML)):\n"
      "    open(path, 'wb').write(plistlib.dumps(d, fmt=fmt))\n";
  fs::create_directories(fs::path(defaults.path()).parent_path());
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + (folder / "xml.plist").string() +
                              "' '" + (folder / "binary.plist").string() + "' '" + defaults.path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char* file : {"xml.plist", "binary.plist"}) {
    PlistPtr root = readPropertyList((folder / file).string());
    ASSERT_TRUE(root) << file;
    for (const auto& c : cases) {
      EXPECT_EQ(plistInteger(root.get(), c.key), c.asSigned) << file << " " << c.key;
      EXPECT_EQ(plistUnsigned(root.get(), c.key), c.asUnsigned) << file << " " << c.key;
    }
  }
  for (const auto& c : cases) {
    EXPECT_EQ(defaults.integer(c.key), c.asSigned) << "defaults " << c.key;
    EXPECT_EQ(defaults.unsignedInteger(c.key), c.asUnsigned) << "defaults " << c.key;
  }
}

TEST(PropertyList, HostileInputGivesEmpty) {
  const std::string bin =
      velmora::platform::serializePropertyList(sampleDictionary().get(), PlistFormat::Binary);
  for (const std::string& bad :
       {std::string(), std::string("garbage"), std::string("<plist><dict><key>a"),
        bin.substr(0, bin.size() / 2), std::string("bplist00") + std::string(40, '\xff')}) {
    EXPECT_FALSE(velmora::platform::parsePropertyList(bad)) << bad.size();
  }

  const fs::path root = velmora::test::currentTestRoot();
  std::string error;
  EXPECT_FALSE(velmora::platform::readPropertyList((root / "none.plist").string(), &error));
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_FALSE(velmora::platform::readPropertyList(root.string(), &error));  // a folder
  EXPECT_NE(error, "");

  // Sparse file just over the limit: refused before reading.
  const fs::path huge = root / "huge.plist";
  velmora::test::writeFile(huge, "");
  fs::resize_file(huge, 16u * 1024 * 1024 + 1);
  error.clear();
  EXPECT_FALSE(velmora::platform::readPropertyList(huge.string(), &error));
  EXPECT_NE(error.find("16 MiB"), std::string::npos) << error;
}

// Damaged copies of valid lists in both formats (fixed seed): each is refused or parsed, never
// a crash, and whatever parses can be written out again.
TEST(PropertyList, DamagedListsAreRefusedOrParsedSafely) {
  const PlistPtr sample = sampleDictionary();
  const std::string originals[] = {
      velmora::platform::serializePropertyList(sample.get(), PlistFormat::Binary),
      velmora::platform::serializePropertyList(sample.get(), PlistFormat::Xml)};
  std::mt19937 random(20240611);
  int parsedCount = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string data = originals[round % 2];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !data.empty(); ++e) {
      const size_t at = random() % data.size();
      switch (random() % 4) {
        case 0: data[at] = static_cast<char>(random()); break;  // flip a byte
        case 1: data[at] = static_cast<char>(data[at] ^ (1u << (random() % 8))); break;
        case 2: data.erase(at, 1 + random() % 8); break;  // cut
        default: data.insert(at, data.substr(random() % data.size(), 1 + random() % 16)); break;
      }
    }
    const PlistPtr parsed = velmora::platform::parsePropertyList(data);
    if (parsed) {
      ++parsedCount;
      EXPECT_FALSE(velmora::platform::serializePropertyList(parsed.get(), PlistFormat::Xml).empty()) << round;
    }
  }
  EXPECT_GT(parsedCount, 0);  // both ways were taken
  EXPECT_LT(parsedCount, 3000);
}

TEST(WriteFileAtomically, ReplacesAndLeavesNoTemporaryFile) {
  const fs::path folder = velmora::test::currentTestRoot() / "atomic";
  fs::create_directories(folder);
  const fs::path file = folder / "data.txt";
  ASSERT_TRUE(velmora::platform::writeFileAtomically(file.string(), "first", 0640));
  ASSERT_TRUE(velmora::platform::writeFileAtomically(file.string(), "second", 0600));
  EXPECT_EQ(velmora::test::readFile(file), "second");
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"data.txt"});
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(velmora::platform::writeFileAtomically(file.string(), "", 0640));
  EXPECT_EQ(velmora::test::readFile(file), "");
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);  // exactly as given, whatever the umask
}

// A file that is kept is made durable, its rename with it. A scratch file in the private temporary
// folder is not: nothing there outlives the pass that reads it.
TEST(WriteFileAtomically, SyncsAKeptFileAndItsFolderButNotAScratchFile) {
  const fs::path kept = velmora::test::currentTestRoot() / "atomic";
  const std::string temporary = velmora::platform::temporaryDirectory();
  ASSERT_FALSE(temporary.empty());
  const fs::path scratch = fs::path(temporary) / "work";
  fs::create_directories(kept);
  fs::create_directories(scratch);
  const struct Case {
    fs::path folder;
    bool synced;
  } cases[] = {{kept, true}, {scratch, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    {
      const std::lock_guard<std::mutex> lock(gSyncedMutex);
      gSynced.clear();
    }
    ASSERT_TRUE(velmora::platform::writeFileAtomically((c.folder / "data").string(), "content"));
    EXPECT_EQ(velmora::test::readFile(c.folder / "data"), "content");
    const std::lock_guard<std::mutex> lock(gSyncedMutex);
    if (!c.synced) {
      EXPECT_EQ(gSynced, std::vector<std::string>{});
      continue;
    }
    // The temporary file, then the folder once the rename is done.
    ASSERT_EQ(gSynced.size(), 2u);
    EXPECT_EQ(fs::path(gSynced[0]).parent_path(), fs::canonical(c.folder));
    EXPECT_EQ(gSynced[1], fs::canonical(c.folder).string());
  }
}

TEST(WriteFileAtomically, FailsCleanly) {
  const fs::path folder = velmora::test::currentTestRoot() / "atomic";
  fs::create_directories(folder / "occupied" / "x");
  EXPECT_FALSE(velmora::platform::writeFileAtomically((folder / "missing" / "f").string(), "x"));
  EXPECT_FALSE(
      velmora::platform::writeFileAtomically((folder / "occupied").string(), "x"));  // a non-empty folder
  EXPECT_FALSE(velmora::platform::writeFileAtomically((folder.string() + "/"), "x"));
  EXPECT_FALSE(velmora::platform::writeFileAtomically("", "x"));
  EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"occupied"});
}

}  // namespace velmora::platform::test
