// The calibration tab's drawing and answers: texts, guide, media pop-up and list, the services
// offered, the panel, the remembered media, and the model's callbacks reaching the main thread.
#include <algorithm>
#include <chrono>
#include <thread>

#include "console/testing/CalibTabFixture.h"
#include "platform/notifications.h"

namespace velmora::console::test {

using testing::CalibTab;
using testing::FakeCalibrationTabView;
using testing::Row;

namespace {

// The printer guide takes types 1 to 12; 0 and 13 probe the two edges just outside that range,
// where the answer is an empty string rather than an error. Types 7 to 9 put the applied medium's
// text into their message.
TEST_F(CalibTab, GuideAndStatusTextsFollowTheirTables) {
  makePresenter();
  const struct {
    int type;
    const char* key;
    bool formatted;
  } guides[] = {{1, "IDS_MSG_OV079", false},  {2, "IDS_MSG_OV038", false},  {3, "IDS_MSG_OV037", false},
                {4, "IDS_MSG_OV097", false},  {5, "IDS_MSG_OV039", false},  {6, "IDS_MSG_OV040", false},
                {7, "IDS_MSG_OV041", true},   {8, "IDS_MSG_OV042", true},   {9, "IDS_MSG_OV043", true},
                {10, "IDS_MSG_OV044", false}, {11, "IDS_MSG_OV045", false}, {12, "IDS_MSG_OV046", false}};
  const std::string applied = "Matte %@ <b>";  // printer text: an argument only, never a format
  for (const auto& g : guides) {
    // A key absent from the string table comes back as itself, so both sides of the later
    // comparison would hold the bare key and still agree. This check catches the missing entry
    // first.
    EXPECT_NE(localizedString(g.key), g.key) << g.key << " missing from the string table";
    const std::string expected =
        g.formatted ? velmora::commonutil::formatWithObjects(localizedString(g.key), {applied})
                    : localizedString(g.key);
    EXPECT_EQ(presenter->calibPrinterGuideMessageForType(g.type, applied), expected) << g.type;
    // If a translation lost its placeholder, the expected and the actual text would both drop the
    // argument and still match, so the argument is looked for in the text itself.
    if (g.formatted) {
      EXPECT_NE(expected.find(applied), std::string::npos) << g.type;
    }
  }
  EXPECT_EQ(presenter->calibPrinterGuideMessageForType(0, applied), "");
  EXPECT_EQ(presenter->calibPrinterGuideMessageForType(13, applied), "");

  // The trailing blank line belongs to the message, which lets a printer guide be appended
  // directly behind it.
  EXPECT_EQ(presenter->calibGuideMessageForType(0), "");
  EXPECT_EQ(presenter->calibGuideMessageForType(1), localizedString("IDS_MSG_OV063") + "\n\n");
  EXPECT_EQ(presenter->calibGuideMessageForType(2), localizedString("IDS_MSG_OV075") + "\n\n");
  EXPECT_EQ(presenter->calibGuideMessageForType(3), "");

  // The array index is the status value, and the keys are not in numeric order: status 3 gives
  // OV033 while status 5 gives OV032. Only status 2 takes the printer's text as an argument.
  const char* status[] = {"IDS_MSG_OV029", "IDS_MSG_OV030", "IDS_MSG_OV031",
                          "IDS_MSG_OV033", "IDS_MSG_OV034", "IDS_MSG_OV032"};
  for (int s = 0; s < 6; ++s) {
    EXPECT_NE(localizedString(status[s]), status[s]);
    const std::string expected =
        s == 2 ? velmora::commonutil::formatWithObjects(localizedString(status[s]), {applied})
               : localizedString(status[s]);
    EXPECT_EQ(presenter->mediaRecommendStatusMessageForStatus(s, applied), expected) << s;
  }
  // Status 6 is the first value past the table: it yields an empty text and leaves a log line
  // carrying the number.
  EXPECT_EQ(presenter->mediaRecommendStatusMessageForStatus(6, applied), "");
  EXPECT_TRUE(log.logged("illegal status. [6]"));

  // The output starts with a marker value to prove that a null first argument returns false
  // without writing to it.
  std::string out = "kept";
  EXPECT_FALSE(OVCalibrationTabPresenter::OptimizeMediaName(nullptr, &out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(presenter->optimizedMediaName(""), localizedString("IDS_MSG_OV067"));
  EXPECT_EQ(presenter->optimizedMediaName("Glossy"), "Glossy");
}

TEST_F(CalibTab, TheGuideJoinsTheCalibrationAndPrinterGuides) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  model.mediaIds[1] = {"M1"};
  makePresenter();
  auto L = [](const char* key) { return localizedString(key); };
  // Each row sets the three model values and gives the joined text. A below-90 printer guide gives
  // way when a calibration guide is present, but is shown when there is none. In the third row
  // OV063 brings its own blank line and OV044 follows it. In the last row calibrationState 1 adds
  // a blank line and OV205 behind OV045.
  const struct {
    int32_t calibGuide;
    PRINTER_GUIDE_MESSAGE_TYPE printerGuide;
    int32_t calibrationState;
    std::string expected;
  } cases[] = {
      {1, GUIDE_SELF_BELOW_90, 0, L("IDS_MSG_OV063") + "\n\n"},  // the calibration guide alone
      {1, GUIDE_OTHER_BELOW_90, 0, L("IDS_MSG_OV063") + "\n\n"},
      {1, GUIDE_SELF_90_TO_99, 0, L("IDS_MSG_OV063") + "\n\n" + L("IDS_MSG_OV044")},  // both
      {0, GUIDE_SELF_BELOW_90, 0, L("IDS_MSG_OV046")},
      {0, GUIDE_SELF_100_UP, 1, L("IDS_MSG_OV045") + "\n\n" + L("IDS_MSG_OV205")},
  };
  for (const auto& c : cases) {
    model.calibGuide = c.calibGuide;
    model.printerGuide = c.printerGuide;
    model.calibrationState = c.calibrationState;
    presenter->createCalibMediaGuideWithDelegate(view.get(), 1, "M1");
    EXPECT_EQ(view->guide, c.expected) << c.calibGuide << "/" << c.printerGuide;
  }
}

TEST_F(CalibTab, ThePopUpHoldsOnlyTheSelectedMediumWhenThePrinterReportsItsFeed) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  for (const char* id : {"M1", "M2", "M3"}) model.media[{1, id}] = medium(id, std::string("name-") + id);
  model.media[{1, "M2"}].appliedMediaId = "M3";  // calibrated through M3
  model.media[{1, "M2"}].appliedIsItself = false;
  model.media[{1, "M3"}].recommendation = 140;
  model.mediaIds[1] = {"M1", "M2", "M3"};
  makePresenter();
  presenter->createCalibMediaGuideWithDelegate(view.get(), 1, "M2");
  EXPECT_EQ(view->comboItems.size(), 3u);
  EXPECT_EQ(view->comboSelected, "M2");
  EXPECT_EQ(view->level, 100);  // the applied medium's recommendation, shown at most 100
  // The same call is repeated for the same medium, so the entry for printer 1 in reportsFed is the
  // one difference between three pop-up items and a single one.
  model.reportsFed = {1};
  presenter->createCalibMediaGuideWithDelegate(view.get(), 1, "M2");
  EXPECT_EQ(view->comboItems, (std::vector<std::pair<std::string, std::string>>{{"M2", "name-M2"}}));
}

TEST_F(CalibTab, TheMediaListFiltersAndRebuildsOnlyOnChange) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  model.media[{1, "M1"}].calibTime = "2026/12/01 10:00";
  model.media[{1, "M1"}].recommendStat = RECOMMEND_SELF_BELOW_90;
  model.media[{1, "M2"}] = medium("M2", "");
  model.media[{1, "M2"}].appliedMediaId = "M1";
  model.media[{1, "M2"}].appliedIsItself = false;
  model.media[{1, "M2"}].custom = true;
  model.media[{1, "M3"}] = medium("M3", "Failed");
  model.media[{1, "M3"}].gettingFailed = true;
  model.mediaIds[1] = {"M1", "M2", "M3", "M4"};  // M4 has no record: left out
  makePresenter();
  // The link record ties M1 to printer 1, and that is what later gives M1's row its fed mark.
  model.links = {Row(Row::DISP_SINGLE, 0, 1, "M1", {})};
  presenter->createCalibLinkTreeWithDelegate(view.get(), 1, "M1");
  // The list call below receives the view but no printer id, so the printer has to be selected
  // beforehand.
  ASSERT_TRUE(presenter->selectPrinter(1));

