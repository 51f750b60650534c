// The managed printer list model without printers: the list file through the model, the obsolete
// reload, comparisons, the media merge, selection, and the printers chosen from a search.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "test_env.h"

namespace velmora::mngprinterlistmodel::test {
namespace {

CBasePrinterInfo printer(const std::string& mac, const std::string& type, const std::string& port) {
  CBasePrinterInfo record;
  record.SetDisplayName("p " + port);
  record.SetModelName("VZ-P9500");
  record.SetMacAddress(mac);
  record.SetPortType(type);
  record.SetPortName(port);
  record.SetPortOption("0");
  return record;
}

class PrinterListModel : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return (velmora::test::currentTestRoot() / name).string(); }
  CPrinterList& Current() { return *model.GetCurrentPrinterList(); }
  // Saves the printers as a list file at path.
  void WriteList(const std::string& path, const std::vector<CBasePrinterInfo>& printers) {
    CMngPrinterList file;
    for (CBasePrinterInfo p : printers) file.GetPrinterList()->Add(p);
    ASSERT_TRUE(file.Save(path.c_str(), true));
  }

  velmora::logger::test::ScopedTestLogger log;
  CMngPrinterListModel model{nullptr};
};

TEST_F(PrinterListModel, FileLoadReloadAndCompare) {
  EXPECT_EQ(model.LoadPrinterList(), 1) << "no path yet";
  const std::string path = Path("managed.xml");
  WriteList(path, {printer("02:00:5e:00:00:02", "ipv4", "10.0.0.2"),
                   printer("02:00:5e:00:00:03", "ipv6", "fe80::3")});
  model.SetMasterPrinterListFile(path);
  ASSERT_EQ(model.LoadPrinterList(), 0);
  EXPECT_EQ(model.GetCurrentPrinterIds(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(model.CmpPrinterListMemAndFile(), 0);

  // The same printers under other ids and with another port option compare equal.
  CPrinterList target;
  for (uint32_t id : {5u, 9u}) {
    CBasePrinterInfo p;
    Current().GetPrinterInfo(id == 5 ? 1 : 2, p);
    p.SetPrinterId(id);
    p.SetPortOption("262144");
    target.AddManual(p);
  }
  EXPECT_EQ(model.CmpPrinterListMemAndTarget(target), 0);
  CBasePrinterInfo changed;
  target.GetPrinterInfo(9, changed);
  changed.SetNicIndex(4);
  target.SetPrinterInfo(9, changed);
  EXPECT_EQ(model.CmpPrinterListMemAndTarget(target), 1);
  EXPECT_EQ(model.CmpPrinterListMemAndFile(Path("none.xml").c_str()), 5);

  std::filesystem::remove(path);
  model.SetPrinterListObsolete(true);
  EXPECT_EQ(Current().GetListSize(), 0u) << "reloaded from a file that is gone";
  EXPECT_TRUE(log.logged("LoadPrinterList() failed."));
}

// Consoles of one user save the same list file: each save takes in what the others saved since
// it last read the file, so no addition of any of them is lost.
TEST_F(PrinterListModel, ConcurrentSavesOfSeveralConsolesLoseNoAddition) {
  // The writers are processes, which the thread sanitizer does not watch, and its slowdown makes
  // eight of them saving at once wait past the save's bound for the lock.
  if (velmora::test::kUnderThreadSanitizer) GTEST_SKIP() << "processes, not threads, share the list here";
  constexpr int kConsoles = 8;
  constexpr int kAdditions = 40;
  const std::string path = Path("managed.xml");
  const bool allSaved = velmora::test::runInChildrenAtOnce(kConsoles, [&](int console) {
    CMngPrinterListModel own(nullptr);
    own.SetMasterPrinterListFile(path);
    const int loaded = own.LoadPrinterList();
    if (loaded != 0 && loaded != 5) return 10;
    for (int i = 0; i < kAdditions; ++i) {
      char mac[32];
      std::snprintf(mac, sizeof mac, "02:00:5e:00:%02x:%02x", console, i);
      CBasePrinterInfo added = printer(mac, "ipv4", mac);
      own.GetCurrentPrinterList()->Add(added);
      if (!own.SaveCurrentPrinterList(true)) return 11;
      // Consoles save at an operator's pace: a writer that took the lock again at once after
      // letting it go would keep the others, which look for it every 30 ms, waiting past the
      // save's 10 s bound on a slow (sanitized) build.
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return 0;
  });
  ASSERT_TRUE(allSaved);
  model.SetMasterPrinterListFile(path);
  ASSERT_EQ(model.LoadPrinterList(), 0);
  std::set<std::string> macs;
  for (const CBasePrinterInfo& p : Current().GetPrinterInfoList()) macs.insert(p.MacAddress());
  EXPECT_EQ(Current().GetListSize(), size_t{kConsoles * kAdditions});
  EXPECT_EQ(macs.size(), size_t{kConsoles * kAdditions});
}

// What another console removed or changed stays so; what this one changed is written.
TEST_F(PrinterListModel, SaveKeepsAnotherConsolesRemovalAndChange) {
  const std::string path = Path("managed.xml");
  WriteList(path, {printer("02:00:5e:00:00:01", "ipv4", "10.0.0.1"),
                   printer("02:00:5e:00:00:02", "ipv4", "10.0.0.2"),
                   printer("02:00:5e:00:00:03", "ipv4", "10.0.0.3")});
  model.SetMasterPrinterListFile(path);
  ASSERT_EQ(model.LoadPrinterList(), 0);

  CMngPrinterListModel other(nullptr);
  other.SetMasterPrinterListFile(path);
  ASSERT_EQ(other.LoadPrinterList(), 0);
  CPrinterList& others = *other.GetCurrentPrinterList();
  ASSERT_TRUE(others.Delete(1));
  CBasePrinterInfo renamed;
  ASSERT_TRUE(others.GetPrinterInfo(2, renamed));
  renamed.SetDisplayName("renamed");
  ASSERT_TRUE(others.SetPrinterInfo(2, renamed));
  ASSERT_TRUE(other.SaveCurrentPrinterList(true));

  CBasePrinterInfo added = printer("02:00:5e:00:00:04", "ipv4", "10.0.0.4");
  Current().Add(added);
  ASSERT_TRUE(Current().Delete(3));
  ASSERT_TRUE(model.SaveCurrentPrinterList(true));

  CMngPrinterListModel reader(nullptr);
  reader.SetMasterPrinterListFile(path);
  ASSERT_EQ(reader.LoadPrinterList(), 0);
  std::vector<std::string> names;
  for (const CBasePrinterInfo& p : reader.GetCurrentPrinterList()->GetPrinterInfoList())
    names.push_back(p.DisplayName());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"p 10.0.0.4", "renamed"}));
  EXPECT_EQ(model.CmpPrinterListMemAndFile(), 0) << "the saving console holds what it wrote";
}

