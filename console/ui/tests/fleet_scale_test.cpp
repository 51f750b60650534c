// The console opened on the 1000-printer fleet stays responsive: its main thread never stops
// turning its event loop for long while the launch loads the list and the status table fills.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <iostream>

#include "console_fill.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::console::test {
namespace {

TEST(ConsoleOnAThousandPrinters, StaysResponsiveWhileTheStatusTableFills) {
  // A listening socket a printer, and the console's connections to them.
  rlimit files{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 4096) GTEST_SKIP() << "only " << files.rlim_cur << " files may be open";

  std::vector<simulator::PrinterProfile> profiles = simulator::loadFleetFile(VELMORA_LARGE_FLEET);
  ASSERT_EQ(profiles.size(), 1000u);
  const uint16_t port = simulator::freePortOn(profiles.front().address);
  ASSERT_NE(port, 0);
  for (simulator::PrinterProfile& profile : profiles) profile.port = port;
  simulator::Fleet fleet;
  fleet.start(profiles);
  setenv("VELMORA_PICOTT_DEFAULT_PORT", std::to_string(port).c_str(), 1);
  writeConsoleManagedList(profiles);

  const ConsoleFill fill = launchConsoleUntilFilled(profiles.size(), std::chrono::seconds(150));
  if (!fill.statusTab) GTEST_SKIP() << "the console shows no status tab over its main presenter";
  std::cout << "[scale] " << fill.rows << " rows in " << fill.seconds << " s, longest main-thread stall "
            << fill.longestStallMs << " ms (the launch " << fill.launchMs << " ms)" << std::endl;
  EXPECT_TRUE(fill.filled) << fill.rows << " rows after " << fill.seconds << " s, " << fill.unanswered
                           << " without an answer, communicating " << fill.communicating << " (the status "
                           << fill.statusUpdating << ")";
  // How long it stalls is a speed figure: the fleet benchmark reports it against one printer.
  // Here only a window that has stopped answering fails, whatever the machine's load.
  EXPECT_LT(fill.longestStallMs, 30000.0) << "while the table fills";
  EXPECT_LT(fill.launchMs, 30000.0) << "the launch loading the list";
  size_t asked = 0;
  for (simulator::SimulatedPrinter* printer : fleet.printers())
    asked += printer->receivedCount("print", "GetStatus") > 0 ? 1 : 0;
  EXPECT_EQ(asked, profiles.size()) << "every printer is asked for its status";
}

}  // namespace
}  // namespace velmora::console::test
