// Command sequences against the scriptable fake transport.

#include "qoltseq/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "IpTracker/fake_service_resolver.h"
#include "qoltseq/fake_transport.h"
#include "qoltseq/name_resolution.h"
#include "sequence_fixture.h"

namespace velmora::qoltseq::test {

namespace {

using velmora::qoltseq::test::codeStep;
using velmora::qoltseq::test::FakeTransport;
using velmora::qoltseq::test::json;
using velmora::qoltseq::test::makeConfig;
using velmora::qoltseq::test::okAnswer;
using velmora::qoltseq::test::paramNames;
using velmora::qoltseq::test::paramOf;
using velmora::qoltseq::test::step;

TEST_F(Sequences, SimpleOperationSendsOneCommandAndHandsOverTheSession) {
  tagPipsConfig config = ipv4;
  config.retryCount = 3;
  config.retryInterval = 40;
  config.retryCount2 = 0xABCD1234;
  config.retryInterval2 = 50;
  config.nicIndex = 9;
  config.locationId = 77;
  script(json::array({step(json::array({okAnswer({{"qolt:status", "idle"}})}))}));
  {
    CResponseFilter filter;
    ASSERT_EQ(run(QOLTOP_GET_CAPABILITY, "media", config, filter, QOLTSEQ_STEP_START), 0u);
    EXPECT_STREQ(filter.getValueOf("qolt:status"), "idle");
    EXPECT_TRUE(filter.isOwnerOfSession());
    EXPECT_EQ(fake.record()["openHandles"], 1);  // the filter keeps the connection open
  }
  const json rec = fake.record();
  ASSERT_EQ(rec["initialize"].size(), 1u);
  const json& init = rec["initialize"][0];
  EXPECT_EQ(init["connection"]["address"], "127.0.0.5");
  EXPECT_EQ(init["connection"]["connType"], 1);
  EXPECT_EQ(init["connection"]["nicIndex"], 9);
  EXPECT_EQ(init["connection"]["locationId"], 77);
  EXPECT_EQ(init["service"], "media");
  EXPECT_EQ(init["operation"], "GetCapability");
  ASSERT_EQ(rec["commands"].size(), 1u);
  const json& command = rec["commands"][0];
  EXPECT_EQ(command["service"], "media");
  EXPECT_EQ(command["operation"], "GetCapability");
  EXPECT_EQ(command["retry"], json::array({3, 40}));
  EXPECT_EQ(command["retryExt"], json::array({0, 50}));  // retryCount2 never reaches the transport
  EXPECT_EQ(command["nsPrefix"], "vzq");
  EXPECT_EQ(command["nsUri"], QOLT_NS_VENDOR_URI);
  EXPECT_EQ(command["namespaceCount"], 1);
  EXPECT_TRUE(paramOf(command, "qolt:bidi").is_null());
  EXPECT_EQ(rec["openHandles"], 0);
  EXPECT_EQ(rec["outstandingAnswers"], 0);
  EXPECT_EQ(rec["badFrees"], 0);
}

TEST_F(Sequences, ParametersStandInKnownTagOrder) {
  CResponseFilter filter;
  ASSERT_EQ(run(QOLTOP_GET_CONFIGURATION, "print", ipv4, filter, QOLTSEQ_STEP_START,
                [](CSequence&, CRequest& r) {
                  r.addParam("x:unknown2", "u2");
                  r.addParam("qolt:inputbin", "1");
                  r.addParam("x:unknown1", "u1");
                  r.addParam("qolt:papersize", "A4");
                  r.addParam("qolt:format", "first");
                  r.addParam("qolt:format", "second");  // replaces
                  r.addParamAllowSameKey(node_t("qolt:type", "t1"));
                  r.addParamAllowSameKey(node_t("qolt:type", "t2"));
                  r.addParam("qolt:jobID", "5");
                }),
            0u);
  const json command = fake.commands()[0];
  EXPECT_EQ(paramNames(command),
            (std::vector<std::string>{"qolt:jobID", "qolt:format", "qolt:papersize", "qolt:type", "qolt:type",
                                      "qolt:inputbin", "x:unknown2", "x:unknown1"}));
  EXPECT_EQ(paramOf(command, "qolt:format"), "second");
  EXPECT_EQ(paramOf(command, "qolt:type"), "t2");
}

struct JobCase {
  const char* label;
  E_QOLTOP_TYPE type;
  const char* startJobId;  // null: the start answer has none
  unsigned expected;
  std::vector<std::string> operations;
  bool hostJobId;  // the commands carry the request's host job id
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.label; }

class JobSequences : public Sequences, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobSequences, BidiAndJobIdPerOperation) {
  const JobCase& c = GetParam();
  json startExtra = json::object();
  if (c.startJobId) startExtra["qolt:jobID"] = c.startJobId;
  script(json::array({step(json::array({okAnswer(startExtra)})), step(json::array({okAnswer()}), 5)}));
  CResponseFilter filter;
  uint32_t hostId = 0;
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(c.type, nullptr, false));
  CSimpleRequest request("media", c.type, "", QOLTSEQ_STEP_BODY);
  hostId = request.getHostJobId();
  EXPECT_EQ(sequence->startAll(&request, &ipv4, &filter), c.expected);
  EXPECT_EQ(operations(), c.operations);

