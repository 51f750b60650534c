// The root application between a link or a sender and the calibration applications, with test
// programs in the places of the runner and the monitor.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "calibCommon/process_servent.h"
#include "platform/request_client.h"
#include "test_env.h"
#include "waits.h"

// posix_spawn takes the environment as an argument; passing this one lets the children see what
// SetUp and the tests set with setenv.
extern char** environ;

namespace velmora::handoff::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The name is used three times: for the file under Contents/Linux, for CFBundleExecutable and as
// the end of the identifier, so "qelztk" gives com.velmora.qelztk. It goes into the XML unescaped
// and must hold no '&' or '<'.
void writeBundle(const fs::path& bundle, const std::string& name, const fs::path& executable) {
  fs::create_directories(bundle / "Contents" / "Linux");
  // copy_file carries the permission bits over, so the copy can be run without a chmod.
  fs::copy_file(executable, bundle / "Contents" / "Linux" / name, fs::copy_options::overwrite_existing);
  velmora::test::writeFile(bundle / "Contents" / "Info.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>CFBundleIdentifier</key><string>com.velmora." +
                               name +
                               "</string>"
                               "<key>CFBundleExecutable</key><string>" +
                               name + "</string></dict></plist>\n");
}

// Writes no Info.plist, unlike writeBundle: the program can be found only by its place,
// Contents/Linux/<name>.
void writeScriptBundle(const fs::path& bundle, const std::string& name, const std::string& script) {
  const fs::path executable = bundle / "Contents" / "Linux" / name;
  velmora::test::writeFile(executable, "#!/bin/sh\n" + script + "\n");
  // A file written as text has no execute permission, and without it the script could not be
  // started at all.
  chmod(executable.c_str(), 0755);
}

// Every test gets its own tree of bundles, with Tessik beside one fake target copied under two
// names. The targets run as separate processes, so the tests learn what happened from the record
// file they append to: one JSON object a line, whose "event" is "start", "request" or "illegal". A
// test sends something, waits with waitFor, then checks recordsOf.
class Handoff : public ::testing::Test {
 protected:
  void SetUp() override {
    // Targets outlive the root application that starts them; they become this test's children.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    root_ = velmora::test::currentTestRoot();
    apps_ = root_ / "Applications";
    writeBundle(apps_ / "Tessik.app", "Tessik", TESSIK_EXECUTABLE);
    writeBundle(apps_ / "qelztk.app", "qelztk", FAKE_TARGET_EXECUTABLE);
    writeBundle(apps_ / "qelztkcm.app", "qelztkcm", FAKE_TARGET_EXECUTABLE);
    // What a link's "path" might name: it must never run.
    fs::create_directories(apps_ / "evil.app" / "Contents" / "Linux");
    writeScriptBundle(apps_ / "evil.app", "evil", "touch '" + marker().string() + "'");
    // Set in this process and inherited from there by Tessik and by the targets it starts, so it
    // must come before the first launch.
    setenv("VELMORA_FAKE_TARGET_RECORD", record().c_str(), 1);
    // RunningRunnerTakesOnlyItsFirstRequest sets this and leaves it set; a later test in the same
    // process would inherit it.
    unsetenv("VELMORA_FAKE_TARGET_ONLY_FIRST");
  }

  // The targets are signalled before the wait, since one that still runs would hold the wait up
  // for its whole five seconds.
  void TearDown() override {
    for (const json& line : records())
      if (line["event"] == "start" && line.contains("pid")) kill(line["pid"].get<pid_t>(), SIGTERM);
    // The slow script writes no record line, so its process is known only from this file.
    if (fs::exists(root_ / "slow.pid")) kill(std::stoi(velmora::test::readFile(root_ / "slow.pid")), SIGTERM);
    // Every child (and adopted target) is reaped, so none outlives the test.
    velmora::test::waitUntil([] { return waitpid(-1, nullptr, WNOHANG) < 0; }, std::chrono::seconds(5),
                             std::chrono::milliseconds(10));
    // Given up only after the wait: targets orphaned before then still have to come to this
    // process to be reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 0);
  }

  fs::path record() const { return root_ / "record.jsonl"; }
  fs::path marker() const { return root_ / "evil-ran"; }

  // Reads the whole file anew on each call. A file that does not exist yet gives an empty list,
  // which is what lets waitFor poll before any target has started.
  std::vector<json> records() const {
    std::vector<json> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    return lines;
  }
  // Keeps the order of the file, so element 0 is the earliest line of that event. Every line needs
  // an "event" key, as the const lookup does not allow for a missing one.
  std::vector<json> recordsOf(const std::string& event) const {
    std::vector<json> out;
    for (const json& line : records())
      if (line["event"] == event) out.push_back(line);
    return out;
  }
  // Waits (bounded) until at least count lines of that event were written.
  bool waitFor(const std::string& event, size_t count) const {
    // More lines than count also end the wait, so a test that needs an exact number checks the
    // size afterwards.
    return velmora::test::waitUntil([&] { return recordsOf(event).size() >= count; },
                                    std::chrono::seconds(15), std::chrono::milliseconds(10));
  }

