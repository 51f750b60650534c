// The calibration tab's widget over the presenter and a stub tab model: its outlets, the link
// tree the presenter builds in it, the media side and the media status panel.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>

#include "console/testing/CalibTabFixture.h"
#include "console/views/OVCalibrationViewController.h"
#include "console/views/OVLinkTreeModel.h"
#include "console/views/OVMediaStatusWindowController.h"
#include "platform/qt/widget_testing.h"

namespace velmora::console::test {

using testing::CalibTab;
using testing::Row;
using testing::TestPrinter;

namespace {

using velmora::platform::qt::testing::child;
using velmora::platform::qt::testing::ScriptedDialogRunner;

// Drives the calibration view as an operator would and reads the result back from its child
// widgets, which the tests find by object name, and from the presenter. SetUp() feeds the stub
// model four link rows, a group header with printers 1 and 2 and a single printer 3, and gives
// each printer two media. The presenter is made before the widget, which takes it by reference,
// and TearDown() drops the widget first. Most of the tree and media tests call setup() before they
// look at the tree, and a later change to the model's rows shows up only after a redraw.
class CalibView : public CalibTab {
 protected:
  void SetUp() override {
    CalibTab::SetUp();
    // The third name holds markup so that a test can see it come back letter for letter instead of
    // being interpreted.
    setPrinters({{1, "P1", "ipv4", "10.0.0.1"},
                 {2, "P2", "ipv4", "10.0.0.2"},
                 {3, "P3 <b>x</b>", "ipv4", "10.0.0.3"}});
    Row h(Row::DISP_GROUP_HEADER, 1, 0, "M1", {});
    h.SetDispGroupNo(1);
    Row m1(Row::DISP_GROUP_MEMBER, 1, 1, "M1", {"K", "C"});
    Row m2(Row::DISP_GROUP_MEMBER, 1, 2, "M1", {"K"});
    // Only printer 2 carries a warning, which the tree test looks for as an image on the group's
    // second member.
    m2.SetWarning(true);
    m1.SetDispGroupNo(1);
    m2.SetDispGroupNo(1);
    // The header comes before its members and the single row last. The tree therefore gets two
    // roots, the group and P3, with P1 and P2 as children of the first.
    model.links = {h, m1, m2, Row(Row::DISP_SINGLE, 0, 3, "M1", {"K"})};
    for (uint32_t id : {1u, 2u, 3u}) {
      model.mediaIds[id] = {"M1", "M2"};
      model.media[{id, "M1"}] = medium("M1", "Plain");
      model.media[{id, "M2"}] = medium("M2", "Glossy");
      // M2 gets the lower number although M1 is the fed medium, so sorting by status gives another
      // first row than the default order does.
      model.media[{id, "M1"}].sortNo = 2;
      model.media[{id, "M2"}].sortNo = 1;
    }
    model.refuseFetch = true;  // no fetch: the stub answers at once
    makePresenter();
    widget = std::make_unique<views::OVCalibrationViewController>(*presenter);
    widget->resize(1000, 600);
    widget->show();
  }

  // The tab set up over the three printers and `more` of a fleet after them, F<id> at 10.0.1.<id>
  // (the model's rows still the three's): its tree.
  QTreeView* setUpWithFleet(uint32_t more) {
    std::vector<TestPrinter> printers = {
        {1, "P1", "ipv4", "10.0.0.1"}, {2, "P2", "ipv4", "10.0.0.2"}, {3, "P3 <b>x</b>", "ipv4", "10.0.0.3"}};
    // Ids go on from the three fixed printers: with 300 more they run from 4 to 303, so the last
    // one is F303.
    for (uint32_t id = 4; id < 4 + more; ++id)
      printers.push_back({id, "F" + std::to_string(id), "ipv4", "10.0.1." + std::to_string(id)});
    // The longer list replaces the one from SetUp() before setup() builds the tree. The new
    // printers have no link rows yet, so the tree still starts with only the group and P3.
    setPrinters(printers);
    widget->setup();
    return child<QTreeView>(widget.get(), "printerListView");
  }

