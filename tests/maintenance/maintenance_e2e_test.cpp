// The maintenance plug-in through the real transport to simulated printers: calibration test
// prints followed to their end, the held end answer with progress, cancel, capabilities, and what
// the printer's print service shows of a test print.

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bound_plugin.h"
#include "simulator/pips_connection.h"
#include "simulator/printer.h"
#include "velmora/maintenance_binding.h"
#include "velmora/print_status_binding.h"
#include "waits.h"

namespace velmora::maintenance::test {

namespace {

// The bundle names are named arrays with static storage because PluginBesideTest takes them as
// template arguments, and a string literal cannot be written there directly.
constexpr char kMaintenanceBundle[] = PM_BUNDLE_NAME;
constexpr char kPrintBundle[] = "qelbclPrint.plugin";
using MaintenancePlugin = velmora::test::PluginBesideTest<velmora::MaintenanceBinding, kMaintenanceBundle>;
using PrintPlugin = velmora::test::PluginBesideTest<velmora::PrintStatusBinding, kPrintBundle>;

// The request is zeroed first, so a field not set here goes out as 0 or empty text. Paper type and
// input bin are those of the calibration entry in the fixture's profile. The custom paper type
// stands in no profile entry and is only expected to arrive unchanged in the TestPrint command.
tag_JOB_TESTPRINT_PRAM_t calibration() {
  tag_JOB_TESTPRINT_PRAM_t p{};
  p.typeNo = PM_TESTPRINT_CALIBRATION;
  snprintf(p.papertype, sizeof(p.papertype), "%s", "glossy_photo");
  snprintf(p.customPapertype, sizeof(p.customPapertype), "%s", "CUSTOM_07");
  snprintf(p.inputbin, sizeof(p.inputbin), "%s", "roll1");
  p.tempBuffer = PM_TEMP_BUFFER_OFF;
  return p;
}

std::string paramValue(const velmora::simulator::ReceivedCommand& c, const char* name) {
  return c.command.value(name);
}

// GoogleTest builds a new fixture for each test, so a test may bend the printer's profile freely
// without the next one seeing it. The profile, the printer, the loaded plug-in and the job ids to
// release all belong to one test.
class MaintenanceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::simulator::PrinterProfile profile;
    profile.name = "maint-lab";
    profile.address = "127.0.0.9";
    // A job lasts 150 ms here, long enough for the first status query to find it running. Only two
    // kinds of test print are offered, in the order the capability test reads them back, and a
    // registration check is refused because it is not among them. The mismatch list is written
    // without a blank: with one after the comma the plug-in does not find "none".
    profile.services = {{"print", nlohmann::json::object()},
                        {"maintenance",
                         {{"job_duration_ms", 150},
                          {"progress_interval_ms", 30},
                          {"mismatch_mode", "auto,none"},
                          {"testprint", nlohmann::json::array({{{"type", "nozzle_check"}},
                                                               {{"type", "calibration"},
                                                                {"papertype", "glossy_photo"},
                                                                {"inputbin", "roll1"},
                                                                {"papernum", 1}}})}}}};
    printer = std::make_unique<velmora::simulator::SimulatedPrinter>(profile);
    printer->start();
    plugin.load();
    // The connection record is taken from the started printer. Each plug-in call of the test uses
    // this one record, including those of the print plug-in in the derived fixture.
    config = velmora::simulator::pipsConfigFor(*printer);
  }
  // GoogleTest calls this after a failed ASSERT too, so ids are given back however the test ends.
  // The plug-in member still exists at this point, which the release call needs.
  void TearDown() override {
    for (char* id : jobIds) plugin.pmReleaseJobID(id);
  }

  // The change is applied on top of the current settings, so values from an earlier call stay in
  // force. The outcomes test relies on knowing this: after its second call the duration is 2000 ms
  // and the outcome is still "error".
  void setMaintenance(const std::function<void(nlohmann::json&)>& change) {
    printer->update([&](velmora::simulator::PrinterProfile& p) { change(p.services["maintenance"]); });
  }