  // Runs a program with arguments (no shell) and answers its exit code; -1 when it did not end.
  static int runProgram(const std::vector<std::string>& arguments) {
    // The pointers borrow the strings in arguments, which stay alive until the call returns. The
    // list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // No PATH search takes place: the first argument must be the program's path.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // After a minute the program is killed and then reaped as well, so that it leaves no zombie
    // for TearDown.
    if (!platform::reapChild(pid, 60000, &status)) {
      kill(pid, SIGKILL);
      platform::reapChild(pid, 5000);
      return -1;
    }
    // A program ended by a signal also answers -1, so a crash cannot pass for one of the exit
    // codes 0, 1 or 2 that the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int tessik(const std::string& url) const {
    return runProgram({(apps_ / "Tessik.app" / "Contents" / "Linux" / "Tessik").string(), url});
  }
  // Without a path the link names this test's own Tessik.app. The path goes in unescaped, so a '&'
  // in it would begin another query field.
  std::string urlOf(const json& request, const std::string& path = "") const {
    return "qelzovc://launch?path=" + (path.empty() ? (apps_ / "Tessik.app").string() : path) +
           "&params=" + velmora::test::base64(request.dump());
  }

  fs::path root_;
  fs::path apps_;
};

// Shared by several tests; one that needs other values changes a copy.
const json kRunnerRequest = {{"launchapp", "OVC"},
                             {"targetapp", "qelztk"},
                             {"displayname", "Studio 1"},
                             {"porttype", "ipv4"},
                             {"ipaddress", "10.0.0.2"},
                             {"m", "M1"},
                             {"b", "roll_1"},
                             {"printerid", "00:11:22:33:44:55"},
                             {"portoption", ""}};

