/*
 * Gives callers that share a printer port their turns on it, in the order in which they asked.
 * StartConnection turns port and location into a key, finds or makes that key's CConnectionWait in
 * the shared Turns, takes an entry there and blocks until its turn or the deadline; EndConnection,
 * given the same port and location, releases the oldest entry and wakes the waiters. One mutex in
 * Turns guards the map and the counters of every port, and the condition wait gives it up while a
 * caller sleeps. Controllers made by Share use the same Turns, so their callers queue together.
 */
#include "PrinterDeviceAccess/ConnectionController.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "ConnectionWait.h"
#include "device_access_log.h"

// Every line of the controller: level 'e', component "app", no detail, with its LoggingInfo.
#define CC_LOG_E(info, code, ...) \
  VELMORA_LOG_AS((info), ::velmora::logger::kError, static_cast<uint32_t>(code), "app", nullptr, __VA_ARGS__)

namespace velmora::printerdeviceaccess {

// Whole milliseconds, rounded down: 12 s and 345,999,999 ns give 12345. Deadlines are built from
// this reading, so its clock has to be the one Init sets on the condition.
uint64_t ConnectionPrimitives::NowMs() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

int ConnectionPrimitives::Lock(pthread_mutex_t* mutex) { return pthread_mutex_lock(mutex); }

int ConnectionPrimitives::Unlock(pthread_mutex_t* mutex) { return pthread_mutex_unlock(mutex); }

// Splits the deadline for the platform: 12345 ms becomes 12 s and 345,000,000 ns. It is a point in
// time, not a span, so waiting again after a spurious wake-up does not lengthen the total.
int ConnectionPrimitives::TimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadlineMs) {
  timespec deadline{};
  deadline.tv_sec = time_t(deadlineMs / 1000u);
  deadline.tv_nsec = long(deadlineMs % 1000u) * 1000000L;
  return pthread_cond_timedwait(condition, mutex, &deadline);
}

// Never destroyed: a worker that outlived its pass may wait for its turn while the exit handlers run.
ConnectionPrimitives& ConnectionPrimitives::Default() {
  static auto* const primitives = new ConnectionPrimitives;
  return *primitives;
}

}  // namespace velmora::printerdeviceaccess

// The queue's key. "USB" at location 5 gives "USB5", so USB printers at different locations do not
// wait for each other; every other port keeps its name and the location is ignored. Null gives an
// empty key, and a failed formatting falls back to the bare port name.
std::string GetPortNameForMac(const char* port, int locationId) {
  if (!port) return {};
  if (std::strcmp(port, "USB") != 0) return port;
  char key[1024];
  if (snprintfMac(key, sizeof key, "%s%d", port, locationId) < 0) return port;
  return key;
}

// ---- CConnectionWait -----------------------------------------------------------------------------

int CConnectionWait::Init() {
  pthread_condattr_t attributes;
  int error = pthread_condattr_init(&attributes);
  if (error != 0) return error;
  // Without this the condition would measure NowMs's monotonic deadline against the wall clock,
  // find it long past and return at once, leaving Wait to spin until the limit.
  error = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  if (error == 0) error = pthread_cond_init(&m_condition, &attributes);
  pthread_condattr_destroy(&attributes);
  m_conditionReady = error == 0;
  return error;
}

int CConnectionWait::WaitCond(pthread_mutex_t* mutex, uint64_t deadlineMs,
                              velmora::printerdeviceaccess::ConnectionPrimitives& primitives, int* error) {
  const int result = primitives.TimedWait(&m_condition, mutex, deadlineMs);
  if (result == 0) return 0;
  // Not reported as a timeout yet: Wait looks at the turn once more first, so a release that
  // arrives together with the limit still counts.
  if (result == ETIMEDOUT) return 1;
  *error = result;
  return 3;
}

int CConnectionWait::Wait(uint64_t entry, uint64_t deadlineMs, pthread_mutex_t* mutex,
                          velmora::printerdeviceaccess::ConnectionPrimitives& primitives) {
  // While this count is above zero FreeWhenIdle leaves the record alone, so the condition cannot
  // be destroyed under a sleeping caller.
  ++m_inside;
  int result = 0;
  // The turn is checked again under the mutex after every wake-up: a release before the wait
  // began is never lost, and spurious wake-ups do no harm.
  while (!Holds(entry)) {
    if (primitives.NowMs() >= deadlineMs) {
      CC_LOG_E(m_pLoggingInfo, ETIMEDOUT, "WaitCond timeout");
      result = 2;
      break;
    }
    int error = 0;
    if (WaitCond(mutex, deadlineMs, primitives, &error) == 3) {
      CC_LOG_E(m_pLoggingInfo, error, "Failed to WaitCond");
      result = 1;
      break;
    }
  }
  --m_inside;
  return result;
}

