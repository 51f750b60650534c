// Command sequences against the scriptable fake transport: the callbacks a caller gives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "picott/fake_transport.h"
#include "qoltseq/sequence.h"
#include "sequence_fixture.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

namespace {

// Checks when the callbacks given to a sequence are called, with which text and number, and what
// happens to the value they return. A filter takes a text out of an answer and turns it into a
// number, and a recorder notes both for every call. Two tests let the fake transport fire scripted
// callbacks in the middle of a run; the others call the callback functions directly with a
// prepared answer. The info records and recorders are passed by pointer and have to outlive the
// run.
class StatusFilter : public CResponseFilter {
 public:
  unsigned get(std::string* text) const override {
    const char* v = getValueOf("qolt:progress");
    // Without the parameter the caller's text stays as it was and the call still reports success.
    if (v && text) *text = v;
    return 0;
  }
  unsigned convert(const char* text) const override { return static_cast<unsigned>(atoi(text)); }
};

struct Seen {
  std::vector<std::pair<std::string, unsigned>> calls;
  // Number of the call, counted from 1, from which the recorder asks to stop; 0 lets every call
  // pass.
  unsigned stopAt = 0;
};

unsigned recordProgress(const char* text, unsigned value, void* user) {
  auto* seen = static_cast<Seen*>(user);
  // Null is stored as "(null)" so that the tests can tell it from an empty text, which another
  // callback delivers.
  seen->calls.emplace_back(text ? text : "(null)", value);
  // The call is recorded before the comparison, so stopAt 1 already stops the first call: the size
  // is 1 and 99 is returned.
  return (seen->stopAt != 0 && seen->calls.size() >= seen->stopAt) ? 99 : 0;
}

TEST_F(Sequences, CallbacksReachTheCaller) {
  const json progress = json{{"params", {{"qolt:progress", "37"}}}};
  // The three entries serve the start, the body and the end command in this order. Kind 2 delivers
  // an answer or null, kind 8 is the expected-response wait of the start, kind 4 reports the
  // progress of sending, and kind 1 asks for the data size.
  fake.script(
      {{"steps",
        json::array({
            {{"answers", json::array({okAnswer({{"qolt:jobID", "42"}})})},
             {"callbacks",
              json::array({{{"kind", 2}, {"answer", progress}}, {{"kind", 8}, {"answer", nullptr}}})}},
            {{"answers", json::array({okAnswer()})},
             {"callbacks", json::array({{{"kind", 1}, {"answer", {{"params", {{"qolt:datasize", "2048"}}}}}},
                                        {{"kind", 4}},
                                        {{"kind", 2}, {"answer", progress}}})}},
            {{"answers", json::array({okAnswer()})},
             {"callbacks", json::array({{{"kind", 2}, {"answer", nullptr}}})}},
        })}});
  // One recorder per callback, so a call that reaches the wrong one shows up in two places.
  Seen start, expected, body, bodyResp, end;
  tagPIPS_PROGRESS_CALLBACK_INFO startInfo{recordProgress, &start, 0};
  tagPIPS_PROGRESS_CALLBACK_INFO expInfo{recordProgress, &expected, 0};
  tagPIPS_PROGRESS_CALLBACK_INFO bodyInfo{recordProgress, &body, 0};
  tagPIPS_PROGRESS_CALLBACK_INFO bodyRespInfo{recordProgress, &bodyResp, 0};
  tagPIPS_PROGRESS_CALLBACK_INFO endInfo{recordProgress, &end, 0};
  StatusFilter startFilter, bodyFilter;
  CResponseFilter filter;
  ASSERT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter, QOLTSEQ_STEP_BODY,
                [&](CSequence& s, CRequest&) {
                  s.setMode(0x01 | 0x10);  // end-step wait is called without an answer too
                  s.setStartRespCallback(&startInfo, &startFilter);
                  s.setStartExpRespCallback(&expInfo, nullptr);
                  s.setBodySeqCallback(&bodyInfo, nullptr);
                  s.setBodyRespCallback(&bodyRespInfo, &bodyFilter);
                  s.setEndSeqCallback(&endInfo, nullptr);
                }),
            0u);
  const json commands = fake.commands();
  EXPECT_EQ(commands[0]["callbackKinds"], json::array({2, 8}));
  EXPECT_EQ(commands[1]["callbackKinds"], json::array({1, 4, 2}));
  EXPECT_EQ(commands[2]["callbackKinds"], json::array({2}));
  // The start filter extracts "37" and converts it to 37; both parts reach the caller.
  EXPECT_EQ(start.calls, (std::vector<std::pair<std::string, unsigned>>{{"37", 37}}));
  EXPECT_TRUE(expected.calls.empty());  // plain wait: no answer, no call
  // Progress of sending comes with no answer to read, so the text is null and the value 0.
  EXPECT_EQ(body.calls, (std::vector<std::pair<std::string, unsigned>>{{"(null)", 0}}));
  EXPECT_EQ(bodyResp.calls, (std::vector<std::pair<std::string, unsigned>>{{"37", 37}}));
  // Here the answer was null and no filter was given, and the text is empty, not null.
  EXPECT_EQ(end.calls, (std::vector<std::pair<std::string, unsigned>>{{"", 0}}));
  const json results = fake.record()["callbackResults"];
  // Guards the loop below: without it the test would also pass if the size callback had never been
  // recorded.
  bool sawSize = false;
  for (const json& r : results) {
    if (r["kind"] == 1) {
      // The text "2048" from the scripted answer must arrive in the transport as a number.
      EXPECT_EQ(r["size"], 2048);
      EXPECT_EQ(r["result"], 0);
      sawSize = true;
    }
  }
  EXPECT_TRUE(sawSize);
  // Callback filters link partial answers without a session and keep nothing.
  EXPECT_EQ(startFilter.getResponseCount(), 0u);
  EXPECT_EQ(startFilter.getSession(), nullptr);
}

