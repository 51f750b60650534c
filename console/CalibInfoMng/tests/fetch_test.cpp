// Fetching media information: what each printer list gives every media, the communication stop,
// the bulk receive and its fallback, and printer-supplied names that would become paths.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "manager_fixture.h"

namespace velmora::calibinfomng::test {
namespace {

// The module name ("app", or "(null)" for none) of the first record whose message starts with
// start; "?" when there is none.
std::string moduleOf(const velmora::logger::test::ScopedTestLogger& log, const std::string& start) {
  // A record is split at the semicolons into eight leading fields and the message behind them. The
  // module name is the sixth field, so its index is 5.
  for (const std::string& record : log.records()) {
    std::vector<std::string> fields;
    size_t from = 0;
    // Counting to eight keeps semicolons inside the message from being taken as separators. After
    // the loop `from` stands at the first character of the message.
    for (size_t at; fields.size() < 8 && (at = record.find(';', from)) != std::string::npos; from = at + 1)
      fields.push_back(record.substr(from, at - from));
    // A record with fewer than eight fields is passed over, and the message needs to match only at
    // its beginning.
    if (fields.size() == 8 && record.compare(from, start.size(), start) == 0) return fields[5];
  }
  return "?";
}

using Fetch = ManagerTest;

TEST_F(Fetch, EveryMediaGetsItsLinkMitNamesAndChecksum) {
  std::vector<CMediaInfo> media;
  int64_t updateTime = 0;
  // The mask 3 asks for names and custom flags together. Other tests pass 1 for the names alone
  // and 0 for neither.
  ASSERT_EQ(manager.GetAllMediaInfoCore(port, folder, &media, &updateTime, 3, ""), 0u);
  ASSERT_EQ(media.size(), 3u);
  EXPECT_EQ(updateTime, 100);
  EXPECT_EQ(statesOf(media), (std::vector<uint32_t>{3, 3, 3}));
  const CMediaInfo& a = media[0];
  EXPECT_EQ(a.GetChecksum(), 11u);
  EXPECT_EQ(a.GetAppliedMedia(), "A");
  EXPECT_EQ(a.GetCalibRecommendation(), 95u);
  EXPECT_EQ(a.GetCalibrationTime(), "20261201120000");
  // The printer's text becomes a number: "individual" gives 2, "common" gives 1 and "none" gives
  // 0, as A, B and C show.
  EXPECT_EQ(a.GetCalibrationType(), 2);
  EXPECT_EQ(a.GetMakeTargetTime(), "100");
  EXPECT_EQ(a.GetInkLevel(), 44);  // 300, low 8 bits
  EXPECT_EQ(a.GetName("ja"), "Alpha-ja");
  EXPECT_TRUE(a.GetCustumMedia());
  EXPECT_EQ(media[1].GetCalibrationType(), 1);
  EXPECT_EQ(media[2].GetCalibrationType(), 0);
  // One exchange per media brings both the names and the flag here, where the background fetch
  // without high speed needs two passes.
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 3);
  // The high-speed question is put once for the whole fetch, not once for each media.
  EXPECT_EQ(devices.calls("IsSupportedHighSpeedReceiveData"), 1);
}

TEST_F(Fetch, ACommunicationFaultAtTheThirdMediaStopsTheExchanges) {
  devices.failFrom("GetHMIHMNdata", 3, 5);
  // A fourth media is needed to show the stop: C fails in its own exchange, while D gets state 4
  // without one being made.
  devices.printer.media.push_back({.id = "D", .calibType = "none"});
  std::vector<CMediaInfo> media;
  EXPECT_EQ(manager.GetAllMediaInfoCore(port, folder, &media, nullptr, 1, ""), 4u);
  EXPECT_EQ(statesOf(media), (std::vector<uint32_t>{3, 3, 4, 4}));
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 3);  // none for D
  EXPECT_EQ(media[3].GetAppliedMedia(), "");     // link and MIT still applied
  EXPECT_EQ(media[0].GetAppliedMedia(), "A");
}

TEST_F(Fetch, LinkListsOfUnequalLengthFailEveryMediaButNotTheCall) {
  devices.printer.linkListsUnequal = true;
  std::vector<CMediaInfo> media;
  // The call returns 0 although every media ends with 5, so a caller has to look at the media
  // states as well as the result.
  EXPECT_EQ(manager.GetAllMediaInfoCore(port, folder, &media, nullptr, 1, ""), 0u);
  EXPECT_EQ(statesOf(media), (std::vector<uint32_t>{5, 5, 5}));
  EXPECT_TRUE(log.logged("receive bad parameter."));
  // The two lines come from different levels of the fetch. The inner one is logged without a
  // module name and the outer one with "app".
  EXPECT_EQ(moduleOf(log, "receive bad parameter."), "(null)");
  EXPECT_EQ(moduleOf(log, "SetCalibInfoToMediaInfo() failed."), "app") << "a line of the all-media fetch";
}