void CConnectionWait::Fire() {
  // An end without an unreleased entry changes nothing, which keeps m_released from overtaking
  // m_taken and WaitingSize from wrapping below zero.
  if (WaitingSize() == 0) return;
  ++m_released;
  // All waiters share one condition but each waits for its own entry. Waking just one could pick a
  // thread whose turn has not come, and the right one would sleep on to its deadline.
  const int error = pthread_cond_broadcast(&m_condition);
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_cond_broadcast.");
}

// May be called twice, as FreeWhenIdle does before the destructor calls it again; the cleared flag
// makes the second call do nothing.
void CConnectionWait::ReleaseAll() {
  if (!m_conditionReady) return;
  m_conditionReady = false;
  const int error = pthread_cond_destroy(&m_condition);
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_cond_destroy.");
}

// ---- The port turns ------------------------------------------------------------------------------

// What every controller sharing them serialises on. It keeps its own copy of the logging
// descriptor: a worker may log through it after the descriptor's owner has gone.
struct CConnectionController::Turns {
  Turns(const LoggingInfo* info, uint32_t waitLimitMs,
        velmora::printerdeviceaccess::ConnectionPrimitives& primitives);
  // Only when no operation is registered: the last share goes after its last operation ended.
  ~Turns();
  Turns(const Turns&) = delete;
  Turns& operator=(const Turns&) = delete;

  int Start(const std::string& key);
  void End(const std::string& key, bool stop);
  // Frees the record when no entry is unreleased and nobody is inside its wait.
  void FreeWhenIdle(std::map<std::string, CConnectionWait*>::iterator record);

  std::shared_ptr<const LoggingInfo> logging;
  // Has to stay declared after logging, because members are initialised in declaration order and
  // this one is taken from it.
  const LoggingInfo* m_pLoggingInfo;  // logging's, or null
  // Owns its records, which FreeWhenIdle or the destructor deletes.
  std::map<std::string, CConnectionWait*> waits;
  pthread_mutex_t mutex;
  bool mutexReady = false;
  uint32_t waitLimitMs;
  velmora::printerdeviceaccess::ConnectionPrimitives* primitives;
};

CConnectionController::Turns::Turns(const LoggingInfo* info, uint32_t limitMs,
                                    velmora::printerdeviceaccess::ConnectionPrimitives& waitPrimitives)
    : logging(velmora::logger::sharedCopyOf(info)),
      m_pLoggingInfo(logging.get()),
      waitLimitMs(limitMs),
      primitives(&waitPrimitives) {
  const int error = pthread_mutex_init(&mutex, nullptr);
  mutexReady = error == 0;
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_mutex_init.");
}

CConnectionController::Turns::~Turns() {
  for (auto& [key, wait] : waits) delete wait;
  waits.clear();
  if (!mutexReady) return;
  const int error = pthread_mutex_destroy(&mutex);
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_mutex_destroy.");
}

// Called with the mutex held. Allocation failures are turned into 1 here rather than thrown, since
// an exception would carry the caller past its unlock.
int CConnectionController::Turns::Start(const std::string& key) {
  auto record = waits.find(key);
  if (record == waits.end()) {
    auto* created = new (std::nothrow) CConnectionWait(m_pLoggingInfo);
    if (!created) {
      CC_LOG_E(m_pLoggingInfo, 1, "Failed to new CConnectionWait.");
      return 1;
    }
    if (const int error = created->Init(); error != 0) {
      CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_cond_init.");
      delete created;
      return 1;
    }
    try {
      record = waits.emplace(key, created).first;
    } catch (...) {
      CC_LOG_E(m_pLoggingInfo, 1, "Failed to new CConnectionWait.");
      delete created;
      return 1;
    }
  }
  CConnectionWait& wait = *record->second;
  // Entries count from 0, and entry n holds the port once n releases were made. The first caller
  // gets entry 0 and goes straight on; the second gets entry 1 and waits until one Fire raises
  // m_released to 1. The record stays valid during the wait, as other ports' insertions and
  // removals do not move map elements.
  const uint64_t entry = wait.Push() - 1;
  int result = 0;
  if (!wait.Holds(entry)) result = wait.Wait(entry, primitives->NowMs() + waitLimitMs, &mutex, *primitives);
  // The flag from the latest End on this port outranks the wait's own result, so even a caller
  // whose turn came, or whose time ran out, gets 4.
  if (wait.IsConnectionStop()) result = 4;
  FreeWhenIdle(record);  // only after more ends than starts on this port
  return result;
}