  // Starts a test print; the job id is released by the fixture.
  unsigned start(const tag_JOB_TESTPRINT_PRAM_t& request, std::string* id, unsigned* printerResult,
                 tagPIPS_PROGRESS_CALLBACK_INFO* progress = nullptr) {
    char* jobId = nullptr;
    // With a progress record the synchronous entry point is used, which can hold the call until
    // the print has ended. Without one the call comes back while the job is still running.
    unsigned r = progress ? plugin.pmExecJobTestPrintS(&config, &request, &jobId, printerResult, progress)
                          : plugin.pmExecJobTestPrint(&config, &request, &jobId, printerResult);
    // The id is taken whatever the result was: a wait stopped by the callback returns an error,
    // yet its job runs on and must still be queried and cancelled. When no id is handed out, the
    // caller's string keeps what it held before.
    if (jobId) {
      jobIds.push_back(jobId);
      *id = jobId;
    }
    return r;
  }

  // The query itself must succeed even for an id the printer does not know, since that case is
  // told through the status value. Both outputs start non-zero, so a caller's check for 0 also
  // proves that the plug-in wrote them.
  unsigned status(const std::string& id, unsigned* printerResult = nullptr) {
    unsigned s = 777, pr = 777;
    EXPECT_EQ(plugin.pmGetJobExecStatus(&config, id.c_str(), &s, &pr), 0u);
    if (printerResult) *printerResult = pr;
    return s;
  }

  // Polls until the job has left the running states; the statuses seen on the way.
  std::vector<unsigned> follow(const std::string& id) {
    // Only changes are kept: a job found printing in five polls and then finished gives two
    // entries, processing and success. If the four seconds run out, the last entry is still a
    // running state and the caller's check of back() fails. A stopped job ends the polling as
    // well.
    std::vector<unsigned> seen;
    velmora::test::waitUntil(
        [&] {
          const unsigned s = status(id);
          if (seen.empty() || seen.back() != s) seen.push_back(s);
          return s != PM_JOB_PROCESSING && s != PM_JOB_CANCELING;
        },
        std::chrono::seconds(4), std::chrono::milliseconds(20));
    return seen;
  }

  // Declared before the plug-in, the printer is destroyed after it, because members go in reverse
  // order.
  std::unique_ptr<velmora::simulator::SimulatedPrinter> printer;
  MaintenancePlugin plugin;
  tagPipsConfig config{};
  std::vector<char*> jobIds;
};

// The plain path: start a job, follow it by polling, then compare what the printer received with
// what calibration() asked for.
TEST_F(MaintenanceE2E, CalibrationRunsToSuccessAndIsFollowedByStatus) {
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  EXPECT_EQ(printerResult, 0u);
  ASSERT_FALSE(id.empty());

  const std::vector<unsigned> seen = follow(id);
  ASSERT_FALSE(seen.empty());
  // This needs the first query to arrive within the job's 150 ms.
  EXPECT_EQ(seen.front(), PM_JOB_PROCESSING);
  EXPECT_EQ(seen.back(), PM_JOB_SUCCESS);

  // What the printer received: the job configuration (it lists mismatch mode none) and the body.
  bool configured = false, printed = false;
  // The two flags carry the real proof. The expectations inside the loop are not reached for a
  // command that never arrived, so without the flags a missing command would pass unnoticed.
  for (const velmora::simulator::ReceivedCommand& c : printer->received()) {
    if (c.command.operation == "SetJobConfiguration") {
      configured = true;
      EXPECT_EQ(paramValue(c, "qolt:mismatch_mode"), "none");
      // The id handed to the caller must be the one the plug-in itself uses towards the printer.
      EXPECT_EQ(c.jobId, id);
    }
    if (c.command.operation == "TestPrint") {
      printed = true;
      EXPECT_EQ(paramValue(c, "qolt:type"), "calibration");
      EXPECT_EQ(paramValue(c, "qolt:papertype"), "glossy_photo");
      EXPECT_EQ(paramValue(c, "qolt:custom_papertype"), "CUSTOM_07");
      EXPECT_EQ(paramValue(c, "qolt:inputbin"), "roll1");
      EXPECT_EQ(paramValue(c, "qolt:temp_buffer"), "OFF");
    }
  }
  EXPECT_TRUE(configured);
  EXPECT_TRUE(printed);
}

