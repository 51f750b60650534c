// The measurement payload: golden hits through a tracker, the service's limits, and JSON that a
// standard parser always reads back with the values it was given.
#include "payload.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "analytics_fixture.h"
#include "archive.h"
#include "dictionary_setter.h"
#include "platform/user_defaults.h"
#include "request_service.h"
#include "statlyn4/statlyn4.h"
#include "tracker_setter.h"

namespace velmora::analytics::test {

namespace {

// Checks the JSON body made from hit maps, at two levels. The limit and text tests hand three maps
// straight to JsonGA4::build, while the golden tests send through a tracker and take the queued
// hit back out of the request service. Map values are JSON text already: strings go through q(),
// numbers and booleans stand bare. Refusals are recognised by their log lines, so tests that
// search the log set a level after installFakeSystem(). Golden tests empty the queue after a
// successful send, because queuedPayload() expects one hit at most.
std::string q(const std::string& text) { return CGADictionarySetter::quoted(text); }

struct Built {
  bool ok = false;
  std::string json;
};

// Keeps the result flag next to the text, so that a test can tell a refused hit from a malformed
// body; json is meant to be read only when ok is true.
Built build(const CGAHitMap& common, const CGAHitMap& userProperties, const CGAHitMap& events) {
  Built b;
  b.ok = JsonGA4::build(b.json, &common, &userProperties, &events);
  return b;
}

// Repeats the whole text, so a character of several bytes is never cut in the middle.
std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Numbering from 100 gives the keys one length and keeps them distinct: 25 entries with prefix "p"
// run from p100 to p124. At four characters they stay far below the key limit of 24, so only the
// number of entries is under test.
CGAHitMap manyEntries(size_t count, const std::string& prefix) {
  CGAHitMap map;
  for (size_t i = 0; i < count; ++i) map[prefix + std::to_string(100 + i)] = q("v");
  return map;
}

class PayloadLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    installFakeSystem();
    // Without a level nothing would be logged, and the search for a refusal's line would fail even
    // though the hit was refused.
    CGALog::getInstance().setLogLevel(CGALogLevelError);
  }
};

// The emoji cases pin down the unit of length. 18 emoji are 72 bytes but 36 UTF-16 units and pass,
// which a byte count would refuse; 19 emoji are only 19 code points but 38 units and fail, which a
// code point count would accept.
TEST_F(PayloadLimits, EachLimitPassesAtItsBoundAndDropsTheHitOnePast) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  const struct {
    const char* label;
    CGAHitMap userProperties;
    CGAHitMap events;
    const char* failureLine;  // null: the hit passes
  } cases[] = {
      {"property value of 36", {{"p", q(std::string(36, 'x'))}}, {{"name", q("e")}}, nullptr},
      {"property value of 37",
       {{"p", q(std::string(37, 'x'))}},
       {{"name", q("e")}},
       "maximum number of characters in value exceeded."},
      {"property value of 36 units in 18 emoji",
       {{"p", q(repeated(emoji, 18))}},
       {{"name", q("e")}},
       nullptr},
      {"property value of 38 units in 19 emoji",
       {{"p", q(repeated(emoji, 19))}},
       {{"name", q("e")}},
       "key:p value:"},
      {"25 properties", manyEntries(25, "p"), {{"name", q("e")}}, nullptr},
      {"26 properties", manyEntries(26, "p"), {{"name", q("e")}}, "exceeds the maximum number:26"},
      {"property key of 24", {{std::string(24, 'k'), q("v")}}, {{"name", q("e")}}, nullptr},
      {"property key of 25",
       {{std::string(25, 'k'), q("v")}},
       {{"name", q("e")}},
       "maximum number of characters in key exceeded."},
      {"property key with a hyphen", {{"ov-role", q("v")}}, {{"name", q("e")}}, nullptr},
      {"no properties", {}, {{"name", q("e")}}, "user_properties is not set."},
      {"parameter value of 100",
       {{"p", q("v")}},
       {{"name", q("e")}, {"k", q(std::string(100, 'x'))}},
       nullptr},
      {"parameter value of 101",
       {{"p", q("v")}},
       {{"name", q("e")}, {"k", q(std::string(101, 'x'))}},
       "[CGAEventsCreater::createParams] maximum number of characters in value exceeded."},
      {"parameter key of letters and underscores",
       {{"p", q("v")}},
       {{"name", q("e")}, {"Ab_c_9", q("v")}},
       nullptr},
      {"parameter key starting with a digit",
       {{"p", q("v")}},
       {{"name", q("e")}, {"9abc", q("v")}},
       "[CGAEventsCreater::createParams] key format error."},
      {"parameter key with a hyphen",
       {{"p", q("v")}},
       {{"name", q("e")}, {"ab-c", q("v")}},
       "[CGAEventsCreater::createParams] key:ab-c"},
      {"parameter key of 41",
       {{"p", q("v")}},
       {{"name", q("e")}, {"k" + std::string(40, 'x'), q("v")}},
       "maximum number of characters in key exceeded."},
      {"event name of 40", {{"p", q("v")}}, {{"name", q(std::string(40, 'e'))}}, nullptr},
      {"event name of 41",
       {{"p", q("v")}},
       {{"name", q(std::string(41, 'e'))}},
       "[CGAEventsCreater::create] key:name value:"},
      {"event name with a blank", {{"p", q("v")}}, {{"name", q("page view")}}, "value format error."},
      {"no event name", {{"p", q("v")}}, {{"k", q("v")}}, "events name is not set."},
  };
  for (const auto& c : cases) {
    // The common map is the same valid one for each case, so the outcome depends only on the user
    // properties and the event entries.
    const Built b = build({{"client_id", q("1")}}, c.userProperties, c.events);
    if (!c.failureLine) {
      EXPECT_TRUE(b.ok) << c.label;
      EXPECT_TRUE(nlohmann::json::accept(b.json)) << c.label << ": " << b.json;
    } else {
      EXPECT_FALSE(b.ok) << c.label;
      EXPECT_NE(logText().find(c.failureLine), std::string::npos) << c.label;
    }
  }
}

