// Command sequences against the scriptable fake transport: the exchange, job ids, repeats and
// their budget, arguments and the retry word.

#include "qoltseq/sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "picott/fake_transport.h"
#include "sequence_fixture.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

namespace {

// Runs command sequences end to end against a fake transport and checks both the result code and
// the commands it recorded. A test first scripts the answers, then starts a sequence, either
// through run() or by generating it and calling startAll itself, and last compares the operations,
// parameters and retry words in the record. The script has to be set before the start, because the
// commands consume its steps in order. The response filter takes part in the lifetime checks: it
// can own the session after a run, so where it goes out of scope decides when the connection
// closes. The parameterised suites at JobCase and RepeatCase hold one run per table row.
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
    // The filter lives in its own block because it owns the session after the run. Its destructor
    // must have run before the final record is read, or the open handle count below would still be
    // 1.
    CResponseFilter filter;
    ASSERT_EQ(run(QOLTOP_GET_CAPABILITY, "media", config, filter, QOLTSEQ_STEP_START), 0u);
    EXPECT_STREQ(filter.getValueOf("qolt:status"), "idle");
    EXPECT_TRUE(filter.isOwnerOfSession());
    EXPECT_EQ(fake.record()["openHandles"], 1);  // the filter keeps the connection open
  }
  // Taken after the filter is gone, so the zero counts at the end show that the connection and the
  // answers were given back.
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

// Parameters leave in a fixed order of known tags, not in the order of the calls. Tags outside
// that order follow at the end and keep their call order, which is why x:unknown2 stands before
// x:unknown1.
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
                  // Unlike addParam, which replaced the first qolt:format above, this call keeps
                  // both entries, so qolt:type is expected twice in the list.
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
  // For a name that occurs twice, paramOf reports the value added later.
  EXPECT_EQ(paramOf(command, "qolt:type"), "t2");
}

// One row of the job table: the operation to run, what the start answer contains and what must
// come out. With hostJobId false and startJobId null, no job id is compared.
struct JobCase {
  const char* label;
  E_QOLTOP_TYPE type;
  const char* startJobId;  // null: the start answer has none
  unsigned expected;
  std::vector<std::string> operations;
  bool hostJobId;  // the commands carry the request's host job id
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of JobCase.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.label; }

class JobSequences : public Sequences, public ::testing::WithParamInterface<JobCase> {};

TEST_P(JobSequences, BidiAndJobIdPerOperation) {
  const JobCase& c = GetParam();
  json startExtra = json::object();
  if (c.startJobId) startExtra["qolt:jobID"] = c.startJobId;
  // The second step answers up to five commands, more than the two that follow a start in the
  // longest row, so the script cannot run out.
  script(json::array({step(json::array({okAnswer(startExtra)})), step(json::array({okAnswer()}), 5)}));
  CResponseFilter filter;
  uint32_t hostId = 0;
  // Built by hand instead of through run(), because the checks need the request afterwards for its
  // bidi setting and its host job id.
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(c.type, nullptr, false));
  CSimpleRequest request("media", c.type, "", QOLTSEQ_STEP_BODY);
  // Read before the start, since a repeated run raises the id. No row here repeats, so the
  // commands must carry exactly this value.
  hostId = request.getHostJobId();
  EXPECT_EQ(sequence->startAll(&request, &ipv4, &filter), c.expected);
  EXPECT_EQ(operations(), c.operations);

  const json commands = fake.commands();
  const uint32_t bidi = request.getBidiSetting();
  ASSERT_FALSE(commands.empty());
  // A setting of 2 means the parameter is left out altogether.
  if (bidi == 2) {
    EXPECT_TRUE(paramOf(commands[0], "qolt:bidi").is_null());
  } else {
    // The value sent is the reverse of the setting: 0 goes out as "1", any other value except 2 as
    // "0".
    EXPECT_EQ(paramOf(commands[0], "qolt:bidi"), bidi == 0 ? "1" : "0");
  }
  char host[16];
  // The id travels as decimal text padded to eight digits, so 42 becomes "00000042". Sixteen bytes
  // also hold the ten digits of the largest 32-bit value.
  snprintf(host, sizeof(host), "%08u", hostId);
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    // Only the first command of a run may announce bidi.
    if (i > 0) {
      EXPECT_TRUE(paramOf(commands[i], "qolt:bidi").is_null());
    }
    // A host job id is known before anything is sent, so StartJob has it too. An id from the
    // printer arrives with the start answer and can first appear in the second command.
    if (c.hostJobId) {
      EXPECT_EQ(paramOf(commands[i], "qolt:jobID"), host);
    } else if (c.startJobId != nullptr && i > 0) {
      EXPECT_EQ(paramOf(commands[i], "qolt:jobID"), c.startJobId);
    }
  }
}

