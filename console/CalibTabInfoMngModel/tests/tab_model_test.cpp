// The calibration tab model over scripted printers: the link tree, the media rows and guide
// messages, and the passes with their watcher and deadline.

#include <gtest/gtest.h>

#include <atomic>

#include "tab_model_fixture.h"

namespace velmora::calibtab::test {
namespace {

// With no printer there is nothing to wait for, so the callback runs inside Initialize; the thread
// id proves it.
TEST_F(TabModel, AnEmptyFleetReportsAtOnceOnTheCallingThread) {
  initialize();
  EXPECT_EQ(first.codes, std::vector<uint32_t>{0});
  EXPECT_EQ(first.thread, std::this_thread::get_id());
  std::vector<Row> rows;
  EXPECT_EQ(model.GetCalibLinkDispInfo(&rows), 0);
  EXPECT_TRUE(rows.empty());
}

// Three printers feed the same media in group 5, but the third has no calibration, so the expected
// rows are one header (type 0) and two members (type 1). The header carries printer id 0 and the
// group number.
TEST_F(TabModel, TwoPrintersOfOneGroupFedOneSelfCalibratedMediaShareALink) {
  addPrinter(1, fedWith(5, {selfCalibrated("M1")}, "M1"));
  addPrinter(2, fedWith(5, {selfCalibrated("M1")}, "M1"));
  addPrinter(3, fedWith(5, {selfCalibrated("M1")}, "M1"), false);  // no calibration: no row
  initialize();
  EXPECT_EQ(first.codes, std::vector<uint32_t>{0});
  std::vector<Row> rows;
  model.GetCalibLinkDispInfo(&rows);
  ASSERT_EQ(typesOf(rows), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(rows[0].GetPrinterId(), 0u);
  EXPECT_EQ(rows[0].GetLinkGroupNo(), 5u);
  EXPECT_EQ(rows[1].GetPrinterId(), 1u);
  EXPECT_EQ(rows[2].GetPrinterId(), 2u);
  EXPECT_EQ(rows[1].GetMarkerIdList(), std::vector<std::string>{"K"});
  model.SortCalibLinkDispInfo(&rows);
  // The displayed group number is checked only after sorting, which is what numbers the headers.
  EXPECT_EQ(rows[0].GetDispGroupNo(), 1u);
  EXPECT_EQ(model.GetLinkGroupToolTipName("en", 5, "M1"), "M1-name");
}

// Same media and same group number as each other, yet no header row: group 0 does not link
// printers, so each gets a row of type 2.
TEST_F(TabModel, PrintersOfGroupZeroStandAlone) {
  addPrinter(1, fedWith(0, {selfCalibrated("M1")}, "M1"));
  addPrinter(2, fedWith(0, {selfCalibrated("M1")}, "M1"));
  initialize();
  std::vector<Row> rows;
  model.GetCalibLinkDispInfo(&rows);
  EXPECT_EQ(typesOf(rows), (std::vector<int>{2, 2}));
}

TEST_F(TabModel, OnePrinterFedOneMediaInTwoBinsHasOneRowWhateverTheIdsCase) {
  // Group 0: each fed bin makes an individual link, one per printer and media id (case aside).
  ScriptedPrinter twoBins =
      fedWith(0, {selfCalibrated("M1"), selfCalibrated("m1"), selfCalibrated("M2")}, "M1");
  // R1 holds M1 and R2 holds m1, which differ only in case, so the two bins give one row; R3 adds
  // the row for M2. Printer 2 keeps its own M1 row, because rows are merged within one printer
  // only.
  twoBins.inputbins.push_back({"R2", "roll_2", "detected", "m1"});
  twoBins.inputbins.push_back({"R3", "roll_3", "detected", "M2"});
  addPrinter(1, twoBins);
  addPrinter(2, fedWith(0, {selfCalibrated("M1")}, "M1"));
  initialize();
  std::vector<Row> rows;
  model.GetCalibLinkDispInfo(&rows);
  std::vector<std::pair<uint32_t, std::string>> seen;
  for (const Row& row : rows) seen.emplace_back(row.GetPrinterId(), row.GetMediaId());
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{1, "M1"}, {1, "M2"}, {2, "M1"}}));
}

