// Job status and cancel exports against the scriptable fake transport.

#include <string>

#include "maintenance_test_support.h"

namespace velmora::pipsmaintenance::test {

using velmora::picott::test::paramOf;

namespace {

// Builds one job entry: the id sits in an attribute and the word in a single child, while the
// entry's own value stays empty.
json listed(const char* entry, const char* child, const std::string& id, const char* word) {
  return node(entry, "", json{{"jobID", id}}, json::array({node(child, word)}));
}
json progressOf(const std::string& id, const char* word) {
  return listed("qolt:jobinfo", "qolt:jobprogress", id, word);
}
// Finished jobs use another list and another child name than running ones, so the export has to
// look in both places.
json completionOf(const std::string& id, const char* word) {
  return listed("qolt:jobcompletion_info", "qolt:jobcompletion_status", id, word);
}

// Both outputs start at 777, which none of the expected results uses, so a test can tell a written
// value from an untouched one.
class JobStatusTest : public ExportTest {
 protected:
  unsigned status = 777;
  unsigned printerResult = 777;
};

// A job that isn't listed is no failure: the call returns 0 with PM_JOB_UNKNOWN, while a listed
// job with an unknown word gives PM_JOB_ILLEGAL_WORD. Ids compare exactly, words in any case. When
// the request itself fails, the printer result is 100, even for a detail that the maintenance map
// turns into 10.
TEST_F(JobStatusTest, StatusComesFromTheJobsEntry) {
  struct Case {
    const char* name;
    json answer;
    unsigned result, status, printerResult;
  } cases[] = {
      {"stopped in any case", ok(json::array({progressOf("J42", "Stopped")})), 0, PM_JOB_STOPPED, 0},
      {"processing", ok(json::array({progressOf("J42", "processing")})), 0, PM_JOB_PROCESSING, 0},
      {"busying", ok(json::array({progressOf("J42", "BUSYING")})), 0, PM_JOB_BUSYING, 0},
      {"completed with warning", ok(json::array({completionOf("J42", "warning")})), 0, PM_JOB_WARNING, 0},
      {"cancelled", ok(json::array({completionOf("J42", "Cancelled")})), 0, PM_JOB_CANCELLED, 0},
      {"progress preferred over completion",
       ok(json::array({completionOf("J42", "success"), progressOf("J42", "canceling")})), 0, PM_JOB_CANCELING,
       0},
      {"another job only", ok(json::array({progressOf("J43", "processing"), completionOf("J41", "error")})),
       0, PM_JOB_UNKNOWN, 0},
      {"id differing in case", ok(json::array({progressOf("j42", "processing")})), 0, PM_JOB_UNKNOWN, 0},
      {"unknown progress word", ok(json::array({progressOf("J42", "printing")})), 0, PM_JOB_ILLEGAL_WORD, 0},
      {"unknown completion word", ok(json::array({completionOf("J42", "done")})), 0, PM_JOB_ILLEGAL_WORD, 0},
      {"NG detail the maintenance map keeps", ng("DeviceUseOtherJob"), PIPS_ERR_NG_DEVICE_USE_OTHER_JOB,
       PM_JOB_UNKNOWN, 100},
      {"answer neither OK nor NG", json{{"params", json::array({node("qolt:response", "MAYBE")})}},
       PIPS_ERR_INVALID_RESPONSE, PM_JOB_UNKNOWN, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.script({{"steps", json::array({answerStep(c.answer)})}});
    // Reset for each row, or a value left by the previous row could satisfy the checks.
    status = printerResult = 777;
    EXPECT_EQ(plugin.pmGetJobExecStatus(&config, "J42", &status, &printerResult), c.result);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(printerResult, c.printerResult);
  }
}

// The job may be running or already finished, so one request asks for it in both lists, each time
// by the jobID attribute.
TEST_F(JobStatusTest, RequestNamesTheJobInBothLists) {
  fake.script({{"steps", json::array({answerStep(ok())})}});
  ASSERT_EQ(plugin.pmGetJobExecStatus(&config, "J42", &status, &printerResult), 0u);
  const json commands = fake.commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0]["service"], "maintenance");
  EXPECT_EQ(commands[0]["operation"], "GetStatus");
  const json& params = commands[0]["params"];
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0]["name"], "qolt:jobinfo");
  EXPECT_EQ(params[1]["name"], "qolt:jobcompletion_info");
  // The fake records attributes as a list of name and value pairs, hence the nested array.
  for (const json& p : params) EXPECT_EQ(p["attrs"], json::array({json::array({"jobID", "J42"})}));
}