// The labels become test name suffixes, so they must be unique and made of letters, digits or
// underscores. The rows without a start job id differ on purpose: operations that rely on the
// printer's id stop with 8 after StartJob, while those using the host job id carry on to EndJob.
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

// "maybe" is no valid response value, so the body ends with 8. The job is already open by then, so
// EndJob must still go out with id 42, and its good answer must not hide the 8.
TEST_F(Sequences, BodyFailureStillSendsEnd) {
  script(json::array({step(json::array({okAnswer({{"qolt:jobID", "42"}})})),
                      step(json::array({json{{"params", {{"qolt:response", "maybe"}}}}})),
                      step(json::array({okAnswer()}))}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter), 8u);
  EXPECT_EQ(operations(), (std::vector<std::string>{"StartJob", "TestPrint", "EndJob"}));
  EXPECT_EQ(paramOf(fake.commands()[2], "qolt:jobID"), "42");
}

// The detail text DeviceUseOtherJob selects result 21. The script has no step for the closing
// EndJob; the fake's default answer serves it, and the 21 survives.
TEST_F(Sequences, NgAnswerGivesDetailCode) {
  script(json::array(
      {step(json::array({okAnswer({{"qolt:jobID", "42"}})})),
       step(json::array(
           {json{{"params", {{"qolt:response", "NG"}, {"qolt:response_detail", "DeviceUseOtherJob"}}}}}))}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter), 21u);
  EXPECT_EQ(operations().back(), "EndJob");
}

// A timeout in the body differs from a refused answer: no EndJob is sent for job 42, and the
// repeat begins again at StartJob, which yields a new id.
TEST_F(Sequences, BodyTimeoutRepeatsTheRunWithoutEnd) {
  tagPipsConfig config = ipv4;
  config.retryCount = 1;
  tagPipsConfigExt ext{0, 1};  // 1 ms pause
  config.extNum = 1;
  config.pExt = &ext;
  // The steps in order: StartJob opens 42, TestPrint times out, the second StartJob opens 43, and
  // the last step serves both TestPrint and EndJob.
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
  // EndJob must close the job of the second run; an id left over from the first would give 42.
  EXPECT_EQ(paramOf(commands[4], "qolt:jobID"), "43");
}

// One row of the repeat table. The transport code answers every command of the row, so a run never
// succeeds and the budget alone decides how often a timeout is repeated.
struct RepeatCase {
  const char* label;
  unsigned transportCode;
  unsigned retryCount;
  // Two values in one word: a non-zero upper half replaces retryCount as the budget, and the lower
  // half goes into the retry word of each command.
  uint32_t extFirst;
  unsigned expected;
  // The first run plus the repeats, so a budget of 2 gives 3.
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
  // Kept from before the start, because each repeat raises the request's id by one.
  const uint32_t host = request.getHostJobId();
  EXPECT_EQ(sequence->startAll(&request, &config, &filter), c.expected);
  const json commands = fake.commands();
  ASSERT_EQ(commands.size(), c.runs);
  for (unsigned i = 0; i < c.runs; ++i) {
    // The extension value, limited to 1023, sits above six bits that hold the attempt number. A
    // lower half of 5 gives 320, 321 and 322 over three runs; 1024 and 0xFFFF are both cut to 1023
    // and give 65472, then 65473.
    EXPECT_EQ(commands[i]["retryExt"][0].get<uint32_t>(), (std::min(c.extFirst & 0xFFFFu, 1023u) << 6) | i)
        << i;
  }
  EXPECT_EQ(request.getHostJobId(), host + c.runs - 1);
  EXPECT_EQ(fake.record()["initialize"].size(), 1u);  // one connection for all runs
}

// ExtensionCount shows the upper half 2 winning over retryCount 5, hence 3 runs. In
// ExtensionKeepsCount the upper half of 0xFFFF is 0, so retryCount 1 stands and 2 runs follow. A
// communication failure is not repeated even with a budget of 3.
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
  // A count without a block must fall back to retryCount instead of following the null pointer.
  config.extNum = 1;  // no block behind it
  EXPECT_EQ(sequenceRepeatPolicy(&config).budget, 5u);
  // The upper half 3 replaces the budget of 5, and the lower 5 has no part in it. A second value
  // of 0 keeps the default pause of 1000 ms.
  tagPipsConfigExt ext{(3u << 16) | 5, 0};
  config.pExt = &ext;
  EXPECT_EQ(sequenceRepeatPolicy(&config).budget, 3u);
  EXPECT_EQ(sequenceRepeatPolicy(&config).pauseMs, 1000u);
  // The configuration holds a pointer to ext, so this change is seen without setting pExt again.
  ext.second = 250;
  EXPECT_EQ(sequenceRepeatPolicy(&config).pauseMs, 250u);
  EXPECT_EQ(sequenceRepeatPolicy(nullptr).budget, 0u);
}