  // Filter 0 leaves out the custom medium M2, filter 1 takes each medium that has a record, and
  // filter 2 takes the custom one alone. The expected ids also fix the order, which follows
  // mediaIds.
  const struct {
    int filter;
    std::vector<std::string> ids;
  } filters[] = {{0, {"M1", "M3"}}, {1, {"M1", "M2", "M3"}}, {2, {"M2"}}};
  for (const auto& f : filters) {
    view->filterType = f.filter;
    presenter->createCalibMediaListWithDelegate(view.get());
    std::vector<std::string> ids;
    for (const auto& row : view->rows) ids.push_back(row.id);
    EXPECT_EQ(ids, f.ids) << f.filter;
  }
  // The loop ended on filter 2, which shows one row, so the full list is drawn again before the
  // single rows are checked.
  view->filterType = 1;
  presenter->createCalibMediaListWithDelegate(view.get());
  ASSERT_EQ(view->rows.size(), 3u);
  EXPECT_EQ(view->rows[0].time, "2026/12/01 10:00");
  EXPECT_EQ(view->rows[0].iconState, 1);  // the record's medium is marked as fed
  EXPECT_EQ(view->rows[1].name, localizedString("IDS_MSG_OV067"));
  // M2 is calibrated through M1, yet the list does not borrow M1's time for it. The status panel
  // differs here: it does show the applied medium's time.
  EXPECT_EQ(view->rows[1].time, "");
  EXPECT_EQ(view->rows[2].status, localizedString("IDS_MSG_OV074"));
  EXPECT_EQ(view->rows[2].time, "");
  // The call record is emptied so that it holds the second, identical request alone. That request
  // must refresh the fed mark and leave the rows as they are, hence a single entry.
  view->calls.clear();
  presenter->createCalibMediaListWithDelegate(view.get());  // nothing changed
  EXPECT_EQ(view->calls, std::vector<std::string>{"setFeedingMediaOnMediaList"});
}

// One row of the service table: the model and view state to set up, and the answers expected from
// it. The test body applies the fields, so a new field has no effect until it is used there.
struct ServiceCase {
  // Also becomes the suffix of the gtest name, so it must be unique in the table and made of
  // letters, digits and underscores.
  const char* label;
  int32_t recordType;  // -1: no record selected
  std::string mediaId;
  // Stored as printer 1's entry in the model's gettingStatus, separately from the general updating
  // flag.
  uint32_t gettingStatus;
  bool failedRecord;
  bool updating;
  bool mediaRowSelected;
  std::vector<bool> expected;  // services 0 to 5
};

// gtest finds this function through the argument's namespace, so it has to stay beside
// ServiceCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.label; }

// Adds a parameter to the existing fixture, which TEST_P needs. The leading :: matters: inside
// this namespace a plain testing means velmora::console::testing, not gtest's.
class Services : public CalibTab, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(Services, TheTabsCommandsAreOfferedByTheTable) {
  const ServiceCase& c = GetParam();
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  model.media[{1, "M1"}].gettingFailed = c.failedRecord;
  model.gettingStatus[1] = c.gettingStatus;
  model.updating = c.updating;
  makePresenter();
  // A negative type skips this block, so no tree node is selected. The other types are cast to the
  // row enum and put into the tree as its single root.
  if (c.recordType >= 0) {
    auto type = static_cast<Row::DISP_LINKTYPE>(c.recordType);
    // A group header carries printer id 0 because it stands for no single printer; other rows
    // belong to printer 1.
    Row row(type, 1, type == Row::DISP_GROUP_HEADER ? 0 : 1, c.mediaId, {});
    view->linkTree().addIndividual("n", std::make_unique<Row>(row), c.mediaId, false);
    // A plain pointer to a node the tree owns, so it is valid only while that node stays in the
    // tree.
    view->selected = view->linkTree().roots()[0].get();
  }
  if (c.mediaRowSelected) {
    view->rows.push_back({"M1", "Plain", "", "", 2});
    view->selectedRow = 0;
  }
  // The answers are gathered first and compared as one vector, so a failure shows the whole row of
  // the table and not just the first service that differs.
  std::vector<bool> answers;
  for (int type = 0; type <= 5; ++type)
    answers.push_back(presenter->isAvailableServiceWithDelegate(view.get(), type));
  EXPECT_EQ(answers, c.expected);
}

// Read a row against "fetched", where services 0 to 4 are offered. A failed medium or an empty
// medium id, with no media row selected, withdraws services 1 and 3. Getting status 4 without a
// media row withdraws 3 and 4 but keeps 1. Status 3 with updating set withdraws even service 0,
// which the other rows all offer. Service 5 is refused throughout.
INSTANTIATE_TEST_SUITE_P(
    Table, Services,
    ::testing::Values(
        ServiceCase{
            "nothingSelected", -1, "", 0, false, false, false, {true, false, false, false, false, false}},
        ServiceCase{"fetching", 2, "M1", 3, false, true, false, {false, false, false, false, false, false}},
        ServiceCase{"updatingOne", 2, "M1", 8, false, false, false, {true, false, false, false, true, false}},
        ServiceCase{"fetched", 2, "M1", 0, false, false, true, {true, true, true, true, true, false}},
        ServiceCase{"failedMedium", 2, "M1", 0, true, false, false, {true, false, true, false, true, false}},
        ServiceCase{"noMedium", 2, "", 0, false, false, false, {true, false, true, false, true, false}},
        ServiceCase{"fetchFailed", 2, "M1", 4, false, false, false, {true, true, true, false, false, false}},
        ServiceCase{
            "groupHeader", 0, "M1", 0, false, false, false, {true, false, false, false, false, false}}),
    [](const auto& c) { return std::string(c.param.label); });

// M1 is its own applied medium, so its 130 is shown as 100. M2 is calibrated through M1: its panel
// keeps its own name as paperType, but names Plain as the paper and shows M1's time t1.
TEST_F(CalibTab, TheMediaStatusPanelShowsTheAppliedCalibrationCappedAt100) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  model.media[{1, "M1"}].recommendation = 130;
  model.media[{1, "M1"}].calibTime = "t1";
  model.media[{1, "M2"}] = medium("M2", "Matte");
  model.media[{1, "M2"}].appliedMediaId = "M1";
  model.media[{1, "M2"}].appliedMediaName = "Plain";
  model.media[{1, "M2"}].appliedIsItself = false;
  makePresenter();
  view->linkTree().addIndividual(
      "n", std::make_unique<Row>(Row::DISP_SINGLE, 0, 1, "M1", std::vector<std::string>{}), "M1", false);
  view->selected = view->linkTree().roots()[0].get();
  view->rows = {{"M1", "Plain", "", "", 1}, {"M2", "Matte", "", "", 2}};
  // The tree selection stays on printer 1 while the media row changes, and each call adds one
  // panel, so panels[0] belongs to M1 and panels[1] to M2.
  for (size_t row : {0u, 1u}) {
    view->selectedRow = row;
    presenter->showMediaStatusPanelWithDelegate(view.get());
  }
  ASSERT_EQ(view->panels.size(), 2u);
  EXPECT_EQ(view->panels[0].paperType, "Plain");
  EXPECT_EQ(view->panels[0].calibrationProgress, 100);
  EXPECT_EQ(view->panels[0].dateTime, "t1");
  EXPECT_EQ(view->panels[1].paperType, "Matte");
  EXPECT_EQ(view->panels[1].paper, "Plain");
  EXPECT_EQ(view->panels[1].dateTime, "t1");
  EXPECT_EQ(view->panels[1].calibrationProgress, 100);
}

