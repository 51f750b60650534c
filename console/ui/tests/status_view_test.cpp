// The printer-status tab offscreen: sorting by every column with the selection kept, the column
// rebuild with the move and resize reports, availability of the commands, the printer
// information panel and the column preferences window.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest/QTest>

#include "CommonUtil/RunningJobs.h"
#include "console/presenters/Localized.h"
#include "console/presenters/StatusText.h"
#include "console/views/OVDeviceInfoWindowController.h"
#include "console/views/PreferencesWindow.h"
#include "platform/notifications.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "status_view_fixture.h"

namespace velmora::console::test {
namespace {

using velmora::platform::qt::testing::child;
using velmora::platform::qt::testing::processEvents;
using velmora::platform::qt::testing::ScriptedDialogRunner;
using velmora::platform::qt::testing::waitFor;

// One printer of the test fleet. Fill() puts name, port, product and serial into the managed list
// and sends the other five fields as a status answer, so a row gets its values in two steps.
struct Printer {
  const char* name;
  const char* port;
  const char* product;
  const char* serial;
  int icon;
  uint32_t occurred;
  const char* status;
  const char* location;
  const char* firmware;
};

// Distinct in every column, so each sort has one answer.
const Printer kPrinters[] = {
    {"printer 10", "127.0.0.5:80", "VZ-P9500", "S3", 3, 2, "b", "Room 2", "1.10"},
    {"printer 9", "127.0.0.2:80", "vz-p7500", "S1", 6, 0, "", "room 10", "1.9"},
    {"Printer 1", "127.0.0.4:80", "VZ-P7600", "S4", 1, 5, "a\nz", "Room 1", "1.02"},
    {"printer 2", "127.0.0.3:80", "VZ-P1000", "S2", 2, 1, "c", "", "2.0"},
};

// Adds a filled table of four printers and ways to read back what it shows. A test that needs the
// rows calls Fill() itself, so tests of the late answers or the preferences window can start from
// an untouched state.
class StatusView : public StatusViewTest {
 protected:
  // The order of the steps matters: the displayed columns are settled first, then the printer
  // list, then the header built from those settings, then the rows. The status answers come last,
  // because an answer for a printer without a row is dropped.
  void Fill() {
    auto items = runTimeInfo.GetPrinterStatusDispItems();
    for (auto& item : items) item.display = true;
    runTimeInfo.SetPrinterStatusDispItems(items);
    CPrinterList list;
    for (const Printer& p : kPrinters) {
      CBasePrinterInfo printer;
      printer.SetDisplayName(p.name);
      printer.SetPortName(p.port);
      printer.SetPortType("ipv4");
      printer.SetModelName(p.product);
      printer.SetSerialNo(p.serial);
      list.Add(printer);
    }
    listModel.ChangeCurrentPrinterList(list);
    view->updatePrinterStatusListHeader(presenter->createColumnHeaderInfo());
    presenter->updatePrinterStatusListViewItemWithDelegate(view.get());
    // Relies on printer IDs being given from 1 in list order, so ID 1 is kPrinters[0], "printer
    // 10", and ID 4 is kPrinters[3], "printer 2". The bound 4 has to follow the size of kPrinters.
    for (uint32_t id = 1; id <= 4; ++id) {
      const Printer& p = kPrinters[id - 1];
      view->updatePrinterStatusWithPresenter(*presenter,
                                             {id, p.icon, p.occurred, p.status, p.location, p.firmware});
    }
  }
  // Printer IDs from the top row to the bottom one. Comparing IDs instead of texts lets the same
  // check serve for every sorted column.
  std::vector<uint32_t> Order() const {
    std::vector<uint32_t> ids;
    for (const PrinterStatusRow& row : view->rows()) ids.push_back(row.printerID);
    return ids;
  }
  // Yields the header texts as they stand on screen from left to right. logicalIndex() turns each
  // screen position into the model's column, so a dragged column appears where it was dropped even
  // before the model is rebuilt.
  std::vector<std::string> ColumnIds() const {
    std::vector<std::string> ids;
    QHeaderView* header = view->tableView()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
      ids.push_back(view->tableView()
                        ->model()
                        ->headerData(header->logicalIndex(visual), Qt::Horizontal)
                        .toString()
                        .toStdString());
    return ids;
  }
  // Row number of the selection in the current sort order, or -1 when nothing is selected. The
  // number changes with each sort, so callers look up the printer ID in that row rather than
  // compare row numbers.
  int SelectedRow() const {
    const QModelIndexList rows = view->tableView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
  }
};

TEST_F(StatusView, SortByEachColumnKeepsTheSelection) {
  Fill();
  // The icons sent by Fill() are 3, 6, 1, 2, so sorting by icon now would give 3, 4, 1, 2. Finding
  // 1, 2, 3, 4 shows that the rows stayed where they were inserted.
  EXPECT_EQ(Order(), (std::vector<uint32_t>{1, 2, 3, 4})) << "status answers do not re-sort";
  view->tableView()->selectRow(view->tableView()->model()->rowCount() - 1);  // printer 4
  uint32_t selected = 0;
  ASSERT_TRUE(presenter->getSelectedPrinterId(&selected));
  EXPECT_EQ(selected, 4u);
  // Expected IDs from top to bottom. Names ignore case and compare numbers by value: Printer 1,
  // printer 2, printer 9, printer 10 gives 3, 4, 2, 1. Locations do the same, with the empty one
  // first and "Room 2" before "room 10". Firmware follows text order instead: 1.02, 1.10, 1.9, 2.0
  // gives 3, 1, 2, 4.
  struct Case {
    const char* column;
    std::vector<uint32_t> ascending;
  } cases[] = {
      {"printerName", {3, 4, 2, 1}}, {"port", {2, 4, 3, 1}},
      {"occurredNum", {2, 4, 1, 3}}, {"status", {2, 3, 1, 4}},
      {"productName", {4, 2, 3, 1}}, {"deviceLocation", {4, 3, 1, 2}},
      {"firmVersion", {3, 1, 2, 4}}, {"serialNumber", {2, 4, 1, 3}},
      {"icon", {3, 4, 1, 2}},  // the default sort's column, now behind the others
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    view->sortByColumn(c.column);
    EXPECT_EQ(Order(), c.ascending);
    // The column called "icon" sorts on the row's iconID, so its sort key differs from its column
    // name. For the other columns the two are the same.
    EXPECT_EQ(view->sortDescriptors().front().key, c.column == std::string("icon") ? "iconID" : c.column);
    EXPECT_TRUE(view->sortDescriptors().front().ascending);
    ASSERT_GE(SelectedRow(), 0);
    EXPECT_EQ(view->rows()[size_t(SelectedRow())].printerID, 4u) << "the selection follows its printer";
    view->sortByColumn(c.column);  // clicked again: descending
    // An exact reversal is a valid expectation only because no two printers share a value in any
    // column. A tie in kPrinters would leave the order of the tied rows to the earlier sort keys.
    std::vector<uint32_t> descending(c.ascending.rbegin(), c.ascending.rend());
    EXPECT_EQ(Order(), descending);
    EXPECT_EQ(view->rows()[size_t(SelectedRow())].printerID, 4u);
  }
  EXPECT_EQ(view->sortDescriptors().size(), 9u) << "each column once, the last clicked first";
  // The last case clicked was "icon", which is now in front. "serialNumber" was clicked just
  // before it and so comes second, which shows that earlier sorts are kept as the lower keys.
  EXPECT_EQ(view->sortDescriptors()[1].key, "serialNumber");
  ASSERT_TRUE(presenter->getSelectedPrinterId(&selected));
  EXPECT_EQ(selected, 4u);
}

// Filling the table with a fleet shows each printer's row as it comes, in the order the sort gives,
// without a re-sort and a reset of the whole table per row.
TEST_F(StatusView, AFleetFillsTheTableRowByRowInSortedOrder) {
  constexpr size_t kFleet = 300;
  CPrinterList list;
  for (size_t i = 0; i < kFleet; ++i) {
    CBasePrinterInfo printer;
    // 7919 and 300 have no common factor, so each number from 0 to 299 occurs exactly once, in
    // scattered order: i = 0, 1, 2, 3 gives 0, 119, 238, 57. Unique names leave one correct order,
    // and the scatter makes rows arrive in the middle of the table too.
    printer.SetDisplayName("printer " + std::to_string((i * 7919) % kFleet));
    printer.SetPortName("127.0.1." + std::to_string(i % 250) + ":" + std::to_string(80 + i));
    printer.SetPortType("ipv4");
    list.Add(printer);
  }
  listModel.ChangeCurrentPrinterList(list);
  view->updatePrinterStatusListHeader(presenter->createColumnHeaderInfo());
  // The sort is chosen while the table has no rows from this list yet, so each printer has to be
  // inserted at its sorted place.
  view->sortByColumn("printerName");
  // Both spies are created after the header and the sort are set, so resets caused by those steps
  // are not counted.
  QSignalSpy resets(view->tableView()->model(), &QAbstractItemModel::modelReset);
  QSignalSpy inserted(view->tableView()->model(), &QAbstractItemModel::rowsInserted);
  presenter->updatePrinterStatusListViewItemWithDelegate(view.get());
  EXPECT_EQ(resets.count(), 1) << "the old rows go in one reset, the new ones come without";
  // One signal per printer is required. Inserting several rows together would give the same table
  // but fewer signals.
  EXPECT_EQ(inserted.count(), int(kFleet));
  ASSERT_EQ(view->rows().size(), kFleet);
  std::vector<std::string> shown;
  for (const PrinterStatusRow& row : view->rows()) shown.push_back(row.printerName);
  view->sortByColumn("printerName");
  view->sortByColumn("printerName");  // descending and back: a full sort of the same rows
  std::vector<std::string> sorted;
  for (const PrinterStatusRow& row : view->rows()) sorted.push_back(row.printerName);
  EXPECT_EQ(shown, sorted);
  EXPECT_EQ(shown.front(), "printer 0");
  // Sorted as plain text, index 2 would hold "printer 10", right after "printer 0" and "printer
  // 1".
  EXPECT_EQ(shown[2], "printer 2") << "numbers by value";
}

// Tab moves the focus out of the table and leaves the selected printer alone; the arrows move the
// selection.
TEST_F(StatusView, TabLeavesTheTableAndArrowsMoveTheSelection) {
  Fill();
  view->show();
  // Qt gives keyboard focus only to a widget in an active window, and activation may arrive later
  // through the event loop. That is why the window is shown and activated first and hasFocus() is
  // polled before a key is sent.
  view->activateWindow();
  QTableView* table = view->tableView();
  table->selectRow(0);
  table->setFocus();
  ASSERT_TRUE(waitFor([&] { return table->hasFocus(); }));
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_EQ(SelectedRow(), 1);
  // With Qt's usual tab navigation in item views this key would step to the next cell and keep the
  // focus in the table. The selection is checked again afterwards because leaving must not move
  // it.
  QTest::keyClick(table, Qt::Key_Tab);
  EXPECT_TRUE(waitFor([&] { return !table->hasFocus(); }));
  EXPECT_EQ(SelectedRow(), 1);
  uint32_t selected = 0;
  ASSERT_TRUE(presenter->getSelectedPrinterId(&selected));
  EXPECT_EQ(selected, view->rows()[1].printerID);
}

TEST_F(StatusView, CellsShowPlainTextAndIconsForKnownIdsOnly) {
  Fill();
  // Gives the rows a known order for the index checks below: printer IDs 3, 4, 2, 1 in rows 0 to
  // 3. Row 0 is therefore "Printer 1" and row 2 is "printer 9".
  view->sortByColumn("printerName");
  QAbstractItemModel* model = view->tableView()->model();
  // Row 0 is "Printer 1": status "a\nz" is shown joined.
  EXPECT_EQ(model->data(model->index(0, 4)).toString(), "az");
  EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isNull()) << "service call";
  const int row9 = 2;  // "printer 9": icon 6
  EXPECT_EQ(view->rows()[row9].printerID, 2u);
  EXPECT_TRUE(model->data(model->index(row9, 0), Qt::DecorationRole).isNull());
  // 5 and 6 lie between ids that have a picture and yet have none themselves, while 0, 9 and 99
  // lie outside that range. Each must give a null image.
  for (int id : {5, 6, 0, 9, 99})
    EXPECT_TRUE(views::OVDeviceInfoWindowController::getStatusIconImageWithIconID(id).isNull()) << id;
  for (int id : {1, 2, 3, 4, 7, 8})  // 7 being read, 8 not read
    EXPECT_FALSE(views::OVDeviceInfoWindowController::getStatusIconImageWithIconID(id).isNull()) << id;
  // Columns are addressed by their place in the displayed order: 0 is the icon, 3 the occurrence
  // count and 4 the status text. These numbers hold because Fill() displays all nine columns.
  EXPECT_EQ(model->data(model->index(0, 3)).toString(), "5");
  // A printer whose status was not read has no count, not a 0.
  view->updatePrinterStatusWithPresenter(*presenter, {3, ovc_status::NotReadIcon, std::nullopt, "c", "", ""});
  EXPECT_EQ(model->data(model->index(0, 3)).toString(), "");
  EXPECT_FALSE(model->data(model->index(0, 0), Qt::DecorationRole).isNull()) << "not read";
  view->updatePrinterStatusWithPresenter(*presenter, {77, 1, 9, "<b>x</b>", "", ""});
  EXPECT_EQ(view->rows().size(), 4u) << "an update without a row changes nothing";