TEST_F(MaintenanceE2E, OutcomesAndRefusalsOfThePrinter) {
  // The outcome concerns how the job ends, not whether it is accepted: the start below still
  // returns 0, and the error appears only in the status that follow() sees last.
  setMaintenance([](nlohmann::json& m) {
    m["job_outcome"] = "error";
    m["job_duration_ms"] = 30;
  });
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  EXPECT_EQ(follow(id).back(), PM_JOB_ERROR);

  // A kind the printer does not offer, and a second job while one runs.
  tag_JOB_TESTPRINT_PRAM_t regi = calibration();
  regi.typeNo = PM_TESTPRINT_REGI_CHECK;
  // The refusal comes back on two levels, the plug-in's own result code and the printer's result,
  // here 100.
  EXPECT_EQ(start(regi, &id, &printerResult), unsigned(PIPS_ERR_NG_PARAMETER));
  EXPECT_EQ(printerResult, 100u);
  // Two seconds keep the first job running while the second start is attempted.
  setMaintenance([](nlohmann::json& m) { m["job_duration_ms"] = 2000; });
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  // The second start gets a string of its own, so that id still names the running job for the
  // cancel below.
  std::string second;
  EXPECT_EQ(start(calibration(), &second, &printerResult), unsigned(PIPS_ERR_NG_DEVICE_USE_OTHER_JOB));
  unsigned cancelResult = 777;
  EXPECT_EQ(plugin.pmCancelJob(&config, id.c_str(), &cancelResult), 0u);
}

// Follows one job through processing, canceling and cancelled, then tries the cancels that must
// fail.
TEST_F(MaintenanceE2E, CancelWhilePrinting) {
  setMaintenance([](nlohmann::json& m) {
    m["job_duration_ms"] = 5000;
    // Long enough that the first status query sees the cancel under way on a busy machine.
    m["cancel_duration_ms"] = 600;
  });
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  EXPECT_EQ(status(id), PM_JOB_PROCESSING);
  ASSERT_EQ(plugin.pmCancelJob(&config, id.c_str(), &printerResult), 0u);
  EXPECT_EQ(printerResult, 0u);
  const std::vector<unsigned> seen = follow(id);
  // The first status after the cancel must already be canceling. The cancel takes 600 ms and
  // follow() asks at once, then about every 20 ms, so this state is not missed.
  EXPECT_EQ(seen.front(), PM_JOB_CANCELING);
  EXPECT_EQ(seen.back(), PM_JOB_CANCELLED);

  // Ids the printer never handed out, and a job that has ended.
  EXPECT_EQ(plugin.pmCancelJob(&config, "424242", &printerResult), unsigned(PIPS_ERR_NG_ILLEGAL_JOBID));
  EXPECT_EQ(printerResult, 16u);
  EXPECT_EQ(plugin.pmCancelJob(&config, id.c_str(), &printerResult), unsigned(PIPS_ERR_GENERAL));
  // The same unknown id that makes a cancel fail is no error for a status query, which succeeds
  // and reports the job as unknown.
  EXPECT_EQ(status("424242"), PM_JOB_UNKNOWN);
}

// The vector belongs to the thread that runs the callback. Another thread may look only at the
// atomic counter until that thread has been joined.
struct ProgressSeen {
  std::vector<unsigned> values;
  unsigned stopAt = 0;              // 0: never
  std::atomic<size_t> reported{0};  // values.size(), for another thread to wait on
};

