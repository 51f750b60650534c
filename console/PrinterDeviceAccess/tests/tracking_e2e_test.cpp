// The operation template against the connection controller, the tracking and environment variants
// (a tracker that moves a request to the printer's new address), and communenv_logging.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccessTrack.h"
#include "controller_test_support.h"
#include "device_access_e2e_support.h"

namespace velmora::printerdeviceaccess::test {
namespace {

using TemplateAndController = SampleFleet;

// Three callers queue for one port: the test itself, the operation, then a bare StartConnection.
// Ending the first turn with true marks a transport failure, so the operation gives up with
// PRDEVAC_COMMUNICATION before it sends anything. It ends its own turn the same way, which the
// third caller sees as answer 4.
TEST_F(TemplateAndController, AStoppedQueueFailsInTransportWithoutAskingThePrinter) {
  CountingPrimitives primitives;
  CConnectionController controller(nullptr, velmora::printerdeviceaccess::kConnectionWaitLimitMs, primitives);
  const std::string at = port("sim-lab-1");
  ASSERT_EQ(controller.StartConnection(at.c_str(), 0), 0);  // an operation ahead holds the port

  std::atomic<int> result{-1};
  std::thread queued([&] {
    CPrinterDeviceAccess access(2, 1, &controller);
    std::string state;
    result = access.GetPrinterStatus(AT(at), &state);
  });
  // The third caller starts only once the operation is waiting, which fixes their order in the
  // queue. With the order reversed, behind would say nothing about how the operation ended its
  // turn.
  ASSERT_TRUE(waitUntil([&] { return primitives.waits >= 1; }));
  std::atomic<int> behind{-1};
  std::thread third([&] {
    behind = controller.StartConnection(at.c_str(), 0);
    controller.EndConnection(at.c_str(), false, 0);
  });
  ASSERT_TRUE(waitUntil([&] { return primitives.waits >= 2; }));

  controller.EndConnection(at.c_str(), true, 0);  // the one ahead failed in transport
  queued.join();
  third.join();
  EXPECT_EQ(result, PRDEVAC_COMMUNICATION);
  EXPECT_EQ(behind, 4) << "the operation ended its turn as a transport failure too";
  EXPECT_EQ(printer("sim-lab-1").received().size(), 0u);
}

// The test holds the port on the thread that also runs the operation, so nobody can free it and
// the wait ends only at the limit of 100 ms. The result is then PRDEVAC_FAILURE, not the
// PRDEVAC_COMMUNICATION of a stopped queue.
TEST_F(TemplateAndController, AWaitPastTheLimitFailsAndStillEndsItsTurn) {
  CConnectionController controller(nullptr, 100, ConnectionPrimitives::Default());
  const std::string at = port("sim-lab-1");
  ASSERT_EQ(controller.StartConnection(at.c_str(), 0), 0);
  CPrinterDeviceAccess access(2, 1, &controller);
  std::string state;
  EXPECT_EQ(access.GetPrinterStatus(AT(at), &state), PRDEVAC_FAILURE);
  controller.EndConnection(at.c_str(), false, 0);
  EXPECT_EQ(controller.StartConnection(at.c_str(), 0), 0) << "both entries were given back";
  controller.EndConnection(at.c_str(), false, 0);
  EXPECT_EQ(printer("sim-lab-1").received().size(), 0u);

  // Without a controller nothing is serialised: the same port answers while "held".
  ASSERT_EQ(controller.StartConnection(at.c_str(), 0), 0);
  CPrinterDeviceAccess unserialised(2, 1, nullptr);
  EXPECT_EQ(unserialised.GetPrinterStatus(AT(at), &state), PRDEVAC_SUCCESS);
  controller.EndConnection(at.c_str(), false, 0);
}

// A tracker that sends every request to another printer and says so.
struct Move {
  // Port name to write into the request; empty leaves the configured one alone.
  std::string to;
  // Returned as it stands, whether or not the name was rewritten, so a test can pair any answer
  // with any address.
  unsigned answer;
  std::atomic<int> calls{0};
};

// The context is the Move handed to Initialize, so it has to stay alive for as long as requests
// are tracked. The new name is written into the caller's config in place, and snprintf cuts it to
// the size of that array.
unsigned moveTo(void* context, _tagPipsConfig* config) {
  auto* move = static_cast<Move*>(context);
  ++move->calls;
  if (!move->to.empty()) std::snprintf(config->portName, sizeof config->portName, "%s", move->to.c_str());
  return move->answer;
}

using Tracking = SampleFleet;

// A request for sim-lab-3 is moved to sim-lab-1. The paper name and the two request counts show
// which simulator was asked, while the queue is checked under the old name, because the turn was
// started under that one.
TEST_F(Tracking, ANewAddressServesTheRequestAndTheTurnEndsUnderTheOldName) {
  CConnectionController controller(nullptr, 200, ConnectionPrimitives::Default());
  const std::string old = port("sim-lab-3");
  Move move{port("sim-lab-1"), IPTRACK_PORTNAME_CHANGED};
  CPrinterDeviceAccessEnv access(2, 1, &controller);
  ASSERT_TRUE(access.Initialize(&move, moveTo, "unused", "unused"));

  std::string name;
  uint32_t height = 0, width = 0;
  ASSERT_EQ(access.GetCurrentPaperSizeInfo(AT(old), "psheet1", &name, &height, &width), PRDEVAC_SUCCESS);
  EXPECT_EQ(name, "A4");  // sim-lab-1's front sheet; sim-lab-3 has none
  EXPECT_EQ(move.calls, 1);
  EXPECT_EQ(printer("sim-lab-3").received().size(), 0u);
  EXPECT_GT(printer("sim-lab-1").received().size(), 0u);
  EXPECT_EQ(codeLogged("PortName changed by IptTrack(). portName=" + port("sim-lab-1")),
            long(IPTRACK_PORTNAME_CHANGED));
  // The old name's queue is empty again (an entry left there would make this wait out the limit).
  EXPECT_EQ(controller.StartConnection(old.c_str(), 0), 0);
  controller.EndConnection(old.c_str(), false, 0);

  // The other two operations that consult the tracker, and one that does not.
  std::vector<std::string> bins;
  // This call and GetEidInfo each consult the tracker once, which takes the count from 1 to 3.
  ASSERT_EQ(access.GetPhysicalInputbinInfo(AT(old), &bins), PRDEVAC_SUCCESS);
  EXPECT_EQ(bins, (std::vector<std::string>{"proll1", "psheet1"}));
  std::string eidType, eid, epdType, epd;
  ASSERT_EQ(access.GetEidInfo(AT(old), &eidType, &eid, &epdType, &epd), PRDEVAC_SUCCESS);
  EXPECT_EQ(eidType, "E-0000");
  EXPECT_EQ(move.calls, 3);
  std::string state;
  // The count stays at 3 and the state is that of sim-lab-3, so this request went to the address
  // it was given.
  ASSERT_EQ(access.GetPrinterStatus(AT(old), &state), PRDEVAC_SUCCESS);
  EXPECT_EQ(state, "printing");
  EXPECT_EQ(move.calls, 3);
}

// With no tracker, one that answers unchanged and one that answers 7, the request is served each
// time from the same port; the difference lies in what is logged.
TEST_F(Tracking, WhatTheTrackerAnswersIsOnlyLogged) {
  const std::string at = port("sim-lab-1");
  std::vector<std::string> bins;
  {
    CPrinterDeviceAccessEnv untracked(2, 1, nullptr);  // never initialised
    ASSERT_EQ(untracked.GetPhysicalInputbinInfo(AT(at), &bins), PRDEVAC_SUCCESS);
    EXPECT_TRUE(log.logged("m_IptTrack is NULL."));
  }
  Move unchanged{"", IPTRACK_UNCHANGED};
  CPrinterDeviceAccessTrack quiet(2, 1, nullptr);
  quiet.Initialize(&unchanged, moveTo);
  ASSERT_EQ(quiet.GetPhysicalInputbinInfo(AT(at), &bins), PRDEVAC_SUCCESS);
  // This has to be checked before the tracker that answers 7 runs, because that one logs the very
  // text that must be absent here.
  EXPECT_EQ(codeLogged("IptTrack(). portName=" + at), -1) << "552 writes no line";

  Move other{"", 7};
  CPrinterDeviceAccessTrack noisy(2, 1, nullptr);
  noisy.Initialize(&other, moveTo);
  ASSERT_EQ(noisy.GetPhysicalInputbinInfo(AT(at), &bins), PRDEVAC_SUCCESS);
  EXPECT_EQ(codeLogged("IptTrack(). portName=" + at), 7);
  EXPECT_EQ(codeLogged("PortName changed by IptTrack(). portName=" + at), -1);

  // The plain device access rewrites nothing.
  _tagPipsConfig config{};
  EXPECT_TRUE(CPrinterDeviceAccess(1, 1, nullptr).IpTracker_Track(&config, true));
}

TEST(CommunEnvLogging, WritesTheCallersTextAndNumber) {
  velmora::logger::test::ScopedTestLogger log;
  LoggingInfo info{};
  std::snprintf(info.appid, sizeof info.appid, "OVC");
  CPrinterDeviceAccessEnv access(1, 1, nullptr);
  access.SetLoggingInfo(&info);
  access.SetCommunEnvLoggingInfo();
  // Read back through a free function: the info is held outside the access object that set it.
  EXPECT_STREQ(velmora::printerdeviceaccess::communEnvLoggingInfo().appid, "OVC");
  communenv_logging("outside/comm.c", 42, 'w', 9, "peer %s answered %d", "printer-7", 31);
  // Without this flag the test would pass when no record carries the message, since the loop would
  // then check nothing.
  bool found = false;
  for (const std::string& record : log.records()) {
    const std::vector<std::string> fields = velmora::logger::test::fieldsOf(record);
    if (velmora::logger::test::messageOf(record) != "peer printer-7 answered 31") continue;
    found = true;
    EXPECT_EQ(fields[1], "w");
    EXPECT_EQ(fields[5], "app");
    EXPECT_EQ(fields[7], "9");
  }
  EXPECT_TRUE(found);
  // An access object without logging info overwrites the shared one with zeros, so "OVC" does not
  // stay behind for later tests.
  CPrinterDeviceAccessEnv(1, 1, nullptr).SetCommunEnvLoggingInfo();  // none: zeros
  EXPECT_STREQ(velmora::printerdeviceaccess::communEnvLoggingInfo().appid, "");
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