// The result is keyed by MAC address, so P1 and P2 compete for "aa": P1 comes first and its M1
// stays, while P2's M2 is left out. P3 still gets a key, with an empty medium.
TEST_F(CalibTab, TheRememberedMediaKeepTheFirstPrinterOfASharedMacAddress) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1", "aa"},
               {2, "P2", "ipv4", "10.0.0.2", "aa"},
               {3, "P3", "ipv4", "10.0.0.3", "bb"}});
  model.selectedMedia = {{1, "M1"}, {2, "M2"}};  // printer 3 has none: empty, logged
  makePresenter();
  EXPECT_EQ(presenter->lastSelectedMediaList(),
            (std::map<std::string, std::string>{{"aa", "M1"}, {"bb", ""}}));
  EXPECT_TRUE(log.logged("Failed to GetSelectMedia. (id = 3, printer = P3)"));
}

// A quit before the list was loaded, or over a list the console could not read, saves the media
// the file remembered, and a printer registered anew keeps its medium until one is chosen.
TEST_F(CalibTab, TheSavedMediaKeepWhatThisRunNeverLoaded) {
  appSpec.PrinterSelectedMediaList() = {{"aa", "M1"}, {"bb", "M2"}, {"cc", "M3"}};
  makePresenter();
  EXPECT_EQ(presenter->lastSelectedMediaList(), appSpec.PrinterSelectedMediaList()) << "no list yet";
  // Four situations meet here. "aa" and "bb" match no listed printer and keep their media. "cc" is
  // listed but has no entry in selectedMedia, so it keeps M3. "dd" is new and has an empty entry,
  // so it is saved as empty.
  setPrinters({{1, "P1", "ipv4", "10.0.0.1", "cc"}, {2, "P2", "ipv4", "10.0.0.2", "dd"}});
  model.selectedMedia = {{2, ""}};  // taken by the calibration tab, nothing chosen
  EXPECT_EQ(presenter->lastSelectedMediaList(),
            (std::map<std::string, std::string>{{"aa", "M1"}, {"bb", "M2"}, {"cc", "M3"}, {"dd", ""}}));
}