// 100 quotation marks sit exactly at the parameter value limit of 100. Escaping doubles them to
// 200 characters, 202 with the enclosing quotes, and the hit must still pass.
TEST_F(PayloadLimits, LengthsAreMeasuredBeforeEscaping) {
  const Built b =
      build({{"client_id", q("1")}}, {{"p", q("v")}}, {{"name", q("e")}, {"k", q(std::string(100, '"'))}});
  ASSERT_TRUE(b.ok);
  std::string escaped;
  for (int i = 0; i < 100; ++i) escaped += "\\\"";
  EXPECT_NE(b.json.find("\"k\":\"" + escaped + "\""), std::string::npos);
  EXPECT_EQ(escaped.size() + 2, 202u);
  EXPECT_EQ(nlohmann::json::parse(b.json)["events"][0]["params"]["k"], std::string(100, '"'));
}

// Looks at the body twice: as raw text, because a parser would hide which form of escape was
// written, and parsed, to see that the values come back unchanged.
TEST(PayloadText, EveryValueAndKeyIsEscapedIntoJsonThatReadsBackUnchanged) {
  installFakeSystem();
  const std::string awkward =
      "quote\" backslash\\ line\nfeed\r tab\t ff\f bs\b ctl\x01\x1f slash/ \xE2\x82\xAC";
  // Bare values test what counts as JSON. 12.5 and false are valid literals and keep their types;
  // "not json" and the text with an unclosed quote are not, so they are written as strings instead
  // of spoiling the document.
  const CGAHitMap common = {{"client_id", q("1")}, {"key\"with\nbreaks", q("v")}, {"number", "12.5"},
                            {"flag", "false"},     {"raw", "not json"},           {"half", "\"open"}};
  const CGAHitMap userProperties = {{"role\x02", q("a\"b")}};
  const Built b = build(common, userProperties, {{"name", q("e")}, {"text", q(awkward)}, {"count", "3"}});
  ASSERT_TRUE(b.ok);
  EXPECT_NE(b.json.find("\\u0001\\u001f"), std::string::npos) << b.json;
  EXPECT_NE(b.json.find("quote\\\" backslash\\\\ line\\nfeed\\r tab\\t ff\\f bs\\b"), std::string::npos);
  const nlohmann::json json = nlohmann::json::parse(b.json);
  EXPECT_EQ(json["events"][0]["params"]["text"], awkward);
  EXPECT_EQ(json["events"][0]["params"]["count"], 3);
  EXPECT_EQ(json["key\"with\nbreaks"], "v");
  EXPECT_EQ(json["number"], 12.5);
  EXPECT_EQ(json["flag"], false);
  EXPECT_EQ(json["raw"], "not json");
  EXPECT_EQ(json["half"], "\"open");
  EXPECT_EQ(json["user_properties"]["role\x02"]["value"], "a\"b");
  // A byte that is not UTF-8 becomes U+FFFD rather than breaking the document.
  const Built broken = build({{"client_id", q("\xff")}}, {{"p", q("v")}}, {{"name", q("e")}});
  ASSERT_TRUE(broken.ok);
  // The three bytes are U+FFFD in UTF-8. A raw 0xFF left in the body would make the parser throw
  // here.
  EXPECT_EQ(nlohmann::json::parse(broken.json)["client_id"], "\xEF\xBF\xBD");
}

