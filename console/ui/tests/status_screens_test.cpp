// The printer-status tab as an operator sees it after the first refresh of the sample fleet
// (one printer in error, one printing), once with every printer switched off, and during and after
// a refresh with a printer silent past the deadline.
#include <QPlainTextEdit>
#include <QTableView>

#include "CommonUtil/RunningJobs.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "status_view_fixture.h"

namespace velmora::console::test {
namespace {

using velmora::platform::qt::testing::waitFor;

// The fleet's printers become the managed list, as registration leaves it.
void manage(CMngPrinterListModel& model, velmora::simulator::Fleet& fleet) {
  CPrinterList list;
  for (velmora::simulator::SimulatedPrinter* simulated : fleet.printers()) {
    const velmora::simulator::PrinterProfile profile = simulated->snapshot();
    CBasePrinterInfo printer;
    printer.SetDisplayName(simulated->name());
    printer.SetPortName(simulated->endpoint());
    printer.SetPortType("ipv4");
    printer.SetModelName(profile.model);
    printer.SetSerialNo(profile.serial);
    printer.SetMacAddress(profile.mac);
    list.Add(printer);
  }
  model.ChangeCurrentPrinterList(list);
}

TEST_F(StatusViewTest, ScreenshotOfTheSampleFleet) {
  velmora::simulator::Fleet fleet;
  fleet.start(velmora::simulator::sampleFleet());
  manage(listModel, fleet);
  auto items = runTimeInfo.GetPrinterStatusDispItems();
  for (auto& item : items)
    if (item.id == "productName" || item.id == "firmVersion") item.display = true;
  runTimeInfo.SetPrinterStatusDispItems(items);
  view->show();
  presenter->setupPrinterStatuTabWithDelegate(view.get());
  ASSERT_TRUE(waitFor([&] { return !presenter->isCommunicating(); }, std::chrono::seconds(20)));
  velmora::platform::qt::testing::processEvents(100);

  ASSERT_EQ(view->rows().size(), fleet.printers().size());
  EXPECT_LT(view->rows().front().iconID, 6) << "the default sort puts the printer in error first";
  bool printing = false;
  for (const PrinterStatusRow& row : view->rows()) printing = printing || row.printerName == "sim-lab-3";
  EXPECT_TRUE(printing);
  auto* table = velmora::platform::qt::testing::child<QTableView>(view.get(), "tableView");
  ASSERT_TRUE(velmora::platform::qt::testing::giveKeyboardFocus(*table)) << "the focus shows in the picture";
  const std::string path =
      velmora::platform::qt::testing::writeScreenshot(*view, "status/printer_status_tab");
  EXPECT_FALSE(path.empty());
  EXPECT_TRUE(waitFor([] { return velmora::commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30)));
}

// Every printer switched off: the rows say so with their icon and no counts, and the summary
// counts them instead of calling the fleet fine. The operator has narrowed the status column: its
// text goes on in the row's second line.
TEST_F(StatusViewTest, ScreenshotOfADarkFleet) {
  size_t printers = 0;
  {
    velmora::simulator::Fleet fleet;
    fleet.start(velmora::simulator::sampleFleet());
    manage(listModel, fleet);
    printers = fleet.printers().size();
  }  // the fleet's ports are closed from here on
  auto items = runTimeInfo.GetPrinterStatusDispItems();
  for (auto& item : items)
    if (item.id == "status") item.width = 300;
  runTimeInfo.SetPrinterStatusDispItems(items);
  view->show();
  presenter->setupPrinterStatuTabWithDelegate(view.get());
  ASSERT_TRUE(waitFor([&] { return !presenter->isCommunicating(); }, std::chrono::seconds(60)));
  velmora::platform::qt::testing::processEvents(100);

  ASSERT_EQ(view->rows().size(), printers);
  const std::string count = std::to_string(printers);
  EXPECT_EQ(velmora::platform::qt::testing::child<QPlainTextEdit>(view.get(), "summaryTextView")
                ->toPlainText()
                .toStdString(),
            count + " printer(s) whose status could not be read");
  auto* table = velmora::platform::qt::testing::child<QTableView>(view.get(), "tableView");
  EXPECT_TRUE(table->wordWrap()) << "a text longer than its column goes on in a second line";
  const int statusColumn = 4;
  ASSERT_EQ(table->model()->headerData(statusColumn, Qt::Horizontal).toString(), "Status");
  for (size_t i = 0; i < view->rows().size(); ++i) {
    const PrinterStatusRow& row = view->rows()[i];
    SCOPED_TRACE(row.printerName);
    EXPECT_EQ(row.iconID, ovc_status::NotReadIcon);
    EXPECT_EQ(row.occurredNum, std::nullopt);
    EXPECT_EQ(row.status, "Communication error. Check the printer's power and its connection.");
    // The whole text fits in the cell once wrapped, where one line would be cut.
    const QRect cell = table->visualRect(table->model()->index(int(i), statusColumn));
    const QString text = QString::fromStdString(row.status);
    EXPECT_GT(table->fontMetrics().horizontalAdvance(text), cell.width());
    EXPECT_LE(table->fontMetrics().boundingRect(cell, Qt::TextWordWrap, text).height(), cell.height());
  }
  EXPECT_FALSE(
      velmora::platform::qt::testing::writeScreenshot(*view, "status/printer_status_tab_dark").empty());
  EXPECT_TRUE(waitFor([] { return velmora::commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30)));
}

// A refresh with one printer silent past its deadline: while it runs, that row says it is being
// read; once the deadline has passed, it says its status was not read and the summary counts it.
TEST_F(StatusViewTest, ScreenshotsOfARefreshWithASilentPrinter) {
  velmora::simulator::Fleet fleet;
  fleet.start(velmora::simulator::sampleFleet());
  manage(listModel, fleet);
  statusModel.Initialize(nullptr, 0, 0, 2, "");
  fleet.printer("sim-lab-2")
      .injectFault({velmora::simulator::FaultKind::NoAnswer, "print", "GetStatus", 4000, "", 0, 1});
  const auto rowOf = [&](const std::string& name) {
    for (const PrinterStatusRow& row : view->rows())
      if (row.printerName == name) return row;
    return PrinterStatusRow{};
  };
  velmora::platform::qt::testing::ScriptedDialogRunner runner;
  std::string atTheMessage;
  PrinterStatusRow silentAtTheMessage;
  runner.onShow = [&](QDialog&) {  // the tab behind the deadline's message
    silentAtTheMessage = rowOf("sim-lab-2");
    atTheMessage =
        velmora::platform::qt::testing::writeScreenshot(*view, "status/printer_status_tab_deadline");
  };
  view->show();
  presenter->setupPrinterStatuTabWithDelegate(view.get());
  // The others' answers drawn, the silent printer's row still being read.
  ASSERT_TRUE(waitFor(
      [&] {
        size_t reading = 0;
        for (const PrinterStatusRow& row : view->rows()) reading += row.iconID == ovc_status::ReadingIcon;
        return reading == 1;
      },
      std::chrono::seconds(20)));
  EXPECT_EQ(rowOf("sim-lab-2").status, "Communicating...");
  EXPECT_FALSE(
      velmora::platform::qt::testing::writeScreenshot(*view, "status/printer_status_tab_reading").empty());

  ASSERT_TRUE(waitFor([&] { return !runner.shown.empty(); }, std::chrono::seconds(20))) << "the deadline";
  EXPECT_FALSE(atTheMessage.empty());
  EXPECT_EQ(silentAtTheMessage.iconID, ovc_status::NotReadIcon);
  EXPECT_EQ(silentAtTheMessage.status, "The information could not be read from the printer.");
  EXPECT_EQ(silentAtTheMessage.occurredNum, std::nullopt);
  EXPECT_TRUE(waitFor([] { return velmora::commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace velmora::console::test