TEST_F(CalibTab, TheSavedMediaTakeTheOperatorsChoiceAndDropAPrinterRemoved) {
  appSpec.PrinterSelectedMediaList() = {{"aa", "M1"}, {"bb", "M2"}, {"zz", "M9"}};
  setPrinters({{1, "P1", "ipv4", "10.0.0.1", "aa"}, {2, "P2", "ipv4", "10.0.0.2", "bb"}});
  // Copies the remembered media into the printer records, which answer for them as long as the
  // model's selectedMedia has no entries.
  listModel.MergeLastSelectedMedia(appSpec.PrinterSelectedMediaList());
  makePresenter();
  // Before the calibration tab took them: the records' media.
  EXPECT_EQ(presenter->lastSelectedMediaList(), appSpec.PrinterSelectedMediaList());
  model.selectedMedia = {{1, "M1"}, {2, "M2"}};
  model.media[{2, "M7"}] = medium("M7", "Matte");
  // The medium chosen below goes to the printer of the selected node, so a node for printer 2 has
  // to be selected first.
  view->linkTree().addIndividual(
      "n", std::make_unique<Row>(Row::DISP_SINGLE, 0, 2, "M2", std::vector<std::string>{}), "M2", false);
  view->selected = view->linkTree().roots()[0].get();
  presenter->selectCurrentMediaWithDelagete(view.get(), "M7");
  // The printer management removes P1; the new list's fetch selects from the records.
  CPrinterList kept;
  kept.InitLock();
  // The record is read after the operator's choice, so its last selected medium must already be
  // M7. Had the choice reached the model alone, M2 would come back here and the final check would
  // fail.
  CBasePrinterInfo p2;
  ASSERT_TRUE(listModel.GetCurrentPrinterList()->GetPrinterInfo(2, p2));
  ASSERT_TRUE(kept.AddManual(p2));
  listModel.ChangeCurrentPrinterList(kept);
  model.selectedMedia = {{2, p2.LastSelectedMedia()}};
  // "aa" disappears because its printer was in the list and has been removed. "zz" was never in
  // the list during this run, so nothing shows that its printer is gone and M9 is kept.
  EXPECT_EQ(presenter->lastSelectedMediaList(),
            (std::map<std::string, std::string>{{"bb", "M7"}, {"zz", "M9"}}));
}

