// The media selection and the information cache against the fake printer service.

#include "calibCtrl/media_selection.h"

#include <test_env.h>

#include <filesystem>
#include <optional>

#include "test_support.h"

namespace velmora::calibctrl::test {
namespace {

namespace fs = std::filesystem;
using Item = CMediaSelection::Item;

// Checks how a media selection builds its items from printer answers, which defaults it picks, and
// what the information cache keeps. Helpers describe fake media and connections; a test registers
// a printer, initialises a selection and waits for the delegate report that marks the end of the
// work before it reads the items. The cache is shared by the process and keyed by connection, so
// the selection fixture empties it first and the table tests give each case its own port. Calls
// counted at the fake show whether an answer came from the printer or from the cache.
FakeMedia media(const std::string& id, const std::string& applied = "") {
  FakeMedia one;
  one.id = id;
  one.names = {{"en", id + " (en)"}, {"ja", id + " (ja)"}};
  one.appliedMedia = applied;
  return one;
}

// Two calls with the same port give connections that find the same cache entry, so tests can build
// one anew for a lookup.
CConnectInfo connectionTo(const std::string& port) {
  CConnectInfo connection;
  connection.setPortType(CConnectInfo::kPortTypeIPv4);
  connection.setPortName(port);
  return connection;
}

// Keeps the item's order, so comparing the result checks the order of the bins too.
std::vector<std::string> binIds(const Item& item) {
  std::vector<std::string> ids;
  for (const CInputbinInfo& inputbin : item->getInputbinInfos()) ids.push_back(inputbin.inputbinId);
  return ids;
}

class MediaSelectionTest : public CalibTest {
 protected:
  // The process keeps every connection's answers; a repeated run must not read an earlier one's.
  void SetUp() override {
    CalibTest::SetUp();
    CCalibInfoCacheManager::sharedManager().forgetAll();
  }
  void TearDown() override {
    // The selection goes first, while the delegate it reports to and what the base class set up
    // are still there.
    selection.reset();
    CalibTest::TearDown();
  }
  // A selection for the printer at port, initialised with the request; waits for its report.
  bool initialise(const std::string& port, const std::string& requestedMedia, const std::string& requestedBin,
                  const std::string& latestMedia, const std::string& report) {
    selection.emplace();
    // The delegate has to be in place before init(), or the first reports could go by unseen.
    selection->setDelegate(&delegate);
    selection->init(connectionTo(port), "en", requestedMedia, requestedBin, latestMedia, folder.string(),
                    "00:00:5E:00:53:C1");
    return delegate.waitFor(report);
  }
  std::string defaultMediaId() const {
    auto pair = selection->getDefaultMediaIdAndName();
    // A text that is no media id, so a missing default shows as a plain mismatch and not as an
    // access to an empty optional.
    return pair ? pair->first : "(none)";
  }

  fs::path folder = velmora::test::currentTestRoot() / "runner-tmp";
  RecordingSelectionDelegate delegate;
  // Declared after the delegate, so it is destroyed before it. As an optional it can be rebuilt
  // within a test or dropped early.
  std::optional<CMediaSelection> selection;
};

TEST_F(MediaSelectionTest, FedMediaBecomeTheItemsWithTheirBins) {
  FakePrinter printer;
  // B1 and B2 hold the same media and end up in one item, B3 makes the second item, and B4 names
  // no media and makes none.
  printer.feedingInputbins = {
      {"B1", "roll_1", "M1"}, {"B2", "roll_2", "M1"}, {"B3", "manual_1", "M2"}, {"B4", "cassette_1", ""}};
  printer.media = {media("M1"), media("M2", "M1")};
  fake.setPrinter("10.4.0.1", printer);
  ASSERT_TRUE(initialise("10.4.0.1", "M2", "B2", "", "initFinish(feeding)"));

  // With fed media the details are read before the initialisation is reported; without feeding
  // bins the order is the other way round.
  EXPECT_EQ(delegate.events(),
            (std::vector<std::string>{"reloadFinish", "reloadFinish", "initFinish(feeding)"}));
  EXPECT_EQ(defaultMediaId(), "M2");
  const std::vector<Item> items = selection->getMediaSelectionItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->getMediaId(), "M1");
  EXPECT_EQ(binIds(items[0]), (std::vector<std::string>{"B1", "B2"}));
  // The requested bin B2 becomes the default of the item that has it. M2 is not fed from B2, so
  // its item falls back to its own B3.
  EXPECT_EQ(items[0]->getDefaultInputbinIdAndDispId()->first, "B2");
  EXPECT_EQ(binIds(items[1]), std::vector<std::string>{"B3"});
  EXPECT_EQ(items[1]->getDefaultInputbinIdAndDispId()->second, "manual_1");
  EXPECT_EQ(items[1]->getMediaName(), "M2 (en)");
  // The printer gives only the id M1 as applied media; the name is the one found in M1's own
  // information.
  EXPECT_EQ(items[1]->getAppliedMediaName(), "M1 (en)");
  EXPECT_EQ(items[1]->getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoAcquired);
  // The item has two bins, so index 2 is just past the end and gives an empty optional, not an
  // error.
  EXPECT_FALSE(items[0]->getInputbinInfoAtIndex(2).has_value());
  EXPECT_EQ(fake.count(Op::GetMediaIdAndNameList), 0u);
  EXPECT_EQ(fake.count(Op::GetOneMediaInfo), 2u);  // M1 once: the applied read of M2 comes from the cache

