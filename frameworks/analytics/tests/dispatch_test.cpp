// Dispatch against a loopback HTTPS collector: passes, results, pending hits, opt-out, consent,
// reachability, the timer, and that the API secret never leaves memory except in the request.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "analytics_fixture.h"
#include "archive.h"
#include "https_post.h"
#include "platform/keyed_archive.h"
#include "platform/test_https.h"
#include "platform/url_text.h"
#include "request.h"
#include "request_service.h"
#include "statlyn4/collector.h"
#include "statlyn4/statlyn4.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::analytics::test {

namespace fs = std::filesystem;

namespace {

// Needs percent-encoding in a URL; seen anywhere but in the request, it has leaked.
constexpr const char* kSecret = "Zq81 s&cret=+/%";
constexpr const char* kTid = "G-DISPATCH1";

CGARequestService& service() { return CGARequestService::getInstance(); }

TEST(ErrorText, IsScrubbedOfTheSecretInEveryForm) {
  const std::string encoded = velmora::platform::percentEncode(kSecret);
  const struct {
    std::string text;
    std::string scrubbed;
  } cases[] = {
      {"GET /mp/collect?measurement_id=G-1&api_secret=" + encoded + "&x=1 failed",
       "GET /mp/collect?measurement_id=G-1&api_secret=(hidden)&x=1 failed"},
      {"api_secret=abc", "api_secret=(hidden)"},
      {std::string("refused: ") + kSecret, "refused: (hidden)"},
      {"bad " + encoded + " and " + encoded, "bad (hidden) and (hidden)"},
      {"nothing to hide", "nothing to hide"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(velmora::analytics::scrubSecret(c.text, kSecret), c.scrubbed) << c.text;
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = &velmora::analytics::test::installFakeSystem();
    ca_ = std::make_unique<velmora::platform::test::TestCertificateAuthority>(
        velmora::test::currentTestRoot() / "tls");
    collector_ = std::make_unique<Collector>(*ca_, Collector::Options{0.5, {}});
    useHost(collector_->host());
    testing::internal::CaptureStderr();
    CGALog::getInstance().setLogLevel(CGALogLevelVerbose);
    CGAServiceManager& manager = CGAServiceManager::getInstance();
    manager.setOptOut(false);
    manager.setAgreement(true);
    tracker_ = manager.newTracker(kSecret, kTid, std::nullopt, false);
    ASSERT_TRUE(tracker_);
  }

  void TearDown() override {
    service().waitForQueues();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stderrText.find(kSecret), std::string::npos) << "the secret reached stderr";
    EXPECT_EQ(stderrText.find("api_secret="), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(velmora::test::currentTestRoot())) {
      if (!entry.is_regular_file()) continue;
      const std::string content = velmora::test::readFile(entry.path());
      EXPECT_EQ(content.find(kSecret), std::string::npos) << "the secret reached " << entry.path();
      EXPECT_EQ(content.find(velmora::platform::percentEncode(kSecret)), std::string::npos) << entry.path();
    }
  }

  void useHost(const std::string& host, double requestTimeout = 10) {
    system_->collection = {host, ca_->caFile(), 5, requestTimeout};
    system_->install();
  }

  void send(int count) {
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(tracker_->send(
          CGAScreenViewBuilder("Screen" + std::to_string(sent_++), std::nullopt).build(), std::nullopt));
    service().waitForQueues();
  }

  void pass() { ASSERT_TRUE(completedPass()); }

  size_t pending() { return service().pendingQueue().count(); }
  size_t waiting() { return service().waitQueue().count(); }

  velmora::analytics::test::FakeSystem* system_ = nullptr;
  std::unique_ptr<velmora::platform::test::TestCertificateAuthority> ca_;
  std::unique_ptr<Collector> collector_;
  std::shared_ptr<CGATracker> tracker_;
  int sent_ = 0;
};

TEST_F(Dispatch, ThreeHitsAreSentTogetherAndTheirFilesDeleted) {
  collector_->setFallback(Answer::Slow);  // the three transfers overlap
  send(3);
  ASSERT_EQ(hitFiles().size(), 3u);
  const auto started = std::chrono::steady_clock::now();
  pass();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1400))
      << "sent one after another";
  const std::vector<velmora::analytics::test::CollectedHit> hits = collector_->hits();
  ASSERT_EQ(hits.size(), 3u);
  std::set<std::string> titles;
  for (const auto& hit : hits) {
    EXPECT_EQ(hit.path, "/mp/collect");
    EXPECT_EQ(hit.measurementId, kTid);
    EXPECT_EQ(hit.apiSecret, kSecret);
    EXPECT_EQ(hit.userAgent, "Mozilla/5.0 (Macintosh; Intel Mac OS X 12_4_1)");
    EXPECT_EQ(hit.contentType, "application/json");
    ASSERT_TRUE(nlohmann::json::accept(hit.body)) << hit.body;
    titles.insert(nlohmann::json::parse(hit.body)["events"][0]["params"]["page_title"]);
  }
  EXPECT_EQ(titles, (std::set<std::string>{"Screen0", "Screen1", "Screen2"}));
  EXPECT_TRUE(hitFiles().empty());
  EXPECT_EQ(waiting() + pending() + service().runQueue().count(), 0u);
}

