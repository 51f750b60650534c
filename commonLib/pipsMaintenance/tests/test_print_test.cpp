// Test-print exports against the scriptable fake transport: the request, its parameters, the job
// configuration, the printer result, the job id and the progress callback.

#include <cstring>
#include <string>
#include <vector>

#include "maintenance_test_support.h"

namespace velmora::pipsmaintenance::test {

using velmora::picott::test::paramNames;
using velmora::picott::test::paramOf;

namespace {

// Capability without mismatch mode, then start (job "77"), body and end all OK.
json plainJobScript(json body = ok()) {
  // Steps are used up in request order. Without a mismatch mode no SetJobConfiguration is sent, so
  // the third step answers TestPrint and the fourth EndJob. A script whose capability lists "none"
  // needs one more step in between, as in the calibration test.
  return json{{"steps", json::array({answerStep(capabilityAnswer(nullptr)),
                                     answerStep(ok(json::array({node("qolt:jobID", "77")}))),
                                     answerStep(body), answerStep(ok())})}};
}

// Holds the outputs of one run and releases the job id afterwards. A test that runs the export
// more than once must release the id itself and put the sentinel back, or TearDown would release
// the same id twice.
class TestPrintTest : public ExportTest {
 protected:
  unsigned run(const tag_JOB_TESTPRINT_PRAM_t& request) {
    unsigned r = plugin.pmExecJobTestPrint(&config, &request, &jobId, &printerResult);
    return r;
  }
  void TearDown() override {
    // Comparing addresses shows whether the plug-in stored an id. The sentinel is the fixture's
    // own memory and must not be passed to pmReleaseJobID.
    if (jobId != sentinel) plugin.pmReleaseJobID(jobId);
  }
  // Members are initialised in the order of declaration, so the array has to come before the
  // pointer to it, and that pointer before jobId.
  char sentinelText[2] = "x";
  char* const sentinel = sentinelText;
  char* jobId = sentinel;
  unsigned printerResult = 12345;
};

TEST_F(TestPrintTest, CalibrationCarriesItsParametersAndTheJobConfiguration) {
  // Five steps, because "auto,None" brings in SetJobConfiguration between StartJob and TestPrint.
  fake.script({{"steps", json::array({answerStep(capabilityAnswer("auto,None")),
                                      answerStep(ok(json::array({node("qolt:jobID", "77")}))),
                                      answerStep(ok()), answerStep(ok()), answerStep(ok())})}});
  ASSERT_EQ(run(calibrationRequest()), 0u);
  EXPECT_EQ(printerResult, 0u);
  ASSERT_NE(jobId, sentinel);
  EXPECT_STREQ(jobId, "77");

  const json commands = fake.commands();
  EXPECT_EQ(operations(commands),
            json::array({"GetCapability", "StartJob", "SetJobConfiguration", "TestPrint", "EndJob"}));
  for (const json& c : commands) EXPECT_EQ(c["service"], "maintenance");

  const json* conf = commandNamed(commands, "SetJobConfiguration");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(paramOf(*conf, "qolt:jobID"), "77");
  // The printer listed the mode as "None", yet the request carries it in lower case.
  EXPECT_EQ(paramOf(*conf, "qolt:mismatch_mode"), "none");
  EXPECT_EQ(paramOf(*conf, "qolt:paper_size_detection"), "auto");
  // The value depends on the clock, so only its form is checked: 14 characters, all of them
  // digits.
  const std::string datetime = paramOf(*conf, "qolt:datetime");
  EXPECT_EQ(datetime.size(), 14u);
  EXPECT_EQ(datetime.find_first_not_of("0123456789"), std::string::npos);

  const json* body = commandNamed(commands, "TestPrint");
  ASSERT_NE(body, nullptr);
  // The whole list is compared, so the order of the parameters counts as well as their presence.
  // The job id from StartJob's answer comes first.
  EXPECT_EQ(paramNames(*body),
            (std::vector<std::string>{"qolt:jobID", "qolt:papertype", "qolt:custom_papertype", "qolt:type",
                                      "qolt:inputbin", "qolt:temp_buffer"}));
  EXPECT_EQ(paramOf(*body, "qolt:type"), "calibration");
  EXPECT_EQ(paramOf(*body, "qolt:papertype"), "glossy_photo");
  EXPECT_EQ(paramOf(*body, "qolt:custom_papertype"), "CUSTOM_07");
  EXPECT_EQ(paramOf(*body, "qolt:inputbin"), "roll1");
  EXPECT_EQ(paramOf(*body, "qolt:temp_buffer"), "ON");
  EXPECT_EQ(paramOf(*commandNamed(commands, "EndJob"), "qolt:jobID"), "77");
  // All handles have to be closed again by the time the export returns.
  EXPECT_EQ(fake.record()["openHandles"], 0);
}

// Each row changes the full calibration request and lists what should remain. An empty text field
// is left out, and an empty paper type also takes the custom one with it. The temporary buffer is
// sent as ON or OFF, and not at all for the value 2.
TEST_F(TestPrintTest, ParametersFollowTheRequestFields) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(tag_JOB_TESTPRINT_PRAM_t&);
    std::vector<std::string> params;  // after "qolt:jobID"
    const char* tempBuffer;           // null: not sent
  } cases[] = {
      {"empty paper type drops the custom one",
       [](tag_JOB_TESTPRINT_PRAM_t& p) { p.papertype[0] = '\0'; },
       {"qolt:type", "qolt:inputbin", "qolt:temp_buffer"},
       "ON"},
      {"temporary buffer 2 is not sent",
       [](tag_JOB_TESTPRINT_PRAM_t& p) { p.tempBuffer = 2; },
       {"qolt:papertype", "qolt:custom_papertype", "qolt:type", "qolt:inputbin"},
       nullptr},
      {"temporary buffer 0 is OFF",
       [](tag_JOB_TESTPRINT_PRAM_t& p) {
         p.tempBuffer = 0;
         p.inputbin[0] = '\0';
         p.customPapertype[0] = '\0';
       },
       {"qolt:papertype", "qolt:type", "qolt:temp_buffer"},
       "OFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    velmora::picott::test::FakeTransport fresh;  // resets the record
    fresh.script(plainJobScript());
    tag_JOB_TESTPRINT_PRAM_t request = calibrationRequest();
    c.change(request);
    ASSERT_EQ(run(request), 0u);
    // The id is released before the next row overwrites the pointer. The sentinel then tells
    // TearDown that nothing is left to release.
    plugin.pmReleaseJobID(jobId);
    jobId = sentinel;
    const json commands = fresh.commands();
    const json* body = commandNamed(commands, "TestPrint");
    ASSERT_NE(body, nullptr);
    std::vector<std::string> expected{"qolt:jobID"};
    expected.insert(expected.end(), c.params.begin(), c.params.end());
    EXPECT_EQ(paramNames(*body), expected);
    if (c.tempBuffer) {
      EXPECT_EQ(paramOf(*body, "qolt:temp_buffer"), c.tempBuffer);
    }
  }
}

// Kind 20 is just past 19, the highest number with a name. The request is refused before
// GetCapability, so there is no job id to hand back, yet the printer result is still set to 100.
TEST_F(TestPrintTest, UnknownKindSendsNothing) {
  fake.script(plainJobScript());
  tag_JOB_TESTPRINT_PRAM_t request = calibrationRequest();
  request.typeNo = 20;
  EXPECT_EQ(run(request), 1u);
  EXPECT_EQ(jobId, sentinel);
  EXPECT_EQ(printerResult, 100u);
  EXPECT_TRUE(fake.commands().empty());
}

TEST_F(TestPrintTest, UnterminatedFieldsAreReadNoFurtherThanTheirWidth) {
  fake.script(plainJobScript());
  tag_JOB_TESTPRINT_PRAM_t request = calibrationRequest();
  // Fills all 256 bytes. A read that looked for a terminator would run on into the next field and
  // append CUSTOM_07, which the comparison with exactly 256 letters would catch.
  memset(request.papertype, 'p', sizeof(request.papertype));  // no NUL before customPapertype
  ASSERT_EQ(run(request), 0u);
  const json commands = fake.commands();
  const json* body = commandNamed(commands, "TestPrint");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(paramOf(*body, "qolt:papertype"), std::string(256, 'p'));
  EXPECT_EQ(paramOf(*body, "qolt:custom_papertype"), "CUSTOM_07");
}

// The mode text is split at commas and a piece must equal "none" in any case. "auto,None" gives
// "None" and matches, whereas "auto, none" gives a piece with a leading blank and doesn't.
TEST_F(TestPrintTest, JobConfigurationOnlyWhenTheModesListNone) {
  struct Case {
    json capability;
    bool configured;
  } cases[] = {
      {answerStep(capabilityAnswer("auto,None")), true},   {answerStep(capabilityAnswer("none")), true},
      {answerStep(capabilityAnswer("auto, none")), false},  // pieces keep their blank
      {answerStep(capabilityAnswer("auto")), false},       {answerStep(capabilityAnswer(nullptr)), false},
      {codeStep(PICOTT_E_NOT_CONNECTED), false},  // a failed GetCapability still prints
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capability.dump());
    velmora::picott::test::FakeTransport fresh;  // resets the record
    // Only the first two requests are scripted. The later ones need no particular answer here, and
    // the run still succeeds without steps for them.
    fresh.script(
        {{"steps", json::array({c.capability, answerStep(ok(json::array({node("qolt:jobID", "5")})))})}});
    ASSERT_EQ(run(calibrationRequest()), 0u);
    plugin.pmReleaseJobID(jobId);
    jobId = sentinel;
    const json ops = operations(fresh.commands());
    const json expected =
        c.configured
            ? json::array({"GetCapability", "StartJob", "SetJobConfiguration", "TestPrint", "EndJob"})
            : json::array({"GetCapability", "StartJob", "TestPrint", "EndJob"});
    EXPECT_EQ(ops, expected);
  }
}

