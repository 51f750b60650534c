// The printer record and list: id allocation, merging and renumbering, duplicate flags, the
// display-name cut, the service list, and a locked list shared by threads.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PrinterList/PrinterList.h"

namespace velmora::printerlist::test {
namespace {

// Builds a record with these three fields set and no id chosen; a test that needs a fixed id sets
// it afterwards, while Add picks one itself.
CBasePrinterInfo printer(const std::string& name, const std::string& mac = "", const std::string& port = "") {
  CBasePrinterInfo record;
  record.SetDisplayName(name);
  record.SetMacAddress(mac);
  record.SetPortName(port);
  return record;
}

// A list holding the given ids, each record named after its id.
void fill(CPrinterList& list, const std::vector<uint32_t>& ids) {
  for (uint32_t id : ids) {
    CBasePrinterInfo record = printer("p" + std::to_string(id));
    record.SetPrinterId(id);
    // A failed ASSERT returns from this helper alone, not from the calling test, so a test goes on
    // with a partly filled list. ASSERT also requires the helper to return void.
    ASSERT_TRUE(list.AddManual(record));
  }
}

// Renders each record as "id:name", for example "2:p5", so that one vector comparison checks ids,
// names and order together.
std::vector<std::string> namesInIdOrder(const CPrinterList& list) {
  std::vector<std::string> names;
  for (const CBasePrinterInfo& record : list.GetPrinterInfoList())
    names.push_back(std::to_string(record.PrinterId()) + ":" + record.DisplayName());
  return names;
}

TEST(PrinterList, IdsAreTheLowestFreeFromOne) {
  struct Case {
    std::vector<uint32_t> held;
    uint32_t deleted;  // 0: none
    uint32_t expected;
  };
  // Holding 1, 2 and 4 leaves 3 as the lowest gap. Deleting 1 from 1, 2, 3 must free it for reuse,
  // and holding 2 and 3 must still yield 1 rather than 4.
  for (const Case& c : {Case{{}, 0, 1}, Case{{1, 2, 4}, 0, 3}, Case{{1, 2, 3}, 1, 1}, Case{{2, 3}, 0, 1}}) {
    CPrinterList list;
    fill(list, c.held);
    if (c.deleted) {
      ASSERT_TRUE(list.Delete(c.deleted));
    }
    CBasePrinterInfo added = printer("new");
    ASSERT_TRUE(list.Add(added));
    EXPECT_EQ(added.PrinterId(), c.expected) << "caller's record carries the new id";
    CBasePrinterInfo stored;
    // Reading the record back under the expected id shows that the stored copy, and not just the
    // caller's record, got it.
    ASSERT_TRUE(list.GetPrinterInfo(c.expected, stored));
    EXPECT_EQ(stored.DisplayName(), "new");
  }

  CPrinterList list;
  fill(list, {1});
  // Unlike Add, AddManual takes the id from the record, so it has to refuse an occupied one
  // instead of picking another.
  CBasePrinterInfo same = printer("again");
  same.SetPrinterId(1);
  EXPECT_FALSE(list.AddManual(same));  // its own id is taken
}

TEST(PrinterList, MergeAndRenumberKeepTheOrder) {
  CPrinterList into;
  fill(into, {1, 3});
  CPrinterList from;
  fill(from, {1, 2});
  // The merged records get the lowest free ids in turn: into holds 1 and 3, so the incoming p1
  // becomes 2 and p2 becomes 4. The two records named p1 both stay, because merging does not drop
  // equal names.
  into.MergePrinterList(from);
  EXPECT_EQ(namesInIdOrder(into), (std::vector<std::string>{"1:p1", "2:p1", "3:p3", "4:p2"}));
  into.MergePrinterList(into);  // into itself: nothing
  EXPECT_EQ(into.GetListSize(), 4u);

  CPrinterList sparse;
  fill(sparse, {2, 5, 9});
  // Renumbering closes the gaps without reordering: 2, 5, 9 become 1, 2, 3 while the names stay in
  // sequence.
  ASSERT_TRUE(sparse.RefreshPrinterId());
  EXPECT_EQ(namesInIdOrder(sparse), (std::vector<std::string>{"1:p2", "2:p5", "3:p9"}));

  CPrinterList copy;
  fill(copy, {7});
  copy.Copy(sparse);
  // Copying a list onto itself must keep its records; clearing the target before reading the
  // source would empty it. The comparison below also shows that the earlier record 7 was replaced.
  copy.Copy(copy);
  EXPECT_EQ(namesInIdOrder(copy), namesInIdOrder(sparse));
}

TEST(PrinterList, AbsentIdsChangeNothing) {
  CPrinterList list;
  fill(list, {1});
  // The outputs start with recognisable values, so a failed lookup that writes to them, or a
  // reader callback run for an absent id, shows up as a changed text.
  CBasePrinterInfo out = printer("caller's");
  EXPECT_FALSE(list.GetPrinterInfo(2, out));
  EXPECT_EQ(out.DisplayName(), "caller's");
  std::string text = "kept";
  EXPECT_FALSE(list.GetPortName(2, text));
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(list.ReadPrinterInfo(2, [&](const CBasePrinterInfo& record) { text = record.DisplayName(); }));
  EXPECT_EQ(text, "kept");
  // The same callback on a present id proves that it can change the text, which gives the "kept"
  // checks above their meaning.
  EXPECT_TRUE(list.ReadPrinterInfo(1, [&](const CBasePrinterInfo& record) { text = record.DisplayName(); }));
  EXPECT_EQ(text, "p1");
  EXPECT_FALSE(list.SetPrinterInfo(2, out));
  EXPECT_FALSE(list.SelectPrinter(2, true));
  EXPECT_FALSE(list.Delete(2));
  EXPECT_EQ(namesInIdOrder(list), (std::vector<std::string>{"1:p1"}));
}

TEST(PrinterList, DuplicateFlagsCompareMacAddressesIgnoringCase) {
  struct Case {
    const char* macA;
    const char* portA;
    const char* macB;
    const char* portB;
    uint32_t expected;  // both records' flags
  };
  // Matching ports count only alongside matching MAC addresses, and two empty addresses are no
  // match, so the third case expects no flag although its ports are equal. The port comparison
  // ignores case too, as the second case shows.
  const Case cases[] = {
      {"02:00:5E:00:00:0A", "10.0.0.1", "02:00:5e:00:00:0a", "10.0.0.2", DUPLICATE_SAME_MAC},
      {"02:00:5E:00:00:0A", "printer.local", "02:00:5e:00:00:0a", "PRINTER.local",
       DUPLICATE_SAME_MAC | DUPLICATE_SAME_MAC_AND_PORT},
      {"", "10.0.0.1", "", "10.0.0.1", 0},
      {"02:00:5e:00:00:0a", "10.0.0.1", "02:00:5e:00:00:0b", "10.0.0.1", 0},
  };
  for (const Case& c : cases) {
    CPrinterList list;
    CBasePrinterInfo a = printer("a", c.macA, c.portA);
    // The not-reached bit must survive the check, while the same-MAC-and-port bit is worked out
    // afresh. Only this record gets preset bits, so the two expectations below differ by the
    // not-reached bit.
    a.SetDuplicationInfo(DUPLICATE_NOT_REACHED | DUPLICATE_SAME_MAC_AND_PORT);  // a stale bit goes
    CBasePrinterInfo b = printer("b", c.macB, c.portB);
    list.Add(a);
    list.Add(b);
    list.CheckDuplicatePrinters();
    const std::vector<CBasePrinterInfo> records = list.GetPrinterInfoList();
    EXPECT_EQ(records[0].DuplicationInfo(), c.expected | DUPLICATE_NOT_REACHED) << c.macA << " " << c.portA;
    EXPECT_EQ(records[1].DuplicationInfo(), c.expected) << c.macB << " " << c.portB;
  }
}

TEST(PrinterList, ApplicationCalibrationAndDriverFlags) {
  struct Case {
    bool extended;
    const char* services;
    uint32_t before;
    bool calibration;
    bool v4;
    uint32_t expected;
  };
  // The application flag is expected when either extended support or the joblog service is
  // missing. The first case starts with that flag set and expects 0, so the setter has to clear as
  // well as set.
  const Case cases[] = {
      {true, "print,joblog", DUPLICATE_NOT_FOR_APPLICATION, true, false, 0},
      {false, "print,joblog", 0, true, false, DUPLICATE_NOT_FOR_APPLICATION},
      {true, "print", 0, true, false, DUPLICATE_NOT_FOR_APPLICATION},
      // A printer that was not reached is not marked for lacking the job log.
      {true, "", DUPLICATE_NOT_REACHED, true, false, DUPLICATE_NOT_REACHED},
      {true, "joblog", DUPLICATE_V4_DRIVER, false, true, DUPLICATE_V4_DRIVER | DUPLICATE_NO_CALIBRATION},
  };
  for (const Case& c : cases) {
    CPrinterList list;
    CBasePrinterInfo record = printer("p");
    record.SetExtendedQoltSupported(c.extended);
    record.SetSupportQoltService(c.services);
    record.SetDuplicationInfo(c.before);
    record.SetCalibrationAvailable(c.calibration);
    record.SetV4DriverBlocked(c.v4);
    list.Add(record);
    // All three setters run on the same record, so each must leave the bits of the others alone;
    // the last case ends with two of them set together.
    EXPECT_TRUE(list.SetDuplicateNotSupportForApplication());
    EXPECT_TRUE(list.SetDuplicateV4Driver());
    EXPECT_TRUE(list.SetDuplicateNotSupportCalibration());
    EXPECT_EQ(list.GetPrinterInfoList()[0].DuplicationInfo(), c.expected) << c.services;
  }
}

TEST(PrinterRecord, DisplayNameKeepsAtMost255Utf16UnitsOfWholeCharacters) {
  const std::string smile = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const std::string kanji = "\xE5\x8D\xB0";      // one
  struct Case {
    std::string given;
    std::string kept;
  };
  // The limit counts UTF-16 units, not bytes. 254 letters plus the emoji make 256 units, so the
  // whole emoji goes rather than half a surrogate pair; 253 plus the emoji make exactly 255, so
  // just the "b" goes. 255 kanji are 765 bytes and still fit.
  const Case cases[] = {
      {std::string(300, 'a'), std::string(255, 'a')},
      {std::string(255, 'a'), std::string(255, 'a')},
      {std::string(254, 'a') + smile, std::string(254, 'a')},
      {std::string(253, 'a') + smile + "b", std::string(253, 'a') + smile},
      {[&] {
         std::string s;
         for (int i = 0; i < 256; ++i) s += kanji;
         return s;
       }(),
       [&] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += kanji;
         return s;
       }()},
  };
  for (const Case& c : cases) {
    CBasePrinterInfo record;
    record.SetDisplayName(c.given);
    EXPECT_EQ(record.DisplayName(), c.kept) << c.given.size();
  }
}

TEST(PrinterRecord, SupportedServicesAreBareCommaSeparatedNames) {
  CBasePrinterInfo record;
  const char* names[] = {"media", "print", "joblog"};
  // This overload joins an array of names with commas; the count must match the array's length.
  record.SetSupportQoltService(names, 3);
  EXPECT_EQ(record.SupportQoltService(), "media,print,joblog");
  EXPECT_TRUE(record.IsSupportTargetService("PRINT"));
  EXPECT_TRUE(record.IsSupportJoblog());
  // Setting the list again replaces it, so joblog is gone. The space stays part of the second
  // name, and " print" does not match "print".
  record.SetSupportQoltService("media, print");
  EXPECT_FALSE(record.IsSupportTargetService("print"));
  EXPECT_FALSE(record.IsSupportJoblog());
}

TEST(PrinterList, ALockedListIsSharedByThreads) {
  CPrinterList list;
  // The lock is set up before any thread starts, so no thread can reach the list without it.
  ASSERT_TRUE(list.InitLock());
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        CBasePrinterInfo record = printer("p");
        list.Add(record);
        // Selects by the id that Add wrote into this thread's own record. If two threads were
        // given the same id, fewer records would end up selected.
        list.SelectPrinter(record.PrinterId(), true);
        // The result is dropped on purpose: the call puts a sorted read among the other threads'
        // writes.
        list.GetPrinterIdsWithSortDisplayName();
      }
    });
  // Every thread must be joined before the list is read and before the captured locals go out of
  // scope.
  for (std::thread& thread : threads) thread.join();
  const std::vector<uint32_t> ids = list.GetSelectedPrinterIds();
  // 4 threads times 50 additions must give 200 distinct ids. With the last id also 200, the ids
  // run from 1 to 200 without a gap.
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).size(), size_t{kThreads * kEach});
  EXPECT_EQ(ids.back(), uint32_t{kThreads * kEach});
}

}  // namespace
}  // namespace velmora::printerlist::test
