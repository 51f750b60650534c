// Document entry points: round trips, values, lists, selections, edits, saving.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// Builds a document with two namespaces, a default-namespace element, CDATA and attributes.
void* buildSample() {
  // A preset that no call is expected to return, so the first check proves that err was written.
  unsigned err = 99;
  void* doc = api().CreateNewDoc("cmd", "1.0", "UTF-8", &err);
  EXPECT_EQ(err, XPD_OK);
  Handles h;
  void* root = rootOf(h, doc);
  // The URI makes this call declare qolt on the new element. The calls below that pass a null URI
  // for a qolt name depend on it, so contents must be created first and be their parent.
  void* contents = h.keep(api().CreateElement(root, "qolt:contents", "urn:qolt", &err));
  EXPECT_EQ(err, XPD_OK);
  // "qolt" resolves from the parent's scope; "vzq" is declared on the new element.
  void* item = h.keep(api().CreateElementWithValue(contents, "qolt:item", "a<b&c", nullptr, 0, &err));
  EXPECT_EQ(err, XPD_OK);
  void* vendor = h.keep(api().CreateElementWithValue(contents, "vzq:ink", "cyan", "urn:vzq", 0, &err));
  EXPECT_EQ(err, XPD_OK);
  // The final 1 asks for CDATA. The text holds the CDATA end mark on purpose, which one section
  // cannot contain.
  void* note = h.keep(api().CreateElementWithValue(contents, "qolt:note", "x]]>y", nullptr, 1, &err));
  EXPECT_EQ(err, XPD_OK);
  // An unprefixed name with a URI becomes a default namespace declaration on the element itself,
  // which covers media but not its parent cmd.
  void* plain = h.keep(api().CreateElementWithValue(root, "media", "m1", "urn:default", 0, &err));
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(api().SetAttribute(item, "type", "1"), XPD_OK);
  // A prefixed attribute takes no URI argument; qolt is found through the scope of item. The
  // ampersand and the quotes need escaping in the file and must come back unchanged.
  EXPECT_EQ(api().SetAttribute(item, "qolt:flag", "yes & \"no\""), XPD_OK);
  EXPECT_EQ(api().SetAttribute(vendor, "level", "3"), XPD_OK);
  EXPECT_TRUE(note && plain);
  // The node handles stay with h, but the document is returned raw, so the caller has to take
  // ownership, as the test below does with Doc.
  return doc;
}

}  // namespace