TEST_F(Fetch, MaskZeroAsksNoHighSpeedAndAMalformedMitEntryFailsItsMedia) {
  // The comparison is case-sensitive: "Common" is not taken for "common", so the type keeps its
  // initial 0.
  devices.printer.media[0].calibType = "Common";
  // "many" is not a decimal number, so the ink level stays 0 and the text is logged.
  devices.printer.media[1].inkLevel = "many";
  std::vector<CMediaInfo> media;
  EXPECT_EQ(manager.GetAllMediaInfoCore(port, folder, &media, nullptr, 0, ""), 0u);
  EXPECT_EQ(devices.calls("IsSupportedHighSpeedReceiveData"), 0);
  EXPECT_EQ(media[0].GetCalibrationType(), 0);  // kept
  EXPECT_TRUE(log.logged("illegal calibtype. [Common]"));
  EXPECT_EQ(media[1].GetInkLevel(), 0);
  EXPECT_TRUE(log.logged("string10_to_uint32() failed. [many]"));
  EXPECT_EQ(media[0].GetName("en"), "");  // names not asked for
}

// With high-speed receive on, the manager fetches the files of all media at once and reads names
// and flags from them locally. The tests count the local reads against the exchanges per media to
// see which way was taken.
class BulkFetch : public ManagerTest {
 protected:
  void SetUp() override {
    // The base SetUp has to run first, since it creates the folder that `work` copies.
    ManagerTest::SetUp();
    devices.printer.highSpeed = true;
    work = folder;
  }
  std::string work;
};

TEST_F(BulkFetch, NamesComeFromTheReceivedFilesAndTheFolderGoes) {
  std::vector<CMediaInfo> media;
  ASSERT_EQ(manager.GetAllMediaInfoCore(port, work, &media, nullptr, 3, ""), 0u);
  EXPECT_EQ(statesOf(media), (std::vector<uint32_t>{3, 3, 3}));
  EXPECT_EQ(media[1].GetName("en"), "Beta");
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 0);
  EXPECT_EQ(devices.calls("ReadMediaNamesFromMediaQualityParamFile"), 3);
  // The received files lie in a subfolder of the working folder, and that subfolder must be gone
  // once the fetch returns.
  EXPECT_FALSE(std::filesystem::exists(work + "AllMedia"));
}

TEST_F(BulkFetch, AFailedBulkReceiveOrLocalReadFallsBackToTheMediaExchange) {
  // Only the second local read fails, which is B's, so B alone is asked from the printer while A
  // and C keep what their files gave.
  devices.failAt("ReadCustomTypeFromMediaQualityParamFile", 2, 1);
  std::vector<CMediaInfo> media;
  ASSERT_EQ(manager.GetAllMediaInfoCore(port, work, &media, nullptr, 3, ""), 0u);
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 1);  // B alone
  EXPECT_EQ(statesOf(media), (std::vector<uint32_t>{3, 3, 3}));
  EXPECT_EQ(moduleOf(log, "ReadCustomTypeFromMediaQualityParamFile failed."), "(null)");
  EXPECT_EQ(moduleOf(log, "SetHMIHMNInfoFromMediaQualityParamFile() failed."), "app");

  // Now the bulk receive itself fails, so all three media go through the exchange. The count runs
  // on from the first part: 1 + 3 = 4.
  devices.failFrom("GetAllMediaQualityParamFiles", 1, 6);
  media.clear();
  ASSERT_EQ(manager.GetAllMediaInfoCore(port, work, &media, nullptr, 3, ""), 0u);
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 4);
  EXPECT_FALSE(std::filesystem::exists(work + "AllMedia"));
}

TEST_F(BulkFetch, AMediaIdThatIsNoPlainNameFailsWithFiveAndIsNeverRead) {
  // The media id becomes part of a file path, and "../B" would lead out of the received folder.
  devices.printer.media[1].id = "../B";
  std::vector<CMediaInfo> media;
  // One refused id makes the whole call return 5, although A and C are complete.
  EXPECT_EQ(manager.GetAllMediaInfoCore(port, work, &media, nullptr, 3, ""), 5u);
  EXPECT_EQ(statesOf(media), (std::vector<uint32_t>{3, 5, 3}));
  EXPECT_EQ(devices.calls("ReadMediaNamesFromMediaQualityParamFile"), 2);
  // Unlike a failed local read, a refused id does not fall back to the media exchange.
  EXPECT_EQ(devices.calls("GetHMIHMNdata"), 0);
}

