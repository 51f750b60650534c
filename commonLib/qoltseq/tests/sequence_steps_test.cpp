// How the steps of a run end and what a repeated run sends: the job ids on the wire, time-outs of
// the end step, a failing job configuration, a refused start, the response checker, and the
// authenticating sequences with their challenge exchange.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comlog/log_capture.h"
#include "picott/fake_transport.h"
#include "qoltseq/sequence.h"
#include "sequence_fixture.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

namespace {

// Runs whole sequences against scripted answers and checks how the end of one step decides what is
// sent next and what startAll returns. A script lists its entries in the order the commands reach
// the transport; where it is shorter than the run, the remaining commands get the default answer.
// Tests of repeated runs use the configuration built here, which allows one repeat after a
// time-out. The authenticating sequences put a challenge exchange in front of the run, and a
// request class with recording hooks shows what they were given.
tagPipsConfig repeatingOnce() {
  tagPipsConfig config = makeConfig(PIPS_PORT_IPV4);
  config.retryCount = 1;
  // Static because the returned configuration only points to it; a local record would be gone by
  // the time the sequence reads the pause.
  static tagPipsConfigExt pause{0, 1};  // 1 ms between the runs
  config.extNum = 1;
  config.pExt = &pause;
  return config;
}

std::string hostIdText(uint32_t id) {
  char text[16];
  // Host job ids travel as text of at least eight digits, so 42 becomes "00000042". The largest
  // 32-bit value has ten digits and still fits the buffer.
  snprintf(text, sizeof(text), "%08u", id);
  return text;
}

json ngAnswer(const char* detail, json extra = json::object()) {
  json params{{"qolt:response", "NG"}};
  // Null leaves the parameter out instead of sending an empty one. The difference matters: an "NG"
  // without a detail is taken as a challenge, one with a detail as a refusal.
  if (detail != nullptr) params["qolt:response_detail"] = detail;
  // Copied last, so an extra value replaces a parameter of the same name set above.
  for (auto it = extra.begin(); it != extra.end(); ++it) params[it.key()] = it.value();
  return json{{"params", params}};
}

// ---- repeated runs ----

struct RepeatIdCase {
  const char* label;
  E_QOLTOP_TYPE type;
  const char* firstId;       // the printer's job id in the first start answer; null: none
  const char* secondId;      // in the second one
  unsigned secondStartCode;  // transport code of the second start; 0: it is answered
  // Result of startAll after both runs.
  unsigned expected;
  // Operation and "qolt:jobID" of each command; "H0"/"H1": the host job id of the first/second
  // run, "": none.
  std::vector<std::pair<std::string, std::string>> wire;
};

void PrintTo(const RepeatIdCase& c, std::ostream* os) { *os << c.label; }

// The parameter interface is mixed in separately because the fixture already derives from the
// plain test class.
class RepeatedRuns : public Sequences, public ::testing::WithParamInterface<RepeatIdCase> {};

// The first run's body times out; the second run sends only ids of its own.
TEST_P(RepeatedRuns, CarryOnlyTheirOwnJobIds) {
  const RepeatIdCase& c = GetParam();
  // A null id produces an accepted start without a job id, which is the situation of the cases
  // that work with host job ids.
  auto start = [](const char* id) {
    return step(json::array({okAnswer(id ? json{{"qolt:jobID", id}} : json::object())}));
  };
  // The order matches the commands: start, job configuration, body with the time-out, second
  // start. Whatever follows a successful second start gets the default answer.
  script(json::array({start(c.firstId), step(json::array({okAnswer()})), codeStep(PICOTT_E_TIMEOUT),
                      c.secondStartCode ? codeStep(c.secondStartCode) : start(c.secondId)}));
  const tagPipsConfig config = repeatingOnce();
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(c.type, nullptr, false));
  // Makes the sequence send SetJobConfiguration between the start and the body; the script above
  // counts on this extra command.
  sequence->setJobConf({node_t("qolt:papertype", "plain")});
  // Built by hand and not through run(), because the test has to read the request's ids before and
  // after the run.
  CSimpleRequest request("maintenance", c.type, "", QOLTSEQ_STEP_BODY);
  // Has to be read before startAll: the repeat gives the request a new host job id, and the first
  // one could not be obtained afterwards.
  const std::string firstHost = hostIdText(request.getHostJobId());
  CResponseFilter filter;
  EXPECT_EQ(sequence->startAll(&request, &config, &filter), c.expected);
  const std::string secondHost = hostIdText(request.getHostJobId());
  EXPECT_NE(firstHost, secondHost);