// A dispatch sends every hit handed over before it: those still being admitted, and those a timer's
// pass has in flight; it ends only once they have reached the collector.
TEST_F(Dispatch, ADispatchDeliversEveryHitHandedOverBeforeIt) {
  collector_->setFallback(Answer::Slow);
  for (const bool timerPassFirst : {false, true}) {
    SCOPED_TRACE(timerPassFirst ? "a timer's pass took it first" : "still being admitted");
    const size_t before = collector_->arrivals();
    ASSERT_TRUE(tracker_->send(CGAScreenViewBuilder("Last", std::nullopt).build(), std::nullopt));
    if (timerPassFirst) {
      service().waitForQueues();
      system_->runLoop->fire();  // the timer's pass starts the transfer and nobody waits for it
    }
    pass();
    EXPECT_EQ(collector_->arrivals(), before + 1);
    EXPECT_EQ(waiting() + pending() + service().runQueue().count(), 0u);
  }
}

// Stored files that share a key are one hit: it is sent once, and no copy is left to be sent
// again by a later run.
TEST_F(Dispatch, StoredCopiesOfAHitAreSentOnceAndRemoved) {
  const std::string dir = CGAArchive::tidDir(kTid);
  const auto store = [&](const std::string& path) {
    const velmora::platform::ArchiveValue hit = velmora::platform::ArchiveValue::dictionary(
        {{"key", velmora::platform::ArchiveValue::string("1000000000001")},
         {"tid", velmora::platform::ArchiveValue::string(kTid)},
         {"payload", velmora::platform::ArchiveValue::string(
                         "{\"client_id\":\"1.2\",\"events\":[{\"name\":\"copied\",\"params\":{}}]}")}});
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(velmora::platform::writeKeyedArchive(path, hit));
  };
  store(dir + "/1000000000001.qdt");
  store(dir + "/copy/1000000000001.qdt");
  store(dir + "/1000000000001 copy.qdt");
  send(1);  // brings the stored hits back ahead of itself
  pass();
  std::multiset<std::string> names;
  for (const auto& hit : collector_->hits())
    names.insert(nlohmann::json::parse(hit.body)["events"][0]["name"]);
  EXPECT_EQ(names.count("copied"), 1u);
  EXPECT_EQ(names.size(), 2u);
  EXPECT_TRUE(hitFiles().empty());
  EXPECT_EQ(waiting() + pending() + service().runQueue().count(), 0u);
}

TEST_F(Dispatch, ARefusedConnectionLeavesHitsPendingAndEachPassBringsOneBack) {
  useHost("127.0.0.1:" + std::to_string(refusedPort()));
  send(3);
  pass();
  EXPECT_EQ(pending(), 3u);
  EXPECT_EQ(hitFiles().size(), 3u);
  useHost(collector_->host());
  for (size_t round = 1; round <= 3; ++round) {
    pass();
    EXPECT_EQ(collector_->arrivals(), round);
    EXPECT_EQ(pending(), 3 - round);
    EXPECT_EQ(hitFiles().size(), 3 - round);
  }
}

TEST_F(Dispatch, AnyAnswerCountsAsSentAndATransportFailureAsPending) {
  const struct {
    const char* label;
    Answer answer;
    double requestTimeout;
    bool sent;
  } cases[] = {
      {"204", Answer::NoContent, 10, true},   {"400", Answer::BadRequest, 10, true},
      {"500", Answer::ServerError, 10, true}, {"reset", Answer::Reset, 10, false},
      {"time-out", Answer::Slow, 0.2, false},
  };
  for (const auto& c : cases) {
    useHost(collector_->host(), c.requestTimeout);
    collector_->script({c.answer});
    send(1);
    pass();
    EXPECT_EQ(hitFiles().size(), c.sent ? 0u : 1u) << c.label;
    EXPECT_EQ(pending(), c.sent ? 0u : 1u) << c.label;
    // Starts the next case clean.
    while (service().pendingQueue().dequeue()) {
    }
    CGAServiceManager::getInstance().clean();
  }
}