// The failure is in the body, after StartJob has already created job 77. The caller gets the error
// together with the id, and so still has to release it, which TearDown does here.
TEST_F(TestPrintTest, NgAnswerKeepsThePrinterResultAndStillHandsBackTheJobId) {
  fake.script(plainJobScript(ng("ParameterError")));
  EXPECT_EQ(run(calibrationRequest()), unsigned(PIPS_ERR_NG_PARAMETER));
  EXPECT_EQ(printerResult, 100u);
  ASSERT_NE(jobId, sentinel);
  EXPECT_STREQ(jobId, "77");
  // The end request still closes the job on the printer.
  EXPECT_NE(commandNamed(fake.commands(), "EndJob"), nullptr);
}

// pmTestPrint takes the same request inside a larger block that adds a paper size. It also takes a
// progress argument, which may be null.
TEST_F(TestPrintTest, PaperSizeOfTheGeneralFormIsSent) {
  fake.script(plainJobScript());
  tagPMTestPrintParamEx block{};
  block.param = calibrationRequest();
  block.pPapersize = "A4";
  // Both block and job are locals that the export only needs during the call.
  tagPMJobParam job{0, &block};
  ASSERT_EQ(plugin.pmTestPrint(&config, &job, &jobId, &printerResult, nullptr), 0u);
  EXPECT_EQ(paramOf(*commandNamed(fake.commands(), "TestPrint"), "qolt:papersize"), "A4");
}