  // A column the settings name but the table does not know shows nothing, and says so once, not
  // for every cell at every repaint.
  std::vector<ColumnHeaderInfo> columns = presenter->createColumnHeaderInfo();
  columns.push_back({"remarks", "Remarks", 80});
  view->updatePrinterStatusListHeader(columns);
  // The unknown column was appended, so it is the last one, and the numbers of the columns before
  // it stay as they were.
  const int unknown = int(columns.size()) - 1;
  EXPECT_TRUE(model->data(model->index(0, unknown)).isNull());
  for (int paint = 0; paint < 3; ++paint)  // what three repaints of that column ask
    for (int row = 0; row < model->rowCount(); ++row) model->data(model->index(row, unknown));
  // The unknown column is read 13 times here, once above and then three times for each of four
  // rows, and exactly one log record may come of it. The full message text is compared, so other
  // records do not count.
  size_t said = 0;
  for (const std::string& record : log.records())
    if (velmora::logger::test::messageOf(record) == "illegal column identifier received. [remarks]") ++said;
  EXPECT_EQ(said, 1u);
}

TEST_F(StatusView, ColumnRebuildMoveAndResize) {
  Fill();
  QHeaderView* header = view->tableView()->horizontalHeader();
  ASSERT_EQ(header->count(), 9);
  EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed) << "the icon column keeps its width";
  EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Interactive);
  EXPECT_EQ(header->sectionSize(4), 500);
  // A column that is about to move is made the sorted one, so that the sort indicator can be
  // followed through the rebuild.
  view->sortByColumn("port");

  // "port" (visual 2) dragged right past "status": it takes status's order.
  header->moveSection(2, 4);
  ASSERT_TRUE(waitFor([&] { return ColumnIds()[4] == velmora::console::localizedString("IDS_OV002"); },
                      std::chrono::seconds(2)));
  // The move itself already puts the dragged title at position 4, which can satisfy the wait
  // above. Events are run once more before the stored order and the rebuilt columns are checked.
  processEvents(20);
  const auto items = runTimeInfo.GetPrinterStatusDispItems();
  // "port" goes from 2 to 4, and the columns it passed each move one place left, so "status" goes
  // from 4 to 3.
  EXPECT_EQ(OVMainPresenter::findDispItem("port", items)->order, 4u);
  EXPECT_EQ(OVMainPresenter::findDispItem("status", items)->order, 3u);
  // After a drag alone, logical column 2 would sit at visual position 4. Equal indexes show that
  // the columns were created anew in the stored order, so later code may use one number for both.
  for (int logical = 0; logical < header->count(); ++logical)
    EXPECT_EQ(header->visualIndex(logical), logical) << "rebuilt";
  EXPECT_TRUE(header->isSortIndicatorShown());
  EXPECT_EQ(header->sortIndicatorSection(), 4) << "the sorted column keeps its indicator";

  // The icon column is fixed in position: its drag is undone.
  const auto before = runTimeInfo.GetPrinterStatusDispItems();
  header->moveSection(0, 3);
  // Gives the view time to put the column back. The settings are compared as a whole afterwards,
  // because a drag that is undone must not leave a changed order behind.
  processEvents(50);
  EXPECT_EQ(header->visualIndex(0), 0);
  EXPECT_EQ(runTimeInfo.GetPrinterStatusDispItems(), before);
  EXPECT_FALSE(view->shouldReorderColumn(0, -1));
  EXPECT_FALSE(view->shouldReorderColumn(2, 0)) << "nor may a column be dropped onto it";
  EXPECT_TRUE(view->shouldReorderColumn(2, 3));

  // Section 1 is "printerName". The width is read back without running events in between, so the
  // resize report has to reach the settings at once.
  header->resizeSection(1, 133);
  EXPECT_EQ(OVMainPresenter::findDispItem("printerName", runTimeInfo.GetPrinterStatusDispItems())->width,
            133);
}