// Only the first request meets PICOTT_E_BUSY. The status then comes from the print service, whose
// request names no job, so J42 has to be picked out of whatever that answer lists.
TEST_F(JobStatusTest, BusyMaintenanceServiceFallsBackToPrintStatus) {
  fake.script({{"steps", json::array({codeStep(PICOTT_E_BUSY),
                                      answerStep(ok(json::array({node("qolt:status", "printing"),
                                                                 progressOf("J42", "processing")})))})}});
  ASSERT_EQ(plugin.pmGetJobExecStatus(&config, "J42", &status, &printerResult), 0u);
  EXPECT_EQ(status, PM_JOB_PROCESSING);
  EXPECT_EQ(printerResult, 0u);
  const json commands = fake.commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[1]["service"], "print");
  EXPECT_EQ(commands[1]["operation"], "GetStatus");
  EXPECT_TRUE(commands[1]["params"].empty());
  // The retry flag belongs to the fallback alone; the next check makes sure that the first request
  // went out without it.
  EXPECT_NE(commands[1]["retryExt"][0].get<unsigned>() & PICOTT_RETRYFLAG_MODE20, 0u);
  EXPECT_EQ(commands[0]["retryExt"][0].get<unsigned>() & PICOTT_RETRYFLAG_MODE20, 0u);
  EXPECT_EQ(fake.record()["openHandles"], 0);

  // The fallback's own failure is the result.
  fake.script({{"steps", json::array({codeStep(PICOTT_E_BUSY), codeStep(PICOTT_E_NOT_CONNECTED)})}});
  // The result is 3 for the lost connection and not a code for the busy service, and both outputs
  // take their failure values.
  EXPECT_EQ(plugin.pmGetJobExecStatus(&config, "J42", &status, &printerResult), 3u);
  EXPECT_EQ(status, PM_JOB_UNKNOWN);
  EXPECT_EQ(printerResult, 100u);
}

// Arguments are checked before anything else happens: 6 comes back, the outputs keep their 777 and
// no command reaches the transport.
TEST_F(JobStatusTest, NullArgumentsAreRefused) {
  EXPECT_EQ(plugin.pmGetJobExecStatus(nullptr, "J", &status, &printerResult), 6u);
  EXPECT_EQ(plugin.pmGetJobExecStatus(&config, nullptr, &status, &printerResult), 6u);
  EXPECT_EQ(plugin.pmGetJobExecStatus(&config, "J", nullptr, &printerResult), 6u);
  EXPECT_EQ(plugin.pmGetJobExecStatus(&config, "J", &status, nullptr), 6u);
  EXPECT_EQ(plugin.pmCancelJob(&config, nullptr, &printerResult), 6u);
  EXPECT_EQ(plugin.pmCancelJob(nullptr, "J", &printerResult), 6u);
  EXPECT_EQ(plugin.pmCancelJob(&config, "J", nullptr), 6u);
  EXPECT_EQ(status, 777u);
  EXPECT_EQ(printerResult, 777u);
  EXPECT_TRUE(fake.commands().empty());
}

// The two outputs answer different questions. The return value is the plug-in's error code, while
// printerResult is the maintenance map's number for the detail, such as 16 for IllegalJobID.
// Details that this path doesn't map, and transport failures, give 100.
TEST_F(JobStatusTest, CancelReportsThePrintersAnswer) {
  struct Case {
    json step;
    unsigned result, printerResult;
  } cases[] = {
      {answerStep(ok()), 0, 0},
      {answerStep(ng("IllegalJobID")), PIPS_ERR_NG_ILLEGAL_JOBID, 16},
      {answerStep(ng("Suspended")), PIPS_ERR_NG_SUSPENDED, 20},
      {answerStep(ng("ParameterError")), PIPS_ERR_NG_PARAMETER, 11},
      {answerStep(ng("AuthenticationError")), PIPS_ERR_NG_AUTHENTICATION, 100},  // not in the maintenance map
      {answerStep(ng("IllegalOperation")), PIPS_ERR_GENERAL, 100},               // not a printer-access code
      {codeStep(PICOTT_E_COMMUNICATION), 5, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step.dump());
    // A new fake for each row keeps the command count below at this row's single request.
    velmora::picott::test::FakeTransport fresh;
    fresh.script({{"steps", json::array({c.step})}});
    printerResult = 777;
    EXPECT_EQ(plugin.pmCancelJob(&config, "J42", &printerResult), c.result);
    EXPECT_EQ(printerResult, c.printerResult);
    const json commands = fresh.commands();
    // Stops the test before commands[0] is read from an empty list.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]["operation"], "CancelJob");
    EXPECT_EQ(paramOf(commands[0], "qolt:jobID"), "J42");
  }
}

}  // namespace

}  // namespace velmora::pipsmaintenance::test