// The link refresh and the fetch of a list the printer management changed end alike.
TEST_F(CalibTab, AFailedFetchShowsTheMessageAndStopsTheProgressOnTheMainThread) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  makePresenter();
  // Of the three codes only 1 opens the message dialog. Code 2 ends without one, but the progress
  // is stopped in each case.
  const struct {
    uint32_t code;
    int dialogs;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}};
  const std::function<void()> fetches[] = {[&] { presenter->updateCalibLink(view.get()); },
                                           [&] { presenter->createAllPrinterInfoWithDelegate(view.get()); }};
  for (size_t path = 0; path < 2; ++path)
    for (const auto& c : cases) {
      SCOPED_TRACE(path);
      view->messageDialogs = 0;
      progress.stopped = 0;
      model.fetchCode = c.code;
      fetches[path]();
      // Joining first guarantees that the fetch has finished and its result is queued, so the
      // checks before and after runPending do not depend on timing.
      for (std::thread& t : model.workers) t.join();
      // A joined thread cannot be joined again, so the list is emptied before the next case adds
      // its own.
      model.workers.clear();
      EXPECT_EQ(progress.stopped, 0) << "only on the main thread";
      ui.mainThread->runPending();
      EXPECT_EQ(view->messageDialogs, c.dialogs) << c.code;
      EXPECT_EQ(progress.stopped, 1) << c.code;
    }
  // Unlike stopped, started is not reset in the loop, so it covers all six runs: one entry for
  // each of the three updateCalibLink calls and none for createAllPrinterInfoWithDelegate.
  EXPECT_EQ(progress.started, (std::vector<int>{2, 2, 2}))
      << "the management's progress is the main presenter's";
}