TEST_F(StatusView, CommandsAreUnavailableOnAnotherTabOrUnderAModalWindow) {
  Fill();
  // Called after each change of selection, window or tab, so that the view works out its commands
  // anew on the notification before they are checked. Running events for a moment also covers
  // handling that goes through the event loop.
  const auto postAndRun = [] {
    velmora::platform::NotificationCenter::defaultCenter().post("OV_UPDATE_CONTROL");
    processEvents(20);
  };
  postAndRun();
  EXPECT_TRUE(view->availableUpdatePrinterList());
  EXPECT_FALSE(view->availableRemoteUI()) << "no printer selected";
  view->tableView()->selectRow(0);
  postAndRun();
  EXPECT_TRUE(view->availableRemoteUI());
  EXPECT_TRUE(child<QPushButton>(view.get(), "remoteUIButton")->isEnabled());

  // Opened with show() rather than exec(), which would block here until the dialog was closed. The
  // wait below makes sure that Qt really reports a modal window before the commands are checked.
  QDialog modal;
  modal.setWindowModality(Qt::ApplicationModal);
  modal.show();
  ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() != nullptr; }));
  postAndRun();
  EXPECT_FALSE(view->availableRemoteUI());
  EXPECT_FALSE(view->availableUpdatePrinterList());
  EXPECT_FALSE(child<QPushButton>(view.get(), "updateButton")->isEnabled());
  modal.hide();
  processEvents(20);
  postAndRun();
  EXPECT_TRUE(view->availableUpdatePrinterList());

  QTabWidget tabs;
  auto* other = new QWidget;
  // addTab() makes the tab widget the parent of the view, although the fixture's unique_ptr still
  // owns it.
  tabs.addTab(view.get(), "status");
  tabs.addTab(other, "calibration");
  tabs.setCurrentWidget(other);
  postAndRun();
  EXPECT_FALSE(view->availableRemoteUI());
  EXPECT_FALSE(view->availableUpdatePrinterList());
  tabs.setCurrentIndex(0);
  postAndRun();
  EXPECT_TRUE(view->availableRemoteUI());
  // Without this the tab widget would delete the view as its child at the end of the test, and the
  // fixture would then delete it a second time.
  view->setParent(nullptr);  // the fixture owns it
}

