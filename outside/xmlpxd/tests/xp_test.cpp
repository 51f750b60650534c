// Request-file ("xp") entry points.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

namespace {

// One declaration in single quotes and one in double, so both forms are read.
const char kNamespaces[] = "xmlns:qolt='urn:test:qolt' xmlns:vzq=\"urn:test:vzq\"";

// The document prefixes differ from the query's: the query's declarations bind by URI.
const char kCommand[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
    "<cmd xmlns:c=\"urn:test:qolt\" xmlns:v=\"urn:test:vzq\"><c:contents>"
    "<c:operation>GetStatus</c:operation>"
    "<c:param_set servicetype=\"print\">"
    "<c:status_list type=\"all\"><c:item>ink</c:item><v:item><![CDATA[a<b]]></v:item></c:status_list>"
    "<c:empty/>"
    "</c:param_set></c:contents></cmd>";

// Packed fields are copied out before gtest binds references to them.
uint64_t packed(uint64_t v) { return v; }

// Closes the document if one was opened. The context, and the selections and records the tests
// take from it, are not released separately.
struct XpDoc {
  void* doc = nullptr;
  void* context = nullptr;
  ~XpDoc() {
    if (doc) api().xpCloseDoc(doc);
  }
};

// Opens from memory: the file path is null and the length goes with the bytes.
unsigned openBytes(XpDoc& d, const std::string& xml) {
  return api().xpCreateDoc(&d.doc, &d.context, nullptr, reinterpret_cast<const unsigned char*>(xml.data()),
                           xml.size(), nullptr);
}

}  // namespace

TEST(XmlpxdXp, SelectReadAndWalkASelection) {
  XpDoc d;
  ASSERT_EQ(openBytes(d, kCommand), XPD_OK);
  // The path starts below cmd, since the context is the root element. qolt matches the document's
  // c: because both stand for urn:test:qolt.
  void* service =
      api().xpXPathSelectNodes(d.context, "qolt:contents/qolt:param_set/@servicetype", kNamespaces);
  ASSERT_NE(service, nullptr);
  const xpnodeinfo_t* info = nullptr;
  ASSERT_EQ(api().xpReadNode(service, &info), XPD_OK);
  EXPECT_STREQ(info->name, "servicetype");
  EXPECT_STREQ(info->value, "print");

  void* params = api().xpXPathSelectNodes(d.context, "qolt:contents/qolt:param_set/*", kNamespaces);
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(api().xpListGetCount(params), 2u);
  ASSERT_EQ(api().xpReadNode(params, &info), XPD_OK);
  // Names keep the document's prefix, not the query's.
  EXPECT_STREQ(info->name, "c:status_list");
  ASSERT_EQ(packed(info->attrCount), 1u);
  EXPECT_STREQ(info->attrs[0].name, "type");
  EXPECT_STREQ(info->attrs[0].value, "all");
  ASSERT_EQ(packed(info->childCount), 2u);
  EXPECT_STREQ(info->children[0].value, "ink");
  EXPECT_STREQ(info->children[1].name, "v:item");
  EXPECT_STREQ(info->children[1].value, "a<b");
  EXPECT_EQ(packed(info->children[1].cdata), 1u);
  EXPECT_EQ(packed(info->children[0].cdata), 0u);
  // Reading the same node again hands out the same record.
  const xpnodeinfo_t* again = nullptr;
  ASSERT_EQ(api().xpReadNode(params, &again), XPD_OK);
  EXPECT_EQ(again, info);

  void* second = api().xpListGetNext(params);
  ASSERT_NE(second, nullptr);
  // Still 2 from the second node: the count is that of the whole selection, not of what remains.
  EXPECT_EQ(api().xpListGetCount(second), 2u);
  ASSERT_EQ(api().xpReadNode(second, &info), XPD_OK);
  EXPECT_STREQ(info->name, "c:empty");
  // An empty element has an empty value, not a null one, whereas its children pointer is null.
  EXPECT_STREQ(info->value, "");
  EXPECT_EQ(packed(info->childCount), 0u);
  // The cast makes a copy, so gtest does not bind a reference to the packed field.
  EXPECT_EQ(static_cast<const xpnodeinfo_t*>(info->children), nullptr);
  EXPECT_EQ(api().xpListGetNext(second), nullptr);

  // Selections start at the root element; the document's own prefixes work too.
  EXPECT_NE(api().xpXPathSelectNodes(d.context, ".//v:item", nullptr), nullptr);
  // Each selection sets the document's last error, a successful one to XPD_OK. The next three all
  // return null, and only this code tells nothing found, a malformed expression and malformed
  // declarations apart.
  EXPECT_EQ(api().xpGetLastError(d.doc), XPD_OK);
  EXPECT_EQ(api().xpXPathSelectNodes(d.context, ".//missing", nullptr), nullptr);
  EXPECT_EQ(api().xpGetLastError(d.doc), XPD_E_NOT_FOUND);
  EXPECT_EQ(api().xpXPathSelectNodes(d.context, ".//[", nullptr), nullptr);
  EXPECT_EQ(api().xpGetLastError(d.doc), XPD_E_XPATH);
  EXPECT_EQ(api().xpXPathSelectNodes(d.context, ".", "xmlns:broken='unterminated"), nullptr);
  EXPECT_EQ(api().xpGetLastError(d.doc), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().xpListGetCount(nullptr), 0u);
  // A node of a selection serves as context of the next one.
  void* item = api().xpXPathSelectNodes(params, "qolt:item", kNamespaces);
  // params stands for its first node here, c:status_list. Of its two item children only c:item is
  // in qolt's namespace, so the value is "ink" and not "a<b".
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(api().xpReadNode(item, &info), XPD_OK);
  EXPECT_STREQ(info->value, "ink");
}

TEST(XmlpxdXp, SerializeWritesNewFilesOnly) {
  const fs::path root = workDir();
  XpDoc d;
  ASSERT_EQ(openBytes(d, kCommand), XPD_OK);
  const fs::path out = root / "cmd.xml";
  EXPECT_EQ(api().xpSerializeDoc(d.doc, out.c_str(), nullptr, nullptr, XP_SERIALIZE_FILE), XPD_OK);
  // Pins the number, so that a change to the constant shows up here.
  EXPECT_EQ(XP_SERIALIZE_FILE, 65537u);
  // Kept to compare with the memory output at the end.
  const std::string written = readFile(out);
  EXPECT_NE(written.find("servicetype=\"print\""), std::string::npos);

  // Never replaced; the old content stays.
  writeFile(out, "keep");
  EXPECT_EQ(api().xpSerializeDoc(d.doc, out.c_str(), nullptr, nullptr, XP_SERIALIZE_FILE), XPD_E_EXISTS);
  EXPECT_EQ(api().xpGetLastError(d.doc), XPD_E_EXISTS);
  EXPECT_EQ(readFile(out), "keep");
  EXPECT_EQ(
      api().xpSerializeDoc(d.doc, (root / "no/such/cmd.xml").c_str(), nullptr, nullptr, XP_SERIALIZE_FILE),
      XPD_E_NO_FOLDER);
  // The file still exists, but the bad mode is reported rather than XPD_E_EXISTS.
  EXPECT_EQ(api().xpSerializeDoc(d.doc, out.c_str(), nullptr, nullptr, 1), XPD_E_INVALID_ARG);
  // Only the written files are in the folder: no temporary file is left behind.
  size_t files = 0;
  // Adds 1 for a regular file and 0 for anything else, looking at this folder only; cmd.xml is the
  // one expected.
  for (const auto& entry : fs::directory_iterator(root)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);

  const unsigned char* bytes = nullptr;
  unsigned long size = 0;
  // Without a path the bytes come back through the two out parameters. They must equal the file
  // written first, and the test copies them without freeing them.
  EXPECT_EQ(api().xpSerializeDoc(d.doc, nullptr, &bytes, &size, XP_SERIALIZE_MEMORY), XPD_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), written);
}