  // What the window holds stays valid whatever happens to the selection.
  CMediaSelectionItem::MediaInfo held = items[1]->getMediaInfo();
  selection.reset();
  // The information is shared, so the copy held here keeps it alive after the selection and its
  // items are gone.
  EXPECT_EQ(held->GetId(), "M2");
}

// The default media is the requested one if the printer lists it, ahead of the latest selected: M2
// wins over M1 in the last case. With M3 not listed and no latest media, the first in the list is
// taken.
TEST_F(MediaSelectionTest, WithoutFeedingBinsTheMediaListIsOfferedWithOneChoiceOfBins) {
  const struct {
    const char* name;
    std::string requestedMedia, latestMedia, requestedBin;
    std::vector<CInputbinInfo> bins;
    std::string defaultMedia;
    // One group of bins is offered for the whole list. An asf bin goes before manual and roll
    // ones, and a manual bin before rolls. Rolls are offered together, but only the first manual
    // one is: N2 from N2 and N1.
    std::vector<std::string> chosen;
    // The requested bin counts only if it is among the chosen ones: R2 is, while X is unknown and
    // N1 was left out, so those two cases end with the first chosen bin.
    std::string defaultBin;
  } cases[] = {
      {"latest selected media",
       "",
       "M2",
       "R2",
       {{"R1", "roll_1", ""}, {"R2", "roll_2", ""}},
       "M2",
       {"R1", "R2"},
       "R2"},
      {"requested media not listed",
       "M3",
       "",
       "X",
       {{"R1", "roll_1", ""}, {"A1", "asf_1", ""}, {"N1", "manual_1", ""}},
       "M1",
       {"A1"},
       "A1"},
      {"requested media",
       "M2",
       "M1",
       "N1",
       {{"R1", "roll_1", ""}, {"N2", "manual_2", ""}, {"R2", "roll_2", ""}, {"N1", "manual_1", ""}},
       "M2",
       {"N2"},
       "N2"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A port for each case, because the cache would otherwise answer with the bins and media of
    // the case before.
    const std::string port = "10.4.1." + std::to_string(++n);
    FakePrinter printer;
    printer.mediaList = {{"M1", "Plain"}, {"M2", "Photo"}};
    printer.media = {media("M1"), media("M2")};
    printer.calibrationInputbins = c.bins;
    fake.setPrinter(port, printer);
    RecordingSelectionDelegate recorder;
    selection.emplace();
    selection->setDelegate(&recorder);
    selection->init(connectionTo(port), "en", c.requestedMedia, c.requestedBin, c.latestMedia,
                    folder.string(), "id");
    // The last event of this path; once it is there the items have their media information and can
    // be read.
    ASSERT_TRUE(recorder.waitFor("reloadFinish"));
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"initFinish", "reloadFinish"}));
    EXPECT_EQ(defaultMediaId(), c.defaultMedia);
    for (const Item& item : selection->getMediaSelectionItems()) {
      EXPECT_EQ(binIds(item), c.chosen);
      EXPECT_EQ(item->getDefaultInputbinIdAndDispId()->first, c.defaultBin);
      EXPECT_EQ(item->getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoAcquired);
    }
    EXPECT_EQ(selection->getMediaIdAndNames(),
              (std::vector<CMediaSelection::IdAndName>{{"M1", "Plain"}, {"M2", "Photo"}}));
  }
  // Each initialisation worked in a folder of its own and removed it.
  for (const FakeCall& call : fake.calls()) {
    if (call.op != Op::GetMediaIdAndNameList) continue;
    ASSERT_FALSE(call.temporaryFolder.empty());
    EXPECT_EQ(call.temporaryFolder.back(), '/') << "handed over with its separator";
    // The path ends in a separator, so the first parent_path() only strips that: root/x/ becomes
    // root/x, and the second then gives root.
    EXPECT_EQ(fs::path(call.temporaryFolder).parent_path().parent_path(), folder);
    EXPECT_FALSE(fs::exists(call.temporaryFolder));
  }
}

