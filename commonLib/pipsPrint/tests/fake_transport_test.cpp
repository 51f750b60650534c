// The plug-in's requests and fallbacks, against the scriptable fake transport staged beside a copy
// of the plug-in: what each export sends, the busy fallbacks and the expected-response wait.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/bundle.h"
#include "velmora/print_status.h"

namespace velmora::pipsprint::test {

using json = nlohmann::json;

namespace {

// Each test scripts the fake's replies, calls an export of the plug-in and then checks the
// recorded commands. Both libraries live in the fixture, because the function pointers taken from
// them are usable only while they stay loaded.
class FakeTransport : public ::testing::Test {
 protected:
  // A failing ASSERT here keeps the test body from running, so tests can use the pointers without
  // checking them again.
  void SetUp() override {
    ASSERT_TRUE(plugin.load(VELMORA_TEST_PLUGINS_DIR "/qelbclPrint.plugin")) << plugin.error();
    // The plug-in loads the fake by this path; the same path gives the same loaded object.
    ASSERT_TRUE(fake.load(VELMORA_TEST_PLUGINS_DIR "/qelbclpicott.plugin")) << fake.error();
    fake.bind(setScript, "fakePicottSetScript");
    fake.bind(record, "fakePicottRecord");
    fake.bind(reset, "fakePicottReset");
    ASSERT_TRUE(setScript && record && reset);
    // The loaded fake can still hold the script and record of an earlier test, so each test begins
    // by clearing it.
    reset();
    config.portType = PIPS_PORT_IPV4;
    std::snprintf(config.portName, sizeof config.portName, "127.0.0.9");
  }

  template <class Fn>
  Fn bound(const char* name) {
    // The symbol carries no type, so Fn must match the export's real signature. The compiler
    // cannot check it.
    return reinterpret_cast<Fn>(plugin.symbol(name));
  }

  // The dumped text is a temporary that lives until the call returns. A failing ASSERT leaves only
  // this helper, and the test itself goes on.
  void script(const json& s) { ASSERT_EQ(setScript(s.dump().c_str()), 0); }
  // Parsing makes an independent copy, so a later reset does not change what a test already holds.
  json recorded() { return json::parse(record()); }

  // The parameters of a recorded command as {name: [nodes]}.
  static std::vector<json> params(const json& command, const std::string& name) {
    // Matching nodes keep the order in which they were sent. The result is empty if there are
    // none, so a test must check the size before it takes an index.
    std::vector<json> found;
    for (const json& p : command["params"])
      if (p.value("name", "") == name) found.push_back(p);
    return found;
  }