// The return value steers the wait: 0 goes on, anything else ends it. The report is stored before
// the comparison, so with stopAt 1 the very first call keeps its value and returns 1.
unsigned onProgress(const char*, unsigned value, void* user) {
  auto* seen = static_cast<ProgressSeen*>(user);
  seen->values.push_back(value);
  // The counter is stored after the push, so a thread that reads a non-zero count knows that the
  // first value is already in place.
  seen->reported.store(seen->values.size());
  return (seen->stopAt != 0 && seen->values.size() >= seen->stopAt) ? 1u : 0u;
}

TEST_F(MaintenanceE2E, AfterCompletionPrinterHoldsTheEndAnswerAndStreamsProgress) {
  unsigned syncType = 777;
  ASSERT_EQ(plugin.pmGetTestPrintSyncType(&config, &syncType), 0u);
  // The fixture's profile says nothing about the end answer, which gives type 0. After the change
  // below the same call gives 1, so the plug-in has to follow the printer's present setting and
  // not an earlier answer.
  EXPECT_EQ(syncType, 0u);
  setMaintenance([](nlohmann::json& m) {
    m["end_job_response"] = {{"network0", "after_completion"}, {"usb", "immediate"}};
    m["job_duration_ms"] = 200;
  });
  ASSERT_EQ(plugin.pmGetTestPrintSyncType(&config, &syncType), 0u);
  EXPECT_EQ(syncType, 1u);

  ProgressSeen seen;
  // The user pointer comes back as the callback's last argument, which is how onProgress reaches
  // its record. The same progress record is used again further down with another pointer.
  tagPIPS_PROGRESS_CALLBACK_INFO progress{onProgress, &seen, 0};
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult, &progress), 0u);
  EXPECT_EQ(printerResult, 0u);
  ASSERT_FALSE(seen.values.empty());
  EXPECT_EQ(seen.values.front(), PM_JOB_PROCESSING);
  EXPECT_EQ(status(id), PM_JOB_SUCCESS);  // the call returned once the print had finished

  // A callback that answers non-zero stops the wait at once; the job runs on.
  setMaintenance([](nlohmann::json& m) { m["job_duration_ms"] = 3000; });
  ProgressSeen stopping;
  stopping.stopAt = 1;
  progress.pUserData = &stopping;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(start(calibration(), &id, &printerResult, &progress), unsigned(PIPS_ERR_TRANSPORT_9));
  // The job now lasts 3000 ms, so a call that waited for its end would miss this 2000 ms limit.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2000));
  EXPECT_EQ(stopping.values.size(), 1u);
  // Only the caller's wait was ended: the job is still printing and has to be cancelled
  // separately.
  EXPECT_EQ(status(id), PM_JOB_PROCESSING);
  unsigned cancelResult = 777;
  EXPECT_EQ(plugin.pmCancelJob(&config, id.c_str(), &cancelResult), 0u);
}

TEST_F(MaintenanceE2E, PaperMismatchStopsAJobWithoutJobConfiguration) {
  setMaintenance([](nlohmann::json& m) {
    // The request asks for glossy_photo, so a loaded "plain" is a mismatch. Whether the job stops
    // on it depends on the job configuration, which the plug-in sends only when it finds "none" in
    // the printer's list.
    m["loaded_papertype"] = "plain";
    m["mismatch_mode"] = "auto, none";  // the blank hides "none" from the plug-in
    m["job_duration_ms"] = 2000;
  });
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  EXPECT_EQ(status(id), PM_JOB_STOPPED);
  unsigned cancelResult = 777;
  // The stopped job is cancelled before the second start, which would otherwise be made beside a
  // job that has not ended.
  ASSERT_EQ(plugin.pmCancelJob(&config, id.c_str(), &cancelResult), 0u);
  EXPECT_EQ(printer->receivedCount("maintenance", "SetJobConfiguration"), 0u);

  setMaintenance([](nlohmann::json& m) { m["mismatch_mode"] = "auto,none"; });
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  EXPECT_EQ(status(id), PM_JOB_PROCESSING);
  // The received commands are not cleared between the two jobs, so the count of 1 after the
  // earlier 0 belongs to the second job alone.
  EXPECT_EQ(printer->receivedCount("maintenance", "SetJobConfiguration"), 1u);
  ASSERT_EQ(plugin.pmCancelJob(&config, id.c_str(), &cancelResult), 0u);
}

