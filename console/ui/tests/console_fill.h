#pragma once
// The console launched over a managed list until its first status refresh has ended, with the
// longest time its main thread went without turning the event loop while the table filled: a
// timer ticks every millisecond from the end of the launch, and the longest gap between two ticks
// is the stall. The launch itself (before the loop first turns) is timed apart.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "CommonUtil/RunningJobs.h"
#include "console/app/OVApplication.h"
#include "console/app/OVConsolePieces.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/views/OVMainWindowController.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "simulator/profile.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::console::test {

inline std::filesystem::path consoleManagedListFile() {
  return std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "Velmora" / "Orvane" / "mng_printer_list.xml";
}

// The managed list the console opens with: the printers by their addresses (the port is the
// transport's default).
inline void writeConsoleManagedList(const std::vector<simulator::PrinterProfile>& printers) {
  std::string rows;
  for (const simulator::PrinterProfile& p : printers) {
    // As the management window registers it: the QOLT services it has, calibration with media.
    std::string services;
    for (const auto& [name, state] : p.services.items()) services += (services.empty() ? "" : ",") + name;
    rows += "<printer><name><![CDATA[" + p.name + "]]></name><model_name>" + p.model +
            "</model_name><serial_number>" + p.serial + "</serial_number><mac_address>" + p.mac +
            "</mac_address><port type=\"ipv4\" option=\"0\">" + p.address + "</port><support_qolt_service>" +
            services + "</support_qolt_service><calibration_support>" + (p.supports("media") ? "1" : "0") +
            "</calibration_support></printer>";
  }
  std::filesystem::create_directories(consoleManagedListFile().parent_path());
  velmora::test::writeFile(consoleManagedListFile(),
                           "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mngprinter version=\"1.0.0\">"
                           "<app_info key=\"OV\"/><printer_list>" +
                               rows + "</printer_list></mngprinter>\n");
}

// The console's main presenter, when the console runs with its real one.
inline OVMainPresenter* consoleMainPresenter(velmora::console::app::OVApplication& app) {
  return app.delegate().presenterBuilder() ? app.delegate().presenterBuilder()->mainPresenter() : nullptr;
}

struct ConsoleFill {
  bool statusTab = false;  // the console showed its status tab over its main presenter
  bool filled = false;     // the first refresh ended with a row a printer within the limit
  size_t rows = 0;
  size_t unanswered = 0;  // rows never drawn with an answer
  // At the end: the console still talking to printers, and its status refresh among that.
  bool communicating = false;
  bool statusUpdating = false;
  double seconds = 0;         // from before the launch to the refresh's end
  double longestStallMs = 0;  // after the launch, while the table fills
  double launchMs = 0;        // the launch itself, before the loop first turns
};

// Launches the console (the managed list written before) and runs its loop until its first
// status refresh of `expected` printers has ended, for at most `limit`; then quits it.
inline ConsoleFill launchConsoleUntilFilled(size_t expected, std::chrono::seconds limit) {
  using Clock = std::chrono::steady_clock;
  ConsoleFill fill;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    fill.longestStallMs = std::max(fill.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  const auto start = Clock::now();
  velmora::console::app::OVApplication app(velmora::console::app::consoleDelegateOptions(), [](int) {});
  app.launch();
  fill.launchMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  sinceTick.start();
  ticker.start();
  OVMainPresenter* presenter = consoleMainPresenter(app);
  auto* view = app.mainWindow()
                   ? app.mainWindow()->findChild<views::OVPrinterStatusViewController*>("printerStatusView")
                   : nullptr;
  fill.statusTab = presenter && view;
  if (fill.statusTab) {
    // A row is answered when its cells are drawn again (the rows keep their places while the
    // refresh runs). The refresh may begin and end while one pass of the loop is held up, so its
    // start is not something to wait to see.
    std::set<uint32_t> answered;
    QObject::connect(view->tableView()->model(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                       for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                         if (row >= 0 && size_t(row) < view->rows().size())
                           answered.insert(view->rows()[size_t(row)].printerID);
                     });
    // The loop sleeps between events as the console's own does (the ticker wakes it every
    // millisecond); one that spun would take a processor from the workers and the printers.
    fill.filled = velmora::test::waitUntil(
        [&] {
          return !presenter->isCommunicating() && view->rows().size() == expected &&
                 answered.size() == expected;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(limit - (Clock::now() - start)),
        [] { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); });
    fill.unanswered = expected - std::min(expected, answered.size());
    fill.rows = view->rows().size();
    fill.communicating = presenter->isCommunicating();
    fill.statusUpdating = presenter->isPrinterStatusUpdating();
  }
  fill.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ticker.stop();
  app.terminate();
  // Late workers end before the models go.
  velmora::test::waitUntil([] { return velmora::commonutil::WaitForRunningJobs(10); },
                           std::chrono::seconds(30), [] { QCoreApplication::processEvents(); });
  return fill;
}

}  // namespace velmora::console::test
