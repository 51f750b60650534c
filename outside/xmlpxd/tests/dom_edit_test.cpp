// Editing through the document entry points: values, names and attributes, clones, removals and
// moves.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "test_env.h"
#include "test_helpers.h"

namespace velmora::xmlpxd::test {

// Setting a value replaces every own text piece of the element: the empty value clears both "old"
// and "tail", while the child c between them stays, as the child count of 1 shows. The last
// argument picks CDATA (1) or plain text (0), so a later plain value also clears the CDATA state.
TEST(XmlpxdEdit, SetValueReplacesOwnTextKeepsChildrenAndChecksText) {
  Doc doc(parseText("<r>old<c/>tail</r>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  EXPECT_EQ(api().SetElementValue(root, "", 0), XPD_OK);
  EXPECT_EQ(valueOf(root), "");
  EXPECT_EQ(api().SetElementValue(root, "name ]]> more", 1), XPD_OK);
  EXPECT_EQ(valueOf(root), "name ]]> more");
  EXPECT_EQ(api().NodeHasCData(root), 1);
  unsigned err = 99;
  EXPECT_EQ(api().GetAllChildElements(root, nullptr, 0, nullptr, &err), 1u);
  EXPECT_EQ(api().SetElementValue(root, "plain", 0), XPD_OK);
  EXPECT_EQ(api().NodeHasCData(root), 0);

  // Texts a saved file could not hold are refused, and nothing changes.
  for (const char* bad : {"bell\x07", "\xC3(", "\xED\xA0\x80", "\xEF\xBF\xBF"}) {
    // The four inputs are a control character XML 1.0 forbids, a UTF-8 lead byte without its
    // continuation, an encoded surrogate, and U+FFFF. The check sits in each call that takes text,
    // not in Save.
    EXPECT_EQ(api().SetElementValue(root, bad, 0), XPD_E_INVALID_ARG);
    EXPECT_EQ(api().SetAttribute(root, "a", bad), XPD_E_INVALID_ARG);
    EXPECT_EQ(api().CreateElementWithValue(root, "n", bad, nullptr, 0, &err), nullptr);
    EXPECT_EQ(err, XPD_E_INVALID_ARG);
  }
  EXPECT_EQ(valueOf(root), "plain");
  // Still only c: a refused CreateElementWithValue leaves no half-made n under the root.
  EXPECT_EQ(api().GetAllChildElements(root, nullptr, 0, nullptr, &err), 1u);
}

TEST(XmlpxdEdit, NamesAndAttributesFollowTheNamespaceRules) {
  Doc doc(parseText("<r xmlns:q=\"urn:q\"><k/></r>"));
  Handles h;
  void* root = rootOf(h, doc.get());
  unsigned err = 99;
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
    // err must be written on success too. z:bound runs right after a refused case, so a stale code
    // would show here.
    void* e = h.keep(api().CreateElement(root, c.name, c.uri, &err));
    EXPECT_EQ(err, c.code) << c.name;
    EXPECT_EQ(e != nullptr, c.code == XPD_OK) << c.name;
  }
  EXPECT_EQ(api().SetAttribute(root, "q:x", "1"), XPD_OK);
  // z was declared on the new z:bound child, not on the root, so it is out of scope for an
  // attribute of the root.
  EXPECT_EQ(api().SetAttribute(root, "z:x", "1"), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAttribute(root, "xmlns", "urn:evil"), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAttribute(root, "xmlns:e", "urn:evil"), XPD_E_INVALID_ARG);
  EXPECT_EQ(api().SetAttribute(root, "plain", "&amp;"), XPD_OK);
  EXPECT_EQ(firstValue(doc.get(), "/r/@plain"), "&amp;");     // literal, not an entity
  EXPECT_EQ(api().SetAttribute(root, "plain", "2"), XPD_OK);  // replaced, not added
  // The two are q:x and plain. The xmlns:q declaration on the root is not counted as an attribute.
  EXPECT_EQ(api().GetAttributes(root, nullptr, 0, nullptr, &err), 2u);
  EXPECT_EQ(api().RemoveAttribute(root, "q:x"), XPD_OK);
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
    // The sources alternate, so clones 0, 1 and 2 copy modes a, b and a, with v texts 1, 2 and 1.
    // The type attribute is then overwritten with the clone's index.
    void* c = h.keep(api().CloneElement(modes[i % 2], 1, &err));
    ASSERT_EQ(err, XPD_OK);
    ASSERT_EQ(api().SetAttribute(c, "type", std::to_string(i).c_str()), XPD_OK);
    clones.push_back(c);
  }
  // A shallow clone keeps attributes only.
  void* shallow = h.keep(api().CloneElement(modes[0], 0, &err));
  EXPECT_EQ(api().GetAllChildElements(shallow, nullptr, 0, nullptr, &err), 0u);
  EXPECT_EQ(api().GetAttributes(shallow, nullptr, 0, nullptr, &err), 1u);

  // The clones are detached copies, so removing their sources first must not affect them.
  for (void* m : modes) EXPECT_EQ(api().RemoveElement(m), XPD_OK);
  for (void* c : clones) EXPECT_NE(h.keep(api().AppendChild(root, c, &err)), nullptr);

  const fs::path file = tmpPath("rebuilt.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_TRUE(back);
  Handles h2;
  auto types = selectAll(h2, back.get(), "/m/q:mode/@type");
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(attrValueOf(types[0]), "0");
  EXPECT_EQ(attrValueOf(types[2]), "2");
  // Clone 1 came from the second mode, whose v is 2. Finding it under type 1 shows that the deep
  // copy kept its children and that the new type went to the clone alone.
  EXPECT_EQ(firstValue(back.get(), "/m/q:mode[@type='1']/v"), "2");
  auto first = selectAll(h2, back.get(), "/m/*[1]");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(nameOf(first[0]), "keep");
}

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
  EXPECT_EQ(api().AppendChild(x, a, &err), nullptr);  // into its own descendant
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  // The document element can be neither moved nor removed, so a document keeps its root.
  EXPECT_EQ(api().AppendChild(a, root, &err), nullptr);  // the document element
  EXPECT_EQ(api().AppendChild(o, b, &err), nullptr);     // across documents
  EXPECT_EQ(err, XPD_E_INVALID_ARG);
  EXPECT_EQ(api().RemoveElement(root), XPD_E_INVALID_ARG);

  // p:x leaves the scope of its declaration; the saved file still declares it.
  EXPECT_NE(h.keep(api().AppendChild(b, x, &err)), nullptr);
  // Removing a also removes the element that declared p, so p:x under b needs a declaration of its
  // own by the time of the save.
  EXPECT_EQ(api().RemoveElement(a), XPD_OK);
  const fs::path file = tmpPath("moved.xml");
  ASSERT_EQ(api().Save(doc.get(), file.c_str()), XPD_OK);
  Doc back(api().CreateDocByFile(file.c_str(), &err));
  ASSERT_TRUE(back) << readFile(file);
  EXPECT_EQ(firstValue(back.get(), "/r/b/p:x"), "1");
  EXPECT_EQ(selectAll(h, back.get(), "/r/a").size(), 0u);

  // ReplaceChild hands back the detached old child.
  void* c = h.keep(api().CreateElementWithValue(root, "c", "new", nullptr, 0, &err));
  // The new child comes before the old one in the arguments. c is already a child of the root
  // here, so the call moves it into the place of b, and one child remains.
  void* old = h.keep(api().ReplaceChild(root, c, b, &err));
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(nameOf(old), "b");
  EXPECT_EQ(api().GetParentNode(old, &err), nullptr);
  EXPECT_EQ(selectAll(h, root, "*", true).size(), 1u);
}

}  // namespace velmora::xmlpxd::test