// Compares the whole body, which also fixes the order of its sections: common entries,
// user_properties, events. An event without parameters has no "params" key at all, not an empty
// object.
TEST(PayloadText, AnEventWithOnlyItsNameHasNoParameters) {
  installFakeSystem();
  const Built b = build({{"client_id", q("1")}}, {{"p", q("v")}}, {{"name", q("only_name")}});
  ASSERT_TRUE(b.ok);
  EXPECT_EQ(b.json,
            R"({"client_id":"1","user_properties":{"p":{"value":"v"}},"events":[{"name":"only_name"}]})");
}

TEST(Builders, WriteTheirEntriesAndRefuseMissingArguments) {
  installFakeSystem();
  CGALog::getInstance().setLogLevel(CGALogLevelError);
  // With no location given, the title serves as page_location too.
  EXPECT_EQ(CGAScreenViewBuilder("Main", std::nullopt).build(),
            (CGAHitMap{{"name", q("page_view")}, {"page_title", q("Main")}, {"page_location", q("Main")}}));
  EXPECT_EQ(CGAScreenViewBuilder("Main", "ov://main").build().at("page_location"), q("ov://main"));
  // The missing label leaves no entry behind, and the value 2.0 is written as 2, without a
  // fraction.
  EXPECT_EQ(CGAEventBuilder("printer", "add", std::nullopt, 2.0).build(),
            (CGAHitMap{{"name", q("ua_event")},
                       {"ua_ev_category", q("printer")},
                       {"ua_ev_action", q("add")},
                       {"ua_ev_value", "2"}}));
  EXPECT_EQ(CGATimingBuilder("load", 2.5, "list", "cold").build().at("ua_ti_value"), "2.5");
  CGAParameterBuilder parameters;
  // The setters take the value first and the key second, so this call sets "name" to "ov_event".
  // Swapped arguments would still compile, since both are strings.
  parameters.setParamString("ov_event", "name").setParamNumber(-3, "count").setParamBoolean(true, "usb");
  EXPECT_EQ(parameters.build(), (CGAHitMap{{"name", q("ov_event")}, {"count", "-3"}, {"usb", "true"}}));

  // A missing required argument yields an empty map and a log line, not an exception. NaN, from
  // 0.0 / 0.0, is treated like a missing value, as JSON has no way to write it. In the last row
  // the entry without a key is skipped, which leaves the builder with nothing.
  const struct {
    const char* label;
    CGAHitMap built;
    const char* line;
  } refused[] = {
      {"screen without a title", CGAScreenViewBuilder(std::nullopt, "x").build(), "parameter screen is nil"},
      {"event without an action", CGAEventBuilder("c", std::nullopt, "l", 1).build(),
       "parameter action is nil"},
      {"timing without a value", CGATimingBuilder("c", std::nullopt, "n", "l").build(),
       "parameter value is nil"},
      {"timing with a value that is not finite", CGATimingBuilder("c", 0.0 / 0.0, "n", "l").build(),
       "parameter value is nil"},
      {"parameter without a key", CGAParameterBuilder().setParamString("v", std::nullopt).build(),
       "[CGAParameterBuilder::setParamString] parameter is nil"},
  };
  for (const auto& r : refused) {
    EXPECT_TRUE(r.built.empty()) << r.label;
    EXPECT_NE(logText().find(r.line), std::string::npos) << r.label;
  }
}