  // Redraws the tab: how many times its outline was reset meanwhile.
  int outlineResetsOfARedraw(QAbstractItemModel* m) {
    int resets = 0;
    const QMetaObject::Connection counting =
        QObject::connect(m, &QAbstractItemModel::modelReset, [&] { ++resets; });
    widget->redrawCalibTab(*presenter);
    // The slot holds a reference to the local counter, so it must be disconnected before this
    // function returns, or a later reset would write to a dead variable.
    QObject::disconnect(counting);
    return resets;
  }
  void TearDown() override { widget.reset(); }
  std::unique_ptr<views::OVCalibrationViewController> widget;
};

// Nothing here calls setup(), so the outlets, the filter's three entries and the button texts must
// be there once the widget is constructed and shown.
TEST_F(CalibView, EveryOutletCarriesItsName) {
  for (const char* name : {"printerListView", "paperTypePopupButton", "paperFilterPopupButton",
                           "paperTypeGuideTextView", "calibrationLinkUpdateButton", "paperListUpdateButton",
                           "progressIndicator", "progressTextField", "levelIndicator", "mediaTableView"})
    EXPECT_NE(widget->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  auto* filter = child<QComboBox>(widget.get(), "paperFilterPopupButton");
  ASSERT_EQ(filter->count(), 3);
  EXPECT_EQ(filter->itemText(1).toStdString(), localizedString("IDM_MEDIA_ALL"));
  // The two refreshes show an icon only: a tool tip and a name for screen readers say what they do.
  for (const auto& [name, key] : {std::pair{"calibrationLinkUpdateButton", "IDS_MSG_OV114"},
                                  std::pair{"paperListUpdateButton", "IDS_MSG_OV115"}}) {
    auto* button = child<QAbstractButton>(widget.get(), name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip().toStdString(), localizedString(key)) << name;
    EXPECT_EQ(button->accessibleName(), button->toolTip()) << name;
  }
  // Tab leaves the tree and the media table.
  EXPECT_FALSE(child<QAbstractItemView>(widget.get(), "printerListView")->tabKeyNavigation());
  EXPECT_FALSE(child<QAbstractItemView>(widget.get(), "mediaTableView")->tabKeyNavigation());
}

TEST_F(CalibView, ThePresenterBuildsTheTreeAndASelectionFillsTheMediaSide) {
  widget->setup();
  auto* tree = child<QTreeView>(widget.get(), "printerListView");
  QAbstractItemModel* m = tree->model();
  // The tester stays attached for the rest of the test and checks the model's indexes and parents
  // on each change it signals. In Fatal mode an inconsistency ends the process at once.
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(m->rowCount(), 2);
  const QModelIndex group = m->index(0, 0);
  EXPECT_EQ(m->data(group).toString().toStdString(),
            velmora::commonutil::formatWithObjects(localizedString("IDS_OV023"), {"1"}));
  ASSERT_EQ(m->rowCount(group), 2);
  EXPECT_TRUE(tree->isExpanded(group));
  EXPECT_EQ(m->data(m->index(0, 0, group)).toString().toStdString(), "P1 [10.0.0.1]");
  EXPECT_FALSE(m->data(m->index(1, 0, group), Qt::DecorationRole).isNull());  // the warning's image
  EXPECT_EQ(m->data(m->index(1, 0)).toString().toStdString(), "P3 <b>x</b> [10.0.0.3]");
  // The tip is built from the row's link, not the printer's name: medium M1 is looked up as Plain,
  // and the modes K and C are joined with a slash on the second line.
  EXPECT_EQ(m->data(m->index(0, 0, group), Qt::ToolTipRole).toString().toStdString(), "Plain\nK/C");

  // The operator picks printer 2.
  tree->selectionModel()->select(m->index(1, 0, group), QItemSelectionModel::ClearAndSelect);
  uint32_t selected = 0;
  // No event loop turns between the selection and this question, so the view has to pass the
  // selection on to the presenter within the selection signal itself.
  ASSERT_TRUE(presenter->getSelectedPrinterId(&selected));
  EXPECT_EQ(selected, 2u);
  auto* table = child<QTableWidget>(widget.get(), "mediaTableView");
  // By name alone Glossy would come before Plain. Plain leads because printer 2's link row names
  // M1 as its medium.
  ASSERT_EQ(table->rowCount(), 2);
  // The fed medium (the record's) first, then by name.
  EXPECT_EQ(table->item(0, 1)->text().toStdString(), "Plain");
  EXPECT_EQ(table->item(1, 1)->text().toStdString(), "Glossy");
  EXPECT_EQ(child<QComboBox>(widget.get(), "paperTypePopupButton")->currentText().toStdString(), "Plain");
  EXPECT_TRUE(widget->availability().calibration);
  EXPECT_TRUE(widget->availability().mediaStatus);

  // Sorting by status follows the presenter's order, reversed when descending.
  widget->setMediaSort("status", true);
  EXPECT_EQ(widget->mediaRows()[0].mediaID, "M2");
  widget->setMediaSort("status", false);
  EXPECT_EQ(widget->mediaRows()[0].mediaID, "M1");

  // Losing the selection while the tabs switch keeps the printer.
  widget->setTabChanging(true);
  tree->selectionModel()->clearSelection();
  // A null pointer is passed because only the yes or no matters here, not the id.
  EXPECT_TRUE(presenter->getSelectedPrinterId(nullptr));
  widget->setTabChanging(false);
}

TEST_F(CalibView, AFleetsRedrawResetsTheOutlineOnceForAllItsPrinters) {
  constexpr uint32_t kMore = 300;
  QTreeView* tree = setUpWithFleet(kMore);
  QAbstractItemModel* m = tree->model();
  // Printer 2, the group's second member, is selected before the redraw so that the end of the
  // test can tell whether the selection outlived it.
  tree->selectionModel()->select(m->index(1, 0, m->index(0, 0)), QItemSelectionModel::ClearAndSelect);
  // Three hundred more printers have answered: one redraw adds them one by one.
  for (uint32_t id = 4; id < 4 + kMore; ++id)
    model.links.push_back(Row(Row::DISP_SINGLE, 0, id, "M1", {"K"}));
  // The bound allows a small fixed number of resets. One for each added printer would give at
  // least 300, so the check fails as soon as the count grows with the fleet.
  EXPECT_LE(outlineResetsOfARedraw(m), 3)
      << "a reset for each printer added holds the main thread for a fleet";
  // The tester is made only after the counted redraw, so it checks the finished tree and takes no
  // part in the redraw itself.
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  ASSERT_EQ(m->rowCount(), static_cast<int>(2 + kMore));
  // A model reset makes a tree view forget its expanded items and its selection, so a redraw that
  // resets has to restore both.
  EXPECT_TRUE(tree->isExpanded(m->index(0, 0)));
  // The last id is 303. With the group and P3 at rows 0 and 1, the 300 new roots fill rows 2 to
  // 301, so F303 is at row 301.
  const std::string last = std::to_string(3 + kMore);
  EXPECT_EQ(m->data(m->index(static_cast<int>(1 + kMore), 0)).toString().toStdString(),
            "F" + last + " [10.0.1." + last + "]");
  const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(m->data(selected.front()).toString().toStdString(), "P2 [10.0.0.2]");
}

TEST_F(CalibView, AGroupThatGainsAFleetInOneRedrawIsResetOnceAndStaysExpanded) {
  constexpr uint32_t kMore = 300;
  QTreeView* tree = setUpWithFleet(kMore);
  QAbstractItemModel* m = tree->model();
  // Three hundred more printers have joined the group: one redraw adds them one by one.
  std::vector<Row> grown(model.links.begin(), model.links.end() - 1);
  // The copy above leaves out the last row, P3's. The new members go in right after printers 1 and
  // 2, which keeps the group's rows together, and P3 is put back behind them.
  for (uint32_t id = 4; id < 4 + kMore; ++id) {
    Row member(Row::DISP_GROUP_MEMBER, 1, id, "M1", {"K"});
    member.SetDispGroupNo(1);
    grown.push_back(member);
  }
  grown.push_back(model.links.back());
  model.links = grown;
  EXPECT_LE(outlineResetsOfARedraw(m), 3)
      << "a reset for each member added holds the main thread for a fleet's group";
  QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  const QModelIndex group = m->index(0, 0);
  // Two old members and 300 new ones make 302 children, the last of them F303 at row 301.
  ASSERT_EQ(m->rowCount(group), static_cast<int>(2 + kMore));
  EXPECT_TRUE(tree->isExpanded(group));
  const std::string last = std::to_string(3 + kMore);
  EXPECT_EQ(m->data(m->index(static_cast<int>(1 + kMore), 0, group)).toString().toStdString(),
            "F" + last + " [10.0.1." + last + "]");
}

// The tree has two roots, so row 7 lies beyond them. The model must answer with an invalid index
// and leave a log line.
TEST_F(CalibView, TheOutlineAsksPastTheRootsAndGetsNoItem) {
  widget->setup();
  QAbstractItemModel* m = child<QTreeView>(widget.get(), "printerListView")->model();
  EXPECT_FALSE(m->index(7, 0).isValid());
  EXPECT_TRUE(log.logged("index value is out of range."));
}

TEST_F(CalibView, MediaChoicesLevelAndRowsKeepTheirRules) {
  OVCalibrationTabPresenter& p = *presenter;
  widget->addComboMediaItem(p, "A", "Same");
  widget->addComboMediaItem(p, "A", "Other");  // an id already chosen adds nothing
  widget->addComboMediaItem(p, "B", "Same");
  auto* popup = child<QComboBox>(widget.get(), "paperTypePopupButton");
  EXPECT_EQ(popup->count(), 2);
  // Item 1 is B itself. Starting there makes the next call's effect visible: asking for B moves
  // the popup to item 0, because A has the same title.
  popup->setCurrentIndex(1);
  widget->selectComboMedia(p, "B");  // by title: the first item of that name
  EXPECT_EQ(popup->currentIndex(), 0);
  widget->setRecommendation(p, 250);
  // The rate is capped: 250 goes in and 100 comes back.
  EXPECT_EQ(widget->getRecommendRate(p), 100);
  std::string name = "kept";
  // The call answers 1 and leaves the string as it was, so a caller cannot tell from the string
  // whether an item was found. Outputs that are not wanted may be null.
  EXPECT_EQ(widget->getMediaListItemInfo(p, "", &name, nullptr, nullptr), 1);
  EXPECT_EQ(name, "kept");
  widget->setGuideMessage(p, "<b>not bold</b>");
  EXPECT_EQ(child<QPlainTextEdit>(widget.get(), "paperTypeGuideTextView")->toPlainText().toStdString(),
            "<b>not bold</b>");
}

TEST_F(CalibView, AvailabilityIsOffWhileTheTabIsHidden) {
  widget->setup();
  widget->hide();
  // The flags are read only after updateControl() has worked them out for the new visibility, both
  // here and after the widget is shown again.
  widget->updateControl();
  const auto& a = widget->availability();
  // The seven flags are joined with or, so a single one left on fails the check.
  EXPECT_FALSE(a.calibrationMonitor || a.mediaFilter || a.updateCalibLink || a.calibration || a.mediaStatus ||
               a.updateMedia || a.mediaType);
  widget->show();
  widget->updateControl();
  EXPECT_TRUE(widget->availability().calibrationMonitor);
  EXPECT_TRUE(widget->availability().mediaFilter);
}

TEST_F(CalibView, TheMediaStatusPanelShowsItsValuesAndOkEndsItWithOne) {
  ScriptedDialogRunner runner;
  // These start at values the panel would not give, so the test also fails if the callback never
  // runs.
  int code = -1;
  std::string shownPaper;
  int shownLevel = -1;
  // The values are copied out while the panel is open, since the test has no handle on the dialog
  // once showMediaStatusPanel() has returned.
  runner.onShow = [&](QDialog& dialog) {
    shownPaper = child<QLabel>(&dialog, "paper")->text().toStdString();
    shownLevel = child<QProgressBar>(&dialog, "calibrationProgress")->value();
    child<QPushButton>(&dialog, "okButton")->click();
    code = dialog.result();
  };
  widget->showMediaStatusPanel(*presenter, {"Matte", "Plain <i>", "2026", 100});
  EXPECT_EQ(runner.shown, std::vector<std::string>{"OVMediaStatusWindowController"});
  EXPECT_EQ(shownPaper, "Plain <i>");
  EXPECT_EQ(shownLevel, 100);
  EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace velmora::console::test