// An answer is read up to what the log keeps: a collector that never stops answering holds the
// pass no longer, and its hit counts as sent rather than timing out to be sent again.
TEST_F(Dispatch, AnEndlessAnswerIsCutAndItsHitCountsAsSent) {
  useHost(collector_->host(), 5);
  collector_->script({Answer::Endless});
  send(1);
  const auto started = std::chrono::steady_clock::now();
  pass();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  EXPECT_EQ(collector_->arrivals(), 1u);
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(hitFiles().empty());
}

TEST_F(Dispatch, OptingOutDiscardsWaitingAndPendingHitsWhileInFlightHitsEndNormally) {
  useHost("127.0.0.1:" + std::to_string(refusedPort()));
  send(2);
  pass();
  ASSERT_EQ(pending(), 2u);
  const std::vector<std::string> failed = hitFiles();
  // The two stay in flight through the opt-out: their answers are held until it is checked, and
  // their transfers outwait the hold.
  useHost(collector_->host(), 300);
  collector_->setFallback(Answer::Held);
  send(1);
  // This pass takes one pending hit back and sends it with the new one.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  service().dispatch([done] { done->set_value(); });
  ASSERT_TRUE(collector_->waitForArrivals(2, 30));
  send(1);  // waiting
  ASSERT_EQ(waiting(), 1u);
  ASSERT_EQ(pending(), 1u);
  CGAServiceManager::getInstance().setOptOut(true);
  service().waitForQueues();
  EXPECT_EQ(waiting() + pending(), 0u);
  EXPECT_EQ(hitFiles().size(), 2u) << "only the two in flight keep their files";
  collector_->release();
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(hitFiles().empty()) << "the hits in flight were sent and deleted";
  EXPECT_NE(logText().find("discard by cleanAllQueAsync"), std::string::npos);
  // Opted out, nothing new is accepted.
  EXPECT_TRUE(tracker_->send(CGAScreenViewBuilder("Late", std::nullopt).build(), std::nullopt));
  service().waitForQueues();
  EXPECT_EQ(waiting(), 0u);
}

// Opting out discards every hit handed over before it, whether its admission has run yet or not:
// no file is kept, and none is sent later, once consent is given again or the user opts back in.
TEST_F(Dispatch, HitsHandedOverJustBeforeAnOptOutAreNeitherKeptNorSentLater) {
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  for (const bool optInAgain : {false, true}) {
    SCOPED_TRACE(optInAgain ? "opted in again at once" : "still opted out");
    manager.setOptOut(false);
    manager.setAgreement(true);
    for (int i = 0; i < 20; ++i)
      ASSERT_TRUE(tracker_->send(CGAScreenViewBuilder("Early" + std::to_string(i), std::nullopt).build(),
                                 std::nullopt));
    // The console's stop path, at once: opt out, clean, withdraw consent.
    manager.setOptOut(true);
    manager.clean();
    manager.setAgreement(false);
    if (optInAgain) manager.setOptOut(false);
    service().waitForQueues();
    EXPECT_TRUE(hitFiles().empty()) << hitFiles().size() << " hit files kept";
    EXPECT_EQ(waiting() + pending() + service().runQueue().count(), 0u);
    manager.setAgreement(true);
    pass();
    EXPECT_EQ(collector_->arrivals(), 0u) << "hits from before the opt-out were sent";
  }
}