// One record per printer (its MAC address, in any letter case): where two consoles saved one
// printer differently, the later save's record is the one kept; a printer only the other console
// changed keeps the other's change.
TEST_F(PrinterListModel, TwoConsolesSavingOnePrinterLeaveOneRecordOfTheLaterSave) {
  const auto rename = [](CPrinterList& list, const std::string& mac, const std::string& name) {
    for (const CBasePrinterInfo& p : list.GetPrinterInfoList())
      if (strcasecmp(p.MacAddress().c_str(), mac.c_str()) == 0) {
        CBasePrinterInfo changed = p;
        changed.SetDisplayName(name);
        list.SetPrinterInfo(p.PrinterId(), changed);
      }
  };
  const auto add = [](CPrinterList& list, const std::string& mac, const std::string& name) {
    CBasePrinterInfo added = printer(mac, "ipv4", "10.0.0.7");
    added.SetDisplayName(name);
    list.Add(added);
  };
  using Change = std::function<void(CPrinterList&)>;
  const struct {
    const char* name;
    Change other, mine;
    std::map<std::string, std::string> names;  // MAC address in lower case: display name
  } cases[] = {
      {"both register it",
       [&](CPrinterList& l) { add(l, "02:00:5e:00:00:07", "theirs"); },
       [&](CPrinterList& l) { add(l, "02:00:5E:00:00:07", "mine"); },
       {{"02:00:5e:00:00:01", "p 10.0.0.1"}, {"02:00:5e:00:00:07", "mine"}}},
      {"both rename it",
       [&](CPrinterList& l) { rename(l, "02:00:5e:00:00:01", "theirs"); },
       [&](CPrinterList& l) { rename(l, "02:00:5e:00:00:01", "mine"); },
       {{"02:00:5e:00:00:01", "mine"}}},
      {"one renames it, the other registers another",
       [&](CPrinterList& l) { rename(l, "02:00:5e:00:00:01", "theirs"); },
       [&](CPrinterList& l) { add(l, "02:00:5e:00:00:08", "added"); },
       {{"02:00:5e:00:00:01", "theirs"}, {"02:00:5e:00:00:08", "added"}}},
      {"one removes it, the other renames it",
       [&](CPrinterList& l) { l.Delete(l.GetPrinterIds()[0]); },
       [&](CPrinterList& l) { rename(l, "02:00:5e:00:00:01", "mine"); },
       {{"02:00:5e:00:00:01", "mine"}}},
      {"one renames it, the other leaves it",
       [&](CPrinterList& l) { rename(l, "02:00:5e:00:00:01", "theirs"); },
       [](CPrinterList&) {},
       {{"02:00:5e:00:00:01", "theirs"}}},
  };
  const std::string path = Path("managed.xml");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteList(path, {printer("02:00:5e:00:00:01", "ipv4", "10.0.0.1")});
    CMngPrinterListModel mine(nullptr);
    CMngPrinterListModel other(nullptr);
    for (CMngPrinterListModel* console : {&mine, &other}) {
      console->SetMasterPrinterListFile(path);
      ASSERT_EQ(console->LoadPrinterList(), 0);
    }
    c.other(*other.GetCurrentPrinterList());
    ASSERT_TRUE(other.SaveCurrentPrinterList(true));
    c.mine(*mine.GetCurrentPrinterList());
    ASSERT_TRUE(mine.SaveCurrentPrinterList(true));

    CMngPrinterListModel reader(nullptr);
    reader.SetMasterPrinterListFile(path);
    ASSERT_EQ(reader.LoadPrinterList(), 0);
    std::map<std::string, std::string> names;
    size_t records = 0;
    for (const CBasePrinterInfo& p : reader.GetCurrentPrinterList()->GetPrinterInfoList()) {
      std::string mac = p.MacAddress();
      std::transform(mac.begin(), mac.end(), mac.begin(), [](unsigned char ch) { return std::tolower(ch); });
      names[mac] = p.DisplayName();
      ++records;
    }
    EXPECT_EQ(records, names.size()) << "one record per printer";
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(mine.CmpPrinterListMemAndFile(), 0) << "the saving console holds what it wrote";
  }
}