TEST_F(TestPrintTest, NullArgumentsAreRefusedUntouched) {
  const tag_JOB_TESTPRINT_PRAM_t request = calibrationRequest();
  // A job parameter without a block is refused just like a missing one.
  tagPMJobParam noBlock{0, nullptr};
  EXPECT_EQ(plugin.pmExecJobTestPrint(&config, nullptr, &jobId, &printerResult), 6u);
  EXPECT_EQ(plugin.pmExecJobTestPrint(nullptr, &request, &jobId, &printerResult), 6u);
  EXPECT_EQ(plugin.pmExecJobTestPrint(&config, &request, nullptr, &printerResult), 6u);
  EXPECT_EQ(plugin.pmExecJobTestPrint(&config, &request, &jobId, nullptr), 6u);
  EXPECT_EQ(plugin.pmTestPrint(&config, &noBlock, &jobId, &printerResult, nullptr), 6u);
  EXPECT_EQ(plugin.pmTestPrint(&config, nullptr, &jobId, &printerResult, nullptr), 6u);
  EXPECT_EQ(jobId, sentinel);
  // Unlike the unknown kind, which sets 100, a null argument leaves the printer result as it was.
  EXPECT_EQ(printerResult, 12345u);
  EXPECT_TRUE(fake.commands().empty());
  // Releasing a null id is allowed, so callers need no check of their own.
  plugin.pmReleaseJobID(nullptr);
}