TEST_F(StatusView, RefreshAndWebInterfaceCountTheirUseAndTheWebInterfaceReportsTheModel) {
  Fill();
  // Both callbacks write into this one list, so the comparison below also checks the order: the
  // use is counted first, then the event with the model name is reported.
  std::vector<std::string> reports;
  view->onUsage = [&](const std::string& kind, const std::string& name) {
    reports.push_back(kind + " " + name);
  };
  view->onEvent = [&](const std::string& event,
                      const std::vector<std::pair<std::string, std::string>>& params) {
    std::string text = "event " + event;
    for (const auto& [name, value] : params) text += " " + name + "=" + value;
    reports.push_back(text);
  };
  view->sortByColumn("printerName");  // row 0: "Printer 1", model VZ-P7600
  view->tableView()->selectRow(0);
  // Its port name is no address the discovery plug-in makes a page of: the operator is told.
  ScriptedDialogRunner runner;
  std::vector<std::string> texts;
  runner.onShow = [&](QDialog& dialog) {
    // Only message boxes are recorded. Another kind of dialog would leave the list short and fail
    // the comparison.
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) texts.push_back(box->text().toStdString());
  };
  view->executePrinterInfo();
  EXPECT_EQ(texts, std::vector<std::string>{velmora::console::localizedString("IDS_MSG_OV060")});
  EXPECT_EQ(reports,
            (std::vector<std::string>{"count LaunchRemoteUI", "event PrinterInfoCount ModelName=VZ-P7600"}));
  reports.clear();
  view->updatePrinterList();
  EXPECT_EQ(reports, (std::vector<std::string>{"count PrinterStatusUpdate"}));
  // The refresh goes on after updatePrinterList() returns. Waiting for its end keeps it from
  // running into the fixture's teardown of the view and the presenter.
  ASSERT_TRUE(waitFor([&] { return !presenter->isPrinterStatusUpdating(); }, std::chrono::seconds(20)));
}

