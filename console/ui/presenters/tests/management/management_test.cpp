// The printer-management presenter over a real managed list model (list files through the real
// XML parser plug-in) with recording windows: status remarks, apply and its blocking rules,
// export and import, removal, the detail setting, and searches through a stand-in discovery
// plug-in, including windows closed while their search runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "AppSpec/AppSpec.h"
#include "CommonUtil/Localizer.h"
#include "Logger/test_logger.h"
#include "console/presenters/FoundPrinters.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVPrinterManagementPresenter.h"
#include "console/presenters/PrinterListTransfer.h"
#include "console/testing/RecordingPrinterManagementViews.h"
#include "platform/fake_ui.h"
#include "test_env.h"

namespace velmora::console::test {
namespace {

using velmora::console::testing::RecordingManagementView;
using velmora::console::testing::RecordingRegisterView;
using velmora::console::testing::RecordingSettingView;
using velmora::console::testing::RecordingUsage;
using velmora::console::testing::ScriptedManagementWindows;

class ListVersionSpec : public CAppSpec {
 public:
  std::string SupportPrinterListVersion() const override { return "1.0.0"; }
};

CBasePrinterInfo Printer(const std::string& name, const std::string& port, const std::string& type = "ipv4",
                         const std::string& mac = "", uint32_t flags = 0) {
  CBasePrinterInfo printer;
  printer.SetDisplayName(name);
  printer.SetPortName(port);
  printer.SetPortType(type);
  printer.SetMacAddress(mac.empty() ? "02:00:5E:00:01:" + std::to_string(port.size() % 90 + 10) : mac);
  printer.SetModelName("VZ-P9500");
  printer.SetSerialNo("S-" + name);
  printer.SetDuplicationInfo(flags);
  printer.SetCalibrationAvailable(true);
  return printer;
}

std::string ListFile(const std::string& version, const std::string& printers) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mngprinter version=\"" + version +
         "\"><app_info key=\"OV\"/><printer_list>" + printers + "</printer_list></mngprinter>\n";
}

std::string ListRecord(const std::string& name, const std::string& port, const std::string& type = "ipv4") {
  return "<printer><name><![CDATA[" + name +
         "]]></name><model_name>VZ-P9500</model_name><serial_number>S1</serial_number>"
         "<mac_address>02:00:5E:00:00:0" +
         std::to_string(port.size() % 10) + "</mac_address><port type=\"" + type + "\" option=\"0\">" + port +
         "</port></printer>";
}

// The presenter is given pointers to the windows, the usage recorder and the spec, and works on
// the model. It is declared last so that it is destroyed first, while all of these still exist;
// keep new collaborators above it.
class Management : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the path is set here; no file is written. Tests take the file's existence as the proof
    // that an apply really saved.
    model.SetMasterPrinterListFile(MasterFile());
    presenter.SetWindows(&windows);
    presenter.SetUsage(&usage);
    presenter.SetAppSpec(&spec);
    presenter.SetDefaultsIdentifier("velmora.management.test");
  }
  static std::string MasterFile() { return (velmora::test::currentTestRoot() / "managed.xml").string(); }
  // The managed list holds these printers and the panel's work list is a copy of it.
  void Manage(const std::vector<CBasePrinterInfo>& printers) {
    CPrinterList list;
    // Each printer is copied before it is added, so the caller's vector stays as it was.
    for (CBasePrinterInfo printer : printers) list.Add(printer);
    model.ChangeCurrentPrinterList(list);
    // Has to follow the change of the model: the setup takes the copy, so the other order would
    // leave the work list with the former printers.
    presenter.setupPrinterManagementWithDelegate(&view);
  }
  // Keeps the order of the list, so a comparison of ports checks the order of the printers as well
  // as which ones are there.
  std::vector<std::string> Ports(const CPrinterList* list) {
    std::vector<std::string> ports;
    for (const CBasePrinterInfo& printer : list->GetPrinterInfoList()) ports.push_back(printer.PortName());
    return ports;
  }
  std::string Write(const std::string& name, const std::string& content) {
    const std::string path = (velmora::test::currentTestRoot() / name).string();
    velmora::test::writeFile(path, content);
    return path;
  }

  velmora::platform::testing::FakeUi ui;
  velmora::logger::test::ScopedTestLogger log;
  ListVersionSpec spec;
  CMngPrinterListModel model{nullptr};
  ScriptedManagementWindows windows;
  RecordingUsage usage;
  RecordingManagementView view;
  OVPrinterManagementPresenter presenter{model, 1, 3000, 1};
};