  velmora::platform::Bundle plugin;
  velmora::platform::Bundle fake;
  int (*setScript)(const char*) = nullptr;
  const char* (*record)() = nullptr;
  void (*reset)() = nullptr;
  tagPipsConfig config{};
};

// params as json::array: a braced list of one node is read as that node by some compilers.
json ok(json params) {
  // Puts the "OK" response node first, as a successful answer carries it, and the given nodes
  // after it.
  json answer = json::array({{{"name", "qolt:response"}, {"value", "OK"}}});
  for (json& p : params) answer.push_back(p);
  return json{{"params", answer}};
}

json jobinfo(const std::string& id, json children = json::array()) {
  return {{"name", "qolt:jobinfo"}, {"attrs", {{"jobID", id}}}, {"children", children}};
}

}  // namespace

TEST_F(FakeTransport, QueuedJobIdsFallBackToStatusWhenBusy) {
  // Steps are used up one per command. The first command gets code 2, which triggers the fallback,
  // and the second gets a status answer listing two jobs.
  script({{"steps",
           {{{"code", 2}},
            {{"answers",
              {ok({{{"name", "qolt:status"}, {"value", "printing"}}, jobinfo("A1"), jobinfo("A2")})}}}}}});
  auto getQueuedJobId = bound<PFN_PPGetQueuedJobId>("PPGetQueuedJobId");
  char ids[4][32] = {};
  // On input this is the room in ids, on output the number of ids found: 4 goes in and 2 comes
  // back.
  unsigned long count = 4;
  ASSERT_EQ(getQueuedJobId(&config, ids, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(ids[1], "A2");
  const json commands = recorded()["commands"];
  // Two commands prove that the ids came from the second request, since the first one returned
  // only a code.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0]["operation"], "GetJobIDList");
  EXPECT_EQ(commands[0]["service"], "print");
  EXPECT_EQ(commands[1]["operation"], "GetStatus");
  EXPECT_TRUE(commands[1]["params"].empty() ||
              params(commands[1], "qolt:jobinfo").empty());  // a plain status request

  // Any other failure is returned as it is, without a fallback.
  reset();
  // Code 5 ends the call after one command. The record holds just that one because the reset
  // removed the two from before.
  script({{"steps", {{{"code", 5}}}}});
  EXPECT_EQ(getQueuedJobId(&config, ids, &count), 5u);
  EXPECT_EQ(recorded()["commands"].size(), 1u);
}

TEST_F(FakeTransport, JobDetailAsksPerIdAndWaitsForTheExpectedJobs) {
  // The step first delivers two callbacks, one that lists only J1 and one without an answer, and
  // then the final answer with both jobs. The second id is written "j2" there to test the
  // comparison.
  script(
      {{"steps",
        {{{"callbacks",
           {{{"kind", 8}, {"answer", ok(json::array({jobinfo("J1")}))}}, {{"kind", 8}, {"answer", nullptr}}}},
          {"answers",
           {ok({jobinfo("J1", {{{"name", "qolt:jobname"}, {"value", "one"}}}),
                jobinfo("j2", {{{"name", "qolt:jobname"}, {"value", "two"}}})})}}}}}});
  auto getJobDetail = bound<PFN_PPGetJobDetail>("PPGetJobDetail");
  const char ids[2][32] = {"J1", "J2"};
  tagPPJOB_DETAIL details[2] = {};
  unsigned long count = 2;
  ASSERT_EQ(getJobDetail(&config, &count, ids, details, PP_JOB_DETAIL_QUEUED), 0u);
  // Both asked jobs were found, and details follows the order of ids, so index 1 belongs to "J2".
  EXPECT_EQ(count, 2u);
  EXPECT_STREQ(details[1].jobName, "two");  // matched ignoring case

  json rec = recorded();
  const json& command = rec["commands"][0];
  EXPECT_EQ(command["operation"], "GetStatus");
  // One parameter node is sent per asked id, with the id as its jobID attribute. Only queued jobs
  // were asked for, so no completion node may appear.
  ASSERT_EQ(params(command, "qolt:jobinfo").size(), 2u);
  EXPECT_EQ(params(command, "qolt:jobinfo")[0]["attrs"], json::array({json::array({"jobID", "J1"})}));
  EXPECT_TRUE(params(command, "qolt:jobcompletion_info").empty());
  EXPECT_NE(command["retryExt"][0].get<unsigned>() & 0x20000u, 0u);  // mode 0x40
  EXPECT_EQ(command["callbackKinds"], json::array({8}));
  // The expected-response wait goes on while J2 is not listed (and while nothing arrives).
  ASSERT_EQ(rec["callbackResults"].size(), 2u);
  // 0 tells the transport to keep waiting. The first answer lacks J2 and the second is null, so
  // neither may end the wait.
  EXPECT_EQ(rec["callbackResults"][0]["result"], 0);
  EXPECT_EQ(rec["callbackResults"][1]["result"], 0);

  // Once every asked id is listed, the callback says so (the transport then stops waiting).
  reset();
  // The jobs are listed in the opposite order to the request, so the callback has to look for each
  // id and not compare positions.
  script({{"steps", {{{"callbacks", {{{"kind", 8}, {"answer", ok({jobinfo("J2"), jobinfo("J1")})}}}}}}}});
  count = 2;
  // The script gives no final answer here, so the result of the call is left unchecked. Only what
  // the callback returned matters.
  getJobDetail(&config, &count, ids, details, PP_JOB_DETAIL_QUEUED);
  // This replaces the tree that command refers into, so command must not be used from here on.
  rec = recorded();
  ASSERT_EQ(rec["callbackResults"].size(), 1u);
  EXPECT_NE(rec["callbackResults"][0]["result"], 0);
}

TEST_F(FakeTransport, JobDetailFallsBackToPlainStatusWhenBusy) {
  // The busy code is followed by a status answer that holds the same job twice, as a running job
  // with progress "printing" and as a completed one with status "done".
  script({{"steps",
           {{{"code", 2}},
            {{"answers",
              {ok({jobinfo("J1", {{{"name", "qolt:jobprogress"}, {"value", "printing"}}}),
                   {{"name", "qolt:jobcompletion_info"},
                    {"attrs", {{"jobID", "J1"}}},
                    {"children", {{{"name", "qolt:jobcompletion_status"}, {"value", "done"}}}}}})}}}}}});
  auto getJobDetail = bound<PFN_PPGetJobDetail>("PPGetJobDetail");
  const char ids[1][32] = {"J1"};
  tagPPJOB_DETAIL details[1] = {};
  unsigned long count = 1;
  ASSERT_EQ(getJobDetail(&config, &count, ids, details, PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED), 0u);
  // The two nodes for J1 are merged into one detail, so the count stays 1.
  EXPECT_EQ(count, 1u);
  // With both kinds requested, the completion status wins over the progress of the running job.
  EXPECT_STREQ(details[0].jobProgress, "done");
  const json commands = recorded()["commands"];
  ASSERT_EQ(commands.size(), 2u);
  // The repeated request names no jobs, so the plug-in itself has to pick the asked ids from the
  // full status.
  EXPECT_TRUE(params(commands[1], "qolt:jobinfo").empty());
  EXPECT_TRUE(params(commands[1], "qolt:jobcompletion_info").empty());
}

TEST_F(FakeTransport, FirmwareJobParameters) {
  // The fixture goes to the test binary directory and is removed at the end. An ASSERT that fails
  // earlier leaves it there, and the "wb" mode overwrites it on the next run.
  const std::string file = std::string(VELMORA_TEST_BINARY_DIR) + "/firmware-fixture.bin";
  FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789", f);
  std::fclose(f);
  auto updateFirmware = bound<PFN_PPUpdateFirmware>("PPUpdateFirmware");
  // No script is set, so the call runs on the fake's default replies.
  ASSERT_EQ(updateFirmware(&config, file.c_str(), nullptr, nullptr, 0), 0u);
  const json commands = recorded()["commands"];
  // One job is framed by a start and an end command with a single block of data between them.
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0]["operation"], "StartJob");
  EXPECT_EQ(params(commands[0], "qolt:job_execution_mode")[0]["value"], "not_store");
  EXPECT_EQ(params(commands[0], "qolt:job_execution_timing")[0]["value"], "wait_script_end");
  const json name = params(commands[0], "qolt:jobname")[0];
  EXPECT_EQ(name["value"], "Firmware");
  // The job name must be marked as CDATA, and a missing mark reads as false and fails the check.
  EXPECT_TRUE(name.value("cdata", false));
  const json& body = commands[1];
  EXPECT_EQ(body["operation"], "SendData");
  EXPECT_EQ(params(body, "qolt:format")[0]["value"], "system_binary");
  // The size is sent as decimal text and equals the ten characters written above. All of the data
  // goes in one block, hence "OFF" for continue.
  EXPECT_EQ(params(body, "qolt:datasize")[0]["value"], "10");
  EXPECT_EQ(params(body, "qolt:continue")[0]["value"], "OFF");
  // The command carries the path and a chunk size of 10485760 bytes (10 × 1024 × 1024), not the
  // file's contents, so the file has to exist until the call has returned.
  EXPECT_EQ(body["appDataPath"], file);
  EXPECT_EQ(body["appDataChunkSize"], 10485760u);
  EXPECT_EQ(commands[2]["operation"], "EndJob");
  std::remove(file.c_str());
}

}  // namespace velmora::pipsprint::test