TEST_F(StatusView, TypedMessagesAndTheFailureMessage) {
  struct Case {
    int type;
    std::string text;
  } cases[] = {{0, velmora::console::localizedString("IDS_MSG_OV062")},
               {1, velmora::console::localizedString("IDS_MSG_OV118")},
               {2, velmora::console::localizedString("IDS_MSG_OV060")},
               {7, ""}};
  ScriptedDialogRunner runner;
  std::vector<std::string> texts;
  runner.onShow = [&](QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) texts.push_back(box->text().toStdString());
  };
  // Type 7 has no text of its own but still shows a message, an empty one. The four typed calls
  // and the untyped one below therefore give five texts.
  for (const Case& c : cases) view->showMessageDialogWithPresenter(*presenter, c.type);
  view->showMessageDialogWithPresenter(*presenter);
  ASSERT_EQ(texts.size(), 5u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(texts[i], cases[i].text) << cases[i].type;
  EXPECT_EQ(texts[4], velmora::console::localizedString("IDS_MSG_OV069") +
                          velmora::console::localizedString("IDS_MSG_OV106"));
}

// A refresh that ends at its deadline shows the failure message; a printer that answers later,
// while the message is up or after it was closed, still gets its row filled in.
TEST_F(StatusView, PrintersAnsweringAfterTheDeadlineFillTheirRowsDuringAndAfterTheFailureMessage) {
  velmora::simulator::Fleet fleet;
  fleet.start(velmora::simulator::sampleFleet());
  CPrinterList list;
  for (velmora::simulator::SimulatedPrinter* simulated : fleet.printers()) {
    CBasePrinterInfo printer;
    printer.SetDisplayName(simulated->name());
    printer.SetPortName(simulated->endpoint());
    printer.SetPortType("ipv4");
    printer.SetMacAddress(simulated->snapshot().mac);
    list.Add(printer);
  }
  listModel.ChangeCurrentPrinterList(list);
  auto items = runTimeInfo.GetPrinterStatusDispItems();
  for (auto& item : items) item.display = true;
  runTimeInfo.SetPrinterStatusDispItems(items);
  statusModel.Initialize(nullptr, 0, 0, 2, "");
  using velmora::simulator::Fault;
  using velmora::simulator::FaultKind;
  // The status polls only: the printer in error answers after the deadline, the idle one later still.
  fleet.printer("sim-lab-4").injectFault(Fault{FaultKind::Delay, "print", "GetStatus", 4000, "", 0, 1});
  // The longer delay leaves a span in which sim-lab-4 has answered and sim-lab-1 has not. The
  // message is closed within that span, so one answer arrives while it is up and the other after
  // it.
  fleet.printer("sim-lab-1").injectFault(Fault{FaultKind::Delay, "print", "GetStatus", 7000, "", 0, 1});
  // Returns a copy, so a row captured while the message is up keeps its values of that moment when
  // the view fills the row in later. An unknown name gives a default row.
  const auto rowOf = [&](const char* name) {
    for (const PrinterStatusRow& row : view->rows())
      if (row.printerName == name) return row;
    return PrinterStatusRow{};
  };
  // The firmware version is a usable sign of an answer because the list built above does not set
  // it. It can only reach the row through the printer's own answer.
  const auto answered = [&](const char* name) {
    return rowOf(name).firmVersion == fleet.printer(name).snapshot().firmware;
  };
  ScriptedDialogRunner runner;
  // Each flag starts with the value that fails its check, so the test cannot pass if the callback
  // never ran.
  bool inErrorWhileUp = false, idleWhileUp = true;
  PrinterStatusRow silentAtTheMessage;
  std::string summaryAtTheMessage;
  size_t notReadAtTheMessage = 0;
  runner.onShow = [&](QDialog&) {  // the message stays up, its loop running, until the first answers
    // The row, the count and the summary are captured before the wait below, because the answers
    // arriving during that wait replace what the rows show.
    silentAtTheMessage = rowOf("sim-lab-1");
    for (const PrinterStatusRow& row : view->rows())
      notReadAtTheMessage += row.iconID == ovc_status::NotReadIcon;
    summaryAtTheMessage = child<QPlainTextEdit>(view.get(), "summaryTextView")->toPlainText().toStdString();
    inErrorWhileUp = waitFor([&] { return answered("sim-lab-4"); }, std::chrono::seconds(20));
    idleWhileUp = answered("sim-lab-1");
  };
  view->show();
  presenter->setupPrinterStatuTabWithDelegate(view.get());
  ASSERT_TRUE(waitFor([&] { return !runner.shown.empty(); }, std::chrono::seconds(20)))
      << "the deadline passed";
  // Behind the message the printers that had not answered show that they were not read, and the
  // summary counts them (sim-lab-4, in error, and sim-lab-1 at least).
  EXPECT_EQ(silentAtTheMessage.iconID, ovc_status::NotReadIcon);
  EXPECT_EQ(silentAtTheMessage.status, localizedString("IDS_MSG_OV097"));
  EXPECT_EQ(silentAtTheMessage.occurredNum, std::nullopt);
  EXPECT_GE(notReadAtTheMessage, 2u);
  // The newline in front ties the number to the start of a line. Without it a count of 2 would
  // also be found inside "12 printer(s)".
  EXPECT_NE(summaryAtTheMessage.find("\n" + std::to_string(notReadAtTheMessage) +
                                     " printer(s) whose status could not be read"),
            std::string::npos)
      << summaryAtTheMessage;
  EXPECT_TRUE(inErrorWhileUp) << "filled in while the message was up";
  // An icon below 6 rules out 7, being read, and 8, not read, so the row has moved on from the
  // state shown at the deadline.
  EXPECT_LT(rowOf("sim-lab-4").iconID, 6);
  EXPECT_FALSE(rowOf("sim-lab-4").status.empty());
  EXPECT_FALSE(idleWhileUp);
  ASSERT_TRUE(waitFor([&] { return answered("sim-lab-1"); }, std::chrono::seconds(20)))
      << "filled in after the message";
  EXPECT_EQ(rowOf("sim-lab-1").deviceLocation, fleet.printer("sim-lab-1").snapshot().location);
  for (velmora::simulator::SimulatedPrinter* simulated : fleet.printers())
    EXPECT_TRUE(answered(simulated->name().c_str())) << simulated->name();
  // Background jobs have to end while the fleet and the view still exist, since the fleet is
  // destroyed when the test returns.
  EXPECT_TRUE(waitFor([] { return velmora::commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30)));
}