  const json commands = fake.commands();
  ASSERT_EQ(commands.size(), c.wire.size()) << commands.dump();
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(commands[i]["operation"], c.wire[i].first);
    // Host ids are known only at run time, so the table holds the markers "H0" and "H1", which are
    // replaced here.
    std::string id = c.wire[i].second;
    if (id == "H0") id = firstHost;
    if (id == "H1") id = secondHost;
    const json sent = paramOf(commands[i], "qolt:jobID");
    // A command without the parameter counts as an empty id, which is how the table writes "none".
    EXPECT_EQ(sent.is_null() ? std::string() : sent.get<std::string>(), id);
  }
  // What the export hands back as the job: only one the last run opened.
  const std::string last = c.wire.back().second;
  // A last command with "H1" means the host id is the job. Otherwise a failed second start leaves
  // no job, and a successful one leaves the printer's id, "43" in the first case. The null
  // secondId of the host id cases is never read, since their last command carries "H1".
  EXPECT_EQ(request.getJobId(), last == "H1" ? secondHost : (c.secondStartCode ? "" : c.secondId));
}

// A test print starts without an id and takes over the one in the printer's answer, while sending
// data carries its host id from the start on. In neither kind is EndJob sent for the run whose
// body timed out: the next command is already the second StartJob.
INSTANTIATE_TEST_SUITE_P(
    Table, RepeatedRuns,
    ::testing::Values(
        RepeatIdCase{"PrinterJobIds",
                     QOLTOP_TEST_PRINT,
                     "42",
                     "43",
                     0,
                     0,
                     {{"StartJob", ""},
                      {"SetJobConfiguration", "42"},
                      {"TestPrint", "42"},
                      {"StartJob", ""},
                      {"SetJobConfiguration", "43"},
                      {"TestPrint", "43"},
                      {"EndJob", "43"}}},
        // Nothing is sent for the abandoned job once the new start has failed.
        RepeatIdCase{
            "PrinterJobIdsFailedRestart",
            QOLTOP_TEST_PRINT,
            "42",
            nullptr,
            PICOTT_E_COMMUNICATION,
            5,
            {{"StartJob", ""}, {"SetJobConfiguration", "42"}, {"TestPrint", "42"}, {"StartJob", ""}}},
        RepeatIdCase{"HostJobIds",
                     QOLTOP_SEND_DATA,
                     nullptr,
                     nullptr,
                     0,
                     0,
                     {{"StartJob", "H0"},
                      {"SetJobConfiguration", "H0"},
                      {"SendData", "H0"},
                      {"StartJob", "H1"},
                      {"SetJobConfiguration", "H1"},
                      {"SendData", "H1"},
                      {"EndJob", "H1"}}},
        // The job configuration still follows a failed start (it is only logged), for the new id.
        RepeatIdCase{"HostJobIdsFailedRestart",
                     QOLTOP_SEND_DATA,
                     nullptr,
                     nullptr,
                     PICOTT_E_COMMUNICATION,
                     5,
                     {{"StartJob", "H0"},
                      {"SetJobConfiguration", "H0"},
                      {"SendData", "H0"},
                      {"StartJob", "H1"},
                      {"SetJobConfiguration", "H1"}}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(Sequences, CallersOwnJobIdSurvivesTheRepeat) {
  // Every command times out, so the first run and its only repeat both fail and the code of the
  // time-out comes back as 32.
  fake.script({{"default", {{"code", PICOTT_E_RESPONSE_TIMEOUT}}}});
  const tagPipsConfig config = repeatingOnce();
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_CANCEL_JOB, nullptr, false));
  CSimpleRequest request("maintenance", QOLTOP_CANCEL_JOB, "", QOLTSEQ_STEP_START);
  // The id is set by the caller as a parameter and names an existing job, so a repeat must send it
  // again and not replace it as it does with its own ids.
  request.addParam("qolt:jobID", "Job7");
  CResponseFilter filter;
  EXPECT_EQ(sequence->startAll(&request, &config, &filter), 32u);
  ASSERT_EQ(fake.commands().size(), 2u);
  for (const json& command : fake.commands()) EXPECT_EQ(paramOf(command, "qolt:jobID"), "Job7");
}

TEST_F(Sequences, EndStepTimeoutRepeatsTheWholeRun) {
  // The time-out hits the first EndJob, although the body had already succeeded. The repeat
  // nevertheless begins again at StartJob and prints a second time; the second body and end get
  // the default answer.
  script(json::array({step(json::array({okAnswer({{"qolt:jobID", "42"}})})), step(json::array({okAnswer()})),
                      codeStep(PICOTT_E_RESPONSE_TIMEOUT),
                      step(json::array({okAnswer({{"qolt:jobID", "43"}})}))}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", repeatingOnce(), filter), 0u);
  EXPECT_EQ(operations(),
            (std::vector<std::string>{"StartJob", "TestPrint", "EndJob", "StartJob", "TestPrint", "EndJob"}));
  // Indexes 2 and 5 are the EndJob commands of the two runs; each closes the job that its own
  // start opened.
  EXPECT_EQ(paramOf(fake.commands()[2], "qolt:jobID"), "42");
  EXPECT_EQ(paramOf(fake.commands()[5], "qolt:jobID"), "43");
}

// ---- the steps' failure rules ----

TEST_F(Sequences, FailingJobConfigurationIsOnlyLogged) {
  // Three ways to fail: a refusal by the printer, an error of the transport, and an answer whose
  // response word is neither "OK" nor "NG".
  const json failures[] = {step(json::array({ngAnswer("ParameterError")})), codeStep(PICOTT_E_COMMUNICATION),
                           step(json::array({json{{"params", {{"qolt:response", "maybe"}}}}}))};
  for (const json& failure : failures) {
    SCOPED_TRACE(failure.dump());
    // A new transport for every round, so that the commands of one failure do not add to those of
    // the next. operations() reads through the fixture's own object, so the test relies on both
    // reaching the same record.
    FakeTransport fresh;
    fresh.script({{"steps", json::array({step(json::array({okAnswer({{"qolt:jobID", "42"}})})), failure})}});
    // Has to exist before the run, as it is the run that writes the message looked for below.
    comlog::test::LogCapture log;
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter, QOLTSEQ_STEP_BODY,
                  [](CSequence& s, CRequest&) { s.setJobConf({node_t("qolt:papertype", "plain")}); }),
              0u);
    EXPECT_EQ(operations(),
              (std::vector<std::string>{"StartJob", "SetJobConfiguration", "TestPrint", "EndJob"}));
    EXPECT_TRUE(log.has("CUnitSeq::fullSequence failed at setjobconf, ignoring."));
  }
}

TEST_F(Sequences, RefusedStartSendsNothingMore) {
  // The detail decides the result: "DeviceUseOtherJob" becomes 21. No EndJob may follow either,
  // since no job was opened.
  script(json::array({step(json::array({ngAnswer("DeviceUseOtherJob")}))}));
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter, QOLTSEQ_STEP_BODY,
                [](CSequence& s, CRequest&) { s.setJobConf({node_t("qolt:papertype", "plain")}); }),
            21u);
  EXPECT_EQ(operations(), std::vector<std::string>{"StartJob"});
}