TEST(XmlpxdDocument, BuildSaveLoadAndReadBack) {
  const fs::path file = tmpPath("sample.xml");
  {
    // The inner block ends the life of the built document before anything is read back, so the
    // later checks rest on the file alone.
    Doc doc(buildSample());
    ASSERT_TRUE(doc);
    ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  }
  const std::string saved = readFile(file);
  // The text x]]>y is split inside its end mark: the first section holds x]] and the second holds
  // >y. Neither contains the full mark, and a reader joins them to the original text.
  EXPECT_NE(saved.find("<![CDATA[x]]]]><![CDATA[>y]]>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("xmlns:vzq=\"urn:vzq\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<media xmlns=\"urn:default\">m1</media>"), std::string::npos) << saved;
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  unsigned err = 99;
  Doc doc(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_EQ(err, XPD_OK);
  Handles h;
  EXPECT_EQ(firstValue(doc.get(), "/cmd/qolt:contents/qolt:item"), "a<b&c");
  EXPECT_EQ(firstValue(doc.get(), "//qolt:item/@qolt:flag"), "yes & \"no\"");
  EXPECT_EQ(firstValue(doc.get(), "//vzq:ink[@level='3']"), "cyan");
  auto notes = selectAll(h, doc.get(), "//qolt:note");
  ASSERT_EQ(notes.size(), 1u);
  // The two sections written for this note read back as one value, without a trace of the split.
  EXPECT_EQ(valueOf(notes[0]), "x]]>y");
  EXPECT_EQ(api().NodeHasCData(notes[0]), 1);

  // Saved again, CDATA stays CDATA.
  const fs::path again = tmpPath("again.xml");
  ASSERT_EQ(api().Save(doc.get(), again.c_str()), XPD_OK);
  EXPECT_NE(readFile(again).find("<![CDATA["), std::string::npos);
}

TEST(XmlpxdDocument, ValueIsOwnTextAndTextIsWholeElement) {
  Doc doc(parseText("<a>one<b>two</b><![CDATA[three]]><!--c--></a>"));
  ASSERT_TRUE(doc);
  Handles h;
  void* root = rootOf(h, doc.get());
  // The value joins the element's direct text and CDATA, "one" and "three", and skips the child b
  // and the comment. The text reader also descends into b, giving "onetwothree" in document order.
  EXPECT_EQ(valueOf(root), "onethree");
  EXPECT_EQ(textOf(root), "onetwothree");
  EXPECT_EQ(api().NodeHasCData(root), 1);
  auto b = selectAll(h, root, "b", true);
  ASSERT_EQ(b.size(), 1u);
  // The CDATA flag is about the element asked, so b reports none although its parent has some.
  EXPECT_EQ(api().NodeHasCData(b[0]), 0);
  EXPECT_EQ(valueOf(b[0]), "two");
}

TEST(XmlpxdDocument, TextFetchersNeverWritePastTheGivenSize) {
  Doc doc(parseText("<a x=\"\">hello</a>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  unsigned err = 99;
  // A null buffer of size 0 is a length query and succeeds. The length is in bytes without the
  // terminator, so a caller needs room for 5 + 1.
  EXPECT_EQ(api().GetElementValue(root, nullptr, 0, &err), 5u);
  EXPECT_EQ(err, XPD_OK);

  char buf[8];
  // The fill makes a write past the given size visible.
  std::memset(buf, '#', sizeof buf);
  // With size 3 the call writes two characters and the terminator, still returns the full length
  // 5, and reports the short buffer. Byte 3 must keep its fill character.
  EXPECT_EQ(api().GetElementValue(root, buf, 3, &err), 5u);
  EXPECT_EQ(err, XPD_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(buf, "he");
  EXPECT_EQ(buf[3], '#');

  // Size 6 is the exact fit for five characters and the terminator, the boundary between success
  // and a short buffer.
  EXPECT_EQ(api().GetElementValue(root, buf, 6, &err), 5u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_STREQ(buf, "hello");

  // An empty attribute value: length 0 and an empty text.
  uint64_t n = api().GetAttributes(root, nullptr, 0, nullptr, &err);
  ASSERT_EQ(n, 1u);
  void* attr = nullptr;
  uint64_t written = 0;
  // The same call as above, now with room for one handle. The return value is the total found, and
  // written is the number of handles stored.
  api().GetAttributes(root, &attr, 1, &written, &err);
  h.keep(attr);
  ASSERT_EQ(written, 1u);
  // Length 0 is a valid result for an empty value, so a caller has to tell it from a failure by
  // err.
  EXPECT_EQ(api().GetAttributeValue(attr, nullptr, 0, &err), 0u);
  EXPECT_EQ(attrValueOf(attr), "");
  EXPECT_EQ(twoCall(api().GetAttributeName, attr), "x");
}

TEST(XmlpxdDocument, ListsCountThenFillUpToCapacity) {
  Doc doc(parseText("<r a=\"1\" b=\"2\"><i n=\"1\"/>t<i n=\"2\"><i n=\"3\"/></i><j/></r>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  unsigned err = 99;
  uint64_t written = 9;
  // The children are i, i and j; the text t between them is not counted. written drops from its
  // preset 9 to 0 because no handle was stored.
  EXPECT_EQ(api().GetAllChildElements(root, nullptr, 0, &written, &err), 3u);
  EXPECT_EQ(written, 0u);
  void* two[2] = {nullptr, nullptr};
  // A list larger than the array is not an error: the call stores two handles, returns the total 3
  // and leaves err at XPD_OK. Text fetchers differ here, as they report a short buffer.
  EXPECT_EQ(api().GetAllChildElements(root, two, 2, &written, &err), 3u);
  EXPECT_EQ(written, 2u);
  EXPECT_EQ(err, XPD_OK);
  h.keep(two[0]);
  h.keep(two[1]);
  EXPECT_EQ(nameOf(two[1]), "i");

  // Descendants by name, in document order, the node itself excluded.
  EXPECT_EQ(api().GetElementsByElementName(root, "i", nullptr, 0, nullptr, &err), 3u);
  // The root r is the start node and so is left out. Started from the document instead, r is a
  // descendant and is found once.
  EXPECT_EQ(api().GetElementsByElementName(root, "r", nullptr, 0, nullptr, &err), 0u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(api().GetElementsByElementName(doc.get(), "r", nullptr, 0, nullptr, &err), 1u);

  // An element without children.
  auto j = selectAll(h, root, "j", true);
  ASSERT_EQ(j.size(), 1u);
  // An empty list is a success with 0, unlike the single-node navigation calls, which report a
  // missing node as XPD_E_NOT_FOUND.
  EXPECT_EQ(api().GetAllChildElements(j[0], nullptr, 0, &written, &err), 0u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(api().GetAttributes(j[0], nullptr, 0, &written, &err), 0u);

  // Navigation steps over text.
  void* first = h.keep(api().GetFirstChild(root, &err));
  // The text t lies between the first and the second i and is passed over.
  void* next = h.keep(api().GetNextSibling(first, &err));
  EXPECT_EQ(twoCall(api().GetElementName, next), "i");
  void* parent = h.keep(api().GetParentNode(next, &err));
  EXPECT_EQ(nameOf(parent), "r");
  // The parent of the document element is the document itself, which is not handed out as a parent
  // node.
  EXPECT_EQ(api().GetParentNode(root, &err), nullptr);
  EXPECT_EQ(err, XPD_E_NOT_FOUND);
  EXPECT_EQ(api().GetNextSibling(j[0], &err), nullptr);
  EXPECT_EQ(err, XPD_E_NOT_FOUND);
}

TEST(XmlpxdSelect, CountsFillsAndReportsErrors) {
  Doc doc(parseText("<r><i>1</i><i>2</i><i>3</i>text</r>"));
  uint64_t count = 9;
  // With no array the count is the number of matches, so a caller can size the array from it.
  EXPECT_EQ(api().SelectNodes(doc.get(), "/r/i", nullptr, 0, &count), XPD_OK);
  EXPECT_EQ(count, 3u);
  // Nothing selected: success with count 0.
  EXPECT_EQ(api().SelectNodes(doc.get(), "/r/none", nullptr, 0, &count), XPD_OK);
  EXPECT_EQ(count, 0u);
  // Fill up to the capacity, in document order.
  void* two[2] = {nullptr, nullptr};
  EXPECT_EQ(api().SelectNodes(doc.get(), "//i", two, 2, &count), XPD_OK);
  // Three elements match, but with an array the count is the number of handles stored. This
  // differs from the list calls above, whose return value stays the full total.
  EXPECT_EQ(count, 2u);
  Handles h;
  h.keep(two[0]);
  h.keep(two[1]);
  EXPECT_EQ(valueOf(two[0]), "1");
  EXPECT_EQ(valueOf(two[1]), "2");

  // Expressions that fail are told apart from those that merely yield no element or attribute: the
  // first give XPD_E_XPATH, the second XPD_OK with count 0.
  struct Case {
    const char* xpath;
    unsigned code;
    uint64_t count;
  } cases[] = {
      {"/r/i[", XPD_E_XPATH, 0},         // invalid
      {"count(//i)", XPD_E_XPATH, 0},    // not a node-set
      {"//text()", XPD_OK, 0},           // text nodes are not handed out
      {"/", XPD_OK, 0},                  // neither is the document node
      {"undeclared:i", XPD_E_XPATH, 0},  // unknown prefix
      {"r/i", XPD_OK, 3},                // relative to the document node
  };
  for (const auto& c : cases) {
    // Reset before each case so that an expected 0 shows the call wrote the count even when it
    // failed.
    count = 99;
    EXPECT_EQ(api().SelectNodes(doc.get(), c.xpath, nullptr, 0, &count), c.code) << c.xpath;
    EXPECT_EQ(count, c.count) << c.xpath;
  }
}

// Selects from the element m, which has its own s, while another s sits beside it under the root.
// The two texts, "short" and "top", show which starting point an expression used.
TEST(XmlpxdSelect, ElementRelativeExpressions) {
  Doc doc(parseText("<r><m l=\"EN\"><s>short</s><d default=\"x\"/></m><s>top</s></r>"));
  Handles h;
  auto m = selectAll(h, doc.get(), "/r/m");
  ASSERT_EQ(m.size(), 1u);
  // A leading single "/" is relative to the element; "//" stays document-wide.
  auto s = selectAll(h, m[0], "/s", true);
  // In plain XPath "/s" would start at the document node and find nothing, since the top element
  // is r. Read relative to m it finds the s inside m only.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(valueOf(s[0]), "short");
  auto attr = selectAll(h, m[0], "/d/@default", true);
  ASSERT_EQ(attr.size(), 1u);
  EXPECT_EQ(attrValueOf(attr[0]), "x");
  // Both s elements match, including the one outside m.
  EXPECT_EQ(selectAll(h, m[0], "//s", true).size(), 2u);
  EXPECT_EQ(selectAll(h, m[0], "@l", true).size(), 1u);
  // SelectNodes from a node handle uses it as the context node.
  EXPECT_EQ(selectAll(h, m[0], "s").size(), 1u);
}

TEST(XmlpxdSelect, NamespacesOfTheWholeDocumentAndTheDefaultNamespace) {
  // The sample binds p twice to different URIs, declares q only on a nested element, and gives the
  // default namespace urn:d a second name, dd, on the otherwise empty alias.
  Doc doc(
      parseText("<root xmlns=\"urn:d\" xmlns:p=\"urn:p1\">"
                "  <item>plain</item>"
                "  <p:a>p1</p:a>"
                "  <deep xmlns:q=\"urn:q\"><q:b>q</q:b><inner xmlns:p=\"urn:p2\"><p:a>p2</p:a></inner></deep>"
                "  <alias xmlns:dd=\"urn:d\"/>"
                "</root>"));
  ASSERT_TRUE(doc);
  Handles h;
  // A prefix declared deep inside is usable from the top.
  EXPECT_EQ(firstValue(doc.get(), "//q:b"), "q");
  // The first declaration of a prefix wins document-wide ...
  EXPECT_EQ(selectAll(h, doc.get(), "//p:a").size(), 1u);
  // From the document p means urn:p1, its first declaration, so the element under inner, bound to
  // urn:p2, is not selected.
  EXPECT_EQ(firstValue(doc.get(), "//p:a"), "p1");
  // ... but the one in scope at the context node wins there.
  auto inner = selectAll(h, doc.get(), "//*[local-name()='inner']");
  ASSERT_EQ(inner.size(), 1u);
  // With inner as the context node, p means urn:p2, and the same expression text reaches the other
  // element.
  EXPECT_EQ(firstValue(inner[0], "p:a"), "p2");
  // Default namespace: unprefixed names select elements in no namespace only.
  EXPECT_EQ(selectAll(h, doc.get(), "/root/item").size(), 0u);
  // local-name() ignores namespaces, which is one way to reach elements of a default namespace.
  // The other is a prefix bound to the same URI, as dd is here.
  EXPECT_EQ(firstValue(doc.get(), "/*[local-name()='root']/*[local-name()='item']"), "plain");
  EXPECT_EQ(firstValue(doc.get(), "/dd:root/dd:item"), "plain");
  // Names are reported as written.
  auto items = selectAll(h, doc.get(), "//dd:item");
  ASSERT_EQ(items.size(), 1u);
  // The query used dd:item, but the name comes from the element, which was written without a
  // prefix.
  EXPECT_EQ(nameOf(items[0]), "item");
  unsigned err = 99;
  // Lookup by name compares the name as written and not its namespace, so it finds both p:a
  // elements where the XPath query found one.
  EXPECT_EQ(api().GetElementsByElementName(doc.get(), "p:a", nullptr, 0, nullptr, &err), 2u);
}

// The value of an element is its own text only, so replacing it must drop the text on both sides
// of c and leave c in place.
TEST(XmlpxdEdit, SetValueReplacesOwnTextKeepsChildrenAndChecksText) {
  Doc doc(parseText("<r>old<c/>tail</r>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  // Clears "old" and "tail" together; leaving either would show in the value read next.
  EXPECT_EQ(api().SetElementValue(root, "", 0), XPD_OK);
  EXPECT_EQ(valueOf(root), "");
  EXPECT_EQ(api().SetElementValue(root, "name ]]> more", 1), XPD_OK);
  // The end mark inside the text is no reason to refuse CDATA, and the value reads back whole.
  EXPECT_EQ(valueOf(root), "name ]]> more");
  EXPECT_EQ(api().NodeHasCData(root), 1);
  unsigned err = 99;
  EXPECT_EQ(api().GetAllChildElements(root, nullptr, 0, nullptr, &err), 1u);
  EXPECT_EQ(api().SetElementValue(root, "plain", 0), XPD_OK);
  // A plain value replaces the CDATA rather than adding text beside it.
  EXPECT_EQ(api().NodeHasCData(root), 0);

  // Texts a saved file could not hold are refused, and nothing changes.
  for (const char* bad : {"bell\x07", "\xC3(", "\xED\xA0\x80", "\xEF\xBF\xBF"}) {
    // Each bad text goes through the three calls that store text, because every one of them has to
    // refuse it: a forbidden control character, a broken UTF-8 sequence, an encoded surrogate and
    // U+FFFF.
    EXPECT_EQ(api().SetElementValue(root, bad, 0), XPD_E_INVALID_ARG);
    EXPECT_EQ(api().SetAttribute(root, "a", bad), XPD_E_INVALID_ARG);
    EXPECT_EQ(api().CreateElementWithValue(root, "n", bad, nullptr, 0, &err), nullptr);
    EXPECT_EQ(err, XPD_E_INVALID_ARG);
  }
  EXPECT_EQ(valueOf(root), "plain");
  // A refused creation must not leave an empty n attached to the root.
  EXPECT_EQ(api().GetAllChildElements(root, nullptr, 0, nullptr, &err), 1u);
}

TEST(XmlpxdEdit, NamesAndAttributesFollowTheNamespaceRules) {
  Doc doc(parseText("<r xmlns:q=\"urn:q\"><k/></r>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  unsigned err = 99;
  // A prefix needs either a declaration in scope, as q has on the root, or a URI in the call, as
  // z:bound gives. The prefix xmlns is refused even with a URI.
  struct Case {
    const char* name;
    const char* uri;
    unsigned code;
  } cases[] = {
      {"q:fine", nullptr, XPD_OK},           {"z:unbound", nullptr, XPD_E_INVALID_ARG},
      {"z:bound", "urn:z", XPD_OK},          {"1bad", nullptr, XPD_E_INVALID_ARG},
      {"a:b:c", nullptr, XPD_E_INVALID_ARG}, {"xmlns:x", "urn:x", XPD_E_INVALID_ARG},
      {"", nullptr, XPD_E_INVALID_ARG},
  };
  for (const auto& c : cases) {
    // A refused case returns null and sets err; an accepted one returns a handle and sets err back
    // to XPD_OK.
    void* e = h.keep(api().CreateElement(root, c.name, c.uri, &err));
    EXPECT_EQ(err, c.code) << c.name;
    EXPECT_EQ(e != nullptr, c.code == XPD_OK) << c.name;
  }
  EXPECT_EQ(api().SetAttribute(root, "q:x", "1"), XPD_OK);
  // The declaration of z made above belongs to the z:bound child, so it does not reach up to the
  // root.
  EXPECT_EQ(api().SetAttribute(root, "z:x", "1"), XPD_E_INVALID_ARG);
  // Namespace declarations cannot be written as attributes, so this call cannot rebind a prefix
  // already in use below the root.
  EXPECT_EQ(api().SetAttribute(root, "xmlns", "urn:evil"), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAttribute(root, "xmlns:e", "urn:evil"), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAttribute(root, "plain", "&amp;"), XPD_OK);
  EXPECT_EQ(firstValue(doc.get(), "/r/@plain"), "&amp;");     // literal, not an entity
  EXPECT_EQ(api().SetAttribute(root, "plain", "2"), XPD_OK);  // replaced, not added
  // Counts q:x and plain. The second value for plain took the place of the first, and the xmlns:q
  // declaration is not listed.
  EXPECT_EQ(api().GetAttributes(root, nullptr, 0, nullptr, &err), 2u);
  EXPECT_EQ(api().RemoveAttribute(root, "q:x"), XPD_OK);
  // Removing an attribute that is gone is reported, not treated as success.
  EXPECT_EQ(api().RemoveAttribute(root, "q:x"), XPD_E_NOT_FOUND);
  EXPECT_EQ(firstValue(doc.get(), "//z:bound"), "");
}

TEST(XmlpxdEdit, CloneRemoveAndAppendRebuildsChildren) {
  // The media writer's rebuild: clone templates, remove the originals, append the clones.
  Doc doc(
      parseText("<m xmlns:q=\"urn:q\"><keep/><q:mode type=\"a\"><v>1</v></q:mode>"
                "<q:mode type=\"b\"><v>2</v></q:mode></m>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  auto modes = selectAll(h, root, "q:mode", true);
  ASSERT_EQ(modes.size(), 2u);
  unsigned err = 99;
  std::vector<void*> clones;
  for (int i = 0; i < 3; ++i) {
    // i % 2 gives the sources a, b, a, so more clones than templates are made. Each clone is
    // independent, and setting its type leaves its template as it was.
    void* c = h.keep(api().CloneElement(modes[i % 2], 1, &err));
    ASSERT_EQ(err, XPD_OK);
    ASSERT_EQ(api().SetAttribute(c, "type", std::to_string(i).c_str()), XPD_OK);
    clones.push_back(c);
  }
  // A shallow clone keeps attributes only.
  void* shallow = h.keep(api().CloneElement(modes[0], 0, &err));
  EXPECT_EQ(api().GetAllChildElements(shallow, nullptr, 0, nullptr, &err), 0u);
  EXPECT_EQ(api().GetAttributes(shallow, nullptr, 0, nullptr, &err), 1u);

  for (void* m : modes) EXPECT_EQ(api().RemoveElement(m), XPD_OK);
  // The appended clones land after keep in the order of the loop, which the reloaded types 0 to 2
  // and the check on the first child confirm.
  for (void* c : clones) EXPECT_NE(h.keep(api().AppendChild(root, c, &err)), nullptr);

  const fs::path file = tmpPath("rebuilt.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_TRUE(back);
  Handles h2;
  // The query by q also shows that the clones kept their namespace through being detached,
  // appended and saved.
  auto types = selectAll(h2, back.get(), "/m/q:mode/@type");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(attrValueOf(types[0]), "0");
  EXPECT_EQ(attrValueOf(types[2]), "2");
  // Clone 1 was made from the second template, so its v is 2.
  EXPECT_EQ(firstValue(back.get(), "/m/q:mode[@type='1']/v"), "2");
  auto first = selectAll(h2, back.get(), "/m/*[1]");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(nameOf(first[0]), "keep");
}

// A move must not make a cycle, take away the document element or mix nodes of two documents.
// Allowed moves must still leave every used prefix declared.
TEST(XmlpxdEdit, MovesAreCheckedAndKeepNamespacesDeclared) {
  Doc doc(parseText("<r><a xmlns:p=\"urn:p\"><p:x>1</p:x></a><b/></r>"));
  Doc other(parseText("<o/>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  void* a = selectAll(h, root, "a", true)[0];
  void* b = selectAll(h, root, "b", true)[0];
  void* x = selectAll(h, doc.get(), "//p:x")[0];
  void* o = rootOf(h, other.get());
  unsigned err = 99;
  EXPECT_EQ(api().AppendChild(a, a, &err), nullptr);  // into itself
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  // x lies inside a, so this move would cut both off from the tree in a loop.
  EXPECT_EQ(api().AppendChild(x, a, &err), nullptr);  // into its own descendant
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().AppendChild(a, root, &err), nullptr);  // the document element
  EXPECT_EQ(api().AppendChild(o, b, &err), nullptr);     // across documents
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().RemoveElement(root), XPD_E_INVALID_ARG);

  // p:x leaves the scope of its declaration; the saved file still declares it.
  EXPECT_NE(h.keep(api().AppendChild(b, x, &err)), nullptr);
  // The only declaration of p in the source text goes away with a. That p:x still loads below
  // shows that the move or the save declared p again, and that x was no longer part of a.
  EXPECT_EQ(api().RemoveElement(a), XPD_OK);
  const fs::path file = tmpPath("moved.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_TRUE(back) << readFile(file);
  EXPECT_EQ(firstValue(back.get(), "/r/b/p:x"), "1");
  EXPECT_EQ(selectAll(h, back.get(), "/r/a").size(), 0u);

  // ReplaceChild hands back the detached old child.
  void* c = h.keep(api().CreateElementWithValue(root, "c", "new", nullptr, 0, &err));
  // Arguments are parent, new child, old child. c already hangs under the root after its creation,
  // so it leaves its old place and takes that of b.
  void* old = h.keep(api().ReplaceChild(root, c, b, &err));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(nameOf(old), "b");
  // The returned node is out of the tree but its handle still works, as the name check shows.
  EXPECT_EQ(api().GetParentNode(old, &err), nullptr);
  EXPECT_EQ(selectAll(h, root, "*", true).size(), 1u);
}

TEST(XmlpxdDocument, NewDocumentArgumentsAreChecked) {
  unsigned err = 99;
  // Version and encoding end up in the XML declaration, so a value with a quote could close it and
  // add markup. A null version or encoding is accepted, a null root name is not. A prefixed root
  // name is refused, as the call has no argument to bind its prefix.
  struct Case {
    const char* root;
    const char* version;
    const char* encoding;
    unsigned code;
  } cases[] = {
      {"settings", "1.0", "UTF-8", XPD_OK},
      {"settings", nullptr, nullptr, XPD_OK},
      {"settings", "1.0\"?><evil", "UTF-8", XPD_E_INVALID_ARG},
      {"settings", "1.0", "UTF-8\"?><evil", XPD_E_INVALID_ARG},
      {"settings", "1.0", "no-such-charset", XPD_E_INVALID_ARG},
      {"settings", "1.0", "ISO-8859-2", XPD_OK},
      {"settings", "1.0", "HTML", XPD_E_INVALID_ARG},   // written, never read back
      {"settings", "1.0", "UTF-7", XPD_E_INVALID_ARG},  // converts both ways, file never parses
      {"p:settings", "1.0", "UTF-8", XPD_E_INVALID_ARG},
      {nullptr, "1.0", "UTF-8", XPD_E_INVALID_ARG},
  };
  for (const auto& c : cases) {
    Doc doc(api().CreateNewDoc(c.root, c.version, c.encoding, &err));
    // The null version and encoding of the second case are replaced by empty text, because
    // streaming a null character pointer is undefined.
    EXPECT_EQ(err, c.code) << (c.version ? c.version : "") << " " << (c.encoding ? c.encoding : "");
    EXPECT_EQ(static_cast<bool>(doc), c.code == XPD_OK);
  }
}

TEST(XmlpxdDocument, SaveInAnotherEncodingRoundTrips) {
  unsigned err = 99;
  Doc doc(api().CreateNewDoc("r", "1.0", "ISO-8859-1", &err));
  Handles h;
  void* root = rootOf(h, doc.get());
  // Values are passed and returned as UTF-8 whatever the document's encoding is. Only the saved
  // bytes differ.
  h.keep(api().CreateElementWithValue(root, "n", "caf\xC3\xA9", nullptr, 0, &err));
  const fs::path file = tmpPath("latin1.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  // In ISO-8859-1 the accented letter is the single byte E9. Without this check a file wrongly
  // saved as UTF-8 could still round trip.
  EXPECT_NE(readFile(file).find("caf\xE9"), std::string::npos);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  EXPECT_EQ(firstValue(back.get(), "/r/n"), "caf\xC3\xA9");
}

// A document may name an encoding whose files the parser cannot start on (UTF-7 writes even the
// declaration encoded); saving it in that encoding would give a file that never parses again.
TEST(XmlpxdDocument, DocumentInAnUnreadableEncodingIsSavedReadably) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-7\" ?><cmd a=\"1\"><n>caf+AOk-</n></cmd>";
  unsigned err = 99;
  // The input itself is readable: +AOk- is the UTF-7 form of U+00E9, so the document holds the
  // accented letter before it is saved.
  Doc doc(parseText(xml, &err));
  ASSERT_TRUE(doc) << err;
  const fs::path file = tmpPath("utf7.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_TRUE(back) << err << " " << readFile(file);
  // The text survives although the file no longer uses the encoding the document named.
  EXPECT_EQ(firstValue(back.get(), "/cmd/n"), "caf\xC3\xA9");
  EXPECT_EQ(firstValue(back.get(), "/cmd/@a"), "1");
}

TEST(XmlpxdDocument, NamesAndCDataTheEncodingCannotHoldAreRefused) {
  // One character, U+65E5, which lies outside both ISO-8859-1 and ISO-8859-2.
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
  // The refused calls attached nothing to the root.
  EXPECT_EQ(selectAll(h, doc.get(), "/r/*").size(), 0u);
  // What the encoding holds, and text and attribute values of any character, are kept.
  void* latin = h.keep(api().CreateElementWithValue(root, "caf\xC3\xA9", kanji, nullptr, 0, &err));
  // The name fits the encoding and the value does not, yet the call succeeds: plain text can be
  // saved as a character reference.
  ASSERT_NE(latin, nullptr);
  // The same value is refused as CDATA, where a reference would be read as literal characters.
  // Accents that the encoding holds are accepted there on the next line.
  EXPECT_EQ(api().SetElementValue(latin, kanji, 1), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetElementValue(latin, "\xC3\xA9t\xC3\xA9", 1), XPD_OK);
  // The attribute name must fit the encoding, but its value may hold any character, as with
  // element text.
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
  // U+0159 exists in ISO-8859-2 but not in ISO-8859-1, so its acceptance shows that the check uses
  // this document's own encoding.
  EXPECT_NE(h.keep(api().CreateElement(czechRoot, "\xC5\x99", nullptr, &err)), nullptr);
  EXPECT_EQ(api().CreateElement(czechRoot, kanji, nullptr, &err), nullptr);

  // An encoding that holds every character takes every name.
  Doc wide(api().CreateNewDoc("r", "1.0", "UTF-16", &err));
  void* wideRoot = rootOf(h, wide.get());
  // Here the character is used as name and as CDATA at once, the two places where ISO-8859-1
  // refused it.
  EXPECT_NE(h.keep(api().CreateElementWithValue(wideRoot, kanji, kanji, nullptr, 1, &err)), nullptr);
  EXPECT_EQ(err, XPD_OK);
}

TEST(XmlpxdDocument, SaveReplacesKeepsModeAndReportsFolderErrors) {
  Doc doc(parseText("<r>v</r>"));
  const fs::path file = tmpPath("out.xml");
  // An existing target with a mode of its own is needed here: 0640 differs from the 0644 that new
  // files commonly get, so a replacement that lost the mode would be noticed.
  writeFile(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  EXPECT_NE(readFile(file).find("<r>v</r>"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // Save does not create a missing folder; it reports it with a code of its own. An empty path is
  // a bad argument, and a path that is a folder is an I/O error.
  EXPECT_EQ(api().Save(doc.get(), tmpPath("missing/out.xml").c_str()), XPD_E_NO_FOLDER);
  EXPECT_EQ(api().Save(doc.get(), ""), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().Save(doc.get(), workDir().c_str()), XPD_E_IO);
  // Root passes folder permission checks, so the expected refusal could not occur there.
  if (::geteuid() != 0) {
    const fs::path locked = tmpPath("locked");
    fs::create_directory(locked);
    ::chmod(locked.c_str(), 0500);
    EXPECT_EQ(api().Save(doc.get(), (locked / "f.xml").c_str()), XPD_E_PERMISSION);
    ::chmod(locked.c_str(), 0700);
  }
}

TEST(XmlpxdDocument, ApplicationDataTravelsWithTheDocument) {
  Doc doc(parseText("<r/>"));
  unsigned err = 99;
  EXPECT_EQ(api().GetAppData(doc.get(), nullptr, 0, &err), 0u);
  // The data starts with a zero byte and ends with FF, so handling it as text would cut or change
  // it.
  const unsigned char data[] = {0, 1, 2, 0xFF};
  EXPECT_EQ(api().SetAppData(doc.get(), data, sizeof data), XPD_OK);
  unsigned char out[4] = {};
  // As with text, a short buffer returns the full size needed, here 4, together with the error.
  // Binary data has no terminator, so size 4 is enough on the next try.
  EXPECT_EQ(api().GetAppData(doc.get(), out, 2, &err), 4u);
  EXPECT_EQ(err, XPD_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(api().GetAppData(doc.get(), out, 4, &err), 4u);
  EXPECT_EQ(err, XPD_OK);
  EXPECT_EQ(std::memcmp(out, data, 4), 0);

  // The first call asks for the total size, and the second fills a buffer of exactly that size.
  // The result is the XML followed directly by the application data, so the last four bytes are
  // the data set above.
  uint64_t n = api().GetXMLandAppDataBin(doc.get(), nullptr, 0, &err);
  std::string all(n, '\0');
  EXPECT_EQ(api().GetXMLandAppDataBin(doc.get(), all.data(), n, &err), n);
  EXPECT_EQ(all.substr(0, 5), "<?xml");
  EXPECT_EQ(all.substr(n - 4), std::string(reinterpret_cast<const char*>(data), 4));
  EXPECT_EQ(api().SetAppData(doc.get(), nullptr, 3), XPD_E_INVALID_ARG);
  // The array has only four bytes, so the size has to be refused before any data is read.
  EXPECT_EQ(api().SetAppData(doc.get(), data, XPD_MAX_DOCUMENT_BYTES + 1), XPD_E_REFUSED);
  // Null with size 0 clears the data, while null with a size above 0 is an error.
  EXPECT_EQ(api().SetAppData(doc.get(), nullptr, 0), XPD_OK);
  EXPECT_EQ(api().GetAppData(doc.get(), nullptr, 0, &err), 0u);
}

// Handles are passed as untyped pointers, so each call has to check the kind itself. A handle of
// the wrong kind gives XPD_E_WRONG_NODE, a null one XPD_E_INVALID_ARG.
TEST(XmlpxdDocument, WrongHandleKindsAreRefused) {
  Doc doc(parseText("<r a=\"1\"/>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  void* attr = selectAll(h, doc.get(), "/r/@a")[0];
  unsigned err = 99;
  EXPECT_EQ(api().GetDocumentElement(root, &err), nullptr);
  EXPECT_EQ(err, XPD_E_WRONG_NODE);
  // The 0 returned here equals the length of an empty value; only err shows the failure.
  EXPECT_EQ(api().GetAttributeValue(root, nullptr, 0, &err), 0u);
  EXPECT_EQ(err, XPD_E_WRONG_NODE);
  EXPECT_EQ(api().CreateElement(attr, "x", nullptr, &err), nullptr);
  EXPECT_EQ(err, XPD_E_WRONG_NODE);
  EXPECT_EQ(api().SetElementValue(doc.get(), "x", 0), XPD_E_WRONG_NODE);
  EXPECT_EQ(api().GetElementValue(nullptr, nullptr, 0, &err), 0u);
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SelectNodes(nullptr, "/r", nullptr, 0, nullptr), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().DeleteNode(doc.get()), 0);  // a document is not a node handle
  // Both delete calls return 0 and free nothing when given the wrong kind, so doc and root remain
  // valid and the checks below can go on using the document.
  EXPECT_EQ(api().DeleteDoc(root), 0);
  // An attribute handle reads as its value through the element readers too.
  EXPECT_EQ(valueOf(attr), "1");
  EXPECT_EQ(api().PutAttributeValue(attr, "2"), XPD_OK);
  // The attribute handle refers to the node in the document, not to a copy, so the new value is
  // seen by a fresh query.
  EXPECT_EQ(firstValue(doc.get(), "/r/@a"), "2");
}

}  // namespace velmora::xmlpxd::test