// ---- Printer information panel ----

TEST(DeviceInfoPanel, StatusColumnWidthAndOk) {
  // The name contains markup on purpose. A QLabel left at its automatic text format would show the
  // "1" in italics and hide the tags.
  DeviceInfoPanelValues values{"Lab <i>1</i>", "VZ-P9500", "127.0.0.2:80", "Room 1", "1.02.0", "S1", {}};
  {
    views::OVDeviceInfoWindowController empty(values);
    EXPECT_EQ(empty.tableView()->rowCount(), 0);
    EXPECT_EQ(empty.tableView()->horizontalHeader()->sectionSize(1), 276);
    EXPECT_EQ(child<QLabel>(&empty, "printerName")->text(), "Lab <i>1</i>");
    EXPECT_EQ(child<QLabel>(&empty, "printerName")->textFormat(), Qt::PlainText);
  }
  values.details = {{2, "A paper jam\nhas occurred."}, {5, "Busy"}, {3, std::string(120, 'W')}};
  views::OVDeviceInfoWindowController window(values);
  ASSERT_EQ(window.tableView()->rowCount(), 3);
  EXPECT_EQ(window.tableView()->item(0, 1)->text(), "A paper jamhas occurred.");
  EXPECT_TRUE(window.tableView()->item(1, 0)->icon().isNull()) << "busy has no icon";
  const int widest = QFontMetrics(window.tableView()->font()).horizontalAdvance(QString(120, 'W'));
  // Makes sure that in the font in use the long text is far wider than the 276 of the empty table.
  // The width checked next then comes from the text plus 10, with 1 allowed for rounding.
  ASSERT_GT(widest + 10, 500);
  EXPECT_NEAR(window.tableView()->horizontalHeader()->sectionSize(1), widest + 10, 1);

  ScriptedDialogRunner runner;
  runner.onShow = [](QDialog& dialog) { child<QPushButton>(&dialog, "okButton")->click(); };
  int code = -1;
  runner.onShow = [&](QDialog& dialog) {
    child<QPushButton>(&dialog, "okButton")->click();
    // The result is read inside the callback, right after the click, while the dialog is still at
    // hand. The starting value -1 would show that no dialog appeared.
    code = dialog.result();
  };
  views::OVDeviceInfoWindowController::runModal(values);
  EXPECT_EQ(code, 1);
}