// A communication failure is reported as initFail(0), whichever read it hits, and other failures
// as initFail(1).
TEST_F(MediaSelectionTest, FailedReadsEndTheInitialisationWithTheirKind) {
  const struct {
    const char* name;
    Op op;
    unsigned result;
    const char* report;
  } cases[] = {{"no calibration bin", Op::GetCalibrationInputbin, kCalibInfoPrinterError, "initFail(1)"},
               {"bins cut off", Op::GetCalibrationInputbin, kCalibInfoCommunication, "initFail(0)"},
               {"feeds cut off", Op::GetFeedingInputbinInfo, kCalibInfoCommunication, "initFail(0)"},
               {"media list failed", Op::GetMediaIdAndNameList, kCalibInfoFailed, "initFail(1)"}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string port = "10.4.2." + std::to_string(++n);
    // Complete enough to succeed, so the one queued failure is the only reason for the
    // initialisation to end.
    FakePrinter printer;
    printer.mediaList = {{"M1", "Plain"}};
    printer.calibrationInputbins = {{"R1", "roll_1", ""}};
    fake.setPrinter(port, printer);
    // Bound to the port of this case, so a call for another printer can't use the failure up.
    fake.failNext(c.op, {c.result}, port);
    RecordingSelectionDelegate recorder;
    selection.emplace();
    selection->setDelegate(&recorder);
    selection->init(connectionTo(port), "en", "", "", "", folder.string(), "id");
    ASSERT_TRUE(recorder.waitFor(c.report));
    // Destroying the selection ends its work before the events are compared, so a late second
    // report would already be in the list.
    selection.reset();  // no further report follows a failure
    EXPECT_EQ(recorder.events(), std::vector<std::string>{c.report});
  }
}

TEST_F(MediaSelectionTest, AReloadIsRefusedWhileOneIsUnderWay) {
  FakePrinter printer;
  printer.mediaList = {{"M1", "Plain"}, {"M2", "Photo"}};
  printer.media = {media("M1"), media("M2")};
  printer.calibrationInputbins = {{"R1", "roll_1", ""}};
  fake.setPrinter("10.4.3.1", printer);
  ASSERT_TRUE(initialise("10.4.3.1", "", "", "", "reloadFinish"));
  const std::vector<Item> items = selection->getMediaSelectionItems();
  ASSERT_EQ(items.size(), 2u);

  // Sets by hand the state an item has while it is being read, which makes the refusal testable
  // without a call under way.
  items[0]->setMediaInfoAcquisitionStatus(CMediaSelectionItem::kMediaInfoAcquiring);
  selection->reloadWithItem(items[0], true);
  // A null item stands for every item, so this is refused as well because one of them is being
  // acquired; hence two log lines.
  selection->reloadWithItem(nullptr, true);
  EXPECT_EQ(log.count("in acquire."), 2u);
  EXPECT_EQ(items[1]->getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoAcquired);

  // Leaving the acquiring state lifts the refusal, and a failed item may be read again.
  items[0]->setMediaInfoAcquisitionStatus(CMediaSelectionItem::kMediaInfoFailed);
  const std::string unknown = "M9";
  const size_t reloads = delegate.events().size();
  selection->reloadWithMediaId(&unknown);  // no such item: every item
  // This reload reports later from elsewhere, so the test waits for exactly one more event.
  ASSERT_TRUE(waitUntil([&] { return delegate.events().size() == reloads + 1; }));
  EXPECT_EQ(items[0]->getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoAcquired);
  EXPECT_EQ(fake.count(Op::GetAllMediaInfo), 1u);  // the second came from the cache
  EXPECT_TRUE(log.contains("getAllMediaInfo from cache."));

  // M3 is not in the cache, so its read reaches the printer and meets this failure.
  fake.failNext(Op::GetOneMediaInfo, {kCalibInfoCommunication});
  auto extra = std::make_shared<CMediaSelectionItem>("M3", "");
  selection->reloadWithItem(extra, true);
  // Read straight after the call, without a wait: with true as its second argument the reload has
  // to be finished when it returns.
  EXPECT_EQ(extra->getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoCancelled);
  EXPECT_EQ(delegate.events().back(), "reloadFail");
}

