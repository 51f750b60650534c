// The staged console under a session manager speaking XSMP (a small one here, over libSM): a
// logout while a status refresh runs is refused, a checkpoint leaves the console running, and a
// logout while it is idle ends it through its termination order. The console runs on its X
// platform under a private Xvfb, which is what connects it to the session manager.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MngPrinterListModel/MngPrinterListModel.h"
#include "PrinterList/PrinterList.h"
#include "platform/qt/session_testing.h"
#include "simulator/printer.h"
#include "simulator/sample_fleet.h"

namespace velmora::console::test {
namespace {

namespace fs = std::filesystem;
using velmora::platform::qt::testing::PrivateXServer;
using velmora::platform::qt::testing::running;
using velmora::platform::qt::testing::SessionManager;
using velmora::platform::qt::testing::spawn;
using velmora::platform::qt::testing::waitExit;

TEST(SessionEnd, ALogoutDuringARefreshIsRefusedACheckpointKeepsTheConsoleAndAnIdleLogoutEndsIt) {
  PrivateXServer x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb did not start";
  SessionManager manager;
  ASSERT_FALSE(manager.networkId().empty()) << "no local ICE listener";

  // One printer that answers its status requests late, so the first refresh lasts.
  simulator::Fleet fleet;
  std::vector<simulator::PrinterProfile> profiles = {simulator::sampleFleet().front()};
  fleet.start(profiles);
  simulator::SimulatedPrinter& printer = *fleet.printers().front();
  simulator::Fault slow;
  slow.service = "print";
  slow.operation = "GetStatus";
  slow.delayMs = 4000;
  slow.count = 1;  // the first refresh only
  printer.injectFault(slow);
  const std::string support = std::string(std::getenv("XDG_DATA_HOME")) + "/Velmora/Orvane";
  {
    fs::create_directories(support);
    CMngPrinterListModel model(nullptr);
    CPrinterList list;
    CBasePrinterInfo record;
    record.SetDisplayName(printer.name());
    record.SetModelName(printer.snapshot().model);
    record.SetPortType("ipv4");
    record.SetPortName(printer.endpoint());
    record.SetMacAddress(printer.snapshot().mac);
    list.Add(record);
    model.ChangeCurrentPrinterList(list);
    model.SetLoadedPrinterListVersion("1.0.0");
    ASSERT_TRUE(model.SaveCurrentPrinterList((support + "/mng_printer_list.xml").c_str(), true));
  }

  const pid_t console = spawn({VELMORA_CONSOLE_EXECUTABLE}, {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + x.display(),
                                                             "SESSION_MANAGER=" + manager.networkId()});
  ASSERT_GT(console, 0);
  struct Reaper {  // a console left running by a failed step goes with the test
    pid_t pid;
    ~Reaper() {
      if (!running(pid)) return;
      kill(pid, SIGKILL);
      waitExit(pid, std::chrono::seconds(10));
    }
  } reaper{console};
  EXPECT_TRUE(manager.pump([&] { return manager.registered(); }, std::chrono::seconds(30)))
      << "the console did not register with the session manager";
  if (!manager.registered()) return;
  ASSERT_TRUE(manager.pump([&] { return printer.receivedCount("print", "GetStatus") > 0; },
                           std::chrono::seconds(30)));

  // A logout while the refresh runs: refused, through the interaction the console asks for.
  manager.saveYourself(true, SessionManager::Interaction::Any);
  EXPECT_TRUE(manager.pump([&] { return manager.answers().saveDones > 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(manager.answers().cancelShutdown) << "the logout was not cancelled";
  EXPECT_FALSE(manager.answers().saveSuccess);
  manager.shutdownCancelled();
  manager.pump([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(running(console)) << "the console ended at a refused logout";

  // Checkpoints until one finds the console idle (the end of its communication cannot be seen
  // from here; one taken while it runs is answered as failed): after each the console stays.
  bool idle = false;
  for (int attempt = 0; attempt < 20 && !idle && running(console); ++attempt) {
    EXPECT_TRUE(manager.checkpoint());
    EXPECT_FALSE(manager.answers().cancelShutdown);
    idle = manager.answers().saveSuccess;
    manager.pump([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(running(console)) << "a checkpoint ended the console";
  }
  ASSERT_TRUE(idle);

  // A logout while idle: accepted, and the session manager's Die ends the console as a quit does.
  manager.clearAnswers();
  manager.saveYourself(true, SessionManager::Interaction::Any);
  EXPECT_TRUE(manager.pump([&] { return manager.answers().saveDones > 0; }, std::chrono::seconds(10)));
  EXPECT_TRUE(manager.answers().saveSuccess);
  EXPECT_FALSE(manager.answers().cancelShutdown);
  EXPECT_FALSE(fs::exists(support + "/app_setting.xml")) << "saved before the session's end";
  if (running(console)) {
    manager.die();
    manager.pump([&] { return !running(console); }, std::chrono::seconds(20));
  }
  EXPECT_EQ(waitExit(console, std::chrono::seconds(20)), 0);
  EXPECT_TRUE(fs::is_regular_file(support + "/app_setting.xml"))
      << "the termination order saves the settings";
}

}  // namespace
}  // namespace velmora::console::test
