// The printer-status tab as an operator sees it after the first refresh of the sample fleet
// (one printer in error, one printing), and once with every printer switched off.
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

// Every printer switched off: the rows say so, and the summary counts them instead of calling the
// fleet fine.
TEST_F(StatusViewTest, ScreenshotOfADarkFleet) {
  size_t printers = 0;
  {
    velmora::simulator::Fleet fleet;
    fleet.start(velmora::simulator::sampleFleet());
    manage(listModel, fleet);
    printers = fleet.printers().size();
  }  // the fleet's ports are closed from here on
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
  for (const PrinterStatusRow& row : view->rows()) {
    EXPECT_EQ(row.iconID, 6) << row.printerName;
    EXPECT_EQ(row.status.rfind("Communication error.", 0), 0u) << row.status;
  }
  EXPECT_FALSE(
      velmora::platform::qt::testing::writeScreenshot(*view, "status/printer_status_tab_dark").empty());
  EXPECT_TRUE(waitFor([] { return velmora::commonutil::WaitForRunningJobs(10); }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace velmora::console::test
