// CXmlpxdWrapper: loading and binding, the two-call fetchers, and finding the parser plug-in
// beside the calling plug-in.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "admbase/admbase.h"
#include "comlog/log_capture.h"
#include "platform/bundle.h"
#include "xmlpxdWrapper/xmlpxd_wrapper.h"

namespace velmora::xmlpxdwrapper::test {

namespace {

using velmora::comlog::test::LogCapture;

const std::string kFixtures = XMLPXD_FIXTURES_DIR;

// The wrapper with its plug-in path pointed at a fixture folder.
class PathWrapper : public CXmlpxdWrapper {
 public:
  explicit PathWrapper(std::string path) : path_(std::move(path)) {}
  bool GetLibraryPath(char* out, size_t size) const override {
    // The terminator needs room too: a path of 10 characters is refused at size 10 and copied, 11
    // bytes with its terminator, at size 11.
    if (path_.size() >= size) return false;
    std::memcpy(out, path_.c_str(), path_.size() + 1);
    return true;
  }

 private:
  std::string path_;
};

// Each variant is a folder under the fixtures holding a plug-in of the same bundle name, so
// pluginIn("full") gives kFixtures + "/full/" + XMLPXD_BUNDLE_NAME.
std::string pluginIn(const std::string& variant) {
  return kFixtures + "/" + variant + "/" XMLPXD_BUNDLE_NAME;
}

// Gives each test a freshly parsed kXml with handles to the document and its root, both released
// in TearDown. The log member is declared before the wrapper, so capturing starts before the
// wrapper is built and ends after it is destroyed.
class WrapperTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(wrapper.Initialize());
    // Starts at a value that is not success, so the 0 checked below must have been written by the
    // call.
    unsigned err = 99;
    doc = wrapper.XdCreateDocByBin(kXml, std::strlen(kXml), 0, &err);
    ASSERT_EQ(err, 0u);
    root = wrapper.XdGetDocumentElement(doc, &err);
  }
  void TearDown() override {
    wrapper.XdDeleteNode(root);
    wrapper.XdDeleteDoc(doc);
  }
  // Returns the first match as a node handle that the calling test must release with XdDeleteNode.
  // The array has room for one node, so further matches are not handed out.
  void* first(const char* xpath) {
    void* node = nullptr;
    uint64_t n = 0;
    EXPECT_EQ(wrapper.XdSelectNodes(doc, xpath, &node, 1, &n), 0u);
    return node;
  }

  // The tests rely on these numbers: the root has two attributes and three child elements, two bin
  // elements sit one level deeper, and leaf has neither children nor attributes.
  static constexpr const char* kXml =
      "<medium type=\"roll\" empty=\"\"><name>Glossy</name><bins><bin id=\"1\"/><bin id=\"2\"/>"
      "</bins><leaf/></medium>";
  LogCapture log;
  PathWrapper wrapper{pluginIn("full")};
  void* doc = nullptr;
  void* root = nullptr;
};

}  // namespace

TEST_F(WrapperTest, TextFetchersHandOutNewTexts) {
  char* text = nullptr;
  void* name = first("/medium/name");
  EXPECT_EQ(wrapper.GetElementValueString(name, &text), 0);
  EXPECT_STREQ(text, "Glossy");
  delete[] text;
  EXPECT_EQ(wrapper.GetElementNameString(name, &text), 0);
  EXPECT_STREQ(text, "name");
  delete[] text;
  wrapper.XdDeleteNode(name);

  void* empty = first("/medium/@empty");
  EXPECT_EQ(wrapper.GetAttributeValueString(empty, &text), 0);
  EXPECT_STREQ(text, "");
  delete[] text;
  EXPECT_EQ(wrapper.GetAttributeNameString(empty, &text), 0);
  EXPECT_STREQ(text, "empty");
  delete[] text;

  // A failure of the plug-in is logged and passed on; nothing is handed out.
  text = nullptr;
  // The root is an element, so asking for an attribute value is refused. Since text was reset to
  // null just before, the next check shows that no buffer was handed out.
  EXPECT_EQ(wrapper.GetAttributeValueString(root, &text), static_cast<int>(XPD_E_WRONG_NODE));
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(log.has("XdGetAttributeValue() failed."));
  EXPECT_EQ(log.lines().back().code, XPD_E_WRONG_NODE);
  wrapper.XdDeleteNode(empty);
}