void CConnectionController::Turns::End(const std::string& key, bool stop) {
  const auto record = waits.find(key);
  if (record == waits.end()) return;
  record->second->SetConnectionStop(stop);
  record->second->Fire();
  // With callers still inside the wait, the last of them to leave frees the record.
  FreeWhenIdle(record);
}

void CConnectionController::Turns::FreeWhenIdle(std::map<std::string, CConnectionWait*>::iterator record) {
  CConnectionWait* wait = record->second;
  // With one caller holding the port and one waiting, two ends make WaitingSize 0 while Inside is
  // still 1; the record then survives until the waiter has left.
  if (wait->WaitingSize() != 0 || wait->Inside() != 0) return;
  wait->ReleaseAll();
  delete wait;
  waits.erase(record);
}

// ---- CConnectionController -----------------------------------------------------------------------

CConnectionController::CConnectionController(const LoggingInfo* loggingInfo)
    : CConnectionController(loggingInfo, velmora::printerdeviceaccess::kConnectionWaitLimitMs,
                            velmora::printerdeviceaccess::ConnectionPrimitives::Default()) {}

CConnectionController::CConnectionController(const LoggingInfo* loggingInfo, uint32_t waitLimitMs,
                                             velmora::printerdeviceaccess::ConnectionPrimitives& primitives)
    : m_turns(std::make_shared<Turns>(loggingInfo, waitLimitMs, primitives)) {}

CConnectionController::CConnectionController(std::shared_ptr<Turns> turns) : m_turns(std::move(turns)) {}

CConnectionController::~CConnectionController() = default;

std::shared_ptr<CConnectionController> CConnectionController::Share() const {
  return std::shared_ptr<CConnectionController>(new CConnectionController(m_turns));
}

// Returns 0 when the port is the caller's, 1 on a failure, 2 when the limit passed first, 3 for a
// null or empty port, and 4 when the port's last end asked to stop. The controller must outlive
// the call, which uses Turns by reference.
int CConnectionController::StartConnection(const char* port, int locationId) {
  if (!port || !*port) return 3;
  Turns& turns = *m_turns;
  std::string key;
  try {
    key = GetPortNameForMac(port, locationId);
  } catch (...) {
    CC_LOG_E(turns.m_pLoggingInfo, 1, "Failed to new CConnectionWait.");
    return 1;
  }
  // Without the lock nothing is registered: the call fails rather than going on unguarded.
  const int error = turns.mutexReady ? turns.primitives->Lock(&turns.mutex) : EINVAL;
  if (error != 0) {
    CC_LOG_E(turns.m_pLoggingInfo, error, "Failed to pthread_mutex_lock.");
    return 1;
  }
  const int result = turns.Start(key);
  if (const int unlockError = turns.primitives->Unlock(&turns.mutex); unlockError != 0)
    CC_LOG_E(turns.m_pLoggingInfo, unlockError, "Failed to pthread_mutex_unlock.");
  return result;
}

// Port and location must give the same key as at the start; under another key no record is found
// and the turn is not passed on.
void CConnectionController::EndConnection(const char* port, bool stop, int locationId) {
  Turns& turns = *m_turns;
  if (!port || !*port) {
    CC_LOG_E(turns.m_pLoggingInfo, 0, "Invalid Parameter.");
    return;
  }
  std::string key;
  try {
    key = GetPortNameForMac(port, locationId);
  } catch (...) {
    return;
  }
  const int error = turns.mutexReady ? turns.primitives->Lock(&turns.mutex) : EINVAL;
  if (error != 0) {
    CC_LOG_E(turns.m_pLoggingInfo, error, "Failed to pthread_mutex_lock.");
    return;
  }
  turns.End(key, stop);
  if (const int unlockError = turns.primitives->Unlock(&turns.mutex); unlockError != 0)
    CC_LOG_E(turns.m_pLoggingInfo, unlockError, "Failed to pthread_mutex_unlock.");
}