class FixedChecker : public CResponseChecker {
 public:
  explicit FixedChecker(unsigned code) : code_(code) {}
  // Called once the answer is in the filter, so the checker can read parameters from it; the
  // request tells which operation is being judged.
  unsigned check(CResponseFilter* filter, CRequest* request) override {
    const char* status = filter->getValueOf("qolt:status");
    // A missing status is stored as an empty text, which the job case below relies on.
    seen.emplace_back(status ? status : "", request->getOperationString());
    return code_;
  }
  std::vector<std::pair<std::string, std::string>> seen;  // status read, operation checked

 private:
  unsigned code_;
};

TEST_F(Sequences, ResponseCheckerDecidesTheStep) {
  // Whatever the checker returns becomes the result of startAll: 0 accepts an answer with the
  // status "busy", 19 turns the same answer into a failure.
  for (const unsigned code : {0u, 19u}) {
    FakeTransport fresh;
    fresh.script({{"default", {{"answers", json::array({okAnswer({{"qolt:status", "busy"}})})}}}});
    // The request holds only a pointer, so the checker must outlive the run.
    FixedChecker checker(code);
    CResponseFilter filter;
    EXPECT_EQ(run(QOLTOP_GET_STATUS, "media", ipv4, filter, QOLTSEQ_STEP_START,
                  [&](CSequence&, CRequest& r) { r.setChecker(&checker); }),
              code);
    EXPECT_EQ(checker.seen, (std::vector<std::pair<std::string, std::string>>{{"busy", "GetStatus"}}));
  }
  // In a job the checker belongs to the body request: the start and the end go unchecked.
  FakeTransport fresh;
  // Only the start is scripted. The body gets the default answer, which has no status, so a single
  // entry with an empty status is expected; a check of the start or the end would add further
  // entries.
  fresh.script({{"steps", json::array({step(json::array({okAnswer({{"qolt:jobID", "42"}})}))})}});
  FixedChecker checker(0);
  CResponseFilter filter;
  EXPECT_EQ(run(QOLTOP_TEST_PRINT, "maintenance", ipv4, filter, QOLTSEQ_STEP_BODY,
                [&](CSequence&, CRequest& r) { r.setChecker(&checker); }),
            0u);
  EXPECT_EQ(checker.seen, (std::vector<std::pair<std::string, std::string>>{{"", "TestPrint"}}));
}