TEST_F(MaintenanceE2E, CapabilitiesListTheOfferedKinds) {
  tagPMCapabilityInfo* info = nullptr;
  // The flags go in as the wish and come back as what was delivered; here both are the test prints
  // alone.
  unsigned flags = PM_GET_CAPABILITY_TESTPRINT;
  ASSERT_EQ(plugin.pmGetCapabilityInfo(&config, &info, &flags), 0u);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(flags, PM_GET_CAPABILITY_TESTPRINT);
  // The count must hold before the entries are indexed, hence ASSERT. The order is that of the
  // profile: nozzle check first, calibration second.
  ASSERT_EQ(info->testprintNum, 2u);
  EXPECT_EQ(uint32_t(info->pTestprint[0].typeNo), uint32_t(PM_TESTPRINT_NOZZLE_CHECK));
  EXPECT_EQ(uint32_t(info->pTestprint[1].typeNo), uint32_t(PM_TESTPRINT_CALIBRATION));
  EXPECT_STREQ(info->pTestprint[1].pPapertype, "glossy_photo");
  EXPECT_STREQ(info->pTestprint[1].pInputbin, "roll1");
  EXPECT_EQ(uint32_t(info->pTestprint[1].papernum), 1u);
  // The texts compared above are read through pointers in this record, so it is released only
  // after the last check.
  plugin.pmReleaseCapabilityInfo(info);
}

TEST_F(MaintenanceE2E, MalformedJobTableOfTheProfileStillAnswersStatus) {
  setMaintenance([](nlohmann::json& m) {
    // The first entry is an object whose fields have the wrong types, the second is no object at
    // all. Neither may keep the printer from answering.
    m["jobs"] = {{"bad", {{"kind", 5}, {"stopped", "yes"}, {"outcome", 1}}}, {"worse", 7}};
  });
  printer->update([](velmora::simulator::PrinterProfile& p) { p.state["status"] = 3; });
  unsigned printerResult = 777;
  // With none of the mistyped fields usable, the job counts as one that ended well.
  EXPECT_EQ(status("bad", &printerResult), PM_JOB_SUCCESS);
  EXPECT_EQ(printerResult, 0u);
}

// The cast to unsigned char is needed because tolower and toupper are undefined for negative
// values, which a plain char can hold. The id is taken by value, so the caller's spelling stays.
std::string withCase(std::string id, int (*change)(int)) {
  for (char& c : id) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return id;
}

// The printer's other face: its print service, as the print-status plug-in reads it.
class TestPrintsAndThePrinter : public MaintenanceE2E {
 protected:
  void SetUp() override {
    // The base goes first, since it starts the printer and fills the config that the print
    // plug-in's calls use.
    MaintenanceE2E::SetUp();
    print.load();
  }

  std::string printerStatus() {
    tagPPStatusInfo* info = nullptr;
    unsigned flags = PP_GET_STATUS_STATUS;
    EXPECT_EQ(print.PPGetStatusInfo(&config, &info, &flags), 0u);
    // The text is copied before the record that holds it is released. A missing record or status
    // gives an empty string, which matches none of the words the tests expect.
    const std::string status = info && info->pStatus ? info->pStatus : "";
    print.PPReleaseStatusInfo(info);
    return status;
  }

  std::vector<std::string> queuedJobs() {
    char ids[8][32];
    // The count goes in as the number of rows and comes back as the number filled: with one
    // running job it returns 1 and the vector takes only the first row.
    unsigned long count = 8;
    EXPECT_EQ(print.PPGetQueuedJobId(&config, ids, &count), 0u);
    return std::vector<std::string>(ids, ids + count);
  }

