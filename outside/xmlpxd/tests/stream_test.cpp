// The streaming read: the elements a file holds down to a depth, in document order, with the
// document parse's rules for hostile files.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_helpers.h"

namespace velmora::xmlpxd::test {
namespace {

// What a read handed over, one line an element event: "<depth name[ uri][ a=v...]" at the start,
// ">depth name text" at the end.
struct Events {
  // One line per callback, in call order, so a test can compare the whole run with a list of plain
  // texts.
  std::vector<std::string> lines;
  // Static, so it can be passed as a plain function pointer; the Events to fill comes back through
  // context, which stream sets. Everything is copied into the line during the call, so no pointer
  // from the event is kept.
  static void record(void* context, const XpdStreamedElement* e) {
    std::string line = (e->end ? ">" : "<") + std::to_string(e->depth) + " " + e->name;
    if (e->uri) line += std::string(" {") + e->uri + "}";
    for (uint64_t i = 0; i < e->attrCount; ++i)
      line += std::string(" ") + e->attrs[i].name + "=" + e->attrs[i].value;
    // The quotes make an empty text visible: an end event without text reads ">1 a ''".
    if (e->end) line += std::string(" '") + e->text + "'";
    static_cast<Events*>(context)->lines.push_back(line);
  }
};

std::string fileWith(const std::string& name, const std::string& content) {
  const fs::path path = velmora::test::currentTestRoot() / name;
  writeFile(path, content);
  return path.string();
}

unsigned stream(const std::string& path, uint32_t depth, Events& events) {
  return api().StreamDocumentFile(path.c_str(), depth, &Events::record, &events);
}

TEST(XmlpxdStream, ElementsDownToTheDepthWithTheirAttributesAndTexts) {
  const std::string path =
      fileWith("doc.xml",
               "<?xml version=\"1.0\"?>\n<root v=\"1\" xmlns:q=\"urn:q\"><a k=\"x &amp; y &amp;#38; &lt;\"/>"
               "<list><item><f>one <b>two</b> <![CDATA[<three>]]></f><q:g>4</q:g><e/></item></list>"
               "<!-- a comment --></root>");
  Events events;
  // Depth counts from the root as 0, so item at 2 is the last level with events. Its text joins
  // "one two <three>" from f and "4" from q:g. list, above that level, ends with an empty text
  // although item holds some. "&amp;#38;" is expanded once, to "&#38;", and xmlns:q is not handed
  // over as an attribute.
  ASSERT_EQ(stream(path, 2, events), XPD_OK);
  const std::vector<std::string> expected = {
      "<0 root v=1",
      "<1 a k=x & y &#38; <",
      ">1 a ''",
      "<1 list",
      "<2 item",
      ">2 item 'one two <three>4'",  // the deeper elements only in the text at the depth
      ">1 list ''",
      ">0 root ''",
  };
  EXPECT_EQ(events.lines, expected);

  Events deeper;
  // One level more gives f, q:g and e events of their own.
  ASSERT_EQ(stream(path, 3, deeper), XPD_OK);
  EXPECT_NE(std::find(deeper.lines.begin(), deeper.lines.end(), "<3 q:g {urn:q}"), deeper.lines.end());
  EXPECT_NE(std::find(deeper.lines.begin(), deeper.lines.end(), ">3 f 'one two <three>'"),
            deeper.lines.end());
  EXPECT_NE(std::find(deeper.lines.begin(), deeper.lines.end(), ">3 e ''"), deeper.lines.end());
}

TEST(XmlpxdStream, AFileOfManyChunksIsReadWhole) {
  std::string content = "<list>";
  constexpr int kItems = 20000;  // about 0.5 MB: many reads of the file
  for (int i = 0; i < kItems; ++i) content += "<item n=\"" + std::to_string(i) + "\">text of the item</item>";
  content += "</list>";
  Events events;
  ASSERT_EQ(stream(fileWith("many.xml", content), 1, events), XPD_OK);
  // A start and an end for each item, plus the two of list: 40002 lines.
  ASSERT_EQ(events.lines.size(), size_t(2 * kItems + 2));
  EXPECT_EQ(events.lines[2 * kItems - 1], "<1 item n=" + std::to_string(kItems - 1));
}

TEST(XmlpxdStream, HostileAndBrokenFilesGiveTheDocumentParsesCodes) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<d>";  // past libxml2's depth limit
  const std::string fifo = (velmora::test::currentTestRoot() / "fifo").string();
  // mkfifo fails on an existing name, so one left by an earlier run goes first.
  fs::remove(fifo);
  // Nothing ever writes to this FIFO. A plain blocking open for reading would wait for a writer
  // forever, so the read has to turn it down with XPD_E_IO instead.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct Case {
    std::string name, path;
    unsigned result;
    // An upper bound on event lines, not on elements: the cut file can give the start of r, the
    // start and end of a and the start of b, hence 4.
    size_t elementsAtMost;  // what may have been handed over before the fault was found
  } cases[] = {
      {"entity", fileWith("entity.xml", "<!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>"), XPD_E_REFUSED, 0},
      {"external entity",
       fileWith("external.xml", "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><r>&e;</r>"),
       XPD_E_REFUSED, 0},
      {"truncated", fileWith("cut.xml", "<r><a>1</a><b>"), XPD_E_PARSE, 4},
      {"undeclared entity", fileWith("undeclared.xml", "<r>&e;</r>"), XPD_E_PARSE, 1},
      {"too deep", fileWith("deep.xml", deep), XPD_E_PARSE, 300},
      {"empty", fileWith("empty.xml", ""), XPD_E_PARSE, 0},
      {"no root", fileWith("prolog.xml", "<?xml version=\"1.0\"?>\n"), XPD_E_PARSE, 0},
      {"missing", (velmora::test::currentTestRoot() / "none.xml").string(), XPD_E_IO, 0},
      {"a FIFO", fifo, XPD_E_IO, 0},
  };
  for (const Case& c : cases) {
    Events events;
    EXPECT_EQ(stream(c.path, 5, events), c.result) << c.name;
    EXPECT_LE(events.lines.size(), c.elementsAtMost) << c.name;
  }
  Events unused;
  EXPECT_EQ(api().StreamDocumentFile(nullptr, 1, &Events::record, &unused), XPD_E_INVALID_ARG);
  // The truncated file exists and would give XPD_E_PARSE, so this code shows that the missing
  // callback is what is reported.
  EXPECT_EQ(api().StreamDocumentFile(cases[2].path.c_str(), 1, nullptr, nullptr), XPD_E_INVALID_ARG);
}

}  // namespace
}  // namespace velmora::xmlpxd::test