// A console that has consented but not reached the collector yet: hits wait in the queue.
class GoldenPayload : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::analytics::test::FakeSystem& system = installFakeSystem();
    // A fixed stored id makes the body predictable: it is the client_id that kCommon expects.
    velmora::platform::UserDefaults().setString("UserUUID", "1234567890.1234567890");
    CGAServiceManager& manager = CGAServiceManager::getInstance();
    manager.setOptOut(false);
    manager.initAppInfo("Orvane", std::nullopt, "1.0.0", std::nullopt);
    tracker_ = manager.newTracker("secret", "G-TEST000001", std::nullopt, false);
    // A fatal failure in SetUp keeps the test body from running, so the tests can use tracker_
    // without checking it for null.
    ASSERT_TRUE(tracker_);
    // The 2.5 seconds after the tracker was made are the engagement_time_msec of "2500" in the
    // expected bodies, and the half second shows in the timestamp as well.
    system.advance(2.5);
  }

  // The payload of the one hit the tracker queued, taken out with its file (so that the next
  // admission has nothing stored to bring back); empty when none is waiting.
  std::string queuedPayload() {
    // Admission runs on another queue, so the wait has to come first; otherwise the hit might not
    // have arrived, and a refused hit could not be told from a late one.
    CGARequestService::getInstance().waitForQueues();
    CGAQueue& waiting = CGARequestService::getInstance().waitQueue();
    EXPECT_LE(waiting.count(), 1u);
    std::optional<CGAQueuedHit> hit = waiting.dequeue();
    if (!hit) return "";
    CGAArchive::deleteStoredHit(*hit);
    return hit->payload;
  }

  // The value comes without quotes, so the expected texts put their own around it. It is read from
  // the tracker because it is not a constant the tests could spell out.
  std::string sessionId() const { return tracker_->gaParam().at("session_id"); }

  // Entries stand in key order. The extra text is appended after os_timezone, so it has to begin
  // with a comma and its key has to sort later, as ov_role does.
  static std::string userProperties(const std::string& extra, const std::string& language = "en_US") {
    return R"("user_properties":{"app_name":{"value":"Orvane"},"app_version":{"value":"1.0.0"},)"
           R"("display_resolution":{"value":"0x0"},"language":{"value":")" +
           language +
           R"("},"operating_system_name":{"value":"12.4"},"operating_system_version":{"value":"12.4.1"},)"
           R"("os_architecture":{"value":"x86_64"},"os_timezone":{"value":"Asia/Tokyo"})" +
           extra + "}";
  }

  // Ends in a comma so that the text of userProperties() can follow directly.
  static constexpr const char* kCommon =
      R"({"client_id":"1234567890.1234567890","non_personalized_ads":true,"timestamp_micros":"1781524802500000",)";

  std::shared_ptr<CGATracker> tracker_;
};

// Compares the body byte for byte, so key order counts: parameters come out sorted, with the
// tracker's engagement_time_msec and session_id among the caller's own.
TEST_F(GoldenPayload, Screen) {
  ASSERT_TRUE(tracker_->send(CGAScreenViewBuilder("Main", std::nullopt).build(), std::nullopt));
  const std::string expected = std::string(kCommon) + userProperties("") +
                               R"(,"events":[{"name":"page_view","params":{"engagement_time_msec":"2500",)"
                               R"("page_location":"Main","page_title":"Main","session_id":")" +
                               sessionId() + R"("}}]})";
  const std::string payload = queuedPayload();
  EXPECT_EQ(payload, expected);
  EXPECT_TRUE(nlohmann::json::accept(payload));
}

