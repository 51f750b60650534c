// Command sequences through the real transport plug-in to simulated printers on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "qoltseq/request.h"
#include "qoltseq/response_filter.h"
#include "qoltseq/sequence.h"
#include "simulator/pips_connection.h"
#include "simulator/printer.h"
#include "simulator/service_registry.h"
#include "velmora/pips_config.h"
#include "waits.h"

namespace velmora::transport::test {

using namespace std::chrono;
using velmora::simulator::Fault;
using velmora::simulator::FaultKind;

namespace {

// Runs generated command sequences against two simulated printers, one reached over IPv4 and one
// over IPv6, and checks both the result code and what the printer received. A test shapes the
// printer's behaviour with a fault, a state change or a registered service, adjusts its own
// config, then starts a sequence with a request and a response filter. The fleet is built anew for
// each test, so received commands and faults do not carry over.
class SequenceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::simulator::PrinterProfile v4;
    v4.name = "v4";
    v4.address = "127.0.0.7";
    v4.services = {{"print", nlohmann::json::object()}, {"media", nlohmann::json::object()}};
    // A copy, so both printers offer the same services and differ only in name and address.
    velmora::simulator::PrinterProfile v6 = v4;
    v6.name = "v6";
    v6.address = "::1";
    fleet.start({v4, v6});
    // Comes after the start, because the config is made from a printer of the running fleet.
    config = configFor("v4", PIPS_PORT_IPV4);
  }

  // Keeps a shortened answer time-out from reaching the next test, also when an assertion ended
  // this one early.
  void TearDown() override { unsetenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS"); }

  tagPipsConfig configFor(const char* name, uint32_t type) {
    return velmora::simulator::pipsConfigFor(fleet.printer(name), type);
  }

  // One "print" GetStatus sequence; the status text when asked for.
  unsigned getStatus(const tagPipsConfig& c, std::string* status = nullptr) {
    std::unique_ptr<CSequence> seq(CSequenceGenerator::generate(QOLTOP_GET_STATUS, nullptr, false));
    if (!seq) return 7;
    CSimpleRequest request("print", QOLTOP_GET_STATUS, seq->getJobDescription(), QOLTSEQ_STEP_START);
    request.addParam("qolt:status", "");
    CResponseFilter filter;
    unsigned r = seq->startAll(&request, &c, &filter);
    // The text is copied out while the filter still exists; without a status in the answer the
    // caller's string stays as it was.
    if (status && filter.getValueOf("qolt:status")) *status = filter.getValueOf("qolt:status");
    // Ends the sequence before the request and filter it was given. Declared first, it would
    // otherwise be destroyed last.
    seq.reset();
    return r;
  }

  velmora::simulator::Fleet fleet;
  tagPipsConfig config{};
};

}  // namespace

TEST_F(SequenceEndToEnd, GetStatusOverIpv4AndIpv6) {
  std::string status;
  EXPECT_EQ(getStatus(config, &status), 0u);
  EXPECT_EQ(status, "idle");

  fleet.printer("v6").update([](velmora::simulator::PrinterProfile& p) { p.state["status"] = "sleep"; });
  status.clear();
  EXPECT_EQ(getStatus(configFor("v6", PIPS_PORT_IPV6), &status), 0u);
  EXPECT_EQ(status, "sleep");
}

TEST_F(SequenceEndToEnd, StalledPrinterIsAskedRetryCountTimesMoreThenTimesOut) {
  // With 300 ms for each of three runs and two pauses of 50 ms, the test takes about a second.
  setenv("VELMORA_PICOTT_ANSWER_TIMEOUT_MS", "300", 1);
  fleet.printer("v4").injectFault(Fault{.kind = FaultKind::NoAnswer});
  tagPipsConfigExt ext{0, 50};  // 50 ms between the repeated runs
  config.retryCount = 2;
  config.extNum = 1;
  config.pExt = &ext;
  EXPECT_EQ(getStatus(config), unsigned(PIPS_ERR_TIMEOUT_2));
  // The first run plus the two retries makes 3.
  EXPECT_EQ(fleet.printer("v4").receivedCount("print", "GetStatus"), 3u);
}

TEST_F(SequenceEndToEnd, PrinterErrorsBecomeResultCodes) {
  fleet.printer("v4").injectFault([] {
    Fault f{.kind = FaultKind::Ng};
    f.detail = "Suspended";
    f.count = 1;
    return f;
  }());
  EXPECT_EQ(getStatus(config), unsigned(PIPS_ERR_NG_SUSPENDED));

  fleet.printer("v4").injectFault([] {
    Fault f{.kind = FaultKind::Malformed};
    f.count = 1;
    return f;
  }());
  EXPECT_EQ(getStatus(config), unsigned(PIPS_ERR_INVALID_RESPONSE));

  // Works on a copy that keeps the printer's address but names port 1, so the failure comes from
  // the connection and not from an answer.
  tagPipsConfig nobody = config;
  std::strcpy(nobody.portName, "127.0.0.7:1");
  EXPECT_EQ(getStatus(nobody), unsigned(PIPS_ERR_TRANSPORT_3));
}