// Two repeats with a 20 ms pause before each take at least 40 ms. There is no upper bound, as a
// busy machine may take longer.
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

// An answer without qolt:response is an error (8) on a bidirectional connection. On a one-way
// connection it counts as success, and the other pairs still reach the filter.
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

// Transport codes and results are separate number ranges that agree only in part: 2, 3, 6, 7 and 8
// pass unchanged, while 9 becomes 12 and 14 becomes 1. The timeouts are covered by the Repeats
// table.
TEST_F(Sequences, TransportCodesMapIntoResults) {
  const std::pair<unsigned, unsigned> cases[] = {{2, 2},  {3, 3},   {6, 6},   {7, 7},   {8, 8},
                                                 {9, 12}, {10, 27}, {11, 30}, {13, 36}, {14, 1}};
  for (const auto& [code, expected] : cases) {
    // A new fake for each code serves the run in place of the fixture's. It is declared before the
    // filter, so the filter is destroyed first and can still release a session through it.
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
  // A start refused for a missing filter or configuration does not use the sequence up, so the
  // third call below still succeeds.
  EXPECT_EQ(sequence->startAll(&request, &ipv4, nullptr), 1u);
  EXPECT_EQ(sequence->startAll(&request, nullptr, nullptr), 1u);
  CResponseFilter filter;
  EXPECT_EQ(sequence->startAll(&request, &ipv4, &filter), 0u);
  EXPECT_EQ(paramOf(fake.commands()[0], "qolt:job_description"), sequence->getJobDescription());
  CResponseFilter again;
  // After one completed run the sequence refuses another, even with a fresh filter, and the
  // command count stays at 1.
  EXPECT_EQ(sequence->startAll(&request, &ipv4, &again), 1u);
  EXPECT_EQ(fake.commands().size(), 1u);
}

// When the connection cannot be initialised, the filter receives no session and no command is
// sent.
TEST_F(Sequences, FailedInitialisationKeepsSessionWithSequence) {
  fake.script({{"initFails", true}});
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START), 1u);
  EXPECT_EQ(filter.getSession(), nullptr);
  EXPECT_TRUE(fake.commands().empty());
}

TEST_F(Sequences, PortNameMustFitItsField) {
  tagPipsConfig config = ipv4;
  // Filling the whole field leaves no room for the terminating zero, so reading it as a C string
  // would run past its end. The run must be refused before the transport is initialised.
  memset(config.portName, 'a', sizeof(config.portName));  // no terminator at all
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", config, filter, QOLTSEQ_STEP_START), 1u);
  EXPECT_TRUE(fake.record()["initialize"].empty());
}

TEST_F(Sequences, JobConfigurationStartParamsAndChain) {
  script(json::array(
      {step(json::array({okAnswer({{"qolt:jobID", "42"}})})), step(json::array({okAnswer()}), 5)}));
  CResponseFilter filter;
  // Linked into the first request by addTail below, so it has to outlive the run.
  CSimpleRequest second("media", QOLTOP_TEST_PRINT, "", QOLTSEQ_STEP_BODY);
  second.addParam("x:page", "2");
  ASSERT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter, QOLTSEQ_STEP_BODY,
                [&](CSequence& s, CRequest& r) {
                  // Start parameters belong to StartJob alone; the check on commands[2] makes sure
                  // they do not leak into the body.
                  s.addStartParam(node_t("vzq:kqmode", "start-only"));
                  s.setJobConf({node_t("qolt:papertype", "plain")});
                  r.addTail(&second);
                }),
            0u);
  // The job configuration goes out as its own command once the job id is known. The chained
  // request then adds a second TestPrint inside the same job, before the single EndJob.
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
  // The lower half is zero because this is attempt 0 with no extension value. The operation itself
  // carries one more flag, 0x20000, than the pre-check.
  EXPECT_EQ(commands[0]["retryExt"][0], 0x10000);
  EXPECT_EQ(commands[1]["retryExt"][0], 0x30000);
}

}  // namespace

}  // namespace velmora::qoltseq::test
