// The link tree: the in-place merge of the model's records into the view's tree, and the tree's
// own node operations.
#include "console/testing/CalibTabFixture.h"

namespace velmora::console::test {

using testing::CalibTab;
using testing::Row;
using testing::TestPrinter;

namespace {

using Rows = std::vector<Row>;
using Calls = std::vector<std::string>;

// The group number goes in twice, through the constructor and through SetDispGroupNo, because a
// record holds a display group number of its own. A header stands for no printer, so its printer
// id is 0 and its last list is empty.
Row header(uint32_t group, const std::string& media = "M1") {
  Row row(Row::DISP_GROUP_HEADER, group, 0, media, {});
  row.SetDispGroupNo(group);
  return row;
}
// A member names both its group and its printer. The medium can differ from the header's, which
// the selection test relies on to tell members apart.
Row member(uint32_t group, uint32_t printer, const std::string& media = "M1") {
  Row row(Row::DISP_GROUP_MEMBER, group, printer, media, {"K"});
  row.SetDispGroupNo(group);
  return row;
}
// The group argument reaches the constructor alone and SetDispGroupNo is not called. With
// single(1, 1) the record names group 1 but keeps the type DISP_SINGLE, which is how a group of
// one printer is given to the merge.
Row single(uint32_t printer, uint32_t group = 0) {
  return Row(Row::DISP_SINGLE, group, printer, "M1", {"K"});
}
// The model's list is flat: a header, then its members in the order given. For example, group(1,
// {1, 2}) yields three rows: header 1, member 1 and member 2.
Rows group(uint32_t n, std::vector<uint32_t> printers) {
  Rows rows{header(n)};
  for (uint32_t p : printers) rows.push_back(member(n, p));
  return rows;
}
Rows join(std::initializer_list<Rows> parts) {
  Rows all;
  for (const Rows& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
std::string label(uint32_t id) { return "P" + std::to_string(id) + " [10.0.0." + std::to_string(id) + "]"; }

// One merge: the model's links at the first build, those at the second, and what the view must
// have received and show after the second.
struct MergeCase {
  const char* name;
  Rows before, after;
  // The view's log for the second build, compared in full, so a call that is added, dropped or
  // moved fails the case.
  Calls calls;
  // The resulting tree from top to bottom: "G" with a number is a group, "P:" a printer linked
  // under it, "I:" an individual printer.
  Calls shape;
};

// GoogleTest finds this overload by argument lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class TreeMerge : public CalibTab, public ::testing::WithParamInterface<MergeCase> {};

// Builds the tree twice over the same view and presenter. The first build fills the view from the
// old list and the second has to turn that tree into the new one, so the logged calls show which
// nodes were kept, added or deleted.
TEST_P(TreeMerge, TheViewTreeIsEditedInPlace) {
  const MergeCase& c = GetParam();
  std::vector<TestPrinter> printers;
  // Ids 1 to 6 cover the printers named in the cases; a case with a higher id would need this loop
  // extended, or its label could not match.
  for (uint32_t id = 1; id <= 6; ++id)
    printers.push_back({id, "P" + std::to_string(id), "ipv4", "10.0.0." + std::to_string(id)});
  setPrinters(printers);
  makePresenter();
  model.links = c.before;
  presenter->createCalibLinkTreeWithDelegate(view.get(), 0, "");
  // Drops the calls of the first build, so that the comparison sees the merge alone.
  view->treeCalls.clear();

  model.links = c.after;
  presenter->createCalibLinkTreeWithDelegate(view.get(), 0, "");
  EXPECT_EQ(view->treeCalls, c.calls);
  EXPECT_EQ(view->treeShape(), c.shape);
  // The tree's records are the model's afterwards.
  std::vector<const Row*> shown;
  view->getAllCalibLinkItemData(*presenter, &shown);
  // Despite its name this is the whole flat list, headers and members included, and the view must
  // return its records in that same order.
  const Rows& roots = c.after;
  // Fatal on a mismatch, because the loop below indexes shown by the positions of the expected
  // list.
  ASSERT_EQ(shown.size(), roots.size());
  for (size_t i = 0; i < roots.size(); ++i) EXPECT_TRUE(roots[i].IsSame(shown[i])) << i;
}

// Equal lists send no call at all, not even a selection. After a difference the nodes that stay
// are updated too, even those whose content is the same, and the selection comes last. Surplus
// groups go first and from the end: three groups shrinking to one delete 3, then 2, before group 1
// is updated. Surplus individuals go after the updates: from three to one, index 0 is updated and
// then two are deleted. Indexes start at 0 within a group, and again at 0 for the individuals.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, TreeMerge,
    ::testing::Values(
        MergeCase{"equalListsSendNothing",
                  join({group(1, {1, 2}), {single(3)}}),
                  join({group(1, {1, 2}), {single(3)}}),
                  {},
                  {"G1", "P:" + label(1), "P:" + label(2), "I:" + label(3)}},
        MergeCase{"aGroupLosesAMember",
                  join({group(1, {1, 2, 3}), {single(4)}}),
                  join({group(1, {1, 2}), {single(4)}}),
                  {"updateGroup 1", "updateLinkedPrinter 0 " + label(1), "updateLinkedPrinter 1 " + label(2),
                   "deleteLinkedPrinters 1", "updateIndividual 0 " + label(4), "select 0 "},
                  {"G1", "P:" + label(1), "P:" + label(2), "I:" + label(4)}},
        MergeCase{"oneMoreGroup",
                  join({group(1, {1, 2}), {single(5)}}),
                  join({group(1, {1, 2}), group(2, {3, 4}), {single(5)}}),
                  {"updateGroup 1", "updateLinkedPrinter 0 " + label(1), "updateLinkedPrinter 1 " + label(2),
                   "addGroup 2", "addLinkedPrinter " + label(3), "addLinkedPrinter " + label(4),
                   "updateIndividual 0 " + label(5), "select 0 "},
                  {"G1", "P:" + label(1), "P:" + label(2), "G2", "P:" + label(3), "P:" + label(4),
                   "I:" + label(5)}},
        MergeCase{"threeGroupsShrinkToOne",
                  join({group(1, {1, 2}), group(2, {3, 4}), group(3, {5, 6})}),
                  join({group(1, {1, 2}), {single(3), single(4), single(5), single(6)}}),
                  {"deleteGroup 3", "deleteGroup 2", "updateGroup 1", "updateLinkedPrinter 0 " + label(1),
                   "updateLinkedPrinter 1 " + label(2), "updateIndividual 0 " + label(3),
                   "updateIndividual 1 " + label(4), "updateIndividual 2 " + label(5),
                   "updateIndividual 3 " + label(6), "select 0 "},
                  {"G1", "P:" + label(1), "P:" + label(2), "I:" + label(3), "I:" + label(4), "I:" + label(5),
                   "I:" + label(6)}},
        MergeCase{"aOnePrinterGroupShowsAsIndividual",
                  join({group(1, {1, 2})}),
                  join({{single(1, 1), single(2)}}),
                  {"deleteGroup 1", "updateIndividual 0 " + label(1), "updateIndividual 1 " + label(2),
                   "select 0 "},
                  {"I:" + label(1), "I:" + label(2)}},
        MergeCase{"fewerIndividualsRemovesFromTheEnd",
                  join({{single(1), single(2), single(3)}}),
                  join({{single(1)}}),
                  {"updateIndividual 0 " + label(1), "deleteIndividuals 2", "select 0 "},
                  {"I:" + label(1)}}),
    [](const auto& c) { return std::string(c.param.name); });

// The longest label tried here is kept whole: 255 characters of name, 2 for the space and opening
// bracket, 39 of address and 1 for the closing bracket make 297. An id that was not registered,
// such as 9, gives an empty label.
TEST_F(CalibTab, ThePrinterLabelIsShortenedOnlyPastItsLimit) {
  const std::string name255(255, 'n');
  const std::string port39 = "fe80:0000:0000:0000:0000:0000:0000:0001";
  setPrinters({{1, name255, "ipv6", port39}, {2, "", "ipv4", std::string(1100, 'p')}});
  makePresenter();
  const std::string label = presenter->createPrinterNameForCalibLinkWithPrinter(1);
  EXPECT_EQ(label.size(), 297u);
  EXPECT_EQ(label, name255 + " [" + port39 + "]");
  EXPECT_EQ(presenter->createPrinterNameForCalibLinkWithPrinter(9), "");
}

// ---- Node operations ----

class NodeOps : public ::testing::Test {
 protected:
  // Copies the row to the heap, since the tree's operations take their record as a unique_ptr.
  static std::unique_ptr<Row> rec(Row r) { return std::make_unique<Row>(r); }
  std::vector<std::string> released;
  // Receives the records that the tree gives up and notes them as "type:printer". The record is
  // destroyed when the callback returns, so a test can check the notes but not the record.
  OVLinkTree::Release release = [this](std::unique_ptr<Row> r) {
    released.push_back(std::to_string(r->GetDispLinkType()) + ":" + std::to_string(r->GetPrinterId()));
  };
  // Writes a node as "name/type", with a leading space for a child. The types print as 0 for a
  // header, 1 for a member, 2 for a single printer and 3 for one without link support.
  static std::vector<std::string> shape(const OVLinkTree& tree) {
    std::vector<std::string> s;
    for (const auto& n : tree.roots()) {
      s.push_back(n->printerName + "/" + std::to_string(n->dispType()));
      for (const auto& c : n->children)
        s.push_back(" " + c->printerName + "/" + std::to_string(c->dispType()));
    }
    return s;
  }
  OVLinkTree tree;
};

// The individuals are added first on purpose: G1 must still be placed ahead of "a", and G2 and G3
// behind the group before them, so groups stay in front of individuals.
TEST_F(NodeOps, GroupsGoAfterTheirPredecessorOrBeforeTheFirstIndividual) {
  tree.addIndividual("a", rec(single(1)), "M1", false);
  tree.addIndividual("b", rec(single(2)), "M1", false);
  OVLinkDataNode* g1 = tree.addGroup(1, "G1", rec(header(1)), "M1");
  tree.addLinkedPrinter(g1, "c", rec(member(1, 3)), "M1", false, release);
  OVLinkDataNode* g2 = tree.addGroup(2, "G2", rec(header(2)), "M1");
  tree.addLinkedPrinter(g2, "d", rec(member(2, 4)), "M1", false, release);
  tree.addGroup(3, "G3", rec(header(3)), "M1");
  EXPECT_EQ(shape(tree), (std::vector<std::string>{"G1/0", " c/1", "G2/0", " d/1", "G3/0", "a/2", "b/2"}));
  // Without a parent the call fails, yet the record was already handed over, so it comes back
  // through release. It is the sole entry, which also shows that the successful additions released
  // nothing.
  EXPECT_FALSE(tree.addLinkedPrinter(nullptr, "x", rec(member(9, 9)), "M1", false, release));
  EXPECT_EQ(released, std::vector<std::string>{"1:9"});
}

TEST_F(NodeOps, DissolvingAGroupLeavesItsPrintersAsIndividualsAtTheEnd) {
  OVLinkDataNode* g = tree.addGroup(1, "G1", rec(header(1)), "M1");
  for (uint32_t p : {1u, 2u, 3u}) {
    // The record's medium (M1 to M3) differs from the "M" given to the node, so the checks below
    // can tell that the record's own medium survives.
    Row m = member(1, p, "M" + std::to_string(p));
    m.SetWarning(true);
    tree.addLinkedPrinter(g, "p" + std::to_string(p), rec(m), "M", p == 2, release);
  }
  tree.addIndividual("x", rec(single(9)), "M1", false);
  // The former members line up behind "x", which was already an individual. Just the header's
  // record is released, noted as "0:0"; the members' records are not.
  ASSERT_TRUE(tree.dissolveGroup(1, release));
  EXPECT_EQ(shape(tree), (std::vector<std::string>{"x/2", "p1/2", "p2/2", "p3/2"}));
  EXPECT_EQ(released, std::vector<std::string>{"0:0"});
  // Starts at 1 because root 0 is "x"; from there the position equals the printer id.
  for (size_t i = 1; i < 4; ++i) {
    const OVLinkDataNode& n = *tree.roots()[i];
    EXPECT_EQ(n.linkData->GetPrinterId(), i);
    EXPECT_EQ(n.linkData->GetMediaId(), "M" + std::to_string(i));
    EXPECT_FALSE(n.linkData->GetWarning());
    EXPECT_EQ(n.linkData->GetDispGroupNo(), 0u);
    EXPECT_EQ(n.warning, i == 2);  // the node keeps its own flag
    EXPECT_EQ(n.parent, nullptr);
  }
  // The group is gone after the first call, so a second one finds nothing to dissolve and reports
  // false.
  EXPECT_FALSE(tree.dissolveGroup(1, release));
}

TEST_F(NodeOps, DeletingIndividualsSkipsPrintersWithoutLinkSupport) {
  tree.addIndividual("a", rec(single(1)), "M1", false);
  tree.addIndividual("b", rec(single(2)), "M1", false);
  tree.addIndividual("c", rec(Row(Row::DISP_SINGLE_NO_LINK, 0, 3, "M1", {})), "M1", false);
  tree.addIndividual("d", rec(single(4)), "M1", false);
  // Works backwards from the end: "d" is removed, "c" is passed over because of its type and does
  // not count towards the two, then "b" is removed. The return value is the number removed.
  EXPECT_EQ(tree.deleteIndividuals(2, release), 2u);
  EXPECT_EQ(shape(tree), (std::vector<std::string>{"a/2", "c/3"}));
  EXPECT_EQ(released, (std::vector<std::string>{"2:4", "2:2"}));
}

TEST_F(NodeOps, SelectionComparesTheMediumFirstThenThePrinterAlone) {
  tree.addIndividual("a", rec(single(1)), "M1", false);
  OVLinkDataNode* g = tree.addGroup(1, "G1", rec(header(1)), "M2");
  tree.addLinkedPrinter(g, "b", rec(member(1, 2, "M2")), "M2", false, release);
  tree.addLinkedPrinter(g, "c", rec(member(1, 1, "M3")), "M3", false, release);
  // The search calls this predicate with useMedia true in its first pass and false in its second.
  // Headers are refused because their printer id means nothing here. Capturing by value keeps the
  // medium alive after target returns.
  auto target = [](uint32_t printer, std::string media) {
    return [=](const Row* r, bool useMedia) {
      return r && r->GetDispLinkType() != Row::DISP_GROUP_HEADER && r->GetPrinterId() == printer &&
             (!useMedia || r->GetMediaId() == media);
    };
  };
  OVLinkTree::Found found = tree.find(target(1, "M3"));  // the child matches with its medium
  ASSERT_NE(found.node, nullptr);
  EXPECT_EQ(found.node->printerName, "c");
  EXPECT_EQ(found.groupToExpand, g);
  found = tree.find(target(2, "M9"));  // only by printer, in the second pass
  ASSERT_NE(found.node, nullptr);
  EXPECT_EQ(found.node->printerName, "b");
  EXPECT_EQ(found.groupToExpand, g);
  // No record has this medium, so the second pass decides by printer alone. Both "a" and "c" are
  // printer 1, and "c" is met first because the group was placed ahead of "a".
  found = tree.find(target(1, ""));  // the group came before the individual printers
  EXPECT_EQ(found.node->printerName, "c");
  // Changes the record but not the node's name. The search reads the record, so "c" now counts as
  // printer 5 and "a" is found; as a top-level node it needs no group expanded.
  tree.roots()[0]->children[1]->linkData->CopyFrom(member(1, 5));
  found = tree.find(target(1, ""));
  EXPECT_EQ(found.node->printerName, "a");
  EXPECT_EQ(found.groupToExpand, nullptr);
  EXPECT_EQ(tree.find(target(7, "")).node, nullptr);
}

// The scan gives up at G2, which has no children, so G3 is not reached although it exists and has
// a printer. The printer count relies on the same rule and gives 0 for group 3. Callers therefore
// have to fill a group before looking up one behind it.
TEST_F(NodeOps, GroupSearchStopsAtTheFirstNodeWithoutChildren) {
  OVLinkDataNode* g1 = tree.addGroup(1, "G1", rec(header(1)), "M1");
  tree.addLinkedPrinter(g1, "a", rec(member(1, 1)), "M1", false, release);
  tree.addGroup(2, "G2", rec(header(2)), "M1");  // no printers yet
  OVLinkDataNode* g3 = tree.addGroup(3, "G3", rec(header(3)), "M1");
  tree.addLinkedPrinter(g3, "b", rec(member(3, 2)), "M1", false, release);
  EXPECT_EQ(tree.groupForNumber(1), g1);
  EXPECT_EQ(tree.groupForNumber(3), nullptr);
  EXPECT_EQ(tree.linkedPrinterCount(1), 1u);
  EXPECT_EQ(tree.linkedPrinterCount(3), 0u);
}

TEST_F(NodeOps, TheTreeColumnFitsTheWidestVisibleTitle) {
  auto width = [](const std::string& title) { return 7.0 * static_cast<double>(title.size()); };
  OVLinkDataNode* g = tree.addGroup(1, "G1", rec(header(1)), "M1");
  tree.addLinkedPrinter(g, std::string(40, 'w'), rec(member(1, 1)), "M1", false, release);
  tree.addIndividual("short", rec(single(2)), "M1", false);
  // The child's 280 does not count while its group is collapsed. The visible titles need at most
  // 35 (five letters at 7), so the minimum of 235 applies.
  EXPECT_DOUBLE_EQ(linkTreeColumnWidth(tree, width), 235.0);
  g->expand = true;
  // Once expanded, the child needs 40 times 7 plus 35 for its indentation, 315 in all. A warning
  // on its record adds 16.
  EXPECT_DOUBLE_EQ(linkTreeColumnWidth(tree, width), 280.0 + 35.0);
  g->children[0]->linkData->SetWarning(true);
  EXPECT_DOUBLE_EQ(linkTreeColumnWidth(tree, width), 280.0 + 35.0 + 16.0);
  g->expand = false;
  EXPECT_DOUBLE_EQ(linkTreeColumnWidth(tree, width), 235.0);
  Row warned = single(3);
  warned.SetWarning(true);
  tree.addIndividual(std::string(32, 'v'), rec(warned), "M1", false);
  // An individual gets a smaller addition of 19: 32 times 7 is 224, and with the 16 for the
  // warning that makes 259, above the minimum. The node was added with its own flag false, so the
  // record's warning is what counts.
  EXPECT_DOUBLE_EQ(linkTreeColumnWidth(tree, width), 224.0 + 19.0 + 16.0);
}

}  // namespace
}  // namespace velmora::console::test