TEST_F(GoldenPayload, EventWithParametersAndUserProperties) {
  // Properties set on the manager are merged into the hit of a tracker that already exists.
  CGAServiceManager::getInstance().setUserproperties(
      CGAParameterBuilder().setParamString("fleet", "ov_role").build());
  CGAParameterBuilder event;
  event.setParamString("ov_printer", "name")
      .setParamString("added \"A1\"", "action")
      .setParamNumber(3, "count");
  // The caller's own session id gives way to the tracker's; its language replaces the system's.
  event.setParamString("mine", "session_id");
  // The second argument holds user properties for this send; its language takes the place of the
  // system's en_US rather than adding a second entry.
  ASSERT_TRUE(tracker_->send(event.build(), CGAHitMap{{"language", q("ja")}}));
  const std::string expected =
      std::string(kCommon) + userProperties(R"(,"ov_role":{"value":"fleet"})", "ja") +
      R"(,"events":[{"name":"ov_printer","params":{"action":"added \"A1\"","count":3,)"
      R"("engagement_time_msec":"2500","session_id":")" +
      sessionId() + R"("}}]})";
  EXPECT_EQ(queuedPayload(), expected);
}

// The body's limit is in bytes: a user id of characters of three bytes (one UTF-16 unit each)
// makes a body of 130000 bytes that holds far fewer units.
TEST_F(GoldenPayload, APayloadBelow130000BytesIsSentAndOneOf130000Dropped) {
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  // The cast is not checked at run time; it holds only while newTracker() hands out objects of
  // this type.
  auto& setter = static_cast<CGATrackerSetter&>(*tracker_);
  setter.set("u", "user_id");
  ASSERT_TRUE(tracker_->send(CGAParameterBuilder().setParamString("e", "name").build(), std::nullopt));
  // Measures the body around a user id of one character, the base for the sizes below. The sums
  // hold only while the other fields keep their length from one send to the next.
  const size_t bare = queuedPayload().size();
  constexpr size_t kLimit = 130000;
  const std::string wide = "\xE3\x81\x82";  // one unit, three bytes
  // Fills up to 129999 bytes with whole characters of three bytes, and the zero to two bytes left
  // over become the letter a. With a bare size of 500, 129499 bytes are to be filled: 43166 wide
  // characters take 129498 and one a the last. The final "u" is the one already counted in bare.
  const size_t wideCount = (kLimit - 1 - bare) / 3;
  const std::string below =
      repeated(wide, static_cast<int>(wideCount)) + std::string(kLimit - 1 - bare - 3 * wideCount, 'a') + "u";
  setter.set(below, "user_id");
  ASSERT_TRUE(tracker_->send(CGAParameterBuilder().setParamString("e", "name").build(), std::nullopt));
  EXPECT_EQ(queuedPayload().size(), kLimit - 1);
  // One byte more makes exactly 130000, the first size to be refused.
  setter.set(below + "a", "user_id");
  EXPECT_FALSE(tracker_->send(CGAParameterBuilder().setParamString("e", "name").build(), std::nullopt));
  EXPECT_EQ(queuedPayload(), "");
  EXPECT_NE(logText().find("makeJsonPayload size over :130000"), std::string::npos);
}