// ---- authenticating sequences ----

// What the request's authentication hooks saw; shared by the request and its replicas.
struct AuthRecord {
  // Returned by addAuthData; any value but 0 ends the run with that code.
  unsigned authResult = 0;
  // With false the request declines to ask for a challenge, and nothing is sent at all.
  bool challengeQueryOk = true;
  std::vector<ParamPairList> challenges;  // handed to addAuthData
  std::vector<std::string> params;
  std::vector<PasswordDecodeLogic> logics;
  std::vector<std::pair<std::string, ParamPairList>> encrypted;  // job id and start pairs
};

class AuthRequest : public CSimpleRequest {
 public:
  // The record is held by reference, so it has to outlive the request and all its replicas.
  AuthRequest(const char* service, E_QOLTOP_TYPE type, E_QOLTSEQ_STEP step, AuthRecord& record)
      : CSimpleRequest(service, type, "", step), record_(record) {}
  // The replica shares the record but takes over only the service, the operation, the step and the
  // job id. Parameters added to this request, such as the challenge query, do not come along. It
  // is created with new and belongs to the caller.
  CRequest* ThinReplication() const override {
    auto* copy = new AuthRequest(getService(), getOperation(), getStep(), record_);
    const std::string id = getJobId();
    // An empty id is not passed on, so a replica made before a job exists stays without one.
    if (!id.empty()) copy->setJobId(id.c_str());
    return copy;
  }
  bool addChallengeDataQuery() override {
    // The parameter is added even when the hook then reports failure; the test of that case
    // expects no command, so it never gets out.
    addParam("vzq:challenge_query", "1");
    return record_.challengeQueryOk;
  }
  unsigned addAuthData(const ParamPairList& challenge, const char* param,
                       PasswordDecodeLogic logic) override {
    // Recorded before the result is returned, so a refused challenge is noted as well.
    record_.challenges.push_back(challenge);
    record_.params.emplace_back(param ? param : "");
    record_.logics.push_back(logic);
    return record_.authResult;
  }
  unsigned addEncryptedDataParam(const char* jobId, const ParamPairList& challenge, const char*,
                                 EncryptDataLogic) override {
    record_.encrypted.emplace_back(jobId ? jobId : "", challenge);
    // Marks the request the hook was called on, which lets the test find the command that carried
    // the encrypted data.
    addParam("vzq:encrypted", "1");
    return 0;
  }

 private:
  AuthRecord& record_;
};

// Only the address of this function matters: the request's hook stores the logic without calling
// it, so the output pointer is never used.
int decodePassword(const char*, char**) { return 0; }

struct AuthCase {
  const char* label;
  E_QOLTOP_TYPE type;
  std::vector<std::string> operations;
  // True if the sequence also has to hand the start answer's values to the encryption hook.
  bool encrypts;
};

void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.label; }