// A printer that never answers: the wait asks the cancel check again and again (a tick apart), and
// the first check that answers yes ends it, long before the answer's own minute and with nothing
// repeated. Counted in checks, not milliseconds, so that a loaded machine cannot blur it.
TEST_F(SequenceEndToEnd, CancelStopsALongWaitAtItsNextCheck) {
  fleet.printer("v4").injectFault(Fault{.kind = FaultKind::NoAnswer});
  // Atomic, because the trigger thread and the cancel check use these fields at the same time.
  struct Checks {
    std::atomic<bool> cancel{false};
    std::atomic<int> asked{0};
    std::atomic<int> askedOnceCancelled{0};
  } checks;
  // The callback is a plain function pointer and cannot capture, so its state arrives through the
  // argument pointer.
  config.pfnCancelCheck = [](void* arg) {
    Checks& c = *static_cast<Checks*>(arg);
    ++c.asked;
    if (!c.cancel) return 0;
    ++c.askedOnceCancelled;
    return 1;
  };
  config.pCancelCheckArg = &checks;
  config.retryCount = 3;  // a cancel is no time-out: nothing is repeated
  bool askedWhileWaiting = false;
  std::thread trigger([&] {
    askedWhileWaiting = velmora::test::waitUntil(
        [&] { return fleet.printer("v4").receivedCount("print", "GetStatus") >= 1; }, seconds(20));
    // Counting starts only once the printer has the command, so the three further checks belong to
    // the wait for the answer.
    const int atReceipt = checks.asked;
    askedWhileWaiting = askedWhileWaiting &&
                        velmora::test::waitUntil([&] { return checks.asked >= atReceipt + 3; }, seconds(20));
    // Set even when a wait above failed, so that the sequence still ends and the failure is
    // reported.
    checks.cancel = true;
  });
  const auto started = steady_clock::now();
  const unsigned r = getStatus(config);
  const auto took = steady_clock::now() - started;
  // Joined before askedWhileWaiting is read, since that is a plain bool the thread writes.
  trigger.join();
  EXPECT_TRUE(askedWhileWaiting) << "the wait for the answer did not ask the check again";
  EXPECT_EQ(r, unsigned(PIPS_ERR_TRANSPORT_9));
  EXPECT_EQ(checks.askedOnceCancelled, 1) << "the wait went on past the check that said cancel";
  EXPECT_LT(took, seconds(45)) << "the answer's time-out ended it, not the cancel";
  EXPECT_EQ(fleet.printer("v4").receivedCount("print", "GetStatus"), 1u);
}

TEST_F(SequenceEndToEnd, JobSequenceCarriesThePrintersJobIdAndData) {
  // Registered for the whole process, which is why the test removes it at the end.
  velmora::simulator::ServiceRegistry::instance().add(
      "media", "ReceiveData",
      [](const velmora::simulator::ServiceRequest&, velmora::simulator::ServiceContext& ctx,
         velmora::simulator::ServiceAnswer& a) {
        // Matches the six bytes of MITMAP.
        a.add("qolt:datasize", "6");
        a.appData = "MITMAP";
        ctx.job->data["sent"] = true;
      });
  std::unique_ptr<CSequence> seq(CSequenceGenerator::generate(QOLTOP_JOB_RECEIVE_DATA, nullptr, false));
  ASSERT_TRUE(seq);
  // The test supplies only the body step; the sequence itself adds the StartJob and EndJob checked
  // below.
  CSimpleRequest request("media", QOLTOP_JOB_RECEIVE_DATA, seq->getJobDescription(), QOLTSEQ_STEP_BODY);
  request.addParam("qolt:format", "mit_map");
  CResponseFilter filter;
  ASSERT_EQ(seq->startAll(&request, &config, &filter), 0u);
  size_t size = 0;
  unsigned char* data = filter.getJoinedAppData(&size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "MITMAP");
  // The joined data belongs to the caller and is released with free.
  std::free(data);
  seq.reset();

  auto received = fleet.printer("v4").received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].command.operation, "StartJob");
  EXPECT_EQ(received[1].command.operation, "ReceiveData");
  EXPECT_EQ(received[2].command.operation, "EndJob");
  // The body and the closing command must carry the same job id, and it must not be empty.
  EXPECT_FALSE(received[1].jobId.empty());
  EXPECT_EQ(received[1].jobId, received[2].jobId);
  velmora::simulator::ServiceRegistry::instance().remove("media", "ReceiveData");
}

}  // namespace velmora::transport::test
