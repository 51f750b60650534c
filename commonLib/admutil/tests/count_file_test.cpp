// The count file reader against damaged and hostile files.
#include "count_file.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_env.h"

namespace velmora::admutil::test {

namespace {

// Whatever a damaged file gives, the reader does not fail badly, and what it read is written
// and read back unchanged (elements XML cannot hold are left out on write).
TEST(CountFileRead, DamagedFilesReadSafelyAndRoundTrip) {
  const std::string base =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>\n  <FirstTime>2020-01-01</FirstTime>\n"
      "  <Version>1.0</Version>\n  <Launch>12</Launch>\n  <Mode>a&amp;b &#233;</Mode>\n  <Empty/>\n</dict>\n";
  // Mostly markup characters, plus the two bytes of a UTF-8 é, which single edits can separate,
  // and the control character 0x01, which XML 1.0 forbids.
  const std::string alphabet = "<>/&;#=\"' \n!?-[]dictx0123\xC3\xA9\x01";
  const auto path = velmora::test::currentTestRoot() / "fuzz.ctr";
  const auto again = velmora::test::currentTestRoot() / "again.ctr";
  // The fixed seed gives the same damaged files on each run, so a failure can be repeated.
  std::mt19937 random(20240501);
  int ok = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string data = base;
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the size: an insert then appends, while replacing and erasing skip
      // that edit.
      const size_t at = random() % (data.size() + 1);
      switch (random() % 3) {
        case 0:
          if (at < data.size()) data[at] = alphabet[random() % alphabet.size()];
          break;
        case 1: data.insert(at, 1, alphabet[random() % alphabet.size()]); break;
        default:
          if (at < data.size()) data.erase(at, 1 + random() % 8);
          break;
      }
    }
    velmora::test::writeFile(path, data);
    XmlElements read;
    // Refusing a damaged file is a valid outcome; the round trip is checked only for files the
    // reader accepts.
    if (readCountDocument(path.string(), read) != CountFileRead::Ok) continue;
    ++ok;
    // The expected result: the elements with a valid name and text, in the order they were read.
    XmlElements kept;
    for (const auto& element : read)
      if (isValidXmlName(element.first) && isValidXmlText(element.second)) kept.push_back(element);
    auto document = buildCountDocument(read);
    ASSERT_TRUE(document) << data;
    velmora::test::writeFile(again, *document);
    XmlElements back;
    ASSERT_EQ(CountFileRead::Ok, readCountDocument(again.string(), back)) << data;
    EXPECT_EQ(kept, back) << data;
  }
  // Without this the test would pass even if the reader refused every file.
  EXPECT_GT(ok, 100) << "the mutations should leave many files readable";
}

TEST(CountFileRead, RefusesWhatIsNoCountFile) {
  const auto path = velmora::test::currentTestRoot() / "x.ctr";
  XmlElements read;
  // Has to come before the loop, which creates the file at this path.
  EXPECT_EQ(CountFileRead::Missing, readCountDocument(path.string(), read));
  // An empty file, an empty root, a document type pointing to an outside address, and a file of
  // spaces one byte over 16 MiB.
  const std::string bodies[] = {
      "",
      "<dict/>",
      "<?xml version=\"1.0\"?><!DOCTYPE dict SYSTEM \"http://127.0.0.1:9/x.dtd\"><dict><a>1</a></dict>",
      std::string(16 * 1024 * 1024 + 1, ' '),
  };
  for (const std::string& body : bodies) {
    velmora::test::writeFile(path, body);
    // The message shows at most 80 characters, as the last body would flood the output.
    EXPECT_EQ(CountFileRead::Bad, readCountDocument(path.string(), read)) << body.substr(0, 80);
    // A refused file must not hand out elements.
    EXPECT_TRUE(read.empty());
  }
}

}  // namespace

}  // namespace velmora::admutil::test
