// The calibration records: name lookup by language, list handling, copies that stay apart from
// the record, reads in place, and a record read while another thread writes it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CalibInfoMng/PrinterCalibInfo.h"
#include "Logger/test_logger.h"

namespace velmora::calibinfomng::test {
namespace {

// gtest builds a new fixture for each test, so each one starts with its own log capture; the
// locale test reads it back.
class Records : public ::testing::Test {
 protected:
  velmora::logger::test::ScopedTestLogger log;
};

TEST_F(Records, NameForTheLocaleElseTheLowestLanguageElseEmpty) {
  CMediaInfo media("M1");
  // Asked before SetNames: with no name to fall back on, the answer is an empty string.
  EXPECT_EQ(media.GetName("en"), "");
  const MediaNamePairs names = {{1041, "ja-name"}, {1033, "en-name"}, {1033, "second"}};
  media.SetNames(&names);
  EXPECT_EQ(media.GetName("ja"), "ja-name");
  EXPECT_EQ(media.GetName("en"), "en-name");  // of two names for one language the first
  // The lowest id stands last here, so a fallback that took the first entry would answer ja-name.
  // The call must also replace the earlier names, or "en" would still find en-name.
  const MediaNamePairs others = {{1041, "ja-name"}, {1036, "fr-name"}};
  media.SetNames(&others);
  EXPECT_EQ(media.GetName("en"), "fr-name");  // 1033 absent: the lowest id, 1036
  // Names are still set at this point, so the empty answer shows that a locale which cannot be
  // converted does not reach the lowest-id fallback.
  EXPECT_EQ(media.GetName("not a locale"), "");
  EXPECT_TRUE(log.logged("convertLocaleIdentifierToWindowsLocaleCode failed. langId[not a locale]"));
  EXPECT_EQ(media.GetName(nullptr), "");
}

TEST_F(Records, CloneCopiesEveryFieldAndInputbinsResolveByDisplayId) {
  CMediaInfo media("M1");
  const std::vector<std::pair<std::string, std::string>> bins = {{"b1", "roll_1"}, {"b2", "roll_1"}};
  media.SetEnableInputbinDispIDs(&bins);
  media.SetGettingStatus(4);
  media.SetCustumMedia(true);
  media.SetInkLevel(44);
  media.SetChecksum(99);
  media.SetCalibStatus(3);
  auto clone = media.CloneMedia();
  ASSERT_TRUE(clone);
  // The fields were set beforehand so that one lost in the copy shows up as a difference, provided
  // that operator== compares it.
  EXPECT_EQ(*clone, media);
  // Both inputs share the display id roll_1, and the first pair in the list decides; an unknown
  // display id gives an empty string.
  EXPECT_EQ(media.GetExecBinId("roll_1"), "b1");
  EXPECT_EQ(media.GetExecBinId("manual_1"), "");
}

TEST_F(Records, MediaListsAppendEraseAndHandOverInOrder) {
  CPrinterCalibInfo record(7, "10.0.0.1", "ipv4", "", 0, 0, true);
  const std::vector<CMediaInfo> two = {CMediaInfo("A"), CMediaInfo("B")};
  const std::vector<CMediaInfo> three = {CMediaInfo("C"), CMediaInfo("A"), CMediaInfo("D")};
  EXPECT_FALSE(record.SetMediaList(nullptr));
  ASSERT_TRUE(record.SetMediaList(&two));
  // A second call adds to the list and keeps duplicates: two media plus three give five, with "A"
  // in it twice.
  ASSERT_TRUE(record.SetMediaList(&three));
  std::vector<std::string> ids;
  record.GetMediaIdList(&ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "C", "A", "D"}));

  auto taken = record.EraseOneMeidaInfo("A");  // only the first of two
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->GetId(), "A");
  ids.clear();
  record.GetMediaIdList(&ids);
  EXPECT_EQ(ids, (std::vector<std::string>{"B", "C", "A", "D"}));
  // The failed erase must change nothing: four media are still there to be handed over below, and
  // after that a lookup finds none.
  EXPECT_FALSE(record.EraseOneMeidaInfo("Z"));
  EXPECT_EQ(record.ClearNoDeleteMediaInfo().size(), 4u);
  EXPECT_FALSE(record.GetMediaInfoByMediaId("B"));
}