TEST_F(CalibTest, MediaSelectionItemsAndDefaults) {
  CMediaSelection plain;
  EXPECT_EQ(CError::getDefaultModule(), CError::kModuleCalibCtrl);
  EXPECT_FALSE(plain.hasDefaultMediaInfo());
  // An empty id is not accepted as a default, even with a name beside it.
  plain.setDefaultMediaIdAndName("", "nothing");
  EXPECT_FALSE(plain.hasDefaultMediaInfo());
  plain.setDefaultMediaIdAndName("M1", "Plain");
  EXPECT_EQ(plain.getDefaultMediaIdAndName()->second, "Plain");
  EXPECT_FALSE(plain.canDelegate(nullptr));
  EXPECT_EQ(plain.getMediaSelectionItemByMediaId("M1"), nullptr);

  CMediaSelectionItem item("M1", "Plain");
  // A good result alone does not make an item acquired; it becomes so when it is given its media
  // information, and loses it again when given null.
  EXPECT_EQ(item.apiResultToAcquistionStatus(kCalibInfoOk), CMediaSelectionItem::kMediaInfoNotAcquired);
  EXPECT_EQ(item.apiResultToAcquistionStatus(kCalibInfoCommunication),
            CMediaSelectionItem::kMediaInfoCancelled);
  EXPECT_EQ(item.apiResultToAcquistionStatus(kCalibInfoPrinterError), CMediaSelectionItem::kMediaInfoFailed);
  item.addInputbinInfos({{"B1", "roll_1", ""}, {"B2", "roll_2", ""}});
  // Bins are matched by their id alone: the other two fields differ here and B2 is still found.
  EXPECT_TRUE(item.containsInputbinInfo({"B2", "other", "x"}));
  EXPECT_FALSE(item.getInputbinInfoAtIndex(2).has_value());
  item.setMediaInfo(std::make_shared<FakeMediaInfo>(media("M1")));
  EXPECT_EQ(item.getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoAcquired);
  item.setMediaInfo(nullptr);
  EXPECT_EQ(item.getMediaInfoAcuistionStatus(), CMediaSelectionItem::kMediaInfoNotAcquired);
  item.clearInputbins();
  EXPECT_TRUE(item.getInputbinInfos().empty());

  // Zero seconds succeed without asking the callback even once, so its answer of true can't turn
  // into a stop.
  EXPECT_TRUE(CMediaSelection::sleepFor(0, [] {
    ADD_FAILURE() << "asked";
    return true;
  }));
  auto stopped = [] { return CMediaSelection::isNeedStopAllSleep(); };
  CMediaSelection::needStopAllSleep(true);
  EXPECT_FALSE(CMediaSelection::sleepFor(5, stopped));
  // The flag is static and stays set for later sleeps in the process, so it has to be taken back.
  CMediaSelection::needStopAllSleep(false);
  EXPECT_TRUE(CMediaSelection::sleepFor(2, stopped));
  // Only the 2 seconds of the last call: the stopped sleep of 5 ended before its first second.
  EXPECT_EQ(clock->sleptSeconds(), 2u);
}

class CalibInfoCacheTest : public CalibTest {
 protected:
  std::string folder = (velmora::test::currentTestRoot() / "reads").string();
};

