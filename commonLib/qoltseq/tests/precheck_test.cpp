// The printer-idle pre-check before a request on exclusive (USB) and shared connections.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "picott/fake_transport.h"
#include "qoltseq/sequence.h"

namespace velmora::qoltseq::test {

using namespace velmora::picott::test;  // the fake transport

namespace {

// What the printer does when asked for its status before the request. TimesOut is not in the
// table; it has a test of its own, since it leads to a repeated run.
enum class Check { Idle, Sleep, Busy, NoStatus, Ng, Fails, TimesOut };

// One row of the table: the connection, the request and the printer's reaction, then what must
// follow. A mode of 0 leaves the sequence's default mode in place. The expected value is the
// result of startAll, and preCheckSent and mainSent say which commands must reach the transport.
struct PreCheckCase {
  const char* label;
  uint32_t portType;
  uint32_t mode;
  const char* service;
  E_QOLTOP_TYPE type;
  Check check;
  bool preCheckSent;
  unsigned expected;
  bool mainSent;
};

// GoogleTest finds this overload by argument type and prints the label in messages in place of the
// raw bytes of the struct.
void PrintTo(const PreCheckCase& c, std::ostream* os) { *os << c.label; }

json preCheckStep(Check check) {
  switch (check) {
    case Check::Idle: return {{"answers", json::array({okAnswer({{"qolt:status", "idle"}})})}};
    case Check::Sleep: return {{"answers", json::array({okAnswer({{"qolt:status", "Sleep"}})})}};
    case Check::Busy: return {{"answers", json::array({okAnswer({{"qolt:status", "printing"}})})}};
    case Check::NoStatus: return {{"answers", json::array({okAnswer()})}};
    // NG comes without a detail text, so a run that stops on it ends with 15, the code that
    // getDetailError gives for a missing detail.
    case Check::Ng: return {{"answers", json::array({json{{"params", {{"qolt:response", "NG"}}}}})}};
    case Check::Fails: return {{"code", PICOTT_E_COMMUNICATION}};
    case Check::TimesOut: return {{"code", PICOTT_E_TIMEOUT}};
  }
  return {};
}

class PreCheckMatrix : public ::testing::TestWithParam<PreCheckCase> {
 protected:
  FakeTransport fake;
};

// Runs one row from start to end and compares the commands the transport recorded with the row.
// The count is exact, so an extra command fails the test just as a missing one does.
TEST_P(PreCheckMatrix, DecidesWhetherTheRequestIsSent) {
  const PreCheckCase& c = GetParam();
  json steps = json::array();
  // The status step is scripted only where a pre-check is expected. In the other rows the single
  // step answers the request itself, so their Busy has no effect and only shows that nobody asked.
  if (c.preCheckSent) steps.push_back(preCheckStep(c.check));
  steps.push_back({{"answers", json::array({okAnswer()})}});
  fake.script({{"steps", steps}});

  tagPipsConfig config = makeConfig(c.portType, "usb://port1");
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(c.type, nullptr, false));
  if (c.mode != 0) sequence->setMode(c.mode);
  CSimpleRequest request(c.service, c.type, "", QOLTSEQ_STEP_START);
  {
    CResponseFilter filter;
    EXPECT_EQ(sequence->startAll(&request, &config, &filter), c.expected);
    // The sequence goes first while the filter still holds its answers, and then the filter goes
    // at the end of the block. Both are gone before the record is read, so the open handles and
    // outstanding answers counted below are final.
    sequence.reset();
  }
  const json commands = fake.commands();
  size_t index = 0;
  if (c.preCheckSent) {
    // Fatal, because the lines below read the first command.
    ASSERT_GT(commands.size(), 0u);
    EXPECT_EQ(commands[0]["service"], "print");
    EXPECT_EQ(commands[0]["operation"], "GetStatus");
    EXPECT_FALSE(velmora::picott::test::paramOf(commands[0], "qolt:job_description").is_null());
    index = 1;
  }
  // UsbIdle expects 1 + 1 = 2 commands, UsbBusy 1 + 0 = 1 and SharedUsb 0 + 1 = 1.
  EXPECT_EQ(commands.size(), index + (c.mainSent ? 1 : 0));
  if (c.mainSent && commands.size() > index) {
    EXPECT_EQ(commands[index]["service"], c.service);
  }
  // Whoever held the session at the end closed it.
  EXPECT_EQ(fake.record()["openHandles"], 0);
  EXPECT_EQ(fake.record()["outstandingAnswers"], 0);
}

constexpr uint32_t kUsb = PIPS_PORT_USB;

// By default USB ports get the pre-check and network ports don't; mode 0x02 turns both round. Port
// bits 0x20000 and 0x40000 skip it on USB. Bit 0x10000 or mode 0x09 lets the request go on after a
// failed exchange, but the bit doesn't help against a busy printer, which still ends with 2. Print
// status and maintenance cancel are exempt, with the service name matched in either case, until
// mode 0x41 brings the check back for print status. The labels become part of the test names, so
// they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, PreCheckMatrix,
    ::testing::Values(
        PreCheckCase{"UsbIdle", kUsb, 0, "media", QOLTOP_GET_CAPABILITY, Check::Idle, true, 0, true},
        PreCheckCase{"UsbSleepAnyCase", kUsb, 0, "media", QOLTOP_GET_CAPABILITY, Check::Sleep, true, 0, true},
        PreCheckCase{"UsbBusy", kUsb, 0, "media", QOLTOP_GET_CAPABILITY, Check::Busy, true, 2, false},
        PreCheckCase{"UsbNoStatus", kUsb, 0, "media", QOLTOP_GET_CAPABILITY, Check::NoStatus, true, 1, false},
        PreCheckCase{"UsbNgAnswer", kUsb, 0, "media", QOLTOP_GET_CAPABILITY, Check::Ng, true, 15, false},
        PreCheckCase{"UsbExchangeFails", kUsb, 0, "media", QOLTOP_GET_CAPABILITY, Check::Fails, true, 5,
                     false},
        PreCheckCase{"Type5Exclusive", PIPS_PORT_USB_ALT, 0, "media", QOLTOP_GET_CAPABILITY, Check::Busy,
                     true, 2, false},
        PreCheckCase{"SharedUsb", kUsb | 0x40000, 0, "media", QOLTOP_GET_CAPABILITY, Check::Busy, false, 0,
                     true},
        PreCheckCase{"OverrideSwitch", kUsb | 0x20000, 0, "media", QOLTOP_GET_CAPABILITY, Check::Busy, false,
                     0, true},
        PreCheckCase{"FailureIgnoredByOption", kUsb | 0x10000, 0, "media", QOLTOP_GET_CAPABILITY,
                     Check::Fails, true, 0, true},
        PreCheckCase{"FailureIgnoredByMode", kUsb, 0x09, "media", QOLTOP_GET_CAPABILITY, Check::Fails, true,
                     0, true},
        PreCheckCase{"BusyNotIgnoredByOption", kUsb | 0x10000, 0, "media", QOLTOP_GET_CAPABILITY, Check::Busy,
                     true, 2, false},
        PreCheckCase{"ExclusiveWithoutMode", kUsb, 0x02, "media", QOLTOP_GET_CAPABILITY, Check::Busy, false,
                     0, true},
        PreCheckCase{"NetworkDefault", PIPS_PORT_IPV4, 0, "media", QOLTOP_GET_CAPABILITY, Check::Busy, false,
                     0, true},
        PreCheckCase{"NetworkSharedMode", PIPS_PORT_IPV4, 0x02, "media", QOLTOP_GET_CAPABILITY, Check::Busy,
                     true, 2, false},
        PreCheckCase{"PrintStatusExempt", kUsb, 0, "PRINT", QOLTOP_GET_STATUS, Check::Busy, false, 0, true},
        PreCheckCase{"PrintStatusMode40", kUsb, 0x41, "print", QOLTOP_GET_STATUS, Check::Idle, true, 0, true},
        PreCheckCase{"MaintenanceCancelExempt", kUsb, 0, "maintenance", QOLTOP_CANCEL_JOB, Check::Busy, false,
                     0, true}),
    [](const auto& test) { return std::string(test.param.label); });