  const json commands = fake.commands();
  const uint32_t bidi = request.getBidiSetting();
  ASSERT_FALSE(commands.empty());
  if (bidi == 2) {
    EXPECT_TRUE(paramOf(commands[0], "qolt:bidi").is_null());
  } else {
    EXPECT_EQ(paramOf(commands[0], "qolt:bidi"), bidi == 0 ? "1" : "0");
  }
  char host[16];
  snprintf(host, sizeof(host), "%08u", hostId);
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      EXPECT_TRUE(paramOf(commands[i], "qolt:bidi").is_null());
    }
    if (c.hostJobId) {
      EXPECT_EQ(paramOf(commands[i], "qolt:jobID"), host);
    } else if (c.startJobId != nullptr && i > 0) {
      EXPECT_EQ(paramOf(commands[i], "qolt:jobID"), c.startJobId);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JobSequences,
    ::testing::Values(
        JobCase{"ResourceWithJobId",
                QOLTOP_RESOURCE_RECEIVE,
                "42",
                0,
                {"StartResource", "ReceiveData", "EndResource"},
                false},
        JobCase{"TestPrintWithJobId", QOLTOP_TEST_PRINT, "42", 0, {"StartJob", "TestPrint", "EndJob"}, false},
        // Nothing was opened on the printer: an invalid answer, not a silent success.
        JobCase{"BidiOnWithoutJobId", QOLTOP_TEST_PRINT, nullptr, 8, {"StartJob"}, false},
        JobCase{"EncryptSeqWithoutJobId", QOLTOP_JOB_SEND_DATA, nullptr, 8, {"StartJob"}, false},
        JobCase{"HostJobId", QOLTOP_SEND_DATA, nullptr, 0, {"StartJob", "SendData", "EndJob"}, true},
        JobCase{
            "HostJobIdDelete", QOLTOP_DELETE_DATA, nullptr, 0, {"StartJob", "DeleteData", "EndJob"}, true},
        JobCase{"SimpleCancel", QOLTOP_CANCEL_JOB, nullptr, 0, {"CancelJob"}, false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(Sequences, BodyFailureStillSendsEnd) {
  script(json::array({step(json::array({okAnswer({{"qolt:jobID", "42"}})})),
                      step(json::array({json{{"params", {{"qolt:response", "maybe"}}}}})),
                      step(json::array({okAnswer()}))}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter), 8u);
  EXPECT_EQ(operations(), (std::vector<std::string>{"StartJob", "TestPrint", "EndJob"}));
  EXPECT_EQ(paramOf(fake.commands()[2], "qolt:jobID"), "42");
}

TEST_F(Sequences, NgAnswerGivesDetailCode) {
  script(json::array(
      {step(json::array({okAnswer({{"qolt:jobID", "42"}})})),
       step(json::array(
           {json{{"params", {{"qolt:response", "NG"}, {"qolt:response_detail", "DeviceUseOtherJob"}}}}}))}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter), 21u);
  EXPECT_EQ(operations().back(), "EndJob");
}

TEST_F(Sequences, BodyTimeoutRepeatsTheRunWithoutEnd) {
  tagPipsConfig config = ipv4;
  config.retryCount = 1;
  tagPipsConfigExt ext{0, 1};  // 1 ms pause
  config.extNum = 1;
  config.pExt = &ext;
  script(json::array({step(json::array({okAnswer({{"qolt:jobID", "42"}})})), codeStep(PICOTT_E_TIMEOUT),
                      step(json::array({okAnswer({{"qolt:jobID", "43"}})})),
                      step(json::array({okAnswer()}), 2)}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", config, filter), 0u);
  EXPECT_EQ(operations(),
            (std::vector<std::string>{"StartJob", "TestPrint", "StartJob", "TestPrint", "EndJob"}));
  const json commands = fake.commands();
  EXPECT_EQ(commands[1]["retryExt"][0], 0);  // attempt 0
  EXPECT_EQ(commands[3]["retryExt"][0], 1);  // attempt 1
  EXPECT_EQ(paramOf(commands[4], "qolt:jobID"), "43");
}

struct RepeatCase {
  const char* label;
  unsigned transportCode;
  unsigned retryCount;
  uint32_t extFirst;
  unsigned expected;
  unsigned runs;
};

void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.label; }

class Repeats : public Sequences, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(Repeats, TimeoutsRepeatWithinTheBudget) {
  const RepeatCase& c = GetParam();
  tagPipsConfig config = ipv4;
  config.retryCount = c.retryCount;
  tagPipsConfigExt ext{c.extFirst, 1};
  config.extNum = 1;
  config.pExt = &ext;
  fake.script({{"default", {{"code", c.transportCode}}}});
  CResponseFilter filter;
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_STATUS, nullptr, false));
  CSimpleRequest request("media", QOLTOP_GET_STATUS, "", QOLTSEQ_STEP_START);
  const uint32_t host = request.getHostJobId();
  EXPECT_EQ(sequence->startAll(&request, &config, &filter), c.expected);
  const json commands = fake.commands();
  ASSERT_EQ(commands.size(), c.runs);
  for (unsigned i = 0; i < c.runs; ++i) {
    EXPECT_EQ(commands[i]["retryExt"][0].get<uint32_t>(), (std::min(c.extFirst & 0xFFFFu, 1023u) << 6) | i)
        << i;
  }
  EXPECT_EQ(request.getHostJobId(), host + c.runs - 1);
  EXPECT_EQ(fake.record()["initialize"].size(), 1u);  // one connection for all runs
}

INSTANTIATE_TEST_SUITE_P(
    Table, Repeats,
    ::testing::Values(RepeatCase{"Timeout4", PICOTT_E_TIMEOUT, 2, 0, 4, 3},
                      RepeatCase{"Timeout32", PICOTT_E_RESPONSE_TIMEOUT, 2, 0, 32, 3},
                      RepeatCase{"ExtensionCount", PICOTT_E_TIMEOUT, 5, (2u << 16) | 5, 4, 3},
                      RepeatCase{"ExtensionKeepsCount", PICOTT_E_TIMEOUT, 1, 0xFFFF, 4, 2},
                      RepeatCase{"ExtensionValueClamped", PICOTT_E_TIMEOUT, 1, 1024, 4, 2},
                      RepeatCase{"NoBudget", PICOTT_E_RESPONSE_TIMEOUT, 0, 0, 32, 1},
                      RepeatCase{"OtherFailureNotRepeated", PICOTT_E_COMMUNICATION, 3, 0, 5, 1}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(RepeatPolicy, BudgetAndPause) {
  tagPipsConfig config = makeConfig(1);
  config.retryCount = 5;
  EXPECT_EQ(sequenceRepeatPolicy(&config).budget, 5u);
  EXPECT_EQ(sequenceRepeatPolicy(&config).pauseMs, 1000u);
  config.extNum = 1;  // no block behind it
  EXPECT_EQ(sequenceRepeatPolicy(&config).budget, 5u);
  tagPipsConfigExt ext{(3u << 16) | 5, 0};
  config.pExt = &ext;
  EXPECT_EQ(sequenceRepeatPolicy(&config).budget, 3u);
  EXPECT_EQ(sequenceRepeatPolicy(&config).pauseMs, 1000u);
  ext.second = 250;
  EXPECT_EQ(sequenceRepeatPolicy(&config).pauseMs, 250u);
  EXPECT_EQ(sequenceRepeatPolicy(nullptr).budget, 0u);
}

TEST_F(Sequences, PausesBetweenRepeats) {
  tagPipsConfig config = ipv4;
  config.retryCount = 2;
  tagPipsConfigExt ext{0, 20};
  config.extNum = 1;
  config.pExt = &ext;
  fake.script({{"default", {{"code", PICOTT_E_TIMEOUT}}}});
  CResponseFilter filter;
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", config, filter, QOLTSEQ_STEP_START), 4u);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(40));
}

TEST_F(Sequences, MissingResponseDependsOnBidi) {
  const json noResponse = json::array({json{{"params", {{"qolt:status", "idle"}}}}});
  {
    fake.script({{"steps", json::array({{{"answers", noResponse}, {"bidi", true}}})}});
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START), 8u);
  }
  {
    fake.script({{"steps", json::array({{{"answers", noResponse}, {"bidi", false}}})}});
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START), 0u);
    EXPECT_STREQ(filter.getValueOf("qolt:status"), "idle");
  }
}

