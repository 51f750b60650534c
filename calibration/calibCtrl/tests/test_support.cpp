/*
 * Supplies what the tests stand on: a clock that steps without waiting, fake printers and jobs
 * built in one call, and recorders of the reports made to a delegate. Reports may come from other
 * threads while the test reads, so a recorder locks its mutex both to append and to copy out. The
 * fixtures install the fake factory and clock before a manager is made, and destroy the manager
 * before they withdraw them. Waits look again and again at these recordings, locking anew for each
 * look.
 */
#include "test_support.h"

#include <algorithm>
#include <thread>

namespace velmora::calibctrl::test {

void FakeClock::sleepOneSecond() {
  ++now_;
  ++slept_;
  // Both counters have moved before the pause, so threads that run during it already see the new
  // second; a pause of 0 skips the real sleep.
  if (const int pause = pauseMs_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
}

LogCapture::LogCapture() {
  CLogger::sharedLogger().setRecordObserver([this](const CLogger::Record& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
  });
}

// The observer holds this object's address, so it is taken out before the members go.
LogCapture::~LogCapture() { CLogger::sharedLogger().setRecordObserver(nullptr); }

size_t LogCapture::count(const std::string& fragment) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  // Adds 1 for a record that holds the fragment, however often it occurs there; an empty fragment
  // matches every record.
  for (const CLogger::Record& record : records_) n += record.text.find(fragment) != std::string::npos;
  return n;
}

std::vector<CLogger::Record> LogCapture::records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return records_;
}

void CalibTest::SetUp() {
  velmora::calibctrl::setCalibInfoMngFactory(fake.factory());
  velmora::calibctrl::setClock(clock);
}

void CalibTest::TearDown() {
  velmora::calibctrl::setCalibInfoMngFactory(nullptr);
  velmora::calibctrl::setClock(nullptr);
}

void CalibTest::addPrinter(const std::string& portName, const std::string& mac, FakePrinter printer) {
  // Addresses already set on the printer win, and mac is then ignored.
  if (printer.macAddresses.empty()) printer.macAddresses = {{"wired", mac}};
  fake.setPrinter(portName, std::move(printer));
}

CCalibration* CalibTest::newJob(const std::string& portName, const std::string& mac, uint32_t retryCount,
                                uint32_t retryInterval) {
  CCalibration* job = CCalibration::calibration();
  job->getConnectInfo().setPortType(CConnectInfo::kPortTypeIPv4);
  job->getConnectInfo().setPortName(portName);
  job->getPrinterInfo().setName("Printer at " + portName);
  job->getPrinterInfo().setMediaID("MEDIA-1");
  job->getPrinterInfo().setMediaName("Glossy");
  job->getPrinterInfo().setInputBin("BIN-1");
  if (!mac.empty()) job->getPrinterInfo().setMacAddresses({mac});
  job->setRetry(CRetryInfo(retryCount, retryInterval));
  return job;
}

void RecordingJobDelegate::add(const std::string& name, const CError& error, CCalibration* job) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(name);
  // startFail and cancelFail arrive with a default error, so they overwrite one kept from
  // awakeFail or statusFail; finish reports leave it alone.
  if (name.find("Fail") != std::string::npos) lastError_ = error;
  // Of the reports, statusFinish alone passes its job, so kinds_ has one entry for each of those
  // and does not line up with calls_.
  if (job) kinds_.push_back(job->getKind());
}

std::vector<std::string> RecordingJobDelegate::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

CError RecordingJobDelegate::lastError() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastError_;
}

std::vector<int32_t> RecordingJobDelegate::reportedKinds() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return kinds_;
}

void RecordingManagerDelegate::add(const std::string& what, CCalibration* job, int32_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The live count is read at the moment of the report, so later releases do not change it.
  events_.push_back({what, job, value, CCalibration::liveCount()});
}

std::vector<RecordingManagerDelegate::Event> RecordingManagerDelegate::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

size_t RecordingManagerDelegate::count(const std::string& what, const CCalibration* job) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Event& event : events_) n += event.what == what && (!job || event.job == job);
  return n;
}

bool RecordingManagerDelegate::waitFor(const std::string& what, const CCalibration* job, size_t n,
                                       std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return count(what, job) >= n; }, timeout);
}

void RecordingSelectionDelegate::add(const std::string& what) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.push_back(what);
}

std::vector<std::string> RecordingSelectionDelegate::events() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

bool RecordingSelectionDelegate::waitFor(const std::string& what) const {
  return waitUntil([&] {
    const auto all = events();
    return std::find(all.begin(), all.end(), what) != all.end();
  });
}

void ManagerTest::SetUp() {
  CalibTest::SetUp();
  manager.emplace();
  manager->setDelegate(&delegate);
}

void ManagerTest::TearDown() {
  // The manager goes first, while the delegate, the fake printers and the clock are still in
  // place.
  manager.reset();
  CalibTest::TearDown();
}

CCalibration* ManagerTest::start(const std::string& port, const std::string& mac, uint32_t retryCount,
                                 uint32_t retryInterval) {
  CCalibration* job = newJob(port, mac, retryCount, retryInterval);
  manager->startCalibration(job);
  return job;
}

bool ManagerTest::reaches(CCalibration* job, CCalibrationStatus::Kind kind) const {
  return waitUntil([&] {
    // Searches the whole history, so a kind the job has already left still counts; the job pointer
    // is compared, never followed.
    for (const auto& event : delegate.events()) {
      if (event.what == "status" && event.job == job && event.value == kind) return true;
    }
    return false;
  });
}

}  // namespace velmora::calibctrl::test