// The newest readable time, 300 on printer 2, is the measure. Printer 1 is warned for its older
// 100, printer 3 for having no time and printer 4 for an unreadable one; the header row is not
// warned.
TEST_F(TabModel, MembersWithOlderOrNoMakeTargetTimeAreWarned) {
  addPrinter(1, fedWith(5, {selfCalibrated("M1", 50, "100")}, "M1"));
  addPrinter(2, fedWith(5, {selfCalibrated("M1", 50, "300")}, "M1"));
  addPrinter(3, fedWith(5, {selfCalibrated("M1", 50, "")}, "M1"));
  addPrinter(4, fedWith(5, {selfCalibrated("M1", 50, "9x")}, "M1"));  // unreadable: warned, not compared
  initialize();
  std::vector<Row> rows;
  model.GetCalibLinkDispInfo(&rows);
  ASSERT_EQ(typesOf(rows), (std::vector<int>{0, 1, 1, 1, 1}));
  EXPECT_FALSE(rows[0].GetWarning());
  EXPECT_TRUE(rows[1].GetWarning());
  EXPECT_FALSE(rows[2].GetWarning());
  EXPECT_TRUE(rows[3].GetWarning());
  EXPECT_TRUE(rows[4].GetWarning());
  EXPECT_EQ(model.GetCalibGuideMessageType(1, "M1"), 1);
  EXPECT_EQ(model.GetCalibGuideMessageType(2, "M1"), 0);
  EXPECT_EQ(model.GetCalibGuideMessageType(3, "M1"), 1);
}

TEST_F(TabModel, WithoutFedMediaTheFirstTypedMediaReplacesAVanishedSelection) {
  ScriptedPrinter printer = fedWith(5, {{.id = "A", .calibType = "none"}, selfCalibrated("B")}, "");
  printer.inputbins.clear();
  addPrinter(1, printer);
  // Set between addPrinter, which leaves the last selection empty, and initialize, which runs the
  // first pass. X is not among the printer's media, and A is passed over because its type is none,
  // so B is expected.
  printers.list[0].lastSelectedMedia = "X";
  initialize();
  ASSERT_FALSE(model.EnableGetFeedingMedia(1));
  std::vector<Row> rows;
  model.GetCalibLinkDispInfo(&rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetDispLinkType(), Row::DISP_SINGLE);  // a group link of one member
  EXPECT_EQ(rows[0].GetMediaId(), "B");
  std::string selected;
  // The replacement is also stored as the printer's selection, not just shown in the row.
  ASSERT_TRUE(model.GetSelectMedia(1, selected));
  EXPECT_EQ(selected, "B");
}

TEST_F(TabModel, TheCurrentMediaAndItsRefreshAfterACalibration) {
  ScriptedPrinter printer = fedWith(0, {selfCalibrated("A"), selfCalibrated("B")}, "");
  printer.inputbins = {
      {"R1", "roll_1", "empty", ""}, {"R2", "roll_2", "detected", "B"}, {"R3", "roll_3", "", ""}};
  addPrinter(1, printer);
  initialize();
  // Both flags start at the opposite of the expected answer, so the checks below prove that the
  // call wrote them.
  bool fed = false, nothing = true;
  std::string bin;
  ASSERT_EQ(model.IsCurrentMedia(1, "B", &fed, &bin, &nothing), 0);
  EXPECT_TRUE(fed);
  EXPECT_EQ(bin, "R2");
  EXPECT_FALSE(nothing);
  EXPECT_EQ(model.IsCurrentMedia(1, "B", nullptr, &bin, &nothing), 1);
  EXPECT_EQ(model.IsCurrentMedia(9, "B", &fed, &bin, &nothing), 6);

  // Index 1 is bin R2. Only the device's answer changes here, so the model can learn of media A
  // only by fetching again.
  devices.printers["port-1"].inputbins[1].fedMedia = "A";
  std::atomic<int> finished{0};
  Done refreshed;
  ASSERT_TRUE(model.UpdateByExecCalib(1, &Done::call, &refreshed, &finished,
                                      [](void* count) { ++*static_cast<std::atomic<int>*>(count); }));
  ASSERT_TRUE(refreshed.waitFor(1));
  EXPECT_EQ(refreshed.codes, std::vector<uint32_t>{0});
  // Read right after the wait for the all-done callback, so the second callback must have run by
  // then, and exactly once.
  EXPECT_EQ(finished, 1);
  ASSERT_EQ(model.IsCurrentMedia(1, "A", &fed, &bin, &nothing), 0);
  EXPECT_TRUE(fed);
  EXPECT_EQ(model.GetPrinterGettingStatus(1), 0u);
}

