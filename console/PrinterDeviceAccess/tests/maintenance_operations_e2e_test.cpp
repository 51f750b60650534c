// The calibration operations against simulated printers through the real maintenance and
// device-query plug-ins: a calibration test print started, followed and cancelled, the synchronous
// start with its progress, the sync type and whether a printer can calibrate at all.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "PrinterDeviceAccess/ConnectionController.h"
#include "PrinterDeviceAccess/PrinterDeviceAccess.h"
#include "device_access_e2e_support.h"
#include "velmora/maintenance.h"

namespace velmora::printerdeviceaccess::test {
namespace {

// Takes calibration jobs on simulated printers from start to end, checking both what the caller
// gets back and what the printer was sent. The fixture makes the jobs of sim-lab-2 last a minute,
// so that a status query, a second start and a cancel all meet a running job; tests that need a
// job to end shorten that time. The controller is also used directly, to hold a port's turn during
// a call or to probe that a failed call gave it back. Such a probe takes the turn itself and has
// to end it.
const char kMedia[] = "custom-media-type-velmora-0001";

class CalibrationOperations : public SampleFleet {
 protected:
  // The base SetUp runs first, before its fleet is changed. 60000 ms is meant to outlast a test,
  // so a job does not finish by itself between two calls.
  void SetUp() override {
    SampleFleet::SetUp();
    setService("sim-lab-2", "maintenance", [](nlohmann::json& m) {
      m["job_duration_ms"] = 60000;
      m["progress_interval_ms"] = 40;
    });
  }
  // The parameters of the last TestPrint request the printer received.
  velmora::qoltwire::Document lastTestPrint(const char* name) {
    // Overwritten at each match, so the last one wins. Without a TestPrint an empty document comes
    // back, and the comparisons made on it fail.
    velmora::qoltwire::Document found;
    for (const velmora::simulator::ReceivedCommand& r : printer(name).received())
      if (r.command.operation == "TestPrint") found = r.command;
    return found;
  }

