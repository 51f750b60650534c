// XML documents through the XML parser plug-in beside the test executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Logger/test_logger.h"
#include "XMLParser/XmlParser.h"
#include "test_env.h"

namespace fs = std::filesystem;
using velmora::logger::test::ScopedTestLogger;

namespace velmora::xmlparser::test {
namespace {

// Puts the content under currentTestRoot() and hands back the path as a temporary string. Callers
// pass .c_str() of it straight to Load, which works because the temporary lives until the end of
// that full expression; a pointer kept longer would dangle.
std::string fileWith(const char* name, const std::string& content) {
  const fs::path path = velmora::test::currentTestRoot() / name;
  velmora::test::writeFile(path, content);
  return path.string();
}

constexpr char kList[] =
    "<mngprinter version=\"2.1\"><printer_list>"
    "<printer><model_name>First</model_name></printer>"
    "<printer><model_name>Second</model_name></printer>"
    "</printer_list></mngprinter>";

// Element and attribute paths are relative to the root element, so they leave out mngprinter,
// while GetNodeCount starts at the document and needs it. The same list gives both answers below.
TEST(XmlParser, ReadsBelowTheRootAndCountsFromTheDocument) {
  CXmlParser parser;
  ASSERT_EQ(parser.Load(fileWith("list.xml", kList).c_str()), 0u);
  std::string text = "unchanged";
  // XPath positions start at 1, so [2] is the second printer and [3], further down, is past the
  // end.
  EXPECT_EQ(parser.GetElementText("printer_list/printer[2]/model_name", text), 0u);
  EXPECT_EQ(text, "Second");
  EXPECT_EQ(parser.GetElementText("printer_list/printer/model_name", text), 0u);
  EXPECT_EQ(text, "First");  // the first of several
  EXPECT_EQ(parser.GetAttributeValue("@version", text), 0u);
  EXPECT_EQ(text, "2.1");
  // Set back so that the check after the two failed lookups proves that a miss leaves the caller's
  // string untouched.
  text = "unchanged";
  EXPECT_EQ(parser.GetElementText("printer_list/printer[3]/model_name", text), 5u);
  EXPECT_EQ(parser.GetAttributeValue("@missing", text), 5u);
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(parser.GetElementText("printer_list/printer[", text), 1u);  // not an XPath: the plug-in's 5

  unsigned long count = 0;
  EXPECT_EQ(parser.GetNodeCount("mngprinter/printer_list/printer", count), 0u);
  EXPECT_EQ(count, 2u);
  // Without the root's name the path matches nothing. That is a success with a count of 0, not the
  // 5 a missing element gives, and the 2 left from the call before shows that the count was
  // overwritten.
  EXPECT_EQ(parser.GetNodeCount("printer_list/printer", count), 0u);
  EXPECT_EQ(count, 0u);
}

TEST(XmlParser, RefusedFilesGiveMappedCodesAndLeaveNothingBound) {
  ScopedTestLogger log;
  // An empty path gives 4, while a missing file and a badly nested one both give 3. The last
  // document is well formed but declares an entity, and is refused with 1.
  struct Case {
    std::string path;
    unsigned result;
  } cases[] = {
      {"", 4},
      {(velmora::test::currentTestRoot() / "missing.xml").string(), 3},
      {fileWith("broken.xml", "<a><b></a>"), 3},
      {fileWith("entity.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"), 1},
  };
  for (const Case& c : cases) {
    // A new parser for each case, so a library bound by the previous case's successful second Load
    // cannot hide one that this failure left bound.
    CXmlParser parser;
    EXPECT_EQ(parser.Load(c.path.c_str()), c.result) << c.path;
    EXPECT_FALSE(parser.IsFunctionLoaded()) << c.path;
    EXPECT_EQ(parser.Load(fileWith("good.xml", kList).c_str()), 0u) << "binds again after a failure";
  }
  // One log spans the whole loop, so this shows that some refused load wrote the message, not
  // which one.
  EXPECT_TRUE(log.logged("invalid input path = "));
}

// Neither Load nor LoadXmlLibrary has run, so the calls that return a code must give 2 instead of
// reaching for a plug-in function.
TEST(XmlParser, WithoutAPlugInOrDocumentEverythingGivesTwo) {
  ScopedTestLogger log;
  CXmlParser parser;
  std::string text;
  unsigned long count = 7;
  EXPECT_EQ(parser.GetElementText("a", text), 2u);
  EXPECT_EQ(parser.GetNodeCount("a", count), 2u);
  unsigned err = 0;
  EXPECT_EQ(parser.CreateNewDoc("root", "1.0", "utf-8", &err), nullptr);
  EXPECT_EQ(err, 2u);
  // A null node gives 4 once the plug-in is loaded, so a made-up non-null pointer is passed here
  // to reach the 2. It points at nothing and must not be dereferenced.
  EXPECT_EQ(parser.SetAttribute(reinterpret_cast<void*>(1), "a", "b"), 2u);
  EXPECT_FALSE(parser.DeleteDoc(nullptr));
  EXPECT_TRUE(log.logged("fail xml load"));
  // "(nil)" is how glibc prints a null pointer with %p, so this expectation depends on that C
  // library.
  EXPECT_TRUE(log.logged("fail xml load (m_xmlDoc = (nil))"));
}

TEST(XmlParser, BuildsAndSavesADocument) {
  const std::string path = (velmora::test::currentTestRoot() / "built.xml").string();
  {
    // The writer lives in its own block, so it is destroyed before the reader opens the file, and
    // what is read back can only come from the disk.
    CXmlParser writer;
    ASSERT_EQ(writer.LoadXmlLibrary(), 0u);
    // Starts at a value other than 0, so the ASSERT_EQ on err below cannot pass unless one of the
    // calls has written it.
    unsigned err = 9;
    void* document = writer.CreateNewDoc("apptemsetting", "1.0", "utf-8", &err);
    ASSERT_NE(document, nullptr);
    void* root = writer.GetDocumentElement(document, &err);
    ASSERT_EQ(err, 0u);
    // An empty attribute name is no error: the node is made with its text and err is 0. An empty
    // node name, tried below, gives a null node and 4.
    void* plain = writer.AddSimpleNode(root, "plain", "text", "", "ignored", &err);
    EXPECT_EQ(err, 0u);
    void* tagged = writer.AddSimpleNode(root, "tagged", nullptr, "id", "00:11", &err);
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(writer.AddSimpleNode(root, "", nullptr, nullptr, nullptr, &err), nullptr);
    EXPECT_EQ(err, 4u);
    EXPECT_EQ(writer.SetAttribute(nullptr, "a", "b"), 4u);
    EXPECT_EQ(writer.Save(document, path.c_str()), 0u);
    EXPECT_EQ(writer.Save(document, nullptr), 4u);
    // The nodes are deleted only after Save, as the reader expects them in the file, and before
    // the document they came from.
    for (void* node : {plain, tagged, root}) EXPECT_TRUE(writer.DeleteNode(node));
    EXPECT_TRUE(writer.DeleteDoc(document));
  }
  CXmlParser reader;
  ASSERT_EQ(reader.Load(path.c_str()), 0u);
  std::string text;
  EXPECT_EQ(reader.GetElementText("plain", text), 0u);
  EXPECT_EQ(text, "text");
  EXPECT_EQ(reader.GetAttributeValue("plain/@ignored", text), 5u);
  EXPECT_EQ(reader.GetAttributeValue("tagged/@id", text), 0u);
  EXPECT_EQ(text, "00:11");
}

// Children, texts and attributes past what one call of the plug-in is first given room for come
// out whole and in order; a vector used again holds only the new element's children.
TEST(XmlParser, ChildrenAreReadWholeAndTheVectorIsRefilled) {
  constexpr int kMany = 40;
  const std::string longText(1000, 'x');
  // Every entry carries its index: i = 3 adds <c3>t3</c3> to the children and a3="v3" to the
  // attributes, so one lost, repeated or out of order shows up at its own index.
  std::string many, attributes;
  for (int i = 0; i < kMany; ++i) {
    many += "<c" + std::to_string(i) + ">t" + std::to_string(i) + "</c" + std::to_string(i) + ">";
    attributes += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
  }
  const std::string document = "<r><many>" + many + "<long" + attributes + ">" + longText +
                               "</long></many><few><a x=\"1\">short<i>er</i></a><b/></few></r>";
  CXmlParser parser;
  ASSERT_EQ(parser.Load(fileWith("children.xml", document).c_str()), 0u);
  std::vector<void*> elements;
  // "*" selects the root's two children in document order: elements[0] is many, with 41 children,
  // and elements[1] is few, with 2. The handles belong to the test, which deletes them at the end.
  ASSERT_EQ(parser.SelectElements("*", elements), 0u);
  ASSERT_EQ(elements.size(), 2u);

  std::vector<CXmlParser::Child> children;
  ASSERT_EQ(parser.GetChildren(elements[0], children), 0u);
  ASSERT_EQ(children.size(), static_cast<size_t>(kMany + 1));
  for (int i = 0; i < kMany; ++i) {
    EXPECT_EQ(children[i].name, "c" + std::to_string(i));
    EXPECT_EQ(children[i].text, "t" + std::to_string(i));
    EXPECT_TRUE(children[i].attributes.empty());
  }
  const CXmlParser::Child& last = children.back();
  EXPECT_EQ(last.name, "long");
  EXPECT_EQ(last.text, longText);
  ASSERT_EQ(last.attributes.size(), static_cast<size_t>(kMany));
  for (int i = 0; i < kMany; ++i) {
    EXPECT_EQ(last.attributes[i].first, "a" + std::to_string(i));
    EXPECT_EQ(last.attributes[i].second, "v" + std::to_string(i));
  }

  // The third argument names the children whose attributes are read, and null means all of them.
  // With "b" the child a comes back without its x="1", though its name and text are still filled
  // in.
  struct Case {
    const char* attributesOf;
    size_t attributesOfA;
  } cases[] = {{nullptr, 1}, {"a", 1}, {"b", 0}};
  for (const Case& c : cases) {
    // On the first pass the vector still holds the 41 children of many, so a size of 2 means they
    // were dropped and not appended to.
    ASSERT_EQ(parser.GetChildren(elements[1], children, c.attributesOf), 0u);
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0].name, "a");
    EXPECT_EQ(children[0].text, "shorter") << "the text of the whole element";
    ASSERT_EQ(children[0].attributes.size(), c.attributesOfA);
    if (c.attributesOfA) {
      EXPECT_EQ(children[0].attributes[0], std::make_pair(std::string("x"), std::string("1")));
    }
    EXPECT_EQ(children[1].name, "b");
    EXPECT_EQ(children[1].text, "");
    EXPECT_TRUE(children[1].attributes.empty());
  }
  for (void* element : elements) EXPECT_TRUE(parser.DeleteNode(element));
}

// Each pair is the plug-in's code and the parser's result for it: 1 to 3 fall together as 3, 4
// becomes 5, and 5, 7 and 103 become 1. The results 2 and 4 seen in the tests above are not among
// the mapped values.
TEST(XmlParser, ErrorCodeMapping) {
  const unsigned expected[][2] = {{0, 0}, {1, 3}, {2, 3}, {3, 3}, {4, 5}, {5, 1}, {7, 1}, {103, 1}};
  for (const auto& [code, mapped] : expected) EXPECT_EQ(CXmlParser::convertErrorCode(code), mapped) << code;
}

}  // namespace
}  // namespace velmora::xmlparser::test