// A save never replaces a list file it cannot read (another console's broken write, a file that
// is no managed list): what stood there is kept beside it as "<list>.bad".
TEST_F(PrinterListModel, ASaveKeepsAnUnreadableListFileAside) {
  const std::string path = Path("managed.xml");
  for (const char* unreadable : {"<mngprinter version=\"1.0\"><app_info key=\"OV\"/><printer_list>",
                                 "<?xml version=\"1.0\"?><other_list/>"}) {
    SCOPED_TRACE(unreadable);
    std::filesystem::remove(path + ".bad");
    WriteList(path, {printer("02:00:5e:00:00:01", "ipv4", "10.0.0.1")});
    model.SetMasterPrinterListFile(path);
    ASSERT_EQ(model.LoadPrinterList(), 0);
    velmora::test::writeFile(path, unreadable);
    CBasePrinterInfo added = printer("02:00:5e:00:00:02", "ipv4", "10.0.0.2");
    Current().Add(added);
    ASSERT_TRUE(model.SaveCurrentPrinterList(true));
    EXPECT_EQ(velmora::test::readFile(path + ".bad"), unreadable);
    EXPECT_TRUE(
        log.logged("the printer list " + path + " could not be read; it is kept as " + path + ".bad"));
    EXPECT_EQ(model.CmpPrinterListMemAndFile(), 0) << "this console's list is written";
  }
}

// Nothing but the list's lock file belongs beside the list: what else stands there is replaced,
// said once, and the save goes on; a link's target is never touched.
TEST_F(PrinterListModel, WhatIsNotALockFileAtTheListsLockIsReplacedOnce) {
  const std::string path = Path("managed.xml");
  const std::string lockPath = path + ".lock";
  const std::string elsewhere = Path("elsewhere");
  const struct {
    const char* kind;
    std::function<void()> plant;
  } cases[] = {
      {"a folder", [&] { std::filesystem::create_directory(lockPath); }},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0); }},
      {"a symbolic link",
       [&] {
         velmora::test::writeFile(elsewhere, "keep");
         std::filesystem::create_symlink(elsewhere, lockPath);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove(lockPath);
    WriteList(path, {printer("02:00:5e:00:00:01", "ipv4", "10.0.0.1")});
    CMngPrinterListModel own(nullptr);
    own.SetMasterPrinterListFile(path);
    ASSERT_EQ(own.LoadPrinterList(), 0);
    c.plant();
    const std::string said =
        "the lock file " + path + ".lock was " + c.kind + "; it is replaced by a lock file";
    // Two saves of the unchanged list: both succeed, the replacement is said once.
    EXPECT_TRUE(own.SaveCurrentPrinterList(true));
    EXPECT_TRUE(own.SaveCurrentPrinterList(true));
    size_t times = 0;
    for (const std::string& record : log.records()) times += record.find(said) != std::string::npos;
    EXPECT_EQ(times, 1u);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(lockPath)));
    EXPECT_EQ(own.CmpPrinterListMemAndFile(), 0);
  }
  EXPECT_EQ(velmora::test::readFile(elsewhere), "keep");
}