// ---- Column preferences window ----

TEST_F(StatusView, PreferencesWindowButtonsAndOk) {
  ScriptedDialogRunner runner;
  // The checks inside the callback run only if the dialog is shown. This flag keeps the test from
  // passing without them.
  bool checked = false;
  runner.onShow = [&](QDialog& dialog) {
    auto& window = static_cast<views::CPreferencesWindowController&>(dialog);
    checked = true;
    // Eight rows for nine columns: the icon column is not offered, as its place is fixed. A failed
    // ASSERT here leaves only the callback, not the test.
    ASSERT_EQ(window.rows().size(), 8u);
    EXPECT_FALSE(child<QCheckBox>(&dialog, "stateBox0")->isEnabled()) << "the name column stays shown";
    // Without a selection the row index is -1, which is refused and logged instead of being used
    // to move a row.
    child<QPushButton>(&dialog, "upButton")->click();  // nothing selected
    EXPECT_TRUE(log.logged("invalid parameter. index[-1]"));
    EXPECT_TRUE(log.logged("failed to up list item."));
    auto* table = child<QTableWidget>(&dialog, "tableView");
    table->selectRow(0);
    child<QPushButton>(&dialog, "upButton")->click();  // first row up: nothing changes
    EXPECT_EQ(window.rows()[0].id, "printerName");
    table->selectRow(1);
    child<QPushButton>(&dialog, "downButton")->click();  // port below occurredNum
    EXPECT_EQ(window.rows()[2].id, "port");
    child<QCheckBox>(&dialog, "stateBox5")->setChecked(true);  // deviceLocation shown
    child<QPushButton>(&dialog, "okButton")->click();
  };
  const int code = views::CPreferencesWindowController::runModal(
      runTimeInfo, appSpec.GetDefaultPrinterStatusDispItems(), presenter->getDispItemNameDictionary());
  ASSERT_TRUE(checked);
  EXPECT_EQ(code, 1);
  const auto items = runTimeInfo.GetPrinterStatusDispItems();
  // The stored order is one more than the row in the window, because the icon column holds order
  // 0. "occurredNum" in row 1 gets 2 and "port" in row 2 gets 3.
  EXPECT_EQ(OVMainPresenter::findDispItem("occurredNum", items)->order, 2u);
  EXPECT_EQ(OVMainPresenter::findDispItem("port", items)->order, 3u);
  EXPECT_TRUE(OVMainPresenter::findDispItem("deviceLocation", items)->display);

  // By now the settings differ from the defaults, with "port" and "occurredNum" swapped. A Default
  // button that stored its values at once, before OK, would be noticed in the comparison below.
  runner.onShow = [](QDialog& dialog) {
    child<QPushButton>(&dialog, "defaultButton")->click();
    child<QPushButton>(&dialog, "cancelButton")->click();
  };
  EXPECT_EQ(
      views::CPreferencesWindowController::runModal(runTimeInfo, appSpec.GetDefaultPrinterStatusDispItems(),
                                                    presenter->getDispItemNameDictionary()),
      0);
  EXPECT_EQ(runTimeInfo.GetPrinterStatusDispItems(), items) << "Default then Cancel changes nothing";
}

// Return in the list is OK's, on a focused button that button's; each button has a mnemonic.
TEST_F(StatusView, PreferencesReturnAndMnemonics) {
  const struct {
    const char* focus;
    std::vector<std::string> pressed;
  } cases[] = {
      {"tableView", {"okButton"}}, {"cancelButton", {"cancelButton"}}, {"defaultButton", {"defaultButton"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.focus);
    ScriptedDialogRunner runner;
    runner.codes = {0};
    std::vector<std::string> pressed, faults;
    runner.onShow = [&](QDialog& dialog) {
      faults = velmora::platform::qt::testing::mnemonicFaults(dialog);
      // The lookup goes through QWidget because the cases name both a table and push buttons.
      pressed = velmora::platform::qt::testing::buttonsReturnPresses(*child<QWidget>(&dialog, c.focus));
    };
    views::CPreferencesWindowController::runModal(runTimeInfo, appSpec.GetDefaultPrinterStatusDispItems(),
                                                  presenter->getDispItemNameDictionary());
    // Compared with an empty list rather than tested with empty(), so that a failure prints the
    // faults found.
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(pressed, c.pressed);
  }
}

}  // namespace
}  // namespace velmora::console::test