TEST_F(Sequences, TransportCodesMapIntoResults) {
  const std::pair<unsigned, unsigned> cases[] = {{2, 2},  {3, 3},   {6, 6},   {7, 7},   {8, 8},
                                                 {9, 12}, {10, 27}, {11, 30}, {13, 36}, {14, 1}};
  for (const auto& [code, expected] : cases) {
    FakeTransport fresh;
    fresh.script({{"default", {{"code", code}}}});
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START), expected) << code;
  }
}

TEST_F(Sequences, SingleUseAndRequiredArguments) {
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_STATUS, nullptr, true));
  EXPECT_EQ(strlen(sequence->getJobDescription()), 36u);
  CSimpleRequest request("media", QOLTOP_GET_STATUS, sequence->getJobDescription(), QOLTSEQ_STEP_START);
  EXPECT_EQ(sequence->startAll(&request, &ipv4, nullptr), 1u);
  EXPECT_EQ(sequence->startAll(&request, nullptr, nullptr), 1u);
  CResponseFilter filter;
  EXPECT_EQ(sequence->startAll(&request, &ipv4, &filter), 0u);
  EXPECT_EQ(paramOf(fake.commands()[0], "qolt:job_description"), sequence->getJobDescription());
  CResponseFilter again;
  EXPECT_EQ(sequence->startAll(&request, &ipv4, &again), 1u);
  EXPECT_EQ(fake.commands().size(), 1u);
}