// A folder holding something is not removed: the save is refused and says why.
TEST_F(PrinterListModel, AFolderWithContentAtTheListsLockRefusesTheSave) {
  const std::string path = Path("managed.xml");
  WriteList(path, {printer("02:00:5e:00:00:01", "ipv4", "10.0.0.1")});
  model.SetMasterPrinterListFile(path);
  ASSERT_EQ(model.LoadPrinterList(), 0);
  velmora::test::writeFile(path + ".lock/kept", "kept");
  EXPECT_FALSE(model.SaveCurrentPrinterList(true));
  EXPECT_EQ(velmora::test::readFile(path + ".lock/kept"), "kept");
}

TEST_F(PrinterListModel, MediaMergeAndSelection) {
  CPrinterList list;
  for (CBasePrinterInfo p :
       {printer("02:00:5E:00:00:02", "ipv4", "1"), printer("02:00:5e:00:00:03", "ipv4", "2")})
    list.Add(p);
  model.ChangeCurrentPrinterList(list);
  model.MergeLastSelectedMedia({{"02:00:5e:00:00:02", "plain"}, {"02:00:5e:00:00:03", "film"}});
  const std::vector<CBasePrinterInfo> merged = Current().GetPrinterInfoList();
  EXPECT_EQ(merged[0].LastSelectedMedia(), "") << "keys are exact texts";
  EXPECT_EQ(merged[1].LastSelectedMedia(), "film");

  EXPECT_EQ(model.SelectPrinter(2), 0);
  EXPECT_EQ(model.SelectPrinter(7), 2);
  EXPECT_EQ(model.GetSelectedPrinterId(), (std::vector<uint32_t>{2}));
  model.ClearAllSelectedPrinter();
  EXPECT_TRUE(model.GetSelectedPrinterId().empty());
  EXPECT_FALSE(model.IsMismatchPrinter());
}

TEST_F(PrinterListModel, PrintersChosenFromASearchBecomeTheAddedList) {
  const std::string path = Path("import.xml");
  CBasePrinterInfo v6 = printer("02:00:5e:00:00:03", "ipv6", "fe80::3");
  WriteList(path,
            {printer("02:00:5e:00:00:02", "ipv4", "10.0.0.2"), v6, printer("02:00:5e:00:00:04", "usb", "u")});
  ASSERT_EQ(model.Import(path.c_str()), 0);
  CPrinterList& search = *model.GetSearchPrinterList();

  uint32_t result = 9;
  ASSERT_NE(model.GetAddedPrinterListWithCommunication(nullptr, nullptr, &result, false), nullptr);
  EXPECT_EQ(result, 0u) << "nothing selected: no pass";
  EXPECT_EQ(model.GetAddedPrinterList()->GetListSize(), 0u);

  search.SelectPrinter(1, true);
  EXPECT_FALSE(model.NetworkConnectionPrinterSelected(NETWORK_LEAVE_OUT_IPV4));
  EXPECT_TRUE(model.NetworkConnectionPrinterSelected(NETWORK_LEAVE_OUT_IPV6));
  search.SelectPrinter(2, true);
  EXPECT_TRUE(model.NetworkConnectionPrinterSelected(NETWORK_LEAVE_OUT_IPV4));

  // After an import the IPv6 printer is missing from the import search: its index cannot be
  // updated, and the next added list marks it so the checks leave it alone.
  ASSERT_EQ(model.UpdateSelectionPrinterNicIndex(NETWORK_LEAVE_OUT_IPV4), 0);
  const CPrinterList* added = model.GetAddedPrinterList(&result);
  ASSERT_NE(added, nullptr);
  const std::vector<CBasePrinterInfo> records = added->GetPrinterInfoList();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].DuplicationInfo(), 0u);
  EXPECT_EQ(records[1].PortType(), "ipv6");
  EXPECT_EQ(records[1].DuplicationInfo(), uint32_t{DUPLICATE_NOT_REACHED});
}

}  // namespace
}  // namespace velmora::mngprinterlistmodel::test