TEST_F(CalibTab, CallbacksQueuedForAGonePresenterAreDropped) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  makePresenter();
  model.refuseFetch = false;
  presenter->updateCalibLink(view.get());
  for (std::thread& t : model.workers) t.join();
  model.workers.clear();
  // Makes sure there is something to drop; with an empty queue the rest of the test would pass
  // without proving anything.
  EXPECT_GE(ui.mainThread->queued(), 1u);
  view.reset();
  presenter.reset();
  ui.mainThread->runPending();  // would reach freed memory if kept
  EXPECT_EQ(progress.stopped, 0);
}

// The preceding test drops work that was already queued. Here the fetch itself is still running
// when the presenter goes, so its end must notice that on the worker and queue nothing.
TEST_F(CalibTab, AFetchThatEndsAfterThePresenterHasGoneReachesNothing) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  makePresenter();
  // The model keeps the end of each fetch in heldFetches, and the test runs them by hand once the
  // presenter is destroyed.
  model.holdFetches = true;
  model.fetchCode = 1;  // a failure would show the message dialog
  presenter->updateCalibLink(view.get());
  presenter->createAllPrinterInfoWithDelegate(view.get());
  ASSERT_EQ(model.heldFetches.size(), 2u);
  progress.stopped = 0;
  view.reset();
  presenter.reset();
  // Each end runs on a thread of its own, as a real worker's would, and is joined at once so the
  // queue can be checked afterwards.
  for (const std::function<void()>& end : model.heldFetches) std::thread(end).join();
  EXPECT_EQ(ui.mainThread->queued(), 0u) << "nothing queued for a presenter that has gone";
  ui.mainThread->runPending();
  EXPECT_EQ(progress.stopped, 0);
}