// Printers 1 to 6 get the types 3, 0, 1, 2, 0, 1. Each header keeps the member that follows it,
// giving 0, 1, 0, 1 and not 0, 0, 1, 1; the rows outside a group come last, type 3 before type 2,
// so printer 1 ends up at index 4.
TEST_F(TabModel, SortingPutsGroupRowsFirstAndNumbersTheHeaders) {
  std::vector<Row> rows;
  int printer = 1;
  for (int type : {3, 0, 1, 2, 0, 1})
    rows.emplace_back(static_cast<Row::DISP_LINKTYPE>(type), 0, printer++, "", std::vector<std::string>{});
  ASSERT_EQ(model.SortCalibLinkDispInfo(&rows), 0);
  EXPECT_EQ(typesOf(rows), (std::vector<int>{0, 1, 0, 1, 3, 2}));
  EXPECT_EQ(rows[0].GetDispGroupNo(), 1u);
  EXPECT_EQ(rows[2].GetDispGroupNo(), 2u);
  EXPECT_EQ(rows[4].GetPrinterId(), 1u);
  EXPECT_EQ(model.SortCalibLinkDispInfo(nullptr), 1);
  Row other = rows[0];
  EXPECT_TRUE(rows[0].IsSame(&other));
  // The same two markers in another order make the rows differ, so IsSame depends on the marker
  // order.
  Row markers(Row::DISP_SINGLE, 0, 1, "", {"a", "b"}), reversed(Row::DISP_SINGLE, 0, 1, "", {"b", "a"});
  EXPECT_FALSE(markers.IsSame(&reversed));
}