// What the service refuses is dropped before the hit is queued, and the rest of it is sent:
// parameters past the 25 it keeps (the tracker's own kept first), reserved names and prefixes.
TEST_F(GoldenPayload, WhatTheServiceRefusesIsDroppedAndTheRestSent) {
  CGALog::getInstance().setLogLevel(CGALogLevelError);
  const struct {
    size_t callerParameters;
    size_t expectedCallerParameters;
  } counts[] = {{23, 23}, {24, 23}, {39, 23}, {1101, 23}};  // with session_id and engagement_time_msec: 25
  for (const auto& c : counts) {
    CGAParameterBuilder event;
    event.setParamString("ov_event", "name");
    // Starting at 10000 keeps the keys at five digits even for 1101 parameters, so their sorted
    // order is also their numeric order and it is known which ones survive.
    for (size_t i = 0; i < c.callerParameters; ++i)
      event.setParamString("v", "p" + std::to_string(10000 + i));
    ASSERT_TRUE(tracker_->send(event.build(), std::nullopt)) << c.callerParameters;
    const nlohmann::json json = nlohmann::json::parse(queuedPayload());
    const auto& params = json["events"][0]["params"];
    EXPECT_EQ(params.size(), c.expectedCallerParameters + 2) << c.callerParameters;
    EXPECT_TRUE(params.contains("session_id")) << c.callerParameters;
    EXPECT_TRUE(params.contains("engagement_time_msec")) << c.callerParameters;
  }
  // Two of the 25 places belong to the tracker, so p10000 to p10022 are kept and p10023, the 24th
  // of the caller's, is the first to go.
  EXPECT_NE(logText().find("parameter over the maximum number of 25 dropped. key:p10023"), std::string::npos);

  CGAParameterBuilder reserved;
  // gAx_is_fine begins like a reserved key but matches none of the prefixes in full, so it has to
  // stay.
  reserved.setParamString("ov_event", "name")
      .setParamString("kept", "ov_kept")
      .setParamString("x", "google_thing")
      .setParamString("x", "ga_thing")
      .setParamString("x", "firebase_thing")
      .setParamString("x", "firebase_conversion")
      .setParamString("x", "gAx_is_fine");
  // The send still succeeds: a reserved key costs only its own entry, not the hit. user_id and
  // first_open_time are refused by their whole names, the other two by prefix.
  ASSERT_TRUE(tracker_->send(reserved.build(), CGAHitMap{{"ov_role", q("fleet")},
                                                         {"user_id", q("me")},
                                                         {"first_open_time", q("1")},
                                                         {"google_up", q("x")},
                                                         {"ga_up", q("x")}}));
  const nlohmann::json json = nlohmann::json::parse(queuedPayload());
  const auto& params = json["events"][0]["params"];
  EXPECT_TRUE(params.contains("ov_kept"));
  EXPECT_TRUE(params.contains("gAx_is_fine"));
  for (const char* dropped : {"google_thing", "ga_thing", "firebase_thing", "firebase_conversion"})
    EXPECT_FALSE(params.contains(dropped)) << dropped;
  const auto& properties = json["user_properties"];
  EXPECT_TRUE(properties.contains("ov_role"));
  for (const char* dropped : {"user_id", "first_open_time", "google_up", "ga_up"})
    EXPECT_FALSE(properties.contains(dropped)) << dropped;
  EXPECT_NE(logText().find("reserved parameter dropped. key:firebase_conversion"), std::string::npos);
  EXPECT_NE(logText().find("reserved user property dropped. key:first_open_time"), std::string::npos);

  // An event the service refuses by its name is not queued at all.
  for (const char* name :
       {"session_start", "first_visit", "user_engagement", "google_event", "ga_event", "firebase_event"}) {
    EXPECT_FALSE(tracker_->send(CGAParameterBuilder().setParamString(name, "name").build(), std::nullopt))
        << name;
    // queuedPayload() waits for the queues first, so a hit admitted late would show here too.
    EXPECT_EQ(queuedPayload(), "") << name;
  }
  EXPECT_NE(logText().find("reserved event name, hit dropped. name:session_start"), std::string::npos);
  // The console's own screen event is not reserved.
  EXPECT_TRUE(tracker_->send(CGAScreenViewBuilder("Main", std::nullopt).build(), std::nullopt));
  EXPECT_NE(queuedPayload(), "");
}

// A builder without a title gives an empty map, so the event has no "name" entry. The failure is
// logged twice, once where the event is created and once by send(), which returns false.
TEST_F(GoldenPayload, AScreenWithoutTitleFailsForWantOfAnEventName) {
  CGALog::getInstance().setLogLevel(CGALogLevelInfo);
  EXPECT_FALSE(tracker_->send(CGAScreenViewBuilder(std::nullopt, std::nullopt).build(), std::nullopt));
  EXPECT_NE(logText().find("[CGAEventsCreater::create] events name is not set."), std::string::npos);
  EXPECT_NE(logText().find("[CGATracker::send] json build failed"), std::string::npos);
}

}  // namespace

}  // namespace velmora::analytics::test
