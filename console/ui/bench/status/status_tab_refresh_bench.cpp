// Wall time of one printer-status tab refresh of 1000 simulated printers that each answer their
// status poll after 200 ms, against the refresh of one such printer in the same run, through the
// real presenter, models and tab view on a Qt main thread; and the longest the main thread went
// without turning its event loop while the rows arrived. Run by hand:
// build/obj/bench/console_ui_status_tab_refresh_bench/console_ui_status_tab_refresh_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CommonUtil/RunningJobs.h"
#include "Logger/test_logger.h"
#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterStatusTabInfoMngModel/PrinterStatusTabInfoMngModel.h"
#include "console/presenters/AppRunTimeInfo.h"
#include "console/presenters/OVMainPresenter.h"
#include "console/testing/CalibFake.h"
#include "console/views/OVPrinterStatusViewController.h"
#include "host_steal.h"
#include "platform/qt/qt_ui.h"
#include "simulator/fleet_process.h"
#include "simulator/sample_fleet.h"
#include "test_env.h"

namespace velmora::console::bench {
namespace {

using Clock = std::chrono::steady_clock;
constexpr unsigned kAnswerDelayMs = 200;
constexpr size_t kFleetSize = 1000;

// The printers, played by a child process: in the field they are not in the console's process,
// and a thousand printers' threads beside the console's would share its memory-map lock and its
// allocator.
struct FleetInChild {
  std::vector<velmora::simulator::PrinterProfile> profiles;
  std::unique_ptr<velmora::simulator::FleetProcess> process;
};

FleetInChild& fleet() {
  static FleetInChild instance;
  return instance;
}

// Before this process starts any thread.
void startFleet() {
  FleetInChild& started = fleet();
  started.profiles = velmora::simulator::delayedSampleCopies(kFleetSize, kAnswerDelayMs);
  velmora::simulator::SimulatorOptions options;
  options.threads = 1;  // one refresh asks each printer one thing at a time
  started.process = std::make_unique<velmora::simulator::FleetProcess>(started.profiles, options);
}

// The first n printers of the fleet as the model's managed list.
void manageFleet(CMngPrinterListModel& listModel, size_t n) {
  CPrinterList list;
  const std::vector<std::string>& endpoints = fleet().process->endpoints();
  for (size_t i = 0; i < n; ++i) {
    CBasePrinterInfo printer;
    printer.SetDisplayName(fleet().profiles[i].name);
    printer.SetPortName(endpoints[i]);
    printer.SetPortType("ipv4");
    list.Add(printer);
  }
  listModel.ChangeCurrentPrinterList(list);
}

struct Result {
  double seconds = 0;
  double longestStallMs = 0;
  double mainThreadCpuMs = 0;
};

double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// One refresh of the first n printers of the fleet through a fresh presenter and tab.
Result refresh(size_t n) {
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{&controller};
  listModel.SetThreadTimeout(120);
  CPrinterStatusTabInfoMngModel statusModel{&listModel, &controller, nullptr};
  statusModel.Initialize(nullptr, 0, 0, 120, "");
  velmora::console::testing::CalibFake calib = velmora::console::testing::makeCalibFake();
  CAppSpec appSpec;
  CAppRunTimeInfo runTimeInfo;
  runTimeInfo.SetPrinterStatusDispItems(appSpec.GetDefaultPrinterStatusDispItems());
  manageFleet(listModel, n);
  auto presenter = OVMainPresenter::create(&listModel, &statusModel, calib.model.get(), &appSpec, &controller,
                                           nullptr, &runTimeInfo);
  views::OVPrinterStatusViewController view(presenter.get());
  view.resize(1100, 600);
  view.setup();
  view.show();
  view.updatePrinterStatusListHeader(presenter->createColumnHeaderInfo());
  presenter->updatePrinterStatusListViewItemWithDelegate(&view);

  // A tick every millisecond: the gap between two ticks is how long the main thread was busy.
  Result result;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    result.longestStallMs = std::max(result.longestStallMs, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  const double cpuAtStart = threadCpuMs();
  const auto start = Clock::now();
  presenter->updatePrinterStatusWithDelegate(&view);
  sinceTick.start();
  ticker.start();
  // The loop sleeps between events as the console's does: one that spun would take a processor
  // from the workers and the printers (the ticker wakes it every millisecond).
  while (presenter->isPrinterStatusUpdating() && Clock::now() - start < std::chrono::seconds(180))
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.mainThreadCpuMs = threadCpuMs() - cpuAtStart;
  ticker.stop();
  // The completion's hand-off and late workers end before the models go.
  while (!velmora::commonutil::WaitForRunningJobs(5)) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return result;
}

// The same refresh through the status model alone, without presenter and tab: what the printers
// and the models themselves take.
double modelOnlySeconds(size_t n) {
  CConnectionController controller{nullptr};
  CMngPrinterListModel listModel{&controller};
  CPrinterStatusTabInfoMngModel statusModel{&listModel, &controller, nullptr};
  statusModel.Initialize(nullptr, 0, 0, 120, "");
  manageFleet(listModel, n);
  std::atomic<bool> done{false};
  const auto start = Clock::now();
  statusModel.UpdatePrinterStatus(
      [](uint32_t, void*) {},
      [](void* user, uint32_t) { static_cast<std::atomic<bool>*>(user)->store(true); }, &done, nullptr,
      nullptr);
  while (!done && Clock::now() - start < std::chrono::seconds(180))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  velmora::commonutil::WaitForRunningJobs(30000);
  return seconds;
}

void BM_StatusTabRefreshOfAThousandAgainstOne(benchmark::State& state) {
  // Logging as the console does out of the box.
  velmora::logger::test::ScopedTestLogger log(CAppSpec().AppLogLevel().c_str());
  std::vector<double> baseline;
  for (int i = 0; i < 3; ++i) baseline.push_back(refresh(1).seconds);
  std::sort(baseline.begin(), baseline.end());
  const double one = baseline[baseline.size() / 2];
  double total = 0, stall = 0, mainThreadCpuMs = 0;
  const velmora::test::HostStealMeter steal;
  for (auto _ : state) {
    const Result result = refresh(kFleetSize);
    state.SetIterationTime(result.seconds);
    total += result.seconds;
    stall = std::max(stall, result.longestStallMs);
    mainThreadCpuMs += result.mainThreadCpuMs;
  }
  const double thousand = total / double(state.iterations());
  state.counters["one_printer_s"] = one;
  state.counters["thousand_printers_s"] = thousand;
  state.counters["ratio"] = thousand / one;
  state.counters["longest_main_thread_stall_ms"] = stall;
  state.counters["main_thread_cpu_ms"] = mainThreadCpuMs / double(state.iterations());
  state.counters["host_steal_share"] = steal.stolenShare();
  state.counters["model_only_thousand_s"] = modelOnlySeconds(kFleetSize);
}

BENCHMARK(BM_StatusTabRefreshOfAThousandAgainstOne)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora::console::bench

int main(int argc, char** argv) {
  velmora::test::isolateUserFolders("console_ui_status_tab_refresh_bench");
  setenv("LANGUAGE", "en", 1);
  velmora::console::bench::startFleet();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::platform::qt::QtUi ui;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  velmora::console::bench::fleet().process.reset();
  velmora::test::removeIsolatedFolders();
  return 0;
}