TEST_F(CalibInfoCacheTest, OneMediaIsReadOnceInAFolderOfItsOwn) {
  FakePrinter printer;
  printer.media = {media("M1")};
  fake.setPrinter("10.4.4.1", printer);
  const CConnectInfo connection = connectionTo("10.4.4.1");
  CMediaSelection::MediaInfo first, second;
  CError error;
  ASSERT_TRUE(CMediaSelection::getOneMediaInfo(connection, "M1", folder, &first, error, "id", 1));
  // Same connection and same id, so the cache answers and the count at the fake stays at 1.
  ASSERT_TRUE(CMediaSelection::getOneMediaInfo(connection, "M1", folder, &second, error, "id", 1));
  EXPECT_EQ(second->GetName("en"), "M1 (en)");
  EXPECT_EQ(fake.count(Op::GetOneMediaInfo), 1u);
  EXPECT_TRUE(log.contains("getOneMediaInfo from cache."));
  // The cached answer made no device call, so the last call is still the first read, with its
  // flags and its folder.
  const FakeCall call = fake.calls().back();
  EXPECT_EQ(call.flags, 1u);
  ASSERT_FALSE(call.temporaryFolder.empty());
  EXPECT_EQ(call.temporaryFolder.back(), '/') << "handed over with its separator";
  EXPECT_EQ(fs::path(call.temporaryFolder).parent_path().parent_path(), folder);
  EXPECT_FALSE(fs::exists(call.temporaryFolder));

  // A single media read is no full list: the list is asked for.
  std::vector<CMediaSelection::MediaInfo> all;
  ASSERT_TRUE(CMediaSelection::getAllMediaInfo(connection, folder, &all, error, "id", 0));
  EXPECT_EQ(fake.count(Op::GetAllMediaInfo), 1u);
  ASSERT_TRUE(CMediaSelection::getAllMediaInfo(connection, folder, &all, error, "id", 0));
  EXPECT_EQ(fake.count(Op::GetAllMediaInfo), 1u);
  // The printer has one media. The vector is not emptied between the two calls, so it holds one
  // entry from the read and one from the cache.
  EXPECT_EQ(all.size(), 2u);
}

TEST_F(CalibInfoCacheTest, ConnectionsWhoseAddressesAreAnagramsKeepTheirOwnAnswers) {
  FakePrinter one, other;
  one.mediaList = {{"M1", "One"}};
  other.mediaList = {{"M2", "Other"}};
  fake.setPrinter("10.4.5.12", one);
  fake.setPrinter("10.4.5.21", other);
  CError error;
  TextPairs first, second;
  ASSERT_TRUE(
      CMediaSelection::getMediaIdAndNameList(connectionTo("10.4.5.12"), folder, "en", &first, error, "id"));
  ASSERT_TRUE(
      CMediaSelection::getMediaIdAndNameList(connectionTo("10.4.5.21"), folder, "en", &second, error, "id"));
  // The two addresses have the same characters in another order and so the same hash. The cache
  // must compare the connections themselves, or the second printer would get the first one's list.
  ASSERT_EQ(connectionTo("10.4.5.12").getHash(), connectionTo("10.4.5.21").getHash());
  EXPECT_EQ(first, (TextPairs{{"M1", "One"}}));
  EXPECT_EQ(second, (TextPairs{{"M2", "Other"}}));
  // A name the cache does not know for this connection comes back empty, which shows that M1 was
  // not stored under the other address.
  EXPECT_EQ(CCalibInfoCacheManager::sharedManager()[connectionTo("10.4.5.21")].getMediaNameById("M1"), "");
}

TEST_F(CalibInfoCacheTest, EmptyAndFailedAnswersAreNotRemembered) {
  // A printer with nothing set answers successfully but with empty lists.
  fake.setPrinter("10.4.6.1", FakePrinter{});
  const CConnectInfo connection = connectionTo("10.4.6.1");
  // An entry left from before shows that the call clears its output; a failed call must not leave
  // old bins behind either.
  std::vector<CInputbinInfo> bins = {{"stale", "", ""}};
  CError error;
  ASSERT_TRUE(CMediaSelection::getFeedingInputbinInfo(connection, &bins, error, "id"));
  ASSERT_TRUE(CMediaSelection::getFeedingInputbinInfo(connection, &bins, error, "id"));
  // An empty answer is not kept, so the second call asks the printer again and can see a roll
  // loaded meanwhile.
  EXPECT_EQ(fake.count(Op::GetFeedingInputbinInfo), 2u);
  fake.failNext(Op::GetFeedingInputbinInfo, {kCalibInfoPrinterError});
  EXPECT_FALSE(CMediaSelection::getFeedingInputbinInfo(connection, &bins, error, "id"));
  EXPECT_TRUE(bins.empty());

  fake.failNext(Op::GetAllMediaInfo, {kCalibInfoCommunication});
  std::vector<CMediaSelection::MediaInfo> all;
  EXPECT_FALSE(CMediaSelection::getAllMediaInfo(connection, folder, &all, error, "id", 0));
  EXPECT_EQ(error.getMessage(), "GetAllMediaInfo did fail. code:4");
  EXPECT_EQ(error.getCategory(), CError::kCategoryOperationFailed);
  EXPECT_EQ(error.getCode(), 4u);
  // The failed read left nothing in this connection's entry, so a later call will ask the printer.
  EXPECT_TRUE(CCalibInfoCacheManager::sharedManager()[connection].getmediaInfos().empty());
}

}  // namespace
}  // namespace velmora::calibctrl::test
