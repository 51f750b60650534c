// CProcessServent in one process: start-up, the first event's rule, the runner's only request,
// a second instance, and the failures of sending a confirmed job.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "calibCommon/process_servent.h"
#include "calibCtrl/log_capture.h"
#include "platform/start_up_request.h"

namespace velmora::calibcommon::test {

using velmora::calibctrl::testing::LogCapture;
namespace {

using platform::DeliveryResult;
using platform::RequestAnswer;
using platform::RequestEvent;

// Stands in for the application behind the servent: it counts illegal starts and keeps the
// accepted requests in order of arrival.
class RecordingDelegate : public IProcessServerDelegate {
 public:
  void processServerIllegalConnectionDidReceive(CProcessServent*) override { ++illegal; }
  void processServerConnectionDidReceive(CProcessServent*, const CProcessInfo& info) override {
    // Stored as a copy, so the tests can read it after the callback has returned.
    requests.push_back(info);
  }
  int illegal = 0;
  std::vector<CProcessInfo> requests;
};

// Passing std::nullopt makes an event that carries no data at all, which the servent treats
// differently from one with a dictionary.
RequestEvent eventOf(std::optional<CProcessServent::Dictionary> request, const char* kind = "oapp") {
  RequestEvent event;
  event.kind = kind;
  event.request = std::move(request);
  return event;
}

// A start-up socket as the launcher hands it over, for the runner.
struct StartUpSocket : platform::testing::StartUpRequest {
  using StartUpRequest::StartUpRequest;
  // Hides the base's version that takes a name, so the tests get an argument list with the program
  // name already filled in.
  std::vector<std::string> arguments() const { return StartUpRequest::arguments("qelztk"); }
};

// The arguments hold just the program name and no request descriptor. The launch itself still
// succeeds; the illegal start is queued and handed to the delegate by the first processPending,
// and the second call finds nothing left.
TEST(ProcessServent, StartedByHandIsAnIllegalStartOnce) {
  LogCapture log;
  // Declared before the servent, so it is destroyed after it and the pointer given to setDelegate
  // stays valid for the servent's whole life.
  RecordingDelegate delegate;
  CProcessServent servent("qelztkcm");
  servent.setDelegate(&delegate);
  ASSERT_EQ(servent.applicationWillFinishLaunching({"qelztkcm"}), CProcessServent::LaunchState::kServing);
  EXPECT_EQ(delegate.illegal, 0) << "nothing is delivered before the main loop runs";
  EXPECT_EQ(servent.processPending(), 1u);
  EXPECT_EQ(delegate.illegal, 1);
  // An illegal start does not mark the servent as launched; a start-up request with data does, as
  // the next test shows.
  EXPECT_FALSE(servent.isLaunched());
  EXPECT_EQ(log.count("solo boot."), 1u);
  EXPECT_EQ(servent.processPending(), 0u);
  EXPECT_EQ(delegate.illegal, 1);
}

// Once launched, an event without data is answered as accepted but reaches neither delegate
// callback. Before a launch, the lack of a request would be an illegal start.
TEST(ProcessServent, StartUpRequestThenAReopenWithoutDataIsOnlyLogged) {
  LogCapture log;
  RecordingDelegate delegate;
  CProcessServent servent("qelztkcm");
  servent.setDelegate(&delegate);
  StartUpSocket startUp(eventOf(
      CProcessServent::Dictionary{{"targetapp", "qelztkcm"}, {"porttype", "usb"}, {"locationid", "42"}}));
  ASSERT_EQ(servent.applicationWillFinishLaunching(startUp.arguments()),
            CProcessServent::LaunchState::kServing);
  // The answer is there before processPending runs, so "accepted" tells the launcher that the
  // request was taken, not that the delegate has handled it.
  EXPECT_EQ(startUp.result.get().answer, RequestAnswer::Accepted);
  EXPECT_EQ(servent.processPending(), 1u);
  ASSERT_EQ(delegate.requests.size(), 1u);
  EXPECT_EQ(delegate.requests[0].locationID, "42");
  EXPECT_TRUE(servent.isLaunched());

  // sendRequest returns the receiver's answer, which this test gives from acceptOne, so the sender
  // needs a thread of its own.
  auto reopen = std::async(std::launch::async, [] {
    return platform::sendRequest("qelztkcm", eventOf(std::nullopt, "rapp"), 5000);
  });
  // Gives 1 although the delegate gets nothing: an event that is merely logged still counts as
  // processed.
  EXPECT_EQ(servent.acceptOne(5000), 1u);
  EXPECT_TRUE(reopen.get().accepted());
  EXPECT_EQ(delegate.requests.size(), 1u);
  EXPECT_EQ(delegate.illegal, 0);
  EXPECT_EQ(log.count("unknown event:"), 1u);

  // A later full request reaches the monitor.
  auto second = std::async(std::launch::async, [] {
    return platform::sendRequest("qelztkcm", eventOf(CProcessServent::Dictionary{{"n", "Matte"}}, "rapp"),
                                 5000);
  });
  EXPECT_EQ(servent.acceptOne(5000), 1u);
  EXPECT_TRUE(second.get().accepted());
  ASSERT_EQ(delegate.requests.size(), 2u);
  EXPECT_EQ(delegate.requests[1].mediaName, "Matte");
}

TEST(ProcessServent, RunnerKeepsOnlyItsFirstRequest) {
  LogCapture log;
  RecordingDelegate delegate;
  CProcessServent servent("qelztk");
  servent.setDelegate(&delegate);
  // Set before the launch, so the rule is already in force when the start-up request comes in.
  servent.setAcceptsOnlyFirstRequest(true);
  StartUpSocket startUp(eventOf(CProcessServent::Dictionary{{"displayname", "first"}}));
  ASSERT_EQ(servent.applicationWillFinishLaunching(startUp.arguments()),
            CProcessServent::LaunchState::kServing);
  // processPending is left out on purpose before this: the start-up request is still waiting when
  // the second one arrives, and must win all the same.
  auto later = std::async(std::launch::async, [] {
    return platform::sendRequest(
        "qelztk", eventOf(CProcessServent::Dictionary{{"displayname", "second"}}, "rapp"), 5000);
  });
  EXPECT_EQ(servent.acceptOne(5000), 1u) << "the start-up request only";
  EXPECT_TRUE(startUp.result.get().accepted());
  // Kept in a variable because a future's get can be called just once and two fields are checked.
  const DeliveryResult laterResult = later.get();
  // Status and answer are separate: the event did arrive, and the receiver chose to ignore it.
  EXPECT_EQ(laterResult.status, DeliveryResult::Status::Delivered);
  EXPECT_EQ(laterResult.answer, RequestAnswer::Ignored);
  ASSERT_EQ(delegate.requests.size(), 1u);
  EXPECT_EQ(delegate.requests[0].printerName, "first");
  EXPECT_EQ(log.count("event ignored"), 1u);
}

// A start-up descriptor that yields no readable request ends like a start by hand: the launch
// reports serving and the illegal start follows from processPending.
TEST(ProcessServent, MalformedStartUpRequestIsAnIllegalStart) {
  RecordingDelegate delegate;
  CProcessServent servent("qelztk");
  servent.setDelegate(&delegate);
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const char junk[] = "\0\0\0\x05hello";
  // sizeof is used because the text begins with zero bytes, where strlen would give 0. Taking off
  // the closing zero leaves 4 + 5 = 9 bytes. MSG_NOSIGNAL turns a closed peer into an error result
  // instead of a signal that ends the test program.
  ASSERT_EQ(send(pair[0], junk, sizeof junk - 1, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof junk - 1));
  ASSERT_EQ(servent.applicationWillFinishLaunching({"qelztk", "--request-fd=" + std::to_string(pair[1])}),
            CProcessServent::LaunchState::kServing);
  servent.processPending();
  EXPECT_EQ(delegate.illegal, 1);
  EXPECT_TRUE(delegate.requests.empty());
  close(pair[0]);
}

// Both servents use the same name, which is what makes the second one find the first.
TEST(ProcessServent, SecondInstanceHandsItsRequestToTheRunningOne) {
  RecordingDelegate delegate;
  CProcessServent running("qelztkcm");
  running.setDelegate(&delegate);
  ASSERT_EQ(running.applicationWillFinishLaunching({"qelztkcm"}), CProcessServent::LaunchState::kServing);
  running.processPending();  // its own solo boot
  std::atomic<bool> stop{false};
  // The second servent's launch waits for the running one's answer, so the running one must be
  // served on another thread. The short wait of 20 lets the loop notice the stop flag soon.
  std::thread loop([&] {
    while (!stop.load()) running.acceptOne(20);
  });
  CProcessServent second("qelztkcm");
  StartUpSocket startUp(
      eventOf(CProcessServent::Dictionary{{"porttype", "ipv4"}, {"ipaddress", "10.0.0.9"}}));
  // EXPECT and not ASSERT: returning from here would destroy a thread that has not been joined,
  // which ends the whole program.
  EXPECT_EQ(second.applicationWillFinishLaunching(startUp.arguments()),
            CProcessServent::LaunchState::kHandedToRunningInstance);
  EXPECT_TRUE(startUp.result.get().accepted()) << "the launcher learns the running instance's answer";
  stop.store(true);
  // Joined before the delegate is read, since its vector is filled on the loop's thread without a
  // lock.
  loop.join();
  ASSERT_EQ(delegate.requests.size(), 1u);
  EXPECT_EQ(delegate.requests[0].ipAddress, "10.0.0.9");
}

// Each failure gives false and leaves its own log line, so the counts tell which check stopped the
// call.
TEST(ProcessServent, DeliveryFailuresAreReported) {
  LogCapture log;
  CProcessServent servent("qelztk");
  EXPECT_FALSE(servent.sendPerformCalibration(nullptr));
  EXPECT_EQ(log.count("calibration is nullptr."), 1u);
  CCalibration* job = CCalibration::calibration();
  // No root application beside this test program: the send fails, and says so.
  EXPECT_FALSE(servent.sendPerformCalibration(job));
  EXPECT_EQ(log.count("Launch failed"), 1u);
  calibctrl::releaseCalibration(job);
  EXPECT_FALSE(CProcessServent::openRootApp("", nullptr));
  EXPECT_EQ(log.count("app url is nil."), 1u);
  // The byte 0xFF cannot occur in UTF-8, so this dictionary cannot be turned into data for the
  // request.
  const CProcessServent::Dictionary notText{{"bad", "\xFF"}};
  EXPECT_FALSE(CProcessServent::openApp("/x/Tessik.app", &notText));
  EXPECT_EQ(log.count("data is nil."), 1u);
}

}  // namespace
}  // namespace velmora::calibcommon::test