// Reaches the callback through its user pointer and collects the calls of one run.
struct ProgressLog {
  std::vector<std::pair<std::string, unsigned>> calls;
  unsigned stopAfter = 0;  // 0: never
};

unsigned recordProgress(const char* text, unsigned value, void* user) {
  auto* log = static_cast<ProgressLog*>(user);
  // A std::string can't be built from a null pointer, so a missing text is logged as a visible
  // word instead.
  log->calls.emplace_back(text ? text : "(null)", value);
  // The call is logged before the count is compared. With stopAfter 1 the first call is therefore
  // recorded and already answers 1, which asks the plug-in to stop waiting.
  return (log->stopAfter != 0 && log->calls.size() >= log->stopAfter) ? 1u : 0u;
}

// The callback's answer carries no qolt:response, only the job entry with its progress word.
json progressAnswer(const char* word) {
  return json{{"params", json::array({node("qolt:jobinfo", "", json{{"jobID", "77"}},
                                           json::array({node("qolt:jobprogress", word)}))})}};
}

TEST_F(TestPrintTest, ProgressCallbackSeesTheProgressAndCanStopTheWait) {
  // The callbacks belong to the fourth step, so they arrive while EndJob is waiting. Three words
  // are sent, and the last is one that the progress map doesn't know.
  json endWithProgress{
      {"answers", json::array({ok()})},
      {"callbacks", json::array({json{{"kind", 2}, {"answer", progressAnswer("processing")}},
                                 json{{"kind", 2}, {"answer", progressAnswer("Canceling")}},
                                 json{{"kind", 2}, {"answer", progressAnswer("printing")}}})}};
  // Builds the script anew for each of the two runs in this test.
  auto script = [&] {
    return json{{"steps", json::array({answerStep(capabilityAnswer(nullptr)),
                                       answerStep(ok(json::array({node("qolt:jobID", "77")}))),
                                       answerStep(ok()), endWithProgress})}};
  };
  ProgressLog log;
  tagPIPS_PROGRESS_CALLBACK_INFO progress{recordProgress, &log, 0};
  fake.script(script());
  const tag_JOB_TESTPRINT_PRAM_t request = calibrationRequest();
  ASSERT_EQ(plugin.pmExecJobTestPrintS(&config, &request, &jobId, &printerResult, &progress), 0u);
  EXPECT_EQ(printerResult, 0u);
  // The callback gets the word as the printer spelled it, along with its code. An unknown word
  // such as "printing" is still passed on, with 99, and doesn't end the wait.
  EXPECT_EQ(log.calls, (std::vector<std::pair<std::string, unsigned>>{
                           {"processing", 10}, {"Canceling", 11}, {"printing", 99}}));
  // A copy is taken because commandNamed returns a pointer into the list it was given, and that
  // list may not outlive this statement.
  const json end = *commandNamed(fake.commands(), "EndJob");
  EXPECT_EQ(end["callbackKinds"], json::array({2}));
  // The second run stores a new id in the same pointer, so the first one is released before that.
  plugin.pmReleaseJobID(jobId);
  jobId = sentinel;

  // A non-zero answer stops the wait: the transport's "cancelled" code, the job id still given.
  ProgressLog stopping;
  stopping.stopAfter = 1;
  progress.pUserData = &stopping;
  fake.script(script());
  EXPECT_EQ(plugin.pmExecJobTestPrintS(&config, &request, &jobId, &printerResult, &progress),
            unsigned(PIPS_ERR_TRANSPORT_9));
  // No second callback follows the one that asked to stop, although the script holds two more.
  EXPECT_EQ(stopping.calls.size(), 1u);
  EXPECT_EQ(printerResult, 100u);
  ASSERT_NE(jobId, sentinel);
  EXPECT_STREQ(jobId, "77");
}

}  // namespace

}  // namespace velmora::pipsmaintenance::test