TEST(XmlpxdXp, OpenFromFileAndRefuseHostileInput) {
  const fs::path file = tmpPath("stop.xml");
  writeFile(file, "<conditions><all_stops>1</all_stops><condition id=\"1\"/></conditions>");
  XpDoc d;
  // Opens by path this time, with null bytes and a length of 0.
  ASSERT_EQ(api().xpCreateDoc(&d.doc, &d.context, file.c_str(), nullptr, 0, nullptr), XPD_OK);
  void* stops = api().xpXPathSelectNodes(d.context, ".//all_stops", nullptr);
  const xpnodeinfo_t* info = nullptr;
  ASSERT_EQ(api().xpReadNode(stops, &info), XPD_OK);
  EXPECT_STREQ(info->value, "1");
  EXPECT_EQ(api().xpListGetCount(api().xpXPathSelectNodes(d.context, ".//condition", nullptr)), 1u);

  // Reused for every failing open below. A refused one must leave both pointers null, otherwise
  // the destructor would close a document that was never opened.
  XpDoc bad;
  EXPECT_EQ(openBytes(bad, "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"), XPD_E_REFUSED);
  EXPECT_EQ(bad.doc, nullptr);
  EXPECT_EQ(bad.context, nullptr);
  EXPECT_EQ(openBytes(bad, "<r><unclosed></r>"), XPD_E_PARSE);
  // Neither a path nor bytes: there is nothing to open.
  EXPECT_EQ(api().xpCreateDoc(&bad.doc, &bad.context, nullptr, nullptr, 0, nullptr), XPD_E_INVALID_ARG);
  EXPECT_EQ(
      api().xpCreateDoc(&bad.doc, &bad.context, (file.string() + ".missing").c_str(), nullptr, 0, nullptr),
      XPD_E_IO);
}

}  // namespace velmora::xmlpxd::test