  // The print service's record of a job asked for by id; jobId empty when it lists none.
  tagPPJOB_DETAIL jobDetail(const std::string& id) {
    char ids[1][32] = {};
    std::snprintf(ids[0], sizeof ids[0], "%s", id.c_str());
    tagPPJOB_DETAIL detail{};
    unsigned long count = 1;
    EXPECT_EQ(print.PPGetJobDetail(&config, &count, ids, &detail, PP_JOB_DETAIL_QUEUED), 0u);
    // With a count of 0 the id is emptied explicitly, so a caller comparing it sees no match
    // rather than whatever the record holds.
    if (count == 0) detail.jobId[0] = '\0';
    return detail;
  }

  void setPrint(const std::function<void(nlohmann::json&)>& change) {
    printer->update([&](velmora::simulator::PrinterProfile& p) { change(p.services["print"]); });
  }

  PrintPlugin print;
};

TEST_F(TestPrintsAndThePrinter, RunningTestPrintMakesThePrinterPrintAndIsOneOfItsJobs) {
  // The state before the start is checked so that "printing" and the queued job below can only
  // come from the test print.
  EXPECT_EQ(printerStatus(), "idle");
  EXPECT_TRUE(queuedJobs().empty());
  // Five seconds leave time for the status, the queue and the detail to be read while the job
  // still prints.
  setMaintenance([](nlohmann::json& m) { m["job_duration_ms"] = 5000; });
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);

  EXPECT_EQ(printerStatus(), "printing");
  EXPECT_EQ(queuedJobs(), std::vector<std::string>{id});
  const tagPPJOB_DETAIL detail = jobDetail(id);
  EXPECT_STREQ(detail.jobId, id.c_str());
  // A test print appears in the queue under its kind as the job name.
  EXPECT_STREQ(detail.jobName, "calibration");
  EXPECT_STREQ(detail.jobProgress, "printing");

  unsigned cancelResult = 777;
  ASSERT_EQ(plugin.pmCancelJob(&config, id.c_str(), &cancelResult), 0u);
  EXPECT_EQ(follow(id).back(), PM_JOB_CANCELLED);
  EXPECT_EQ(printerStatus(), "idle");
  EXPECT_TRUE(queuedJobs().empty());
}

TEST_F(TestPrintsAndThePrinter, PrintingOrFailedPrinterRefusesATestPrint) {
  for (const char* word : {"printing", "error"}) {
    SCOPED_TRACE(word);
    setPrint([&](nlohmann::json& p) { p["status"] = word; });
    std::string id;
    unsigned printerResult = 777;
    // A printer busy with ordinary printing, or in error, refuses with the same code as one that
    // already runs a test print.
    EXPECT_EQ(start(calibration(), &id, &printerResult), unsigned(PIPS_ERR_NG_DEVICE_USE_OTHER_JOB));
    EXPECT_EQ(printerResult, 100u);
    EXPECT_EQ(status(id), PM_JOB_UNKNOWN);  // nothing was started
  }
  for (const char* word : {"sleep", "idle"}) {
    SCOPED_TRACE(word);
    setPrint([&](nlohmann::json& p) { p["status"] = word; });
    std::string id;
    unsigned printerResult = 777;
    ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
    // Each job is followed to its end, so the next round does not start while the previous test
    // print is still running.
    EXPECT_EQ(follow(id).back(), PM_JOB_SUCCESS);
  }
}