TEST_F(Sequences, FailedInitialisationKeepsSessionWithSequence) {
  fake.script({{"initFails", true}});
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START), 1u);
  EXPECT_EQ(filter.getSession(), nullptr);
  EXPECT_TRUE(fake.commands().empty());
}

TEST_F(Sequences, PortNameMustFitItsField) {
  tagPipsConfig config = ipv4;
  memset(config.portName, 'a', sizeof(config.portName));  // no terminator at all
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", config, filter, QOLTSEQ_STEP_START), 1u);
  EXPECT_TRUE(fake.record()["initialize"].empty());
}

TEST_F(Sequences, JobConfigurationStartParamsAndChain) {
  script(json::array(
      {step(json::array({okAnswer({{"qolt:jobID", "42"}})})), step(json::array({okAnswer()}), 5)}));
  CResponseFilter filter;
  CSimpleRequest second("media", QOLTOP_TEST_PRINT, "", QOLTSEQ_STEP_BODY);
  second.addParam("x:page", "2");
  ASSERT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter, QOLTSEQ_STEP_BODY,
                [&](CSequence& s, CRequest& r) {
                  s.addStartParam(node_t("vzq:kqmode", "start-only"));
                  s.setJobConf({node_t("qolt:papertype", "plain")});
                  r.addTail(&second);
                }),
            0u);
  EXPECT_EQ(operations(), (std::vector<std::string>{"StartJob", "SetJobConfiguration", "TestPrint",
                                                    "TestPrint", "EndJob"}));
  const json commands = fake.commands();
  EXPECT_EQ(paramOf(commands[0], "vzq:kqmode"), "start-only");
  EXPECT_TRUE(paramOf(commands[2], "vzq:kqmode").is_null());
  EXPECT_EQ(paramOf(commands[1], "qolt:jobID"), "42");
  EXPECT_EQ(paramOf(commands[1], "qolt:papertype"), "plain");
  EXPECT_EQ(paramOf(commands[3], "x:page"), "2");
  // The start answer's pairs survive in the memorised set.
  ASSERT_NE(filter.getMemorizedParamSet(), nullptr);
  EXPECT_EQ(filter.getMemorizedParamSet()->size(), 2u);
}