TEST_F(Sequences, CallbackStopsTheExchange) {
  // The stop code is what the fake transport ends the step with once a callback asks to stop;
  // startAll reports 12 for it, and the callback's 99 stays inside the transport.
  fake.script({{"steps", json::array({{{"callbacks", json::array({{{"kind", 2}, {"answer", okAnswer()}}})},
                                       {"stopCode", PICOTT_E_CANCELLED}}})}});
  Seen seen;
  seen.stopAt = 1;
  tagPIPS_PROGRESS_CALLBACK_INFO info{recordProgress, &seen, 0};
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START,
                [&](CSequence& s, CRequest&) { s.setStartRespCallback(&info, nullptr); }),
            12u);
  EXPECT_EQ(fake.record()["callbackResults"][0]["result"], 99);
}

TEST(Callbacks, DataSizeValues) {
  std::unique_ptr<CDataSizeFilter> filter(qolt_rules::generateDataSizeFilter());
  // Starts at a value that no case expects, so a callback that leaves it alone is noticed.
  uint32_t size = 5;
  auto run = [&](const json& params) {
    // The answers live only for the duration of one call, while the filter is used again in the
    // next; it must therefore keep no link to them, which the last check confirms.
    velmora::picott::test::AnswerSet set(json::array({{{"params", params}}}));
    return datasizeResponseCallback(set.get(), filter.get(), &size);
  };
  EXPECT_EQ(run({{"qolt:datasize", "123"}}), 0u);
  EXPECT_EQ(size, 123u);
  // A number with trailing text is refused as a whole and not cut down to 12.
  EXPECT_EQ(run({{"qolt:datasize", "12a"}}), 0xFFFFFFFFu);
  // An answer without the parameter is no error: the call succeeds and sets the size to 0.
  EXPECT_EQ(run({{"qolt:other", "1"}}), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(datasizeResponseCallback(nullptr, filter.get(), &size), 0xFFFFFFFFu);
  EXPECT_EQ(filter->getResponseCount(), 0u);
}

// Answers reach the caller as they are read, without a pause that would hold back the next one;
// idle ticks of the full wait reach it at most once per pause; the send progress pauses.
TEST(Callbacks, ThePausePacesIdleTicksOnly) {
  Seen seen;
  // A pause of 60 seconds against a limit of 30: a single wait between the answers would already
  // break the limit.
  tagPIPS_PROGRESS_CALLBACK_INFO info{recordProgress, &seen, 60000};
  velmora::picott::test::AnswerSet set(json::array({okAnswer()}));
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(waitResponseCallback(set.get(), nullptr, &info), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_EQ(seen.calls.size(), 3u);
  EXPECT_EQ(waitResponseCallback(nullptr, nullptr, &info), 0u);  // plain: no answer, no call
  EXPECT_EQ(seen.calls.size(), 3u);

  Seen ticks;
  tagPIPS_PROGRESS_CALLBACK_INFO idle{recordProgress, &ticks, 60000};
  // The first idle tick is reported at once; the second falls within the pause and returns 0
  // without reaching the caller.
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &idle), 0u);
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &idle), 0u);  // within the pause
  EXPECT_EQ(ticks.calls.size(), 1u);
  EXPECT_EQ(waitResponseCallback_including_void_read(set.get(), nullptr, &idle), 0u);  // an answer: at once
  EXPECT_EQ(ticks.calls.size(), 2u);
  // This record shares its recorder with the previous one, which already holds 2 calls. The next
  // tick makes it 3 and the loop waits for the fourth.
  tagPIPS_PROGRESS_CALLBACK_INFO brief{recordProgress, &ticks, 0};  // paced at the least pause
  // Read before the first tick, so that a preemption between that tick and this clock cannot make
  // the measured pause shorter than the one the callback kept.
  const auto firstTick = std::chrono::steady_clock::now();
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &brief), 0u);
  // The limit of 5 seconds ends the loop if the fourth call never comes, so the test fails instead
  // of hanging.
  while (ticks.calls.size() < 4u && std::chrono::steady_clock::now() - firstTick < std::chrono::seconds(5))
    ASSERT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &brief), 0u);
  EXPECT_EQ(ticks.calls.size(), 4u);
  EXPECT_GE(std::chrono::steady_clock::now() - firstTick, std::chrono::milliseconds(100));

  // Unlike the waits above, the send progress callback holds up its caller, so it must not return
  // before the 20 ms have passed.
  info.intervalMs = 20;
  begin = std::chrono::steady_clock::now();
  EXPECT_EQ(senddataProgressCallback(nullptr, nullptr, &info), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(20));
  // Missing callback information is accepted and lets the exchange go on.
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, nullptr), 0u);
}

}  // namespace

}  // namespace velmora::qoltseq::test