TEST_F(Records, GettersHandOutCopiesThatTheRecordNeverChanges) {
  CPrinterCalibInfo record(7, "10.0.0.1", "ipv4", "", 0, 0, true);
  CMediaInfo media("A");
  record.AppendMediaInfo(&media);
  std::optional<CMediaInfo> copy = record.GetMediaInfoByMediaId("A");
  ASSERT_TRUE(copy);
  // Changes the record's own media after the copy was taken: the copy stays at 0, while one media
  // at status 5 is enough for the record to count as failed.
  record.ModifyMediaInfo("A", [](CMediaInfo& m) { m.SetGettingStatus(5); });
  EXPECT_EQ(copy->GetGettingStatus(), 0u);
  EXPECT_TRUE(record.IsMediaInfoFailed());

  const std::vector<CInputbinInfo> bins = {{"b1", "roll_1", "A"}};
  ASSERT_TRUE(record.SetInputbinInfo(&bins));
  std::vector<CInputbinInfo> out = {{"stale", "", ""}};
  ASSERT_TRUE(record.GetInputbinInfo(&out));
  EXPECT_EQ(out, bins);  // replaced, not appended
  record.ClearInputbinInfo();
  EXPECT_EQ(out.size(), 1u);

  std::string name = "kept", type = "kept", option = "kept";
  uint32_t location = 9;
  // One null output makes the call write none of the others. The preset values reveal a partial
  // write, which empty strings might hide.
  record.GetPortInfo(&name, &type, &option, &location, nullptr);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(location, 9u);
}

TEST_F(Records, AnInPlaceReadSeesTheFirstMediaOfTheIdOnly) {
  CPrinterCalibInfo record(7, "10.0.0.1", "ipv4", "", 0, 0, true);
  // Two media under one id, told apart by ink level, so the level read shows which one the
  // callback was given.
  CMediaInfo first("A"), second("A");
  first.SetInkLevel(11);
  second.SetInkLevel(22);
  record.AppendMediaInfo(&first);
  record.AppendMediaInfo(&second);
  int reads = 0;
  uint8_t level = 0;
  EXPECT_TRUE(record.ReadMediaInfo("A", [&](const CMediaInfo& m) {
    ++reads;
    level = m.GetInkLevel();
  }));
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(level, 11);
  EXPECT_FALSE(record.ReadMediaInfo("a", [&](const CMediaInfo&) { ++reads; }));  // ids match exactly
  EXPECT_EQ(reads, 1);
}

// Run under ThreadSanitizer: a reader of a record that a worker rewrites sees whole copies.
TEST_F(Records, ReadersAndAWriterOfOneRecordDoNotRace) {
  CPrinterCalibInfo record(7, "10.0.0.1", "ipv4", "", 0, 0, true);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      std::vector<CMediaInfo> media = {CMediaInfo("A"), CMediaInfo("B")};
      // SetMediaList appends, so without this clear the list would outgrow the two media the
      // reader allows. Clearing and setting are separate steps, so a reader may also find the list
      // empty in between.
      record.ClearNoDeleteMediaInfo();
      record.SetMediaList(&media);
      record.ModifyMediaInfo("B", [i](CMediaInfo& m) { m.SetCustumMedia(i % 2); });
      record.SetGettingStatus(i % 2 ? 2 : 3);
    }
    done = true;
  });
  size_t reads = 0;
  // The cap bounds the reading if the writer is slow; the join below still waits for it.
  while (!done && reads < 100000) {
    std::vector<std::string> ids;
    record.GetMediaIdList(&ids);
    EXPECT_LE(ids.size(), 2u);
    // "B" may be missing just then, so its absence is no failure; only a media that was found is
    // checked.
    if (auto media = record.GetMediaInfoByMediaId("B")) {
      EXPECT_EQ(media->GetId(), "B");
    }
    record.ReadMediaInfo("B", [](const CMediaInfo& m) { EXPECT_EQ(m.GetId(), "B"); });
    ++reads;
  }
  // The writer uses record and done by reference, so it must end before they go out of scope;
  // destroying a joinable std::thread would also terminate the program.
  writer.join();
}

}  // namespace
}  // namespace velmora::calibinfomng::test