// Each case becomes a self-calibrated media named after its number, such as S89, and is checked
// through the row, the sort number, the guide message and its warning. The values sit on both
// sides of the limits 90 and 100, and the last one has only the highest bit set.
TEST_F(TabModel, RecommendationBandsGiveStatusSortNumberAndGuideMessage) {
  struct Case {
    uint32_t recommendation;
    MEDIA_RECOMMEND_STAT stat;
    uint32_t sort;
    PRINTER_GUIDE_MESSAGE_TYPE guide;
    bool warning;
  } cases[] = {{89, RECOMMEND_SELF_BELOW_90, 7, GUIDE_SELF_BELOW_90, false},
               {90, RECOMMEND_SELF_90_TO_99, 3, GUIDE_SELF_90_TO_99, true},
               {99, RECOMMEND_SELF_90_TO_99, 3, GUIDE_SELF_90_TO_99, true},
               {100, RECOMMEND_SELF_100_UP, 2, GUIDE_SELF_100_UP, true},
               {0x80000000u, RECOMMEND_SELF_BELOW_90, 7, GUIDE_SELF_BELOW_90, false}};
  std::vector<ScriptedMedia> media;
  for (const Case& c : cases)
    media.push_back(selfCalibrated("S" + std::to_string(c.recommendation), c.recommendation));
  // Its own recommendation of 10 must not count: S90 is applied, so the expected sort number is 6
  // and the guide message is the one for another media at 90 to 99.
  media.push_back({.id = "O", .applied = "S90", .recommendation = 10});  // uses another media
  media.push_back({.id = "N", .calibType = "none"});                     // nothing
  addPrinter(1, fedWith(0, media, "S89"));
  initialize();
  for (const Case& c : cases) {
    const std::string id = "S" + std::to_string(c.recommendation);
    MEDIALIST_DISPINFO row;
    ASSERT_EQ(model.GetMediaListDispInfo("en", 1, id, &row), 0) << id;
    EXPECT_EQ(row.recommendStat, c.stat) << id;
    EXPECT_EQ(row.sortNo, c.sort) << id;
    EXPECT_TRUE(row.appliedIsItself);
    const PRINTER_GUIDE_MESSAGE_TYPE guide = model.GetPrinterGuideMessageType(1, id);
    EXPECT_EQ(guide, c.guide) << id;
    EXPECT_EQ(model.IsWaringPrinterGuideMessage(guide), c.warning) << id;
  }
  MEDIALIST_DISPINFO other;
  ASSERT_EQ(model.GetMediaListDispInfo("en", 1, "O", &other), 0);
  EXPECT_EQ(other.recommendStat, RECOMMEND_OTHER_MEDIA);
  EXPECT_EQ(other.sortNo, 6u);
  EXPECT_EQ(other.appliedMediaName, "S90-name");
  EXPECT_EQ(model.GetPrinterGuideMessageType(1, "O"), GUIDE_OTHER_90_TO_99);
  EXPECT_EQ(model.GetPrinterGuideMessageType(1, "N"), GUIDE_NO_TYPE_NO_APPLIED);
  EXPECT_EQ(model.GetPrinterGuideMessageType(1, ""), GUIDE_NO_MEDIA);
  MEDIALIST_DISPINFO fed;
  ASSERT_EQ(model.GetMediaListDispInfo("en", 1, "S89", &fed), 0);
  EXPECT_EQ(fed.feedingInputbinId, "R1");
  EXPECT_EQ(model.GetMediaListDispInfo("en", 1, "absent", &fed), 2);
  // 13 is the first value past the valid range of 0 to 12; it is logged and counts as a warning.
  EXPECT_TRUE(model.IsWaringPrinterGuideMessage(13));
  EXPECT_TRUE(log.logged("illegal messageId. [13]"));
  EXPECT_EQ(model.CalibrationState(1, "S89"), 0);
  EXPECT_EQ(model.CalibrationState(1, "O"), 1);
  EXPECT_EQ(model.CalibrationState(1, "N"), 2);
}

TEST_F(TabModel, FetchStatesShowToTheUserInterfaceByTheTable) {
  addPrinter(1, fedWith(0, {selfCalibrated("M1")}, "M1"));
  initialize();
  // Printer 2 was not added, so this is the answer for an unknown printer, not a fetch state.
  EXPECT_EQ(model.GetPrinterGettingStatus(2), 2u);
  // Pairs of the stored state and the value shown for it. State 6 lies past the end of the model's
  // table and checks the fallback, which is also 6.
  const std::pair<uint32_t, uint32_t> table[] = {{0, 5}, {1, 3}, {2, 8}, {3, 0}, {4, 7}, {5, 4}, {6, 6}};
  // Indexed by the stored state. States 2 and 3 let the question go on to the media, whose default
  // recommendation of 50 gives the message for below 90; the other states are settled at the
  // printer.
  const PRINTER_GUIDE_MESSAGE_TYPE guides[] = {
      GUIDE_NOT_FETCHED,          GUIDE_NOT_FETCHED,  GUIDE_SELF_BELOW_90, GUIDE_SELF_BELOW_90,
      GUIDE_COMMUNICATION_FAILED, GUIDE_FETCH_FAILED, GUIDE_UNKNOWN};
  for (const auto& [hold, shown] : table) {
    setState(1, hold);
    EXPECT_EQ(model.GetPrinterGettingStatus(1), shown) << hold;
    EXPECT_EQ(model.GetPrinterGuideMessageType(1, "M1"), guides[hold]) << hold;
  }
  // Puts back the state that shows as 0, the one a finished fetch leaves.
  setState(1, 3);
}

}  // namespace
}  // namespace velmora::calibtab::test