class AuthSequences : public Sequences, public ::testing::WithParamInterface<AuthCase> {
 protected:
  unsigned runAuth(E_QOLTOP_TYPE type, AuthRecord& record, CResponseFilter& filter) {
    // The non-empty text selects the authenticating class; the same text later reaches addAuthData
    // as its parameter.
    std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(type, "secret", false));
    // Set before startAll, because the challenge exchange at the beginning of the run already
    // passes it on.
    sequence->setPasswordDecodeLogic(decodePassword);
    AuthRequest request("media", type, QOLTSEQ_STEP_BODY, record);
    return sequence->startAll(&request, &ipv4, &filter);
  }
};

// The printer answers the challenge with "NG" without a detail and its challenge values; the
// request takes them, then the run goes on as without authentication.
TEST_P(AuthSequences, ChallengeThenTheRun) {
  const AuthCase& c = GetParam();
  // The first answer belongs to the challenge query, the second to the actual start. For GetStatus
  // the same operation is simply sent twice, and the job id in its answer has no further use.
  script(json::array({step(json::array({ngAnswer(nullptr, {{"vzq:nonce", "n1"}})})),
                      step(json::array({okAnswer({{"qolt:jobID", "42"}, {"vzq:key", "k"}})}))}));
  AuthRecord record;
  CResponseFilter filter;
  EXPECT_EQ(runAuth(c.type, record, filter), 0u);
  EXPECT_EQ(operations(), c.operations);
  const json commands = fake.commands();
  EXPECT_EQ(paramOf(commands[0], "vzq:challenge_query"), "1");
  // The query belongs to the first command only; left in the second, it would ask for a challenge
  // again instead of starting the run.
  EXPECT_TRUE(paramOf(commands[1], "vzq:challenge_query").is_null());
  ASSERT_EQ(record.challenges.size(), 1u);
  // The request gets all parameters of the answer in their order, the response word included, and
  // not just the challenge value.
  EXPECT_EQ(record.challenges[0], (ParamPairList{{"qolt:response", "NG"}, {"vzq:nonce", "n1"}}));
  EXPECT_EQ(record.params, std::vector<std::string>{"secret"});
  EXPECT_EQ(record.logics, std::vector<PasswordDecodeLogic>{decodePassword});
  if (c.encrypts) {
    ASSERT_EQ(record.encrypted.size(), 1u);
    EXPECT_EQ(record.encrypted[0].first, "42");
    // These are the values of the second, accepted start; the nonce from the challenge must not
    // appear among them.
    EXPECT_EQ(record.encrypted[0].second,
              (ParamPairList{{"qolt:response", "OK"}, {"qolt:jobID", "42"}, {"vzq:key", "k"}}));
    // Index 2 is the body, behind the two starts: the encrypted data travels with SendData and not
    // with a start.
    EXPECT_EQ(paramOf(commands[2], "vzq:encrypted"), "1");
  } else {
    EXPECT_TRUE(record.encrypted.empty());
  }
}