TEST_F(Handoff, FirstRequestStartsTheStoppedTargetWithIt) {
  EXPECT_EQ(tessik(urlOf(kRunnerRequest)), 0);
  // Tessik's exit code comes from another process than the record, so the line is waited for and
  // not read at once.
  ASSERT_TRUE(waitFor("request", 1));
  const std::vector<json> starts = recordsOf("start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["state"], "serving");
  EXPECT_EQ(fs::path(starts[0]["name"].get<std::string>()).filename(), "qelztk");
  const json fields = recordsOf("request")[0]["fields"];
  EXPECT_EQ(fields["displayname"], "Studio 1");
  EXPECT_EQ(fields["ipaddress"], "10.0.0.2");
  EXPECT_EQ(fields["b"], "roll_1");
  EXPECT_TRUE(recordsOf("illegal").empty()) << "a started target never takes itself for a solo boot";
}

TEST_F(Handoff, SecondRequestReachesTheRunningTarget) {
  // Carries a port, an address and a medium on purpose, so that the empty fields checked below
  // show they were dropped on the way.
  const json monitor = {{"launchapp", "OVC"},
                        {"targetapp", "qelztkcm"},
                        {"porttype", "ipv4"},
                        {"ipaddress", "10.0.0.2"},
                        {"m", "M1"}};
  EXPECT_EQ(tessik(urlOf(monitor)), 0);
  ASSERT_TRUE(waitFor("request", 1));
  EXPECT_EQ(tessik(urlOf({{"targetapp", "qelztkcm"}})), 0);
  ASSERT_TRUE(waitFor("request", 2));
  // Two requests but one start: the second went to the process already running.
  EXPECT_EQ(recordsOf("start").size(), 1u) << "one monitor";
  for (const json& request : recordsOf("request")) {
    // From a link the monitor only comes up: no printer, no medium, no test print.
    EXPECT_EQ(request["fields"]["porttype"], "");
    EXPECT_EQ(request["fields"]["ipaddress"], "");
    EXPECT_EQ(request["fields"]["m"], "");
  }
}

TEST_F(Handoff, PathOfALinkNeverChoosesWhatRuns) {
  // Names the bundle and then the program inside it, since either could be taken for what to run.
  // The script would leave the marker file behind.
  for (const std::string& path :
       {(apps_ / "evil.app").string(), (apps_ / "evil.app/Contents/Linux/evil").string()})
    EXPECT_EQ(tessik(urlOf(kRunnerRequest, path)), 0);
  ASSERT_TRUE(waitFor("request", 2));
  EXPECT_FALSE(fs::exists(marker()));
  for (const json& start : recordsOf("start"))
    EXPECT_EQ(fs::path(start["name"].get<std::string>()).filename(), "qelztk");
}

TEST_F(Handoff, RefusedRequestsStartNothing) {
  // The bad Base64 ends in '!', which is outside the alphabet; the bad JSON lacks its closing
  // brace; the last case gives locationid as the number 7, not as text.
  const std::string base = "qelzovc://launch?path=" + (apps_ / "evil.app").string() + "&params=";
  const struct {
    const char* label;
    std::string url;
  } cases[] = {
      {"unknown targetapp", urlOf({{"targetapp", "evil"}})},
      {"targetapp as a path", urlOf({{"targetapp", (apps_ / "evil.app").string()}})},
      {"no targetapp", urlOf({{"displayname", "x"}})},
      {"bad Base64", base + "eyJ0YXJnZXRhcHAiOiJxZWx6dGsifQ=!"},
      {"bad JSON", base + velmora::test::base64("{\"targetapp\":\"qelztk\"")},
      {"non-text field", urlOf({{"targetapp", "qelztk"}, {"locationid", 7}})},
  };
  for (const auto& c : cases) EXPECT_EQ(tessik(c.url), 1) << c.label;
  // A missing argument has its own exit code, 2, apart from the 1 of a refused link.
  EXPECT_EQ(runProgram({(apps_ / "Tessik.app" / "Contents" / "Linux" / "Tessik").string()}), 2);
  EXPECT_FALSE(fs::exists(record())) << "no target started";
  EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(Handoff, TargetStartedByHandReportsASoloBoot) {
  // Started without Tessik, the target ends by itself; runProgram would otherwise wait a minute
  // and answer -1.
  EXPECT_EQ(runProgram({(apps_ / "qelztk.app" / "Contents" / "Linux" / "qelztk").string()}), 0);
  EXPECT_EQ(recordsOf("illegal").size(), 1u);
  EXPECT_TRUE(recordsOf("request").empty());
}

TEST_F(Handoff, RunnerHandsAConfirmedJobToTheMonitor) {
  // As the runner's sendPerformCalibration does, through the root application beside it.
  const CProcessServent::Dictionary job{{"targetapp", "qelztkcm"}, {"porttype", "usb"},
                                        {"locationid", "42"},      {"portoption", "opt"},
                                        {"printerid", "00:11"},    {"n", "Glossy"}};
  EXPECT_TRUE(CProcessServent::openApp((apps_ / "Tessik.app").string(), &job));
  ASSERT_TRUE(waitFor("request", 1));
  EXPECT_TRUE(CProcessServent::openApp((apps_ / "Tessik.app").string(), &job)) << "to the running monitor";
  ASSERT_TRUE(waitFor("request", 2));
  EXPECT_EQ(recordsOf("start").size(), 1u);
  // Unlike a link to the monitor, which loses its porttype, a job handed over directly arrives
  // with its port and medium.
  for (const json& request : recordsOf("request")) {
    EXPECT_EQ(request["fields"]["porttype"], "usb");
    EXPECT_EQ(request["fields"]["locationid"], "42");
    EXPECT_EQ(request["fields"]["n"], "Glossy");
  }
}

TEST_F(Handoff, RunningRunnerTakesOnlyItsFirstRequest) {
  // Must be set before the first launch, because the target takes its environment when it starts.
  setenv("VELMORA_FAKE_TARGET_ONLY_FIRST", "1", 1);
  EXPECT_EQ(tessik(urlOf(kRunnerRequest)), 0);
  ASSERT_TRUE(waitFor("request", 1));
  json second = kRunnerRequest;
  second["displayname"] = "Studio 2";
  EXPECT_EQ(tessik(urlOf(second)), 1) << "the sender learns the request was not taken";
  const CProcessServent::Dictionary direct{{"targetapp", "qelztk"}, {"displayname", "Studio 3"}};
  EXPECT_FALSE(CProcessServent::openApp((apps_ / "Tessik.app").string(), &direct));
  // Neither the link nor the direct call may add a line, so "Studio 1" remains the only request.
  const std::vector<json> requests = recordsOf("request");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["fields"]["displayname"], "Studio 1");
}

TEST_F(Handoff, LaunchThatIsNeverAnsweredTimesOut) {
  fs::create_directories(apps_ / "slow.app" / "Contents" / "Linux");
  // exec keeps the shell's process id, so the number written is that of the sleep and TearDown can
  // end it.
  writeScriptBundle(apps_ / "slow.app", "slow",
                    "echo $$ > '" + (root_ / "slow.pid").string() + "'; exec sleep 30");
  CProcessServent::setLaunchTimeoutMs(500);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(CProcessServent::launchApp((apps_ / "slow.app").string(), platform::RequestEvent{}));
  // The timeout belongs to the class, not to an object, so later launches would keep the 500 ms.
  // The check above is an EXPECT, so this line is reached even when it fails.
  CProcessServent::setLaunchTimeoutMs(20000);
  // The bound lies between the 500 ms timeout and the 30 s sleep: a launch that waited for the
  // program to end would exceed it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace velmora::handoff::test
