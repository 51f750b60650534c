// The printer-status tab as an operator sees it after the first refresh of the sample fleet
// (one printer in error, one printing).
#include "CommonUtil/WorkerPass.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"
#include "status_view_fixture.h"

namespace velmora::ui::test {
namespace {

TEST_F(StatusViewTest, ScreenshotOfTheSampleFleet) {
  velmora::simulator::Fleet fleet;
  fleet.start(velmora::simulator::sampleFleet());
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
  listModel.ChangeCurrentPrinterList(list);
  auto items = runTimeInfo.GetPrinterStatusDispItems();
  for (auto& item : items)
    if (item.id == "productName" || item.id == "firmVersion") item.display = true;
  runTimeInfo.SetPrinterStatusDispItems(items);
  view->show();
  presenter->setupPrinterStatuTabWithDelegate(view.get());
  ASSERT_TRUE(RunUntil([&] { return !presenter->isCommunicating(); }));
  velmora::platform::qt::testing::processEvents(100);

  ASSERT_EQ(view->rows().size(), fleet.printers().size());
  EXPECT_LT(view->rows().front().iconID, 6) << "the default sort puts the printer in error first";
  bool printing = false;
  for (const PrinterStatusRow& row : view->rows()) printing = printing || row.printerName == "sim-lab-3";
  EXPECT_TRUE(printing);
  const std::string path =
      velmora::platform::qt::testing::writeScreenshot(*view, "status/printer_status_tab");
  EXPECT_FALSE(path.empty());
  EXPECT_TRUE(RunUntil([] { return velmora::commonutil::WorkerPass::WaitForRunningThreads(10); }, 30000));
}

}  // namespace
}  // namespace velmora::ui::test