TEST_F(CalibTab, APerPrinterCallbackRedrawsTheTabOnTheMainThread) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.links = {Row(Row::DISP_SINGLE, 0, 1, "M1", {})};
  makePresenter();
  model.refuseFetch = true;
  presenter->setupCalibrationTabWithDelegate(view.get());
  EXPECT_EQ(model.initializedOwner, static_cast<void*>(view.get()));
  EXPECT_EQ(model.initializedTimeout, 900u);  // the settings hold no number
  ASSERT_NE(model.initializedPerPrinter, nullptr);
  // The model's per-printer callback on a worker, with the owner it was given.
  std::thread worker([this] { model.initializedPerPrinter(model.initializedOwner); });
  worker.join();
  // The worker has been joined, so its callback is complete; an empty call record shows that it
  // queued the redraw and did not touch the view from its own thread.
  EXPECT_TRUE(view->calls.empty());
  ui.mainThread->runPending();
  ASSERT_FALSE(view->calls.empty());
  EXPECT_EQ(view->calls.front(), "redrawCalibTab");
  EXPECT_EQ(view->treeShape(), std::vector<std::string>{"I:P1 [10.0.0.1]"});
}

TEST_F(CalibTab, CallbacksArrivingWhileARedrawIsQueuedAreServedByIt) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}, {2, "P2", "ipv4", "10.0.0.2"}});
  model.links = {Row(Row::DISP_SINGLE, 0, 1, "M1", {})};
  makePresenter();
  model.refuseFetch = true;
  presenter->setupCalibrationTabWithDelegate(view.get());
  ASSERT_NE(model.initializedPerPrinter, nullptr);
  const auto redraws = [this] {
    return std::count(view->calls.begin(), view->calls.end(), "redrawCalibTab");
  };
  // The main thread runs nothing until all 50 callbacks are in, so the count of exactly one redraw
  // does not depend on timing.
  std::thread workers([this] {
    for (int i = 0; i < 50; ++i) model.initializedPerPrinter(model.initializedOwner);
  });
  workers.join();
  ui.mainThread->runPending();
  EXPECT_EQ(redraws(), 1);
  // A callback after that redraw ran draws again.
  std::thread late([this] { model.initializedPerPrinter(model.initializedOwner); });
  late.join();
  ui.mainThread->runPending();
  // The mark that a redraw is pending must be cleared when the redraw runs; otherwise later
  // answers would be swallowed and the tab would stay out of date.
  EXPECT_EQ(redraws(), 2);
}

TEST_F(CalibTab, AfterASlowRedrawTheAnswersOfAPauseAreDrawnTogetherOnTheTimer) {
  // A redraw as long as a large fleet's.
  struct SlowView : velmora::console::testing::FakeCalibrationTabView {
    // Spins for 20 ms of real time, then calls the base so that the redraw is still recorded in
    // calls, which the counts below rely on.
    void redrawCalibTab(Presenter& p) override {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
      while (std::chrono::steady_clock::now() < until) {
      }
      FakeCalibrationTabView::redrawCalibTab(p);
    }
  };
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.links = {Row(Row::DISP_SINGLE, 0, 1, "M1", {})};
  makePresenter();
  // The view is replaced after makePresenter, so its owner has to be set by hand. This must also
  // come before the setup call, which hands the view's address to the model as the callback's
  // owner.
  view = std::make_unique<SlowView>();
  view->owner = presenter.get();
  model.refuseFetch = true;
  presenter->setupCalibrationTabWithDelegate(view.get());
  ASSERT_NE(model.initializedPerPrinter, nullptr);
  const auto redraws = [this] {
    return std::count(view->calls.begin(), view->calls.end(), "redrawCalibTab");
  };
  // Each answer is delivered and the main queue drained before the next, so merging in the queue,
  // as in the preceding test, cannot account for the missing redraws here; the pause must.
  const auto answer = [this] {
    std::thread worker([this] { model.initializedPerPrinter(model.initializedOwner); });
    worker.join();
    ui.mainThread->runPending();
  };
  answer();
  EXPECT_EQ(redraws(), 1);
  // Timers may already be running, so the check compares against this count and not against a
  // fixed number.
  const size_t timersBefore = ui.timers.activeCount();
  for (int i = 0; i < 5; ++i) answer();
  EXPECT_EQ(redraws(), 1) << "answers within the pause wait for it";
  EXPECT_EQ(ui.timers.activeCount(), timersBefore + 1) << "one timer serves them all";
  ui.timers.fireAll();
  // Six answers lead to two redraws: the first at once, and one from the timer for the other five.
  EXPECT_EQ(redraws(), 2);
  EXPECT_EQ(view->treeShape(), std::vector<std::string>{"I:P1 [10.0.0.1]"});
}