TEST_F(Fetch, MediaNamesInOneLanguageAndAnHmnNameThatWouldLeaveTheFolder) {
  // The old entry shows that a successful call adds to the caller's list, whereas the failing
  // calls below empty it completely.
  TextPairs names = {{"old", "entry"}};
  ASSERT_EQ(manager.GetMediaIdAndNameList(port, folder, "en", &names, ""), 0u);
  EXPECT_EQ(names, (TextPairs{{"old", "entry"}, {"A", "Alpha"}, {"B", "Beta"}, {"C", "Gamma"}}));

  // Calls are counted over the whole test. The first list used 1 to 3, so the fifth is B in the
  // second list; device result 6 converts to 5.
  devices.failAt("GetMediaNameByLangId", 5, 6);  // the second media of the second call
  EXPECT_EQ(manager.GetMediaIdAndNameList(port, folder, "en", &names, ""), 5u);
  EXPECT_TRUE(names.empty());

  for (const char* bad : {"../hmn.bin", "sub/hmn.bin", "", ".."}) {
    devices.printer.hmn = bad;
    // The list is filled again on each round, because the call before has emptied it and the check
    // would otherwise prove nothing.
    names = {{"x", "y"}};
    EXPECT_EQ(manager.GetMediaIdAndNameList(port, folder, "en", &names, ""), 5u) << bad;
    EXPECT_TRUE(names.empty());
  }
}

TEST_F(Fetch, OneMediaByItsOwnId) {
  // With an empty pointer the call creates the media object itself, for the id given as an
  // argument.
  std::unique_ptr<IMediaInfo> media;
  ASSERT_EQ(manager.GetOneMediaInfo(port, folder, "B", &media, 1, ""), 0u);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->GetName("en"), "Beta");
  EXPECT_EQ(media->GetAppliedMedia(), "A");
  EXPECT_EQ(media->GetGettingStatus(), 3u);
  // An object already present decides which media is read. Its id Z is not on the printer, so the
  // result is 5 even though the argument names A, which exists.
  std::unique_ptr<IMediaInfo> unknown = std::make_unique<CMediaInfo>("Z");
  EXPECT_EQ(manager.GetOneMediaInfo(port, folder, "A", &unknown, 1, ""), 5u);  // Z is named, not A
  EXPECT_EQ(manager.GetOneMediaInfo(port, folder, "A", nullptr, 1, ""), 2u);
}

TEST_F(Fetch, DeviceResultsConvertByTheTable) {
  // The index is the device result and the entry is the manager's code, so 5 gives 4, 6 gives 5
  // and 7 gives 3. The last two entries, for 11 and 12, show results past the table becoming 1.
  const unsigned expected[] = {0, 1, 1, 1, 2, 4, 5, 3, 5, 8, 9, 1, 1};
  for (unsigned r = 0; r < std::size(expected); ++r)
    EXPECT_EQ(manager.errorCodeConvertPrdevac2Calibinfo(r), expected[r]) << r;
  EXPECT_TRUE(log.logged("ireagal code. 11"));
}

// The context is the pointer stored in the adaptor, here the test's counter. An "unchanged" answer
// still makes `IpTracker_Track` return true, as the last part of the test shows.
unsigned countTrackerCall(void* context, _tagPipsConfig*) {
  ++*static_cast<int*>(context);
  return IPTRACK_UNCHANGED;
}

// The text may stand anywhere within a message, so a caller need not know how the line begins.
bool loggedContaining(const velmora::logger::test::ScopedTestLogger& log, const std::string& text) {
  for (const std::string& record : log.records())
    if (velmora::logger::test::messageOf(record).find(text) != std::string::npos) return true;
  return false;
}

// The environment access carries the manager's tracker only when the tracker and the environment
// path are both set; the caller owns it either way.
TEST_F(Fetch, EnvironmentAccessGetsTheTrackerOnlyWithTrackerAndPath) {
  const std::string missing = "m_pIpTrackerAdaptor or m_pCommunEnvInfo is NULL.";
  int calls = 0;
  _tagPipsConfig config{};
  std::unique_ptr<CPrinterDeviceAccessEnv> bare = manager.GeneratePrinterAccess("text");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->IpTracker_Track(&config, true));
  EXPECT_TRUE(loggedContaining(log, missing));

  // The tracker alone is not enough. The access made next still returns false, and the final count
  // of 1 shows that the tracker was not called for it.
  manager.SetIpTrackerAdaptor({&calls, &countTrackerCall});
  std::unique_ptr<CPrinterDeviceAccessEnv> noPath = manager.GeneratePrinterAccess("text");
  ASSERT_TRUE(noPath);
  EXPECT_FALSE(noPath->IpTracker_Track(&config, true));

  manager.SetCommunEnvInfo({"/env"});
  // A null text argument is accepted here and still yields an access that carries the tracker.
  std::unique_ptr<CPrinterDeviceAccessEnv> tracked = manager.GeneratePrinterAccess(nullptr);
  ASSERT_TRUE(tracked);
  EXPECT_TRUE(tracked->IpTracker_Track(&config, true));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velmora::calibinfomng::test