// A timeout in the pre-check starts the run over, pre-check included, and doesn't go straight on
// to the request. With one retry that makes three commands: the status query that times out, the
// one that answers idle, and the request.
TEST(PreCheck, TimeoutRepeatsTheRun) {
  FakeTransport fake;
  fake.script({{"steps", json::array({preCheckStep(Check::TimesOut),
                                      preCheckStep(Check::Idle),
                                      {{"answers", json::array({okAnswer()})}}})}});
  tagPipsConfig config = makeConfig(PIPS_PORT_USB, "usb://port1");
  config.retryCount = 1;
  tagPipsConfigExt ext{0, 1};
  config.extNum = 1;
  // The configuration only points at the local record, which therefore has to stay alive until
  // startAll returns.
  config.pExt = &ext;
  std::unique_ptr<CSequence> sequence(CSequenceGenerator::generate(QOLTOP_GET_CAPABILITY, nullptr, false));
  CSimpleRequest request("media", QOLTOP_GET_CAPABILITY, "", QOLTSEQ_STEP_START);
  CResponseFilter filter;
  EXPECT_EQ(sequence->startAll(&request, &config, &filter), 0u);
  EXPECT_EQ(fake.commands().size(), 3u);
}

}  // namespace

}  // namespace velmora::qoltseq::test
