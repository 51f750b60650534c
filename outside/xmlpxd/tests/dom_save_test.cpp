// Saving through the document entry points: encodings, replacing the target, application data.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/temp_files.h"
#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

TEST(XmlpxdDocument, SaveInAnotherEncodingRoundTrips) {
  unsigned err = 99;
  Doc doc(api().CreateNewDoc("r", "1.0", "ISO-8859-1", &err));
  Handles h;
  void* root = rootOf(h, doc.get());
  h.keep(api().CreateElementWithValue(root, "n", "caf\xC3\xA9", nullptr, 0, &err));
  const fs::path file = tmpPath("latin1.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  EXPECT_NE(readFile(file).find("caf\xE9"), std::string::npos);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  EXPECT_EQ(firstValue(back.get(), "/r/n"), "caf\xC3\xA9");
}

// A document may name an encoding that would not give a file that parses again: UTF-7 writes even
// the declaration encoded, and a dotted Latin name reaches a converter that garbles the markup
// around a character it lacks. Such documents are saved in UTF-8.
TEST(XmlpxdDocument, DocumentInAnUnreadableEncodingIsSavedReadably) {
  struct Case {
    const char* xml;
    const char* value;
    const char* attribute;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-7\" ?><cmd a=\"1\"><n>caf+AOk-</n></cmd>", "caf\xC3\xA9", "1"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8.859-10\"?><cmd a=\"&#x20AC;\"><n>&#x10FFFF;</n></cmd>",
       "\xF4\x8F\xBF\xBF", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    unsigned err = 99;
    Doc doc(parseText(c.xml, &err));
    ASSERT_TRUE(doc) << err;
    const fs::path file = tmpPath("odd-encoding.xml");
    ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
    Doc back(api().CreateDocByFile(file.c_str(), &err));
    ASSERT_TRUE(back) << err << " " << readFile(file);
    EXPECT_EQ(firstValue(back.get(), "/cmd/n"), c.value);
    EXPECT_EQ(firstValue(back.get(), "/cmd/@a"), c.attribute);
  }
}

TEST(XmlpxdDocument, NamesAndCDataTheEncodingCannotHoldAreRefused) {
  const char* const kanji = "\xE6\x97\xA5";
  unsigned err = 99;
  Doc doc(api().CreateNewDoc("r", "1.0", "ISO-8859-1", &err));
  Handles h;
  void* root = rootOf(h, doc.get());
  // Saved, these would become character references: in a name the file no longer parses, in
  // CDATA the text changes.
  EXPECT_EQ(api().CreateElement(root, kanji, nullptr, &err), nullptr);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().CreateElementWithValue(root, "c", kanji, nullptr, 1, &err), nullptr);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAttribute(root, kanji, "v"), XPD_E_INVALID_ARG);
  EXPECT_EQ(selectAll(h, doc.get(), "/r/*").size(), 0u);
  // What the encoding holds, and text and attribute values of any character, are kept.
  void* latin = h.keep(api().CreateElementWithValue(root, "caf\xC3\xA9", kanji, nullptr, 0, &err));
  ASSERT_NE(latin, nullptr);
  EXPECT_EQ(api().SetElementValue(latin, kanji, 1), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetElementValue(latin, "\xC3\xA9t\xC3\xA9", 1), XPD_OK);
  EXPECT_EQ(api().SetAttribute(root, "n\xC3\xA9", kanji), XPD_OK);
  const fs::path file = tmpPath("latin1-names.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_TRUE(back) << err;
  EXPECT_EQ(firstValue(back.get(), "/r/caf\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(firstValue(back.get(), "/r/@n\xC3\xA9"), kanji);

  // Encodings that libxml2 reaches through iconv are checked the same way.
  Doc czech(api().CreateNewDoc("r", "1.0", "ISO-8859-2", &err));
  void* czechRoot = rootOf(h, czech.get());
  EXPECT_NE(h.keep(api().CreateElement(czechRoot, "\xC5\x99", nullptr, &err)), nullptr);
  EXPECT_EQ(api().CreateElement(czechRoot, kanji, nullptr, &err), nullptr);

  // An encoding that holds every character takes every name.
  Doc wide(api().CreateNewDoc("r", "1.0", "UTF-16", &err));
  void* wideRoot = rootOf(h, wide.get());
  EXPECT_NE(h.keep(api().CreateElementWithValue(wideRoot, kanji, kanji, nullptr, 1, &err)), nullptr);
  EXPECT_EQ(err, XPD_OK);
}

TEST(XmlpxdDocument, SaveReplacesKeepsModeAndReportsFolderErrors) {
  Doc doc(parseText("<r>v</r>"));
  const fs::path file = tmpPath("out.xml");
  writeFile(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  EXPECT_NE(readFile(file).find("<r>v</r>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  EXPECT_EQ(api().Save(doc.get(), tmpPath("missing/out.xml").c_str()), XPD_E_NO_FOLDER);
  EXPECT_EQ(api().Save(doc.get(), ""), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().Save(doc.get(), workDir().c_str()), XPD_E_IO);
  velmora::test::runAsUnprivilegedUser([&](const fs::path& folder) {
    const fs::path locked = folder / "locked";
    fs::create_directory(locked);
    ASSERT_EQ(::chmod(locked.c_str(), 0500), 0);
    EXPECT_EQ(api().Save(doc.get(), (locked / "f.xml").c_str()), XPD_E_PERMISSION);
    ::chmod(locked.c_str(), 0700);
  });
}

// Saves killed before their rename leave temporary files beside the target; the next save of the
// same target removes them.
TEST(XmlpxdDocument, TemporaryFilesOfKilledSavesAreRemovedByTheNext) {
  Doc doc(parseText("<r>v</r>"));
  const fs::path folder = tmpPath("lists");
  fs::create_directories(folder);
  const fs::path file = folder / "printer_list.xml";
  for (int killed = 0; killed < 3; ++killed) {
    const pid_t child = fork();
    if (child == 0) {
      std::string temporary;
      _exit(velmora::platform::createTempFileBeside(file.string(), 0600, &temporary) >= 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
  }
  ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3);
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"printer_list.xml"});
}

TEST(XmlpxdDocument, ApplicationDataTravelsWithTheDocument) {
  Doc doc(parseText("<r/>"));
  unsigned err = 99;
  EXPECT_EQ(api().GetAppData(doc.get(), nullptr, 0, &err), 0u);
  const unsigned char data[] = {0, 1, 2, 0xFF};
  EXPECT_EQ(api().SetAppData(doc.get(), data, sizeof data), XPD_OK);
  unsigned char out[4] = {};
  EXPECT_EQ(api().GetAppData(doc.get(), out, 2, &err), 4u);
  EXPECT_EQ(err, XPD_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(api().GetAppData(doc.get(), out, 4, &err), 4u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(std::memcmp(out, data, 4), 0);

  uint64_t n = api().GetXMLandAppDataBin(doc.get(), nullptr, 0, &err);
  std::string all(n, '\0');
  EXPECT_EQ(api().GetXMLandAppDataBin(doc.get(), all.data(), n, &err), n);
  EXPECT_EQ(all.substr(0, 5), "<?xml");
  EXPECT_EQ(all.substr(n - 4), std::string(reinterpret_cast<const char*>(data), 4));
  EXPECT_EQ(api().SetAppData(doc.get(), nullptr, 3), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAppData(doc.get(), data, XPD_MAX_DOCUMENT_BYTES + 1), XPD_E_REFUSED);
  EXPECT_EQ(api().SetAppData(doc.get(), nullptr, 0), XPD_OK);
  EXPECT_EQ(api().GetAppData(doc.get(), nullptr, 0, &err), 0u);
}

}  // namespace velmora::xmlpxd::test