TEST_F(Sequences, RetryFlagBitsByMode) {
  tagPipsConfig config = makeConfig(PIPS_PORT_USB, "usb:001");
  config.retryCount2 = 0x12345;  // only the low 16 bits are kept before the flags are added
  script(json::array({step(json::array({okAnswer({{"qolt:status", "idle"}})}), 3)}));
  CResponseFilter filter;
  ASSERT_EQ(run(QOLTOP_GET_CAPABILITY, "media", config, filter, QOLTSEQ_STEP_START,
                [](CSequence& s, CRequest&) { s.setMode(0x01 | 0x20 | 0x40); }),
            0u);
  const json commands = fake.commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]["operation"], "GetStatus");  // the pre-check
  EXPECT_EQ(commands[0]["retryExt"][0], 0x10000);
  EXPECT_EQ(commands[1]["retryExt"][0], 0x30000);
}

// ---- callbacks ----

class StatusFilter : public CResponseFilter {
 public:
  unsigned get(std::string* text) const override {
    const char* v = getValueOf("qolt:progress");
    if (v && text) *text = v;
    return 0;
  }
  unsigned convert(const char* text) const override { return static_cast<unsigned>(atoi(text)); }
};

struct Seen {
  std::vector<std::pair<std::string, unsigned>> calls;
  unsigned stopAt = 0;
};

unsigned recordProgress(const char* text, unsigned value, void* user) {
  auto* seen = static_cast<Seen*>(user);
  seen->calls.emplace_back(text ? text : "(null)", value);
  return (seen->stopAt != 0 && seen->calls.size() >= seen->stopAt) ? 99 : 0;
}

TEST_F(Sequences, CallbacksReachTheCaller) {
  const json progress = json{{"params", {{"qolt:progress", "37"}}}};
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
  EXPECT_EQ(start.calls, (std::vector<std::pair<std::string, unsigned>>{{"37", 37}}));
  EXPECT_TRUE(expected.calls.empty());  // plain wait: no answer, no call
  EXPECT_EQ(body.calls, (std::vector<std::pair<std::string, unsigned>>{{"(null)", 0}}));
  EXPECT_EQ(bodyResp.calls, (std::vector<std::pair<std::string, unsigned>>{{"37", 37}}));
  EXPECT_EQ(end.calls, (std::vector<std::pair<std::string, unsigned>>{{"", 0}}));
  const json results = fake.record()["callbackResults"];
  bool sawSize = false;
  for (const json& r : results) {
    if (r["kind"] == 1) {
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
  uint32_t size = 5;
  auto run = [&](const json& params) {
    velmora::qoltseq::test::AnswerSet set(json::array({{{"params", params}}}));
    return datasizeResponseCallback(set.get(), filter.get(), &size);
  };
  EXPECT_EQ(run({{"qolt:datasize", "123"}}), 0u);
  EXPECT_EQ(size, 123u);
  EXPECT_EQ(run({{"qolt:datasize", "12a"}}), 0xFFFFFFFFu);
  EXPECT_EQ(run({{"qolt:other", "1"}}), 0u);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(datasizeResponseCallback(nullptr, filter.get(), &size), 0xFFFFFFFFu);
  EXPECT_EQ(filter->getResponseCount(), 0u);
}

// Answers reach the caller as they are read, without a pause that would hold back the next one;
// idle ticks of the full wait reach it at most once per pause; the send progress pauses.
TEST(Callbacks, ThePausePacesIdleTicksOnly) {
  Seen seen;
  tagPIPS_PROGRESS_CALLBACK_INFO info{recordProgress, &seen, 60000};
  velmora::qoltseq::test::AnswerSet set(json::array({okAnswer()}));
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(waitResponseCallback(set.get(), nullptr, &info), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  EXPECT_EQ(seen.calls.size(), 3u);
  EXPECT_EQ(waitResponseCallback(nullptr, nullptr, &info), 0u);  // plain: no answer, no call
  EXPECT_EQ(seen.calls.size(), 3u);

  Seen ticks;
  tagPIPS_PROGRESS_CALLBACK_INFO idle{recordProgress, &ticks, 60000};
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &idle), 0u);
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &idle), 0u);  // within the pause
  EXPECT_EQ(ticks.calls.size(), 1u);
  EXPECT_EQ(waitResponseCallback_including_void_read(set.get(), nullptr, &idle), 0u);  // an answer: at once
  EXPECT_EQ(ticks.calls.size(), 2u);
  tagPIPS_PROGRESS_CALLBACK_INFO brief{recordProgress, &ticks, 0};  // paced at the least pause
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &brief), 0u);
  const auto firstTick = std::chrono::steady_clock::now();
  while (ticks.calls.size() < 4u && std::chrono::steady_clock::now() - firstTick < std::chrono::seconds(5))
    ASSERT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, &brief), 0u);
  EXPECT_EQ(ticks.calls.size(), 4u);
  EXPECT_GE(std::chrono::steady_clock::now() - firstTick, std::chrono::milliseconds(100));

  info.intervalMs = 20;
  begin = std::chrono::steady_clock::now();
  EXPECT_EQ(senddataProgressCallback(nullptr, nullptr, &info), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(20));
  EXPECT_EQ(waitResponseCallback_including_void_read(nullptr, nullptr, nullptr), 0u);
}