// A cancel from another connection while a synchronous test print holds its end answer ends the
// wait at once, with the job cancelled.
TEST_F(TestPrintsAndThePrinter, CancelDuringASynchronousTestPrintEndsItCancelled) {
  setMaintenance([](nlohmann::json& m) {
    m["end_job_response"] = {{"network0", "after_completion"}};
    m["job_duration_ms"] = 30000;  // far longer than the cancelled run may take, also on a busy machine
    // At 300 ms the cancel spans several progress intervals of 30 ms, which leaves room for an
    // interim report of canceling before the end.
    m["cancel_duration_ms"] = 300;
  });
  ProgressSeen seen;
  tagPIPS_PROGRESS_CALLBACK_INFO progress{onProgress, &seen, 0};
  std::string id;
  unsigned printerResult = 777, result = 777;
  const auto before = std::chrono::steady_clock::now();
  // The call blocks until the print is over, so it runs in its own thread. It writes id,
  // printerResult and result by reference, and the main thread may read these only after the join.
  std::thread running([&] { result = start(calibration(), &id, &printerResult, &progress); });

  // The printer's id of the job, once its end answer is held.
  std::string printersId;
  velmora::test::waitUntil([&] { return printer->receivedCount("maintenance", "EndJob") != 0; },
                           std::chrono::seconds(5), std::chrono::milliseconds(10));
  // The id cannot be taken from start(), which fills its string only when the blocked call
  // returns. It is read from the printer's record of the TestPrint command instead.
  for (const velmora::simulator::ReceivedCommand& c : printer->received())
    if (c.command.operation == "TestPrint") printersId = c.jobId;
  ASSERT_FALSE(printersId.empty());
  // The printer makes its first interim answer after it has counted the end request: cancelled
  // before that, the job would be seen canceling from the first report on.
  velmora::test::waitUntil([&] { return seen.reported.load() != 0; }, std::chrono::seconds(5),
                           std::chrono::milliseconds(10));
  unsigned cancelResult = 777;
  EXPECT_EQ(plugin.pmCancelJob(&config, printersId.c_str(), &cancelResult), 0u);
  running.join();

  // A print cancelled from elsewhere is no failure of the synchronous call: it returns 0 on both
  // levels, and only the job status tells of the cancel.
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(printerResult, 0u);
  EXPECT_EQ(id, printersId);
  // The job would have lasted 30 seconds, so returning within 20 shows that the cancel ended the
  // wait.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  ASSERT_FALSE(seen.values.empty());
  EXPECT_EQ(seen.values.front(), PM_JOB_PROCESSING);
  EXPECT_EQ(seen.values.back(), PM_JOB_CANCELING);
  EXPECT_EQ(status(id), PM_JOB_CANCELLED);
}

// The printer's job ids carry letters; the maintenance plug-in compares them exactly, the print
// plug-in ignoring case, whatever spelling the printer is asked in.
TEST_F(TestPrintsAndThePrinter, JobIdsFollowTheRulesForCase) {
  setMaintenance([](nlohmann::json& m) { m["job_duration_ms"] = 5000; });
  std::string id;
  unsigned printerResult = 777;
  ASSERT_EQ(start(calibration(), &id, &printerResult), 0u);
  const std::string lower = withCase(id, ::tolower), upper = withCase(id, ::toupper);
  // The test means something only if the id has letters of both cases: "aB1" becomes "ab1" and
  // "AB1", both different from it. An id without that mix ends the test here.
  ASSERT_NE(lower, id);
  ASSERT_NE(upper, id);

  EXPECT_EQ(status(id), PM_JOB_PROCESSING);
  EXPECT_EQ(status(lower), PM_JOB_UNKNOWN);
  unsigned cancelResult = 777;
  EXPECT_EQ(plugin.pmCancelJob(&config, upper.c_str(), &cancelResult), unsigned(PIPS_ERR_NG_ILLEGAL_JOBID));
  EXPECT_EQ(cancelResult, 16u);
  // The refused cancel with the wrong spelling must not have touched the job.
  EXPECT_EQ(status(id), PM_JOB_PROCESSING);

  const tagPPJOB_DETAIL detail = jobDetail(lower);
  EXPECT_STREQ(detail.jobId, id.c_str());  // matched, under the printer's spelling
  EXPECT_STREQ(detail.jobProgress, "printing");

  ASSERT_EQ(plugin.pmCancelJob(&config, id.c_str(), &cancelResult), 0u);
}

}  // namespace

}  // namespace velmora::maintenance::test