TEST_F(WrapperTest, NodeListsAreCountedThenFilled) {
  void** nodes = nullptr;
  size_t count = 0;
  EXPECT_EQ(wrapper.GetAllChildElementsNode(root, &nodes, &count), 0);
  ASSERT_EQ(count, 3u);
  char* text = nullptr;
  // Children come in document order: name, bins, leaf. Index 1 is therefore bins.
  ASSERT_EQ(wrapper.GetElementNameString(nodes[1], &text), 0);
  EXPECT_STREQ(text, "bins");
  delete[] text;
  // The caller owns both levels: each node handle goes back through XdDeleteNode, then the array
  // itself is freed with delete[].
  for (size_t i = 0; i < count; ++i) wrapper.XdDeleteNode(nodes[i]);
  delete[] nodes;

  EXPECT_EQ(wrapper.GetAttributesNode(root, &nodes, &count), 0);
  ASSERT_EQ(count, 2u);
  ASSERT_EQ(wrapper.GetAttributeValueString(nodes[0], &text), 0);
  EXPECT_STREQ(text, "roll");
  delete[] text;
  for (size_t i = 0; i < count; ++i) wrapper.XdDeleteNode(nodes[i]);
  delete[] nodes;

  // Nothing to list: 0, count 0, the array untouched.
  void* leaf = first("/medium/leaf");
  // The address of a local serves as a recognizable marker that is only compared, never followed.
  // With count preset to 5, the checks tell a written 0 from a variable left alone.
  void** untouched = reinterpret_cast<void**>(&leaf);
  nodes = untouched;
  count = 5;
  EXPECT_EQ(wrapper.GetAllChildElementsNode(leaf, &nodes, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(nodes, untouched);
  count = 5;
  EXPECT_EQ(wrapper.GetAttributesNode(leaf, &nodes, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(nodes, untouched);
  // A null output pointer, whether for the array or for the count, is answered with 2.
  EXPECT_EQ(wrapper.GetAllChildElementsNode(leaf, nullptr, &count), 2);
  EXPECT_EQ(wrapper.GetAttributesNode(leaf, &nodes, nullptr), 2);

  // A plug-in failure: logged, passed on, count 0.
  EXPECT_EQ(wrapper.GetAllChildElementsNode(doc, &nodes, &count), 0);  // a document lists its root
  for (size_t i = 0; i < count; ++i) wrapper.XdDeleteNode(nodes[i]);
  delete[] nodes;
  void* attr = first("/medium/@type");
  EXPECT_EQ(wrapper.GetAttributesNode(attr, &nodes, &count), static_cast<int>(XPD_E_WRONG_NODE));
  // The count still held the result of listing the document, so 0 here means the failing call
  // reset it.
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(log.has("XdGetAttributes() failed."));
  wrapper.XdDeleteNode(attr);
  wrapper.XdDeleteNode(leaf);
}

TEST_F(WrapperTest, ForwardingPassesArgumentsAndResultsUnchanged) {
  unsigned err = 99;
  // The value contains "]]>", which ends a CDATA section in XML and so cannot stand inside a
  // single one; the node must still report CDATA.
  void* bin = wrapper.XdCreateElementWithValue(root, "bin", "v]]>w", nullptr, 1, &err);
  ASSERT_EQ(err, 0u);
  EXPECT_TRUE(wrapper.NodeHasCdata(bin));
  EXPECT_EQ(wrapper.XdSetAttribute(bin, "id", "3"), 0u);
  uint64_t count = 0;
  // A null array with capacity 0 asks for the count alone. Only the new bin is a direct child of
  // the root, hence 1; the search at any depth below also finds the two inside bins, hence 3.
  EXPECT_EQ(wrapper.SelectNodesInElement(root, "/bin", nullptr, 0, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(wrapper.XdSelectNodes(doc, "//bin", nullptr, 0, &count), 0u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(wrapper.XdRemoveElement(bin), 0u);
  EXPECT_EQ(wrapper.XdSelectNodes(doc, "//bin[@id='3']", nullptr, 0, &count), 0u);
  EXPECT_EQ(count, 0u);
  // Removing the element from the tree does not release its handle, so that is still deleted
  // separately.
  EXPECT_EQ(wrapper.XdDeleteNode(bin), 1);
}

TEST(XmlpxdWrapperLoad, FailsCleanlyWithoutAnEntryPointOrAFile) {
  LogCapture log;
  {
    PathWrapper partial(pluginIn("partial"));
    EXPECT_FALSE(partial.Initialize());
    // This plug-in loads but lacks one entry point, so the log names that entry and holds no load
    // failure.
    EXPECT_TRUE(log.has("GetProcAddress() failed. SelectNodesInElement"));
    EXPECT_FALSE(log.has("LoadLibraryW() failed."));
  }
  // Drops the lines of the first wrapper, so that the checks below can only match what the second
  // one logs.
  log.clear();
  {
    PathWrapper missing(pluginIn("missing"));
    EXPECT_FALSE(missing.Initialize());
    EXPECT_TRUE(log.has("LoadLibraryW() failed."));
    EXPECT_TRUE(log.has("GetProcAddress() failed. CreateDocByBin"));
    // An unbound wrapper fails its calls instead of crashing.
    unsigned err = 0;
    EXPECT_EQ(missing.XdCreateDocByFile("/nonexistent", &err), nullptr);
    EXPECT_EQ(err, XPD_E_INVALID_ARG);
    char* text = nullptr;
    EXPECT_NE(missing.GetElementValueString(nullptr, &text), 0);
    EXPECT_EQ(text, nullptr);
  }
}

TEST(XmlpxdWrapperLoad, GivesUpWhenTheLockIsHeldElsewhere) {
  // Held for longer than the wrapper waits (3 s): it binds nothing and never loads.
  char lockPath[1024];
  // The test takes the lock under the same name the wrapper uses, so Initialize has to wait for
  // it.
  ASSERT_NE(admbase::create_standard_mutex_name("xmlpxd", lockPath, sizeof lockPath), nullptr);
  void* lock = nullptr;
  ASSERT_EQ(admbase::multi_thread_lock(lockPath, &lock, 1000), 0);
  LogCapture log;
  PathWrapper wrapper(pluginIn("full"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(wrapper.Initialize());
  // The bound sits 100 ms under the 3 s wait to allow for timer granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));
  EXPECT_TRUE(log.has("GetProcAddress() failed. CreateDocByBin"));
  // A failed lookup without a failed load shows that the wait ended before any load was tried.
  EXPECT_FALSE(log.has("LoadLibraryW() failed."));
  admbase::multi_thread_unlock(lock);
  // The same object binds once the lock is free, so a timed-out attempt does not rule out a later
  // one.
  EXPECT_TRUE(wrapper.Initialize());
}

TEST(XmlpxdWrapperLoad, FindsTheParserBesideTheCallingPlugIn) {
  struct Case {
    const char* variant;
    int initialized;
  } cases[] = {{"full", 1}, {"partial", 0}, {"missing", 0}};
  for (const auto& c : cases) {
    // The wrapper code runs inside this caller plug-in, so the folder searched is the caller's and
    // changes with each variant.
    const std::string caller = kFixtures + "/" + c.variant + "/wrapperFixture.plugin";
    velmora::platform::Bundle bundle(caller);
    ASSERT_TRUE(bundle.loaded()) << bundle.error();
    using InitFn = int(char*, size_t);
    auto* init = bundle.bind<InitFn*>("wrapperFixtureInitialize");
    ASSERT_NE(init, nullptr);
    char path[1024];
    EXPECT_EQ(init(path, sizeof path), c.initialized) << c.variant;
    // Checked for the failing variants as well, because the fixture writes the path before it
    // calls Initialize.
    EXPECT_EQ(std::string(path), pluginIn(c.variant));
    if (c.initialized) {
      using ReadFn = int(const char*, const char*, char*, size_t);
      auto* read = bundle.bind<ReadFn*>("wrapperFixtureReadValue");
      char value[64];
      EXPECT_EQ(read("<a><b>text</b></a>", "/a/b", value, sizeof value), 0);
      EXPECT_STREQ(value, "text");
    }
  }
}

}  // namespace velmora::xmlpxdwrapper::test