// ---- Bonjour names ----

int g_resolverCode = 0;
std::vector<velmora::qoltseq::ResolvedAddress> g_resolved;
std::string g_resolvedName;

int fakeResolve(const char* name, unsigned options, std::vector<velmora::qoltseq::ResolvedAddress>* out) {
  g_resolvedName = name;
  EXPECT_EQ(options, 7u);
  *out = g_resolved;
  return g_resolverCode;
}

class BonjourNames : public Sequences {
 protected:
  void SetUp() override { previous = velmora::qoltseq::setNameResolveFunction(fakeResolve); }
  void TearDown() override { velmora::qoltseq::setNameResolveFunction(previous); }
  velmora::qoltseq::NameResolveFunction previous = nullptr;
  tagPipsConfig bonjour = makeConfig(PIPS_PORT_BONJOUR, "Printer._velmora-vrmp._tcp.local.");
};

TEST_F(BonjourNames, ResolvedAddressReachesTheTransport) {
  g_resolverCode = 0;
  g_resolved = {{23, "fe80::1", 4}, {2, "127.0.0.9", 0}};
  CResponseFilter filter;
  ASSERT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 0u);
  EXPECT_EQ(g_resolvedName, "Printer._velmora-vrmp._tcp.local.");
  const json init = fake.record()["initialize"][0];
  EXPECT_EQ(init["connection"]["connType"], 2);
  EXPECT_EQ(init["connection"]["nicIndex"], 4);
  EXPECT_EQ(init["connection"]["address"], "fe80::1");
  EXPECT_EQ(init["portType"], PIPS_PORT_BONJOUR);
}

TEST_F(BonjourNames, ResolverFailuresMap) {
  const std::pair<int, unsigned> cases[] = {{32, 65573}, {31, 65574}, {30, 65575}, {2, 65575}};
  g_resolved.clear();
  for (const auto& [code, expected] : cases) {
    g_resolverCode = code;
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), expected) << code;
  }
  g_resolverCode = 0;
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 65573u);
  g_resolved = {{99, "x", 0}};
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 1u);
  EXPECT_TRUE(fake.commands().empty());
}

TEST_F(Sequences, BonjourNameGoesThroughIpTracker) {
  iptracker::test::FakeServiceResolver dnssd;  // knows no service: the resolution times out at once
  iptracker::test::ScopedServiceResolver use(dnssd);
  tagPipsConfig bonjour = makeConfig(PIPS_PORT_BONJOUR, "Printer._velmora-vrmp._tcp.local.");
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", bonjour, filter, QOLTSEQ_STEP_START), 65573u);
  ASSERT_EQ(dnssd.queries().size(), 1u);
  EXPECT_EQ(std::get<0>(dnssd.queries()[0]), "Printer");
  EXPECT_TRUE(fake.commands().empty());
}

}  // namespace

}  // namespace velmora::qoltseq::test