TEST_F(CalibTab, SelectionFollowsTheTreeAndDropsPrintersThatCannotCalibrate) {
  // The last field of P2 marks it as a printer that cannot calibrate; P1 leaves it at its default.
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}, {2, "P2", "ipv4", "10.0.0.2", "", 0, 0, "", false}});
  model.media[{1, "M1"}] = medium("M1", "Plain");
  model.mediaIds[1] = {"M1"};
  makePresenter();
  uint32_t id = 0;
  Row header(Row::DISP_GROUP_HEADER, 1, 0, "M1", {});
  Row single(Row::DISP_SINGLE, 0, 1, "M1", {});
  presenter->selectCalibLinkWithDelegate(view.get(), &single);
  ASSERT_TRUE(presenter->getSelectedPrinterId(&id));
  EXPECT_EQ(id, 1u);
  EXPECT_EQ(view->comboItems.size(), 1u);
  presenter->selectCalibLinkWithDelegate(view.get(), &header);  // a group header selects no printer
  EXPECT_FALSE(presenter->getSelectedPrinterId(&id));
  // A failed lookup also resets the output to 0, so the id of the earlier selection does not
  // linger.
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(view->comboItems.empty());
  EXPECT_EQ(view->guide, "");

  // One printer that cannot calibrate costs the whole selection: with {1, 2} printer 1 is dropped
  // as well, not just printer 2.
  const struct {
    std::vector<uint32_t> selected;
    bool kept;
  } cases[] = {{{1}, true}, {{2}, false}, {{1, 2}, false}};
  for (const auto& c : cases) {
    // Selections add up in the list model, so each case starts by clearing what the previous one
    // left.
    listModel.ClearAllSelectedPrinter();
    for (uint32_t p : c.selected) listModel.SelectPrinter(p);
    presenter->scrapeOffUnavailableCalibration();
    EXPECT_EQ(!listModel.GetSelectedPrinterId().empty(), c.kept) << c.selected.size();
  }
}

TEST_F(CalibTab, RedrawWithoutASelectedPrinterBuildsTheTreeAndClearsTheMediaSide) {
  setPrinters({{1, "P1", "ipv4", "10.0.0.1"}});
  model.links = {Row(Row::DISP_SINGLE, 0, 1, "M1", {})};
  makePresenter();
  // Values left from an earlier drawing; without them the empty guide and level 0 below could
  // simply be the view's initial state.
  view->guide = "stale";
  view->level = 40;
  presenter->redrawCalibTabWithDelegate(view.get());
  EXPECT_EQ(view->treeShape(), std::vector<std::string>{"I:P1 [10.0.0.1]"});
  EXPECT_EQ(view->guide, "");
  EXPECT_EQ(view->level, 0);
  EXPECT_EQ(view->calls.back(), "updateCalibTab");
  // With the printer selected the redraw selects its node and draws its media.
  model.media[{1, "M1"}] = medium("M1", "Plain");
  model.mediaIds[1] = {"M1"};
  ASSERT_TRUE(presenter->selectPrinter(1));
  presenter->redrawCalibTabWithDelegate(view.get());
  ASSERT_NE(view->selected, nullptr);
  EXPECT_EQ(view->selected->printerName, "P1 [10.0.0.1]");
  // Drawing again with the same selection must leave a single media row, not append a second, and
  // keep M1 selected and marked as fed.
  presenter->redrawCalibTabWithDelegate(view.get());
  EXPECT_EQ(view->comboSelected, "M1");
  ASSERT_EQ(view->rows.size(), 1u);
  EXPECT_EQ(view->rows[0].iconState, 1);
}

}  // namespace
}  // namespace velmora::console::test