  CConnectionController controller{nullptr};
  CPrinterDeviceAccess access{2, 1, &controller};
};

TEST_F(CalibrationOperations, StartedFollowedAndCancelled) {
  std::string jobId;
  // A value other than 0, so that the 0 expected below must have been written by the call.
  uint32_t printerResult = 77;
  ASSERT_EQ(
      access.ExcecCalibration(AT(port("sim-lab-2")), kMedia, "roll1", &jobId, &printerResult, "unused", 9),
      PRDEVAC_SUCCESS);
  EXPECT_FALSE(jobId.empty());
  EXPECT_EQ(printerResult, 0u);
  const velmora::qoltwire::Document request = lastTestPrint("sim-lab-2");
  EXPECT_EQ(request.value("qolt:type"), "calibration");
  // The media id is split over two fields: the paper type has its last part replaced, "0001" by
  // "custom", and the full id travels in the custom paper type.
  EXPECT_EQ(request.value("qolt:papertype"), "custom-media-type-velmora-custom");
  EXPECT_EQ(request.value("qolt:custom_papertype"), kMedia);
  EXPECT_EQ(request.value("qolt:inputbin"), "roll1");
  EXPECT_EQ(request.value("qolt:temp_buffer"), "OFF");

  uint32_t state = 0;
  ASSERT_EQ(access.GetCalibrationExecStatus(AT(port("sim-lab-2")), jobId.c_str(), &state), PRDEVAC_SUCCESS);
  EXPECT_EQ(state, uint32_t(PM_JOB_PROCESSING));

  // A second calibration while the first runs: the printer refuses it ("DeviceUseOtherJob"), and
  // the id of the job it opened for it still arrives.
  std::string second = "untouched";
  // The id output is written even though the call fails, so a caller may not read a non-empty id
  // as a sign that the calibration started.
  EXPECT_EQ(access.ExcecCalibration(AT(port("sim-lab-2")), kMedia, "roll1", &second, &printerResult, "", 0),
            PRDEVAC_PRINTER_ERROR);
  EXPECT_NE(second, "untouched");
  EXPECT_NE(second, jobId);

  ASSERT_EQ(access.CancelCalibration(AT(port("sim-lab-2")), jobId.c_str(), &printerResult), PRDEVAC_SUCCESS);
  EXPECT_EQ(printerResult, 0u);
  // A cancelled job stays listed by the printer, so its final state can still be asked for by id.
  ASSERT_EQ(access.GetCalibrationExecStatus(AT(port("sim-lab-2")), jobId.c_str(), &state), PRDEVAC_SUCCESS);
  EXPECT_EQ(state, uint32_t(PM_JOB_CANCELLED));
  // A job the printer does not list: no state answered.
  state = 0;
  EXPECT_EQ(access.GetCalibrationExecStatus(AT(port("sim-lab-2")), "J-NONE", &state), PRDEVAC_SUCCESS);
  EXPECT_EQ(state, uint32_t(PM_JOB_UNKNOWN));
  // The result pointer is required, even for a job that has already been cancelled.
  EXPECT_EQ(access.CancelCalibration(AT(port("sim-lab-2")), jobId.c_str(), nullptr), PRDEVAC_BAD_ARGUMENT);
}

TEST_F(CalibrationOperations, TextsThatDoNotFitAreNeverSent) {
  std::string jobId;
  uint32_t printerResult = 0;
  // Replaces the minute of SetUp, as the one calibration accepted here need not be followed.
  setService("sim-lab-2", "maintenance", [](nlohmann::json& m) { m["job_duration_ms"] = 50; });
  // 255 characters is the longest text that is sent; one more is refused, for the media id and the
  // input bin alike.
  const std::string fits(255, 'm');
  EXPECT_EQ(
      access.ExcecCalibration(AT(port("sim-lab-2")), fits.c_str(), "roll1", &jobId, &printerResult, "", 0),
      PRDEVAC_SUCCESS);
  EXPECT_EQ(lastTestPrint("sim-lab-2").value("qolt:custom_papertype"), fits);
  // Forgets the accepted calibration, so that the count below covers just the two refused ones. It
  // counts requests of any kind, not TestPrint alone.
  printer("sim-lab-2").clearReceived();
  const std::string tooLong(256, 'm');
  EXPECT_EQ(
      access.ExcecCalibration(AT(port("sim-lab-2")), tooLong.c_str(), "roll1", &jobId, &printerResult, "", 0),
      PRDEVAC_FAILURE);
  EXPECT_EQ(
      access.ExcecCalibration(AT(port("sim-lab-2")), kMedia, tooLong.c_str(), &jobId, &printerResult, "", 0),
      PRDEVAC_FAILURE);
  EXPECT_EQ(printer("sim-lab-2").received().size(), 0u);
  // The turn was ended: the port is free.
  EXPECT_EQ(controller.StartConnection(port("sim-lab-2").c_str(), 0), 0);
  // The probe above took the turn, so it has to be ended here.
  controller.EndConnection(port("sim-lab-2").c_str(), false, 0);
}

// Progress callback for the synchronous start, which passes the caller's pointer through as the
// third argument. The counter is atomic, so the count holds even if the calls come from another
// thread.
unsigned countProgress(const char*, unsigned, void* calls) {
  ++*static_cast<std::atomic<int>*>(calls);
  return 0;
}

TEST_F(CalibrationOperations, SynchronousStartWithProgressAndTheSyncType) {
  setService("sim-lab-2", "maintenance", [](nlohmann::json& m) {
    // At the 40 ms interval set in SetUp, 300 ms leaves room for about seven progress steps. The
    // test asks for at least one, as the exact number depends on timing.
    m["job_duration_ms"] = 300;
    m["end_job_response"] = {{"network0", "after_completion"}};
  });
  // The sync type takes no turn: it answers while another operation holds the port.
  ASSERT_EQ(controller.StartConnection(port("sim-lab-2").c_str(), 0), 0);
  uint32_t syncType = 9;
  EXPECT_EQ(access.GetCalibSyncType(AT(port("sim-lab-2")), &syncType), PRDEVAC_SUCCESS);
  EXPECT_EQ(syncType, uint32_t(PM_SYNC_TYPE_AFTER_COMPLETION));
  // Has to come before the synchronous start, which needs the turn of the same port for itself.
  controller.EndConnection(port("sim-lab-2").c_str(), false, 0);

  std::atomic<int> calls{0};
  std::string jobId;
  uint32_t printerResult = 77;
  ASSERT_EQ(access.ExcecCalibrationS(AT(port("sim-lab-2")), kMedia, "roll1", &jobId, &printerResult,
                                     countProgress, &calls, 0, "", 0),
            PRDEVAC_SUCCESS);
  EXPECT_GT(calls, 0);
  uint32_t state = 0;
  ASSERT_EQ(access.GetCalibrationExecStatus(AT(port("sim-lab-2")), jobId.c_str(), &state), PRDEVAC_SUCCESS);
  EXPECT_EQ(state, uint32_t(PM_JOB_SUCCESS)) << "the synchronous start returns when the job has ended";
  EXPECT_EQ(access.GetCalibSyncType(AT(port("sim-lab-2")), nullptr), PRDEVAC_BAD_ARGUMENT);
}

TEST_F(CalibrationOperations, WhetherAPrinterCanCalibrate) {
  struct Case {
    const char* printer;
    bool supported;
  };
  // Gives sim-lab-5 both needed services, so that the missing calibration entry alone decides its
  // answer.
  setService("sim-lab-5", "device", [](nlohmann::json& d) { d["services"] = {"maintenance", "media"}; });
  setService("sim-lab-5", "maintenance", [](nlohmann::json& m) {
    // json::array says outright that the value is a list; nested braces alone are read as an
    // object or an array by their shape.
    m["testprint"] = nlohmann::json::array({{{"type", "nozzle_check"}}});
  });
  setService("sim-lab-4", "device", [](nlohmann::json& d) { d["services"] = {"Maintenance", "media"}; });
  for (const Case& c : {Case{"sim-lab-2", true}, Case{"sim-lab-3", false} /* no media service */,
                        Case{"sim-lab-4", false} /* "Maintenance" is not "maintenance" */,
                        Case{"sim-lab-5", false} /* no calibration test print */}) {
    // Starts as the opposite of the expected answer, so a call that left the output alone would
    // fail.
    bool supported = !c.supported;
    EXPECT_EQ(access.IsSupportedCalibrationExec(AT(port(c.printer)), &supported), PRDEVAC_SUCCESS)
        << c.printer;
    EXPECT_EQ(supported, c.supported) << c.printer;
  }
  // The service list already rules sim-lab-4 out, so its maintenance capability is not asked for.
  EXPECT_EQ(received("sim-lab-4", "maintenance", "GetCapability"), 0u);
}

}  // namespace
}  // namespace velmora::printerdeviceaccess::test
