// Hit assembly: the send-rate limit, sampling, the client id, the event fields, and how the
// manager makes and fills trackers.
#include <gtest/gtest.h>

#include <string>

#include "analytics_fixture.h"
#include "dictionary_setter.h"
#include "ids.h"
#include "json_util.h"
#include "platform/user_defaults.h"
#include "request_service.h"
#include "statlyn4/statlyn4.h"
#include "token_bucket.h"

namespace velmora::analytics::test {

namespace {

// Hit fields hold their text already quoted, so expected values and inputs go through the same
// quoting.
std::string q(const std::string& text) { return CGADictionarySetter::quoted(text); }

// Counts the sends that pass before the first refusal. The limit of 100 ends the loop even if the
// bucket never refuses.
int burst(CGATokenBucket& bucket) {
  int passed = 0;
  for (int i = 0; i < 100 && bucket.consume(1.0); ++i) ++passed;
  return passed;
}

TEST(TokenBucket, ABurstPasses59RightAfterCreationAnd60AfterTwoQuietSeconds) {
  FakeSystem& system = installFakeSystem();
  // At half a token a second, two quiet seconds add the one token between 59 and 60. Thirty
  // seconds would add 15, yet the burst stays at 60, the bucket's capacity.
  for (double quiet : {0.0, 2.0, 30.0}) {
    CGATokenBucket bucket(60, 0.5);
    system.advance(quiet);
    EXPECT_EQ(burst(bucket), quiet >= 2 ? 60 : 59) << "after " << quiet << " s";
    // Drained, the bucket lets one send through every two seconds.
    for (int round = 0; round < 3; ++round) {
      // Two seconds at 0.5 a second give exactly one token, so the second send of each round must
      // fail.
      system.advance(2.0);
      EXPECT_TRUE(bucket.consume(1.0));
      EXPECT_FALSE(bucket.consume(1.0));
    }
  }
}

TEST(TokenBucket, ARefusedOrEmptySendKeepsItsTokenSpent) {
  installFakeSystem();
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  CGATracker tracker("G-1");
  // A send without a hit fails but has already used a token, which is why the burst below passes
  // 58 and not 59.
  EXPECT_FALSE(tracker.send(std::nullopt, std::nullopt));
  EXPECT_NE(logText().find("[CGATracker::send] override is nil"), std::string::npos);
  EXPECT_EQ(burst(tracker.tokenBucket()), 58);
  // The burst has emptied the bucket and the clock stands still, so even a hit with content is
  // refused here.
  EXPECT_FALSE(tracker.send(CGAHitMap{{"name", q("e")}}, std::nullopt));
  EXPECT_NE(logText().find("drop send request by token bucket algorithm"), std::string::npos);
}

// Rates against clients whose hashes (release 1.0) modulo 10000 are 2199, 7762 and 1185.
TEST(Sampling, KeepsAClientExactlyWhenTheHashOfItsQuotedIdIsBelowTheRate) {
  installFakeSystem();
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  // The rate is a percentage, so it corresponds to a limit of a hundred times its value out of
  // 10000. At 21.99 the limit is 2199 and the client hashing to 2199 is dropped, as equal is not
  // below; at 22 it is 2200 and the client stays. Likewise 77.63 keeps 7762 and 11.85 drops 1185.
  // Zero and negative rates keep nobody.
  const struct {
    double rate;
    const char* clientId;
    bool sampledOut;
  } cases[] = {
      {50, "1234567890.1234567890", false},   {50, "0000000001.0000000001", true},
      {50, "2147483647.1700000000", false},   {21.99, "1234567890.1234567890", true},
      {22, "1234567890.1234567890", false},   {77.63, "0000000001.0000000001", false},
      {11.85, "2147483647.1700000000", true}, {0, "1234567890.1234567890", true},
      {-5, "1234567890.1234567890", true},
  };
  CGATracker tracker("G-1");
  for (const auto& c : cases) {
    tracker.setSampleRate(c.rate);
    EXPECT_EQ(tracker.isSampleOut({}, {{"client_id", q(c.clientId)}}), c.sampledOut)
        << c.rate << " " << c.clientId;
  }
  EXPECT_NE(logText().find("cid = \"1234567890.1234567890\", hash = "), std::string::npos);
  // Everything is kept at 100 without hashing, and a hit without a client id is kept.
  const size_t linesBefore = logText().size();
  // This client hashes to 7762 and was dropped at 50 above, so keeping it now is due to the rate
  // alone.
  tracker.setSampleRate(100);
  EXPECT_FALSE(tracker.isSampleOut({}, {{"client_id", q("0000000001.0000000001")}}));
  tracker.setSampleRate(50);
  EXPECT_FALSE(tracker.isSampleOut({}, {}));
  // Hashing leaves a line in the log, as checked above, so a log that has not grown shows that
  // neither call hashed.
  EXPECT_EQ(logText().size(), linesBefore);
}

TEST(Sampling, ARateOfZeroDropsTheHitWithAWarning) {
  installFakeSystem();
  CGALog::getInstance().setLogLevel(CGALogLevelWarning);
  // With the opt-out off, the empty queue at the end can only be put down to the sampling.
  CGAServiceManager::getInstance().setOptOut(false);
  std::shared_ptr<CGATracker> tracker =
      CGAServiceManager::getInstance().newTracker("s", "G-1", std::nullopt, false);
  tracker->setSampleRate(0);
  EXPECT_FALSE(tracker->send(CGAScreenViewBuilder("Main", std::nullopt).build(), std::nullopt));
  EXPECT_NE(logText().find("SampleOut"), std::string::npos);
  // Without this wait the count could be read before a wrongly admitted hit had arrived.
  CGARequestService::getInstance().waitForQueues();
  EXPECT_EQ(CGARequestService::getInstance().waitQueue().count(), 0u);
}

TEST(ClientId, AWellFormedStoredIdIsKeptAndAnyOtherReplacedAndStored) {
  installFakeSystem();
  // An id is kept when it is ten digits, any one character except a newline, and ten digits. The
  // two bytes of the accented letter count as one character. That literal is split because a hex
  // escape takes in every hex digit that follows, and the digits after it would become part of the
  // escape.
  const struct {
    const char* stored;  // null: none stored
    bool kept;
  } cases[] = {
      {"1234567890.1234567890", true},
      {"1234567890a1234567890", true},
      {"1234567890\xC3\xA9"
       "1234567890",
       true},
      {"12345", false},
      {"", false},
      {"1234567890\n1234567890", false},
      {"1234567890.12345678901", false},
      {"123456789a.1234567890", false},
      {nullptr, false},
  };
  velmora::platform::UserDefaults defaults;
  for (const auto& c : cases) {
    if (c.stored)
      defaults.setString("UserUUID", c.stored);
    else
      defaults.remove("UserUUID");
    CGADictionarySetter common;
    CGATracker::setCommonDictionary(common, {}, velmora::analytics::test::kStartTime);
    // The dictionary holds the id in quotes, while the user default holds it bare, so the quotes
    // come off before comparing.
    const std::string id = *CGAJsonUtil::removeDoubleQuotstion(common.getDictionary().at("client_id"));
    if (c.kept) {
      EXPECT_EQ(id, c.stored);
    } else {
      // A generated id has 10 + 1 + 10 = 21 characters and must itself pass the check, or it would
      // be replaced again at the next hit.
      EXPECT_EQ(id.size(), 21u) << (c.stored ? c.stored : "none");
      EXPECT_TRUE(velmora::analytics::isWellFormedClientId(id));
      // The new id has to be stored, so that later hits report the same client.
      EXPECT_EQ(defaults.string("UserUUID"), id);
    }
  }
}

TEST(EventFields, EngagementCountsWholeMillisecondsOfTheSessionAndReplacesTheCallersFields) {
  installFakeSystem();
  const double start = velmora::analytics::test::kStartTime;
  // Fractions of a millisecond are cut off and the result is at least 1: 0.0015 s is 1.5 ms and
  // gives 1, 2.5 s gives 2500. A clock set back by 3 s also gives 1, not a negative time.
  const struct {
    double elapsed;
    const char* engagement;
  } cases[] = {{0, "1"}, {0.0009, "1"}, {0.0015, "1"}, {2.5, "2500"}, {-3, "1"}};
  for (const auto& c : cases) {
    CGADictionarySetter events;
    events.setDictionary({{"name", q("e")}, {"session_id", q("mine")}, {"engagement_time_msec", q("7")}});
    // Debug mode is passed as true for the 2.5 s case only, so the other cases show that the field
    // is left out, not set to a false value.
    CGATracker::setEventsDictionary(events, {{"session_id", "42"}}, start + c.elapsed, c.elapsed == 2.5,
                                    start);
    EXPECT_EQ(events.getDictionary().at("engagement_time_msec"), q(c.engagement)) << c.elapsed;
    EXPECT_EQ(events.getDictionary().at("session_id"), q("42"));
    EXPECT_EQ(events.getDictionary().count("debug_mode"), c.elapsed == 2.5 ? 1u : 0u);
  }
}

TEST(Manager, AMeasurementIdHasOneTrackerWhateverTheLaterArguments) {
  installFakeSystem();
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  std::shared_ptr<CGATracker> first = manager.newTracker("Zq81-value", "G-ONE", "operator", false);
  ASSERT_TRUE(first);
  // Compares the pointers: the second call returns the existing tracker, and its other secret,
  // missing user id and debug flag change nothing, as the next lines check.
  EXPECT_EQ(manager.newTracker("other", "G-ONE", std::nullopt, true), first);
  EXPECT_EQ(first->gaParam().at("api"), "Zq81-value");
  EXPECT_EQ(first->gaParam().at("user_id"), "operator");
  EXPECT_FALSE(first->debugMode());
  // The secret is an unusual string so that a match in the log could not come from other text.
  EXPECT_EQ(logText().find("Zq81-value"), std::string::npos) << "the API secret reached the log";
  // Refused: no secret, an empty one, a lower-case g, no measurement id.
  EXPECT_FALSE(manager.newTracker(std::nullopt, "G-TWO", std::nullopt, false));
  EXPECT_FALSE(manager.newTracker("", "G-TWO", std::nullopt, false));
  EXPECT_FALSE(manager.newTracker("s", "g-TWO", std::nullopt, false));
  EXPECT_FALSE(manager.newTracker("s", std::nullopt, std::nullopt, false));
  EXPECT_NE(logText().find("[CGAServiceManager::newTracker] format error tid:g-TWO"), std::string::npos);
  // A removed tracker comes back fresh.
  manager.removeTracker("G-ONE");
  // The test still holds the removed tracker through first, so the new one cannot reuse its
  // address and the comparison is reliable.
  EXPECT_NE(manager.newTracker("Zq81-value", "G-ONE", std::nullopt, false), first);
}

// The manager reads the user default when it is made, once per process: one test for each value.
TEST(Manager, TheDebugModeUserDefaultSwitchesEveryNewTrackerToDebugMode) {
  installFakeSystem();
  // Must come before getInstance(), which makes the manager and with it the one reading of this
  // default.
  velmora::platform::UserDefaults().setBoolean("GADebugMode", true);
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  EXPECT_TRUE(manager.userDefaultsDebugMode());
  // The caller passes false, so debug mode can come only from the user default.
  EXPECT_TRUE(manager.newTracker("s", "G-A", std::nullopt, false)->debugMode());
}

TEST(Manager, WithoutTheDebugModeUserDefaultTheCallersFlagDecides) {
  installFakeSystem();
  // Written explicitly, so the result does not depend on a value left behind by another test.
  velmora::platform::UserDefaults().setBoolean("GADebugMode", false);
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  EXPECT_TRUE(manager.newTracker("s", "G-A", std::nullopt, true)->debugMode());
  EXPECT_FALSE(manager.newTracker("s", "G-B", std::nullopt, false)->debugMode());
}

TEST(Manager, AppInfoFillsTheAppAndPlatformPropertiesAndStartsTheSession) {
  FakeSystem& system = installFakeSystem();
  // Makes the machine name unavailable, which leads to the "unknown" architecture and the log line
  // expected below.
  system.adjust = [](velmora::analytics::Environment& e) {
    e.machine = [] { return std::optional<std::string>(); };
  };
  system.install();
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  // A tracker asked for first fills in the app information itself.
  ASSERT_TRUE(manager.newTracker("s", "G-A", std::nullopt, false));
  EXPECT_NE(logText().find("call ServiceManager::initAppInfo"), std::string::npos);
  EXPECT_EQ(manager.startSessionTime(), velmora::analytics::test::kStartTime);
  system.advance(5);
  const std::string longName(40, 'n');  // given texts are not cut
  // An explicit call after the automatic one replaces the properties and starts the session anew,
  // five seconds later than the first.
  manager.initAppInfo(longName, "id.9", "2.0", "store");
  EXPECT_EQ(manager.startSessionTime(), velmora::analytics::test::kStartTime + 5);
  // Compares the whole map, so a property too many fails the test as well as a missing or wrong
  // one.
  EXPECT_EQ(manager.getUserproperties(), (CGAHitMap{{"app_name", q(longName)},
                                                    {"app_id", q("id.9")},
                                                    {"app_version", q("2.0")},
                                                    {"app_installer_id", q("store")},
                                                    {"operating_system_name", q("12.4")},
                                                    {"operating_system_version", q("12.4.1")},
                                                    {"os_architecture", q("unknown")}}));
  EXPECT_NE(logText().find("The OS architecture could not get, so unknown was set."), std::string::npos);
  // Later properties merge: a given name replaces, the others stay.
  manager.setUserproperties(CGAHitMap{{"app_name", q("Orvane")}, {"ov_role", q("admin")}});
  EXPECT_EQ(manager.getUserproperties().at("app_name"), q("Orvane"));
  EXPECT_EQ(manager.getUserproperties().at("app_version"), q("2.0"));
  EXPECT_EQ(manager.getUserproperties().at("ov_role"), q("admin"));
}

TEST(Manager, RegionAndSettingsForwarding) {
  installFakeSystem();
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  // An empty region is filled in and reported with true. One that already has a value is left
  // alone and reported with false, so a caller's own choice is never overwritten.
  std::optional<std::string> region;
  EXPECT_TRUE(manager.getRegion(region));
  EXPECT_EQ(region, "US");
  region = "JP";
  EXPECT_FALSE(manager.getRegion(region));
  EXPECT_EQ(region, "JP");
  // An unchanged value logs nothing but still reaches the dispatch engine.
  EXPECT_TRUE(manager.optOut());
  // The opt-out is already on, so this call must not log a change; the next one, which turns it
  // off, must.
  manager.setOptOut(true);
  EXPECT_EQ(logText().find("change optout"), std::string::npos);
  manager.setOptOut(false);
  EXPECT_NE(logText().find("[CGAServiceManager::setOptOut] : change optout : NO"), std::string::npos);
  // The change has to arrive in the request service too, as that is where hits are refused.
  EXPECT_FALSE(CGARequestService::getInstance().optOut());
}

}  // namespace

}  // namespace velmora::analytics::test