TEST(PrinterStatusToDisplay, CodesFromFlagsAndTheThreeConditions) {
  velmora::logger::test::ScopedTestLogger log;
  struct Case {
    int32_t flags;
    bool notMismatch, calibration, nicError;
    int code;
  };
  // The rows fix the order of precedence. With 0x1000 the network error decides between 6 and 5;
  // 0x2000 gives 6 without it. Bit 0x4 alone gives 4, together with bit 0x1 it gives 3. A mismatch
  // gives 7 and outranks 0x200 and missing calibration, but 0x100 and 0x5 outrank the mismatch.
  const Case cases[] = {
      {0, true, true, false, 0},
      {0, true, false, false, 1},
      {0x200, true, true, false, 1},
      {0x1000 | 0x100, true, true, true, 6},  // a failed index update wins over everything
      {0x1000 | 0x100, true, true, false, 5},
      {0x2000 | 0x100, true, true, false, 6},
      {0x100, true, true, false, 2},
      {0x5, true, true, false, 3},
      {0x4, true, true, false, 4},
      {0x4 | 0x200, true, true, false, 4},
      {0, false, true, false, 7},      // mismatch alone
      {0x100, false, true, false, 2},  // mismatch does not hide an unsupported printer
      {0x200, false, false, false, 7},
      {0x5, false, true, false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPrinterStatusToDisplay(c.flags, c.notMismatch, c.calibration, c.nicError), c.code)
        << std::hex << c.flags << " notMismatch=" << c.notMismatch << " calibration=" << c.calibration;
  // Checked before the call below, so the record found afterwards can only come from that call and
  // not from a case in the table.
  EXPECT_FALSE(log.logged("dupflag = 0x8"));
  // A flag the function has no code for counts as no remark, but leaves a trace in the log.
  EXPECT_EQ(GetPrinterStatusToDisplay(0x8, true, true, false), 0);
  EXPECT_TRUE(log.logged("dupflag = 0x8"));
}

TEST_F(Management, TheRowsCarryTheRemarkAndThePrinterTextAsGiven) {
  // The name holds markup, an ampersand and a format placeholder. It must come out unchanged, so
  // the row text may be neither escaped nor used as a format string on its way to the view.
  CBasePrinterInfo mismatched = Printer("<b>Lab</b> & %@", "10.0.0.5");
  mismatched.SetMismatch(true);
  CBasePrinterInfo blocked = Printer("usb one", "usb1", "usb", "", 0x1000);
  Manage({mismatched, blocked, Printer("plain", "10.0.0.6")});
  presenter.refreshPrinterManagementUIWithDelegate(&view);
  ASSERT_EQ(view.rows.size(), 3u);
  EXPECT_EQ(view.rows[0].printerName, "<b>Lab</b> & %@");
  EXPECT_EQ(view.rows[0].status, localizedString("IDS_MSG_OV108"));
  // The remark for 0x1000 is put together from two texts, the second with the port name filled in
  // for its placeholder.
  EXPECT_EQ(view.rows[1].status,
            localizedString("IDS_MSG_OV100") +
                velmora::commonutil::formatWithObjects(localizedString("IDS_MSG_OV087"), {"usb1"}));
  EXPECT_EQ(view.rows[2].status, "");
  // The same arguments give the same derived address, so a second Printer call serves as the
  // expected value.
  EXPECT_EQ(view.rows[2].macAddr, Printer("plain", "10.0.0.6").MacAddress());
}

TEST_F(Management, ApplyBlocksOnDuplicatesAndUncheckedPrintersAndSavesOtherwise) {
  struct Case {
    const char* name;
    std::vector<CBasePrinterInfo> printers;
    bool applies;
    std::vector<int> messages;
  };
  // Given explicitly because the two duplicate cases need equal addresses whatever their ports
  // are.
  const std::string mac = "02:00:5E:00:00:44";
  // The messages are the codes the window records: 3 for duplicates, 4 for an unsupported printer,
  // 5 for a check that blocked or failed. Missing calibration (0x200) gets a remark in the list
  // but does not stop the apply.
  const Case cases[] = {
      {"calibration unavailable only", {Printer("a", "10.0.0.1", "ipv4", "", 0x200)}, true, {}},
      {"same MAC, other port",
       {Printer("a", "10.0.0.1", "ipv4", mac), Printer("b", "10.0.0.2", "ipv4", mac)},
       false,
       {3}},
      {"same MAC, same port",
       {Printer("a", "10.0.0.1", "ipv4", mac), Printer("b", "10.0.0.1", "ipv4", mac)},
       false,
       {3}},
      {"unsupported", {Printer("a", "10.0.0.1", "ipv4", "", 0x100)}, false, {4}},
      {"blocked by the driver check", {Printer("a", "usb1", "usb", "", 0x1000)}, false, {5}},
      {"check failed", {Printer("a", "10.0.0.1", "ipv4", "", 0x2000)}, false, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case saves the file; without the removal the later cases, which must not save,
    // would find it there.
    std::filesystem::remove(MasterFile());
    // A presenter of its own for each case, so that the updated flag set by the case that applies
    // does not carry over to those that are refused.
    OVPrinterManagementPresenter fresh(model, 1, 3000, 1);
    RecordingManagementView window;
    // Emptied before the setup, so the work list starts empty and the printers added below make it
    // differ from the managed list. An unchanged list would close without saving and prove
    // nothing.
    model.ClearCurrentPrinterList();
    fresh.setupPrinterManagementWithDelegate(&window);
    for (CBasePrinterInfo printer : c.printers) fresh.workPrinterList()->Add(printer);
    // Runs once all printers are in, because a duplicate shows only against the rest of the list.
    // The same-MAC cases carry no flags of their own and depend on this check.
    fresh.workPrinterList()->CheckDuplicatePrinters();
    EXPECT_EQ(fresh.applyCurrentPrinterListWithDelegate(&window), c.applies);
    EXPECT_EQ(window.messages, c.messages);
    EXPECT_EQ(fresh.isPrinterListUpdated(), c.applies);
    EXPECT_EQ(std::filesystem::exists(MasterFile()), c.applies);
    if (c.applies) {
      // A second model reads the file back, so the comparison covers what was written to disk and
      // not what the first model still holds in memory.
      CMngPrinterListModel reread(nullptr);
      reread.SetMasterPrinterListFile(MasterFile());
      ASSERT_EQ(reread.LoadPrinterList(), 0);
      EXPECT_EQ(Ports(reread.GetCurrentPrinterList()), Ports(fresh.workPrinterList()));
    }
  }
}

TEST_F(Management, AnUnchangedListClosesWithoutSavingAndACancelledChangeAsksFirst) {
  Manage({Printer("a", "10.0.0.1"), Printer("b", "10.0.0.2")});
  // True means the window may close, not that something was saved; the two checks after it tell
  // these apart.
  EXPECT_TRUE(presenter.applyCurrentPrinterListWithDelegate(&view));
  EXPECT_FALSE(presenter.isPrinterListUpdated());
  EXPECT_FALSE(std::filesystem::exists(MasterFile()));
  EXPECT_TRUE(presenter.cancelApplyPrinterListWithDelegate(&view));
  EXPECT_TRUE(view.confirmations.empty());

  // Ids count from 1, so 2 is printer b. The removal acts on the printers selected in the
  // presenter, hence the selection comes first.
  presenter.selectManagementPrinterAtPrinterID(2, true, &view);
  view.confirmationAnswers = {true};
  presenter.removePrinterWithDelegate(&view);
  EXPECT_EQ(Ports(presenter.workPrinterList()), std::vector<std::string>{"10.0.0.1"});
  view.confirmationAnswers = {false};
  // The user declines to drop the change, so the answer is false and the window stays open.
  EXPECT_FALSE(presenter.cancelApplyPrinterListWithDelegate(&view));
  // Question 0 belongs to the removal and question 2 to the cancel. The earlier cancel of the
  // unchanged list added none.
  EXPECT_EQ(view.confirmations, (std::vector<int>{0, 2}));
}

TEST_F(Management, ASaveThatFailsKeepsTheManagedListAndSaysSo) {
  Manage({Printer("a", "10.0.0.1")});
  // The folder does not exist, so the write fails. The path is changed after Manage, which leaves
  // the managed list itself intact.
  model.SetMasterPrinterListFile(
      (velmora::test::currentTestRoot() / "no-such-folder" / "managed.xml").string());
  CBasePrinterInfo added = Printer("b", "10.0.0.2");
  presenter.workPrinterList()->Add(added);
  EXPECT_FALSE(presenter.applyCurrentPrinterListWithDelegate(&view));
  EXPECT_EQ(view.messages, std::vector<int>{0});
  // The work list holds two printers by now, the managed list still one: a failed save must not
  // let the two drift apart from the file.
  EXPECT_EQ(Ports(model.GetCurrentPrinterList()), std::vector<std::string>{"10.0.0.1"});
  EXPECT_FALSE(presenter.isPrinterListUpdated());
}

TEST_F(Management, RemovingAsksAndRenumbers) {
  Manage({Printer("a", "10.0.0.1"), Printer("b", "10.0.0.2"), Printer("c", "10.0.0.3")});
  presenter.selectManagementPrinterAtPrinterID(1, true, &view);
  // A single scripted answer, used up by the first removal. The second call finds none left, and
  // the recording view then agrees.
  view.confirmationAnswers = {false};
  presenter.removePrinterWithDelegate(&view);
  EXPECT_EQ(presenter.workPrinterList()->GetListSize(), 3u);
  presenter.removePrinterWithDelegate(&view);
  // The ids close up after the removal: b moves from 2 to 1 and c from 3 to 2. An id kept from
  // before a removal may therefore name another printer.
  EXPECT_EQ(presenter.workPrinterList()->GetPrinterIds(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(Ports(presenter.workPrinterList()), (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
  ASSERT_EQ(view.rows.size(), 2u);
}

TEST_F(Management, TheDetailSettingRefusesAnEmptyNameAndCutsALongOneAtACharacter) {
  Manage({Printer("a", "10.0.0.1"), Printer("b", "10.0.0.2")});
  // The detail setting works on the selected printer; it is not told an id.
  presenter.selectManagementPrinterAtPrinterID(2, true, &view);
  RecordingSettingView setting;
  presenter.setupPrinterDetailSettingWithDelegate(&setting);
  EXPECT_EQ(setting.printerName, "b");
  EXPECT_EQ(setting.serialNumber, "S-b");
  // An empty name is refused with message 0, and the dialog has to stay open.
  EXPECT_FALSE(presenter.applyPrinterDetailSettingWithDelegate(&setting, ""));
  EXPECT_EQ(setting.messages, std::vector<int>{0});
  struct Case {
    std::string unit;
  };
  // Characters of one, two and four UTF-8 bytes, 300 of each, all past the limit. The two-byte one
  // is kept 255 times, which is 510 bytes, so the limit does not count bytes. The four-byte one is
  // kept 127 times, 254 units; one more would make 256.
  for (const Case& c : {Case{"a"}, Case{"\xC3\xA9"}, Case{"\xF0\x9F\x96\xA8"}}) {
    std::string name;
    for (int i = 0; i < 300; ++i) name += c.unit;
    // A name that is too long is shortened and accepted, unlike the empty one.
    EXPECT_TRUE(presenter.applyPrinterDetailSettingWithDelegate(&setting, name));
    CBasePrinterInfo stored;
    ASSERT_TRUE(presenter.workPrinterList()->GetPrinterInfo(2, stored));
    // 255 UTF-16 units: a character outside the basic plane takes two, and is never split.
    const size_t units = c.unit.size() == 4 ? 127 : 255;
    std::string expected;
    for (size_t i = 0; i < units; ++i) expected += c.unit;
    EXPECT_EQ(stored.DisplayName(), expected) << c.unit.size();
  }
}

TEST_F(Management, ExportLeavesOutUsbAndIpv6PrintersAndSaysWhenNothingIsLeft) {
  Manage({Printer("usb", "usb1", "usb"), Printer("v6", "fe80::1", "ipv6")});
  presenter.exportWithDelegate(&view);
  // The question about leaving printers out comes first. Only then does the export find nothing
  // left, report message 10 and stop before the file dialog.
  EXPECT_EQ(view.confirmations, std::vector<int>{3});
  EXPECT_EQ(view.messages, std::vector<int>{10});
  EXPECT_TRUE(view.fileDialogs.empty());

  Manage({Printer("usb", "usb1", "usb"), Printer("lab", "10.0.0.7"), Printer("v6", "fe80::1", "ipv6")});
  // Assigned in place: the records of the first export go, while the address handed to the
  // presenter stays valid.
  view = RecordingManagementView();
  const std::string path = (velmora::test::currentTestRoot() / "export.xml").string();
  view.fileAnswers = {path};
  presenter.exportWithDelegate(&view);
  EXPECT_EQ(view.confirmations, std::vector<int>{3}) << "unchanged: no question about applying";
  EXPECT_EQ(view.fileDialogs, std::vector<int>{1});
  EXPECT_EQ(view.messages, std::vector<int>{9});
  CMngPrinterListModel reread(nullptr);
  // Import fills the search list and not the managed one, which is why the ports are read from
  // there.
  ASSERT_EQ(reread.Import(path.c_str()), 0);
  EXPECT_EQ(Ports(reread.GetSearchPrinterList()), std::vector<std::string>{"10.0.0.7"});
  // Two exports were started but one is counted: the one that had nothing to write adds no usage.
  EXPECT_EQ(usage.counters, std::vector<std::string>{"ExportPrinterList"});
}

TEST_F(Management, ExportOfAChangedListAppliesItFirstAndAFailedWriteIsReported) {
  Manage({Printer("lab", "10.0.0.7")});
  CBasePrinterInfo added = Printer("new", "10.0.0.8");
  presenter.workPrinterList()->Add(added);
  // The folder is missing, so the export fails after the list has been applied.
  view.fileAnswers = {(velmora::test::currentTestRoot() / "missing" / "export.xml").string()};
  presenter.exportWithDelegate(&view);
  // No answers are scripted, so the view agrees to both: leaving printers out (3) and applying the
  // change first (4).
  EXPECT_EQ(view.confirmations, (std::vector<int>{3, 4}));
  EXPECT_TRUE(presenter.isPrinterListUpdated());
  EXPECT_TRUE(std::filesystem::exists(MasterFile()));
  // The failed write gives message 1 but does not take back the apply; the master file and the
  // updated flag stay. The export is still counted below.
  EXPECT_EQ(view.messages, std::vector<int>{1});
  EXPECT_EQ(usage.counters, std::vector<std::string>{"ExportPrinterList"});

  view = RecordingManagementView();
  presenter.workPrinterList()->Delete(1);
  // Yes to leaving printers out, no to applying the change. The second answer ends the export.
  view.confirmationAnswers = {true, false};
  presenter.exportWithDelegate(&view);
  EXPECT_EQ(view.confirmations, (std::vector<int>{3, 4}));
  EXPECT_TRUE(view.fileDialogs.empty()) << "declined: nothing applied, no file asked for";
}

TEST_F(Management, ImportChecksTheFileAndItsVersion) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<int> messages;
    bool selectionShown;
  };
  const std::string records = ListRecord("a", "10.0.0.1") + ListRecord("b", "10.0.0.2");
  // Versions are held against 1.0.0. A lower one passes, a difference in the fourth part alone is
  // ignored, and a higher second part is refused. A version that cannot be read gives the same
  // message 6 as a file that is no list. A record with an unknown port type costs only itself:
  // message 7, and the selection still opens.
  const Case cases[] = {
      {"same version", ListFile("1.0.0", records), {}, true},
      {"older version", ListFile("0.9", records), {}, true},
      {"newer build only", ListFile("1.0.0.9", records), {}, true},
      {"newer version", ListFile("1.1.0", records), {6}, false},
      {"unreadable version", ListFile("1.0-beta", records), {6}, false},
      {"not a list", "<?xml version=\"1.0\"?><other/>", {6}, false},
      {"not XML", "<mngprinter", {6}, false},
      {"a record skipped", ListFile("1.0.0", records + ListRecord("c", "x", "serial")), {7}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view = RecordingManagementView();
    view.fileAnswers = {Write("import.xml", c.content)};
    bool shown = false;
    // Stands for the selection window and answers 0, a cancel, so no case merges printers into the
    // work list.
    windows.selection = [&](OVPrinterManagementPresenter*) {
      shown = true;
      return 0;
    };
    presenter.importWithDelegate(&view);
    EXPECT_EQ(view.messages, c.messages);
    EXPECT_EQ(shown, c.selectionShown);
    if (!c.selectionShown) {
      // The cases before read printers into this list, so a refused file must leave nothing of
      // them to select from.
      EXPECT_EQ(model.GetSearchPrinterList()->GetListSize(), 0u);
    }
  }
  view = RecordingManagementView();
  // A file that cannot be opened has a message of its own, 2, apart from the 6 for bad content.
  view.fileAnswers = {(velmora::test::currentTestRoot() / "absent.xml").string()};
  presenter.importWithDelegate(&view);
  EXPECT_EQ(view.messages, std::vector<int>{2});
}

TEST_F(Management, ImportedPrintersTickedInTheSelectionAreMergedWithoutAnySearch) {
  Manage({Printer("kept", "10.0.0.9")});
  view.fileAnswers = {Write(
      "import.xml", ListFile("1.0.0", ListRecord("<i>x</i>", "10.0.0.1") + ListRecord("b", "10.0.0.2")))};
  RecordingRegisterView selection;
  // Called from within the import, in place of the window: it sets up the selection view, ticks
  // the first printer and returns 1 for OK. The button must be off until something is ticked.
  windows.selection = [&](OVPrinterManagementPresenter* p) {
    p->setupPrinterManagementSelectionWithDelegate(&selection);
    EXPECT_EQ(selection.rows.size(), 2u);
    EXPECT_FALSE(selection.enabled);
    p->selectPrinterWithDelegate(&selection, true, selection.rows.at(0).printerID);
    EXPECT_TRUE(selection.enabled);
    return 1;
  };
  presenter.importWithDelegate(&view);
  EXPECT_TRUE(windows.progressTexts.empty()) << "no IPv6 printer: no interface-index search";
  EXPECT_EQ(Ports(presenter.workPrinterList()), (std::vector<std::string>{"10.0.0.9", "10.0.0.1"}));
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[1].printerName, "<i>x</i>");
  // The tick made in the selection window must not turn up as a selection in the management
  // window, where a removal would act on it.
  EXPECT_FALSE(view.rows[1].isSelected);
  EXPECT_FALSE(presenter.imported());
  EXPECT_EQ(usage.counters, std::vector<std::string>{"ImportPrinterList"});
}

TEST_F(Management, AnImportedIpv6PrinterTheSearchDoesNotFindIsMarkedAndBlocksOk) {
  // The fixture wires only its own presenter, so this one is connected by hand. It gets no usage
  // recorder and has to run without one.
  OVPrinterManagementPresenter importing(model, 1, 500, 0);
  importing.SetWindows(&windows);
  importing.SetAppSpec(&spec);
  importing.SetDefaultsIdentifier("velmora.management.test");
  model.ClearCurrentPrinterList();
  importing.setupPrinterManagementWithDelegate(&view);
  view.fileAnswers = {Write(
      "import.xml", ListFile("1.0.0", ListRecord("v6", "fe80::7", "ipv6") + ListRecord("v4", "10.0.0.7")))};
  RecordingRegisterView selection;
  windows.selection = [&](OVPrinterManagementPresenter* p) {
    p->setupPrinterManagementSelectionWithDelegate(&selection);
    for (const OVPrinterRow& row : selection.rows)
      p->selectPrinterWithDelegate(&selection, true, row.printerID);
    return 1;
  };
  importing.importWithDelegate(&view);
  // One IPv6 printer among the ticked ones is enough to start the search, with its progress text
  // shown once.
  EXPECT_EQ(windows.progressTexts, std::vector<std::string>{localizedString("IDS_MSG_OV105")});
  ASSERT_EQ(importing.workPrinterList()->GetListSize(), 2u);
  EXPECT_TRUE(importing.hasIPv6CommunicationError());
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.rows[0].status, localizedString("IDS_MSG_OV100") + localizedString("IDS_MSG_OV097"));
  EXPECT_EQ(view.rows[1].status, localizedString("IDS_MSG_OV007"))
      << "imported without calibration information";
  // The IPv6 printer whose search failed blocks the apply with message 5, the one used for failed
  // driver checks. The missing calibration of the IPv4 printer would not block it.
  EXPECT_FALSE(importing.applyCurrentPrinterListWithDelegate(&view));
  EXPECT_EQ(view.messages, std::vector<int>{5});
}

TEST_F(Management, TheCommunityNameLivesInTheUserDefaults) {
  EXPECT_EQ(presenter.getCommunityName(), "");
  // Returning 1 is OK, so the text written here is stored. The second dialog clears the text but
  // returns 0, and that edit must be dropped.
  windows.searchOption = [](std::string* name) {
    *name = "fleet-7f3a";
    return 1;
  };
  presenter.openSearchOption();
  EXPECT_EQ(presenter.getCommunityName(), "fleet-7f3a");
  windows.searchOption = [](std::string* name) {
    name->clear();
    return 0;
  };
  presenter.openSearchOption();
  EXPECT_EQ(presenter.getCommunityName(), "fleet-7f3a") << "cancelled";
  // Opening the dialog is what counts, so the cancelled one is in the list too.
  EXPECT_EQ(usage.counters, (std::vector<std::string>{"SearchOption", "SearchOption"}));
  // The community name works like a password for SNMP, so no log record may contain it.
  for (const std::string& record : log.records())
    EXPECT_EQ(record.find("fleet-7f3a"), std::string::npos) << record;
}

TEST_F(Management, SearchResultsReachTheWindowOnTheMainThread) {
  RecordingRegisterView window;
  presenter.setupPrinterManagementRegisterWithDelegate(&window);
  presenter.searchPrinterWithDelegate(&window, 1, "batch");
  EXPECT_EQ(window.clears, 1);
  // The reports are handed to the main thread, so its loop has to turn for the window to hear of
  // them. Waiting on the callback alone would leave the rows undelivered.
  ASSERT_TRUE(
      ui.mainThread->runUntil([&] { return presenter.searchCallback()->Done() && !window.searching; }));
  ui.mainThread->runPending();
  // A set, because the order in which printers answer is not part of the rule.
  std::set<std::string> ports;
  for (const OVPrinterRow& row : window.rows) ports.insert(row.port);
  EXPECT_EQ(ports, (std::set<std::string>{"10.0.0.1", "10.0.0.3"}));
  EXPECT_FALSE(window.enabled);
  presenter.selectPrinterWithDelegate(&window, true, window.rows.at(0).printerID);
  EXPECT_TRUE(window.enabled);

  // A second search empties the list and the window first.
  presenter.searchPrinterWithDelegate(&window, 1, "empty");
  EXPECT_EQ(window.clears, 2);
  EXPECT_TRUE(window.rows.empty());
  ASSERT_TRUE(ui.mainThread->runUntil([&] { return presenter.searchCallback()->Done(); }));
  // The window is a local of this test, so the search has to be over before it goes out of scope.
  presenter.endSearchForClosingWindow();
}

// Once a search has ended the register window is told what it came to: what was found and how
// much of it is registered already, that nothing answered there, that only devices that cannot be
// managed answered, that answers were lost, or that the search could not run and why.
TEST_F(Management, EverySearchEndSaysWhatItCameTo) {
  using commonutil::formatWithObjects;
  Manage({Printer("1", "10.0.0.1")});  // the stand-in's first printer (serial S-1) is managed
  const std::string noneAt =
      "No printer answered at %@. Check the address and the SNMP community name "
      "(Search Options...).";
  // Pins the wording itself. The table below formats this text, and a missing entry would
  // otherwise compare equal to itself.
  ASSERT_EQ(localizedString("IDS_MSG_SEARCH_NONE_AT"), noneAt);
  const struct {
    const char* address;
    std::string outcome;
  } cases[] = {
      {"batch", "Printers found: 2. Registered already: 1."},
      {"empty", formatWithObjects(noneAt, {"empty"})},
      {"result:4", localizedString("IDS_MSG_SEARCH_NOT_MANAGEABLE")},
      {"result:5", localizedString("IDS_MSG_SEARCH_NO_AVAHI")},
      {"result:6", formatWithObjects(localizedString("IDS_MSG_SEARCH_FOUND"), {"0"}) +
                       localizedString("IDS_MSG_SEARCH_LOST")},
      {"result:261", localizedString("IDS_MSG_SEARCH_COMMUNITY")},
      {"result:260", localizedString("IDS_MSG_SEARCH_COMMUNITY")},
      {"result:7", localizedString("IDS_MSG_SEARCH_COMMUNITY_SETTING")},
      {"result:257", localizedString("IDS_MSG_SEARCH_FAILED")},
      {"result:3", localizedString("IDS_MSG_SEARCH_FAILED")},
  };
  // One window serves all searches, so each outcome has to replace the one before.
  RecordingRegisterView window;
  presenter.setupPrinterManagementRegisterWithDelegate(&window);
  EXPECT_EQ(window.outcome, "") << "before the first search";
  for (const auto& c : cases) {
    presenter.searchPrinterWithDelegate(&window, 1, c.address);
    ASSERT_TRUE(
        ui.mainThread->runUntil([&] { return presenter.searchCallback()->Done() && !window.searching; }));
    ui.mainThread->runPending();
    EXPECT_EQ(window.outcome, c.outcome) << c.address;
  }
  presenter.searchPrinterWithDelegate(&window, 4, "");  // the stand-in waits for the cancel
  EXPECT_EQ(window.outcome, "") << "while a search runs";
  presenter.endSearchForClosingWindow();
}

// A found printer is marked when the managed list holds it: at the same port, unless its serial
// number says another printer answers there now, or under another port with its model and serial.
TEST_F(Management, FoundPrintersRegisteredAlreadyAreMarked) {
  CBasePrinterInfo overIpv6 = Printer("1", "fe80::3", "ipv6");
  overIpv6.SetModelName("VZ-P7500");  // the stand-in's 10.0.0.3
  // Sits at the port of a found printer, but its serial is S-other and not S-1, so the equal port
  // must not mark the row.
  CBasePrinterInfo replaced = Printer("other", "10.0.0.1");
  const struct {
    std::vector<CBasePrinterInfo> managed;
    std::vector<std::string> marked;  // ports of the marked rows
  } cases[] = {
      {{Printer("1", "10.0.0.1")}, {"10.0.0.1"}},
      {{overIpv6}, {"10.0.0.3"}},
      {{replaced}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    // Replaces the managed list before the search, since found printers are marked against what is
    // managed then.
    Manage(c.managed);
    RecordingRegisterView window;
    presenter.setupPrinterManagementRegisterWithDelegate(&window);
    presenter.searchPrinterWithDelegate(&window, 1, "batch");
    ASSERT_TRUE(
        ui.mainThread->runUntil([&] { return presenter.searchCallback()->Done() && !window.searching; }));
    ui.mainThread->runPending();
    std::vector<std::string> marked;
    for (const OVPrinterRow& row : window.rows) {
      if (row.status.empty()) continue;
      EXPECT_EQ(row.status, localizedString("IDS_OV_REGISTERED"));
      marked.push_back(row.port);
    }
    EXPECT_EQ(marked, c.marked) << c.managed.size();
  }
  presenter.endSearchForClosingWindow();
}

// The checks of a registration read every printer's MAC address: a printer ticked twice (found
// over IPv4 and IPv6) or registered already is added once, the IPv4 one kept.
TEST(KeepOnePerPrinter, OnePrinterOneRecord) {
  CPrinterList managed;
  // Lower-case hex digits here, upper-case in the printer added again below: addresses are
  // compared without regard to case.
  CBasePrinterInfo known = Printer("known", "10.0.0.1", "ipv4", "02:00:5e:00:00:01");
  managed.Add(known);
  CPrinterList added;
  // The IPv6 record of the doubled printer comes before the IPv4 one, so keeping the first of a
  // pair would keep the wrong one.
  for (CBasePrinterInfo printer : {Printer("again", "fe80::1", "ipv6", "02:00:5E:00:00:01"),
                                   Printer("twice v6", "fe80::2", "ipv6", "02:00:5e:00:00:02"),
                                   Printer("twice v4", "10.0.0.2", "ipv4", "02:00:5e:00:00:02"),
                                   Printer("new", "10.0.0.3", "ipv4", "02:00:5e:00:00:03")})
    added.Add(printer);
  CBasePrinterInfo unread = Printer("unread", "10.0.0.4");
  unread.SetMacAddress("");  // its check failed: nothing says which printer it is
  added.Add(unread);
  // Returns how many were left out: "again", which is managed already, and "twice v6". The printer
  // without an address matches nothing and stays.
  EXPECT_EQ(KeepOnePerPrinter(added, managed), 2u);
  std::vector<std::string> ports;
  for (const CBasePrinterInfo& printer : added.GetPrinterInfoList()) ports.push_back(printer.PortName());
  EXPECT_EQ(ports, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.4"}));
  EXPECT_EQ(KeepOnePerPrinter(added, managed), 0u) << "nothing left to leave out";
}

TEST_F(Management, AWindowClosedWhileItsSearchRunsHearsNothingMore) {
  // Repeated because worker and closing window meet at a different moment each time; a single
  // round could miss a late report.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    RecordingRegisterView window;
    presenter.setupPrinterManagementRegisterWithDelegate(&window);
    presenter.searchPrinterWithDelegate(&window, 4, "");  // the stand-in waits for the cancel
    // Delivers what the start of the search has queued, so the count taken next covers it and a
    // later redraw can only come from after the close.
    ui.mainThread->runPending();
    const int redraws = window.redraws;
    presenter.endSearchForClosingWindow();
    // Closing has to wait for the search to end, not merely ask it to: both checks hold as soon as
    // the call returns.
    EXPECT_TRUE(presenter.searchCallback()->Done());
    EXPECT_FALSE(model.IsSearching());
    // Gives a report still in the queue its chance to run while the window object exists, so it
    // would show up in the count.
    ui.mainThread->runPending();
    EXPECT_EQ(window.redraws, redraws) << "a report reached the closed window";
  }
  // The wait for the search must end because the search did, not because the modal session ran out
  // of time.
  EXPECT_FALSE(ui.modalSessions.timedOut);
}

}  // namespace
}  // namespace velmora::console::test
