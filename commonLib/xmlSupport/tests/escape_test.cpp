// The one XML escaper: what each place turns into references, and that libxml2 reads back exactly
// the text that was written, in element content and in an attribute value.
#include "xmlSupport/escape.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>

#include "xmlSupport/libxml_setup.h"

namespace velmora::xmlsupport::test {
namespace {

TEST(XmlEscape, EachPlaceTurnsItsCharactersIntoReferences) {
  const struct {
    const char* text;
    const char* content;
    const char* attribute;
  } cases[] = {
      {"", "", ""},
      {"plain text", "plain text", "plain text"},
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", "a&amp;b&lt;c&gt;d"},
      {"\"q\" 'a'", "\"q\" 'a'", "&quot;q&quot; &apos;a&apos;"},
      {"cr\r lf\n tab\t", "cr&#13; lf\n tab\t", "cr&#13; lf&#10; tab&#9;"},
      {"&&", "&amp;&amp;", "&amp;&amp;"},
      {"\xE2\x80\xA6 kept", "\xE2\x80\xA6 kept", "\xE2\x80\xA6 kept"},
  };
  // The same text goes through both places, so a row whose last two columns differ, such as the
  // one with quotes, shows what only an attribute value needs.
  for (const auto& c : cases) {
    EXPECT_EQ(escaped(c.text, XmlPlace::kContent), c.content) << c.text;
    EXPECT_EQ(escaped(c.text, XmlPlace::kAttribute), c.attribute) << c.text;
  }
  std::string out = "kept:";
  appendEscaped(out, "<", XmlPlace::kContent);
  EXPECT_EQ(out, "kept:&lt;") << "appends to what the output holds";
}

// Lets unique_ptr free the document also when an ASSERT leaves the test early.
struct FreeDocument {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

std::string owned(xmlChar* text) {
  const std::string copy = text ? reinterpret_cast<const char*>(text) : "<none>";
  xmlFree(text);
  return copy;
}

TEST(XmlEscape, LibxmlReadsBackEveryCharacterXmlCanHoldInBothPlaces) {
  // Has to come before the first parse, since it installs the memory functions that xmlFree in
  // owned() then uses.
  setUp();
  std::string text = "\t\n\r";
  for (char c = 0x20; c < 0x7F; ++c) text += c;
  text += "\xC3\xA9\xE2\x80\xA6\xF0\x9F\x96\xA8";  // two, three and four bytes of UTF-8
  // A raw "\r\n" would come back as a single line feed, and a raw "]]>" is not allowed in element
  // content.
  for (const std::string& sample : {text, std::string("\r\n"), std::string("]]>"), std::string("\"'")}) {
    // One attribute stands in double quotes and the other in single quotes, so either kind of
    // quote, left unescaped, would end one of the values early.
    const std::string document = "<r a=\"" + escaped(sample, XmlPlace::kAttribute) + "\" b='" +
                                 escaped(sample, XmlPlace::kAttribute) + "'>" +
                                 escaped(sample, XmlPlace::kContent) + "</r>";
    const std::unique_ptr<xmlDoc, FreeDocument> parsed(
        xmlReadMemory(document.data(), static_cast<int>(document.size()), nullptr, "UTF-8", XML_PARSE_NONET));
    ASSERT_TRUE(parsed) << document;
    xmlNode* root = xmlDocGetRootElement(parsed.get());
    ASSERT_TRUE(root);
    EXPECT_EQ(owned(xmlGetProp(root, reinterpret_cast<const xmlChar*>("a"))), sample) << "double-quoted";
    EXPECT_EQ(owned(xmlGetProp(root, reinterpret_cast<const xmlChar*>("b"))), sample) << "single-quoted";
    EXPECT_EQ(owned(xmlNodeGetContent(root)), sample) << "content";
  }
}

}  // namespace
}  // namespace velmora::xmlsupport::test