// Each list begins with the same operation twice, once for the challenge and once for the run.
// Only sending data in a job uses the encryption hook here; receiving a resource authenticates
// without it.
INSTANTIATE_TEST_SUITE_P(
    Table, AuthSequences,
    ::testing::Values(AuthCase{"Simple", QOLTOP_GET_STATUS, {"GetStatus", "GetStatus"}, false},
                      AuthCase{"Job",
                               QOLTOP_RESOURCE_RECEIVE,
                               {"StartResource", "StartResource", "ReceiveData", "EndResource"},
                               false},
                      AuthCase{"JobWithEncryptedData",
                               QOLTOP_JOB_SEND_DATA,
                               {"StartJob", "StartJob", "SendData", "EndJob"},
                               true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(Sequences, ChallengeExchangeFailures) {
  // Only an "NG" without a detail counts as a challenge. An "OK" gives 1, a transport error 5, an
  // "NG" with "AuthenticationError" 17, and a challenge the request refuses gives the request's
  // own code, here 18. If no query can be made the result is 1 and the list of operations is
  // empty.
  struct Case {
    const char* label;
    json script;
    bool challengeQueryOk;
    unsigned authResult;
    unsigned expected;
    std::vector<std::string> operations;
    // Message that must appear in the log; null means the log is not looked at.
    const char* logged;
  } cases[] = {
      // An accepted challenge is no challenge: the job it opened is ended.
      {"Accepted",
       json::array({step(json::array({okAnswer({{"qolt:jobID", "77"}})}))}),
       true,
       0,
       1,
       {"StartResource", "EndResource"},
       "CUnitSeq received unexpected response."},
      {"TransportFailure",
       json::array({codeStep(PICOTT_E_COMMUNICATION)}),
       true,
       0,
       5,
       {"StartResource"},
       nullptr},
      {"NgWithDetail",
       json::array({step(json::array({ngAnswer("AuthenticationError")}))}),
       true,
       0,
       17,
       {"StartResource"},
       nullptr},
      {"RequestRefusesTheChallenge",
       json::array({step(json::array({ngAnswer(nullptr)}))}),
       true,
       18,
       18,
       {"StartResource"},
       nullptr},
      {"NoChallengeQuery", json::array(), false, 0, 1, {}, "CUnitSeq failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts each case with an empty record; otherwise the operations of the previous case would
    // be counted too.
    FakeTransport fresh;
    fresh.script({{"steps", c.script}});
    comlog::test::LogCapture log;
    AuthRecord record;
    // Both settings are read by the hooks during the run and must be in place before startAll.
    record.challengeQueryOk = c.challengeQueryOk;
    record.authResult = c.authResult;
    std::unique_ptr<CSequence> sequence(
        CSequenceGenerator::generate(QOLTOP_RESOURCE_RECEIVE, "secret", false));
    AuthRequest request("media", QOLTOP_RESOURCE_RECEIVE, QOLTSEQ_STEP_BODY, record);
    CResponseFilter filter;
    EXPECT_EQ(sequence->startAll(&request, &ipv4, &filter), c.expected);
    EXPECT_EQ(operations(), c.operations);
    // Only the accepted challenge leads to a second command. Its EndResource must name job 77,
    // which the unexpected "OK" opened, so that no job stays open on the printer.
    if (c.operations.size() == 2) {
      EXPECT_EQ(paramOf(fake.commands()[1], "qolt:jobID"), "77");
    }
    if (c.logged) {
      EXPECT_TRUE(log.has(c.logged));
    }
  }
}

TEST(SequenceGenerator, AuthenticatingClassesOnlyWithAParameterText) {
  // The text alone is not enough: capability queries and test prints keep their plain classes even
  // with one, and the other types need a text that is neither null nor empty. The checks are
  // lambdas without captures, so they fit into a plain function pointer.
  struct Case {
    E_QOLTOP_TYPE type;
    const char* param;
    bool (*is)(CSequence*);
  } cases[] = {
      {QOLTOP_GET_STATUS, "p", [](CSequence* s) { return dynamic_cast<CSimpleAuthSeq*>(s) != nullptr; }},
      {QOLTOP_GET_STATUS, "", [](CSequence* s) { return dynamic_cast<CSimpleAuthSeq*>(s) == nullptr; }},
      {QOLTOP_GET_CAPABILITY, "p", [](CSequence* s) { return dynamic_cast<CSimpleAuthSeq*>(s) == nullptr; }},
      {QOLTOP_RESOURCE_RECEIVE, "p", [](CSequence* s) { return dynamic_cast<CJobAuthSeq*>(s) != nullptr; }},
      {QOLTOP_JOB_RECEIVE_DATA, "p", [](CSequence* s) { return dynamic_cast<CJobAuthSeq*>(s) != nullptr; }},
      {QOLTOP_RESOURCE_RECEIVE, nullptr,
       [](CSequence* s) { return dynamic_cast<CJobAuthSeq*>(s) == nullptr; }},
      {QOLTOP_JOB_SEND_DATA, "p",
       [](CSequence* s) { return dynamic_cast<CJobAuthWithEncryptSeq*>(s) != nullptr; }},
      {QOLTOP_RESOURCE_SEND, "p",
       [](CSequence* s) { return dynamic_cast<CJobAuthWithEncryptSeq*>(s) != nullptr; }},
      {QOLTOP_TEST_PRINT, "p",
       [](CSequence* s) {
         // Two conditions, because a failed cast to the authenticating class alone would also hold
         // for a sequence that is no job at all.
         return dynamic_cast<CJobSeq*>(s) != nullptr && dynamic_cast<CJobAuthSeq*>(s) == nullptr;
       }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(c.type, c.param, false));
    // A null text is replaced before printing, since streaming a null character pointer is
    // undefined.
    EXPECT_TRUE(c.is(sequence.get())) << c.type << " " << (c.param ? c.param : "(null)");
  }
}

}  // namespace

}  // namespace velmora::qoltseq::test