// A hit in flight when the user opts out is not kept when its transfer fails: it would otherwise
// wait in the pending queue for the next opt-in.
TEST_F(Dispatch, AHitInFlightAtAnOptOutIsDiscardedWhenItsTransferFails) {
  Collector slow(*ca_, Collector::Options{3.0, {}});
  slow.setFallback(Answer::Slow);
  useHost(slow.host(), 1.5);  // the transfer times out before the answer comes
  send(1);
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  service().dispatch([done] { done->set_value(); });
  ASSERT_TRUE(slow.waitForArrivals(1, 30));
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  manager.setOptOut(true);
  ASSERT_EQ(finished.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(pending(), 0u);
  EXPECT_TRUE(hitFiles().empty());
  manager.setOptOut(false);
  useHost(collector_->host());
  pass();
  EXPECT_EQ(collector_->arrivals() + slow.arrivals(), 1u) << "the discarded hit was sent again";
}

// A request starts on the request queue after its pass: by then consent or the opt-out may have
// been withdrawn, and it sends nothing.
TEST_F(Dispatch, ARequestWithdrawnBeforeItStartsSendsNothing) {
  auto request = std::make_shared<CGARequest>(kTid, "1781524800000", "{}", std::string(kSecret), false);
  int reported = 0;
  request->setRequestCallback([&](int code, const std::string&, const std::string&) { reported = code; });
  request->setSendCheck([] { return false; });
  request->post();
  EXPECT_EQ(reported, 2);
  EXPECT_EQ(collector_->arrivals(), 0u);
}

TEST_F(Dispatch, WithoutConsentOrNetworkAPassReturnsAtOnceAndOnlyMovesOnePendingHitBack) {
  useHost("127.0.0.1:" + std::to_string(refusedPort()));
  send(2);
  pass();
  ASSERT_EQ(pending(), 2u);
  useHost(collector_->host());
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  manager.setAgreement(false);
  manager.dispatch(1000);
  EXPECT_EQ(pending(), 1u);
  EXPECT_EQ(waiting(), 1u);
  manager.setAgreement(true);
  system_->reachable = false;
  manager.dispatch(1000);
  EXPECT_EQ(pending(), 0u);
  EXPECT_EQ(waiting(), 2u);
  EXPECT_TRUE(system_->sleeps().empty()) << "the wait slept";
  EXPECT_EQ(collector_->arrivals(), 0u);
  EXPECT_NE(logText().find("[CGARequestService::dispatch] don't agree"), std::string::npos);
  EXPECT_NE(logText().find("[CGARequestService::dispatch] network no alive"), std::string::npos);
  system_->reachable = true;
  manager.dispatch(0);
  EXPECT_EQ(collector_->arrivals(), 2u);
  EXPECT_TRUE(hitFiles().empty()) << "dispatch(0) returned before the pass had ended";
}

TEST_F(Dispatch, TheWaitOfADispatchCountsItsStepsUpToTheTimeout) {
  collector_->setFallback(Answer::Slow);
  send(1);
  CGAServiceManager::getInstance().dispatch(0.25);
  const std::vector<double> steps = system_->sleeps();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_DOUBLE_EQ(steps[0], 0.1);
  EXPECT_DOUBLE_EQ(steps[1], 0.1);
  EXPECT_NEAR(steps[2], 0.05, 1e-9);
  EXPECT_EQ(hitFiles().size(), 1u) << "the pass was still running";
  pass();  // lets the slow transfer end within the test
}

TEST_F(Dispatch, ADryRunGoesToTheValidationEndpointAndLogsItsAnswer) {
  CGAServiceManager::getInstance().setDryRun(true);
  send(1);
  pass();
  ASSERT_EQ(collector_->arrivals(), 1u);
  EXPECT_EQ(collector_->hits()[0].path, "/debug/mp/collect");
  EXPECT_NE(logText().find(R"(receivedString={"validationMessages":[]})"), std::string::npos);
  EXPECT_TRUE(hitFiles().empty());
}

TEST_F(Dispatch, TheTimerStartsWithTheFirstHitAndFollowsTheInterval) {
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  manager.setDispatchInterval(30);
  EXPECT_EQ(system_->runLoop->timerCount(), 0u) << "no hit yet, no timer";
  send(1);
  ASSERT_EQ(system_->runLoop->timerCount(), 1u);
  EXPECT_EQ(system_->runLoop->period(), 30);
  system_->runLoop->fire();
  service().waitForQueues();
  ASSERT_TRUE(collector_->waitForArrivals(1, 30));
  manager.setDispatchInterval(30);
  EXPECT_NE(logText().find("no changed(same interval)"), std::string::npos);
  manager.setDispatchInterval(10);
  EXPECT_EQ(system_->runLoop->period(), 10);
  manager.setDispatchInterval(0);
  EXPECT_EQ(system_->runLoop->timerCount(), 0u);
  pass();  // waits for the timer's pass to end
}

// Passes from several threads, the timer and new hits all at once; under ThreadSanitizer this
// is the race check of the dispatch engine.
TEST_F(Dispatch, OverlappingPassesDeliverEveryHitOnce) {
  collector_->setFallback(Answer::Slow);
  send(10);
  std::thread other([this] { pass(); });
  std::thread timer([this] { system_->runLoop->fire(); });
  std::thread sender([this] { send(5); });
  pass();
  sender.join();
  timer.join();
  other.join();
  // The timer's pass is awaited by nobody: its transfers may still be under way, and a pass started
  // meanwhile finds nothing to send. Each round gives them time to end before the next pass.
  for (int round = 0; round < 20 && !collector_->waitForArrivals(15, 1); ++round) pass();
  EXPECT_EQ(collector_->arrivals(), 15u);
  std::set<std::string> titles;
  for (const auto& hit : collector_->hits())
    titles.insert(nlohmann::json::parse(hit.body)["events"][0]["params"]["page_title"]);
  EXPECT_EQ(titles.size(), 15u);
  service().waitForQueues();
  EXPECT_TRUE(velmora::test::waitUntil([&] { return hitFiles().empty(); }, std::chrono::seconds(5),
                                       std::chrono::milliseconds(50)));
}

}  // namespace

}  // namespace velmora::analytics::test
