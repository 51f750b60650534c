#include "PrinterDeviceAccess/ConnectionController.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "CommonUtil/CommonUtil.h"
#include "ConnectionWait.h"
#include "device_access_log.h"

// Every line of the controller: level 'e', component "app", no detail, with its LoggingInfo.
#define CC_LOG_E(info, code, ...) \
  VELMORA_LOG_AS((info), ::velmora::logger::kError, static_cast<uint32_t>(code), "app", nullptr, __VA_ARGS__)

namespace velmora::printerdeviceaccess {

uint64_t ConnectionPrimitives::NowMs() const {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

int ConnectionPrimitives::Lock(pthread_mutex_t* mutex) { return pthread_mutex_lock(mutex); }

int ConnectionPrimitives::Unlock(pthread_mutex_t* mutex) { return pthread_mutex_unlock(mutex); }

int ConnectionPrimitives::TimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadlineMs) {
  timespec deadline{};
  deadline.tv_sec = time_t(deadlineMs / 1000u);
  deadline.tv_nsec = long(deadlineMs % 1000u) * 1000000L;
  return pthread_cond_timedwait(condition, mutex, &deadline);
}

ConnectionPrimitives& ConnectionPrimitives::Default() {
  static ConnectionPrimitives primitives;
  return primitives;
}

}  // namespace velmora::printerdeviceaccess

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
  if (result == ETIMEDOUT) return 1;
  *error = result;
  return 3;
}

int CConnectionWait::Wait(uint64_t entry, uint64_t deadlineMs, pthread_mutex_t* mutex,
                          velmora::printerdeviceaccess::ConnectionPrimitives& primitives) {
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
  if (WaitingSize() == 0) return;
  ++m_released;
  const int error = pthread_cond_broadcast(&m_condition);
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_cond_broadcast.");
}

void CConnectionWait::ReleaseAll() {
  if (!m_conditionReady) return;
  m_conditionReady = false;
  const int error = pthread_cond_destroy(&m_condition);
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_cond_destroy.");
}

// ---- CConnectionController -----------------------------------------------------------------------

CConnectionController::CConnectionController(const LoggingInfo* loggingInfo)
    : CConnectionController(loggingInfo, velmora::printerdeviceaccess::kConnectionWaitLimitMs,
                            velmora::printerdeviceaccess::ConnectionPrimitives::Default()) {}

CConnectionController::CConnectionController(const LoggingInfo* loggingInfo, uint32_t waitLimitMs,
                                             velmora::printerdeviceaccess::ConnectionPrimitives& primitives)
    : m_pLoggingInfo(loggingInfo), m_waitLimitMs(waitLimitMs), m_pPrimitives(&primitives) {
  const int error = pthread_mutex_init(&m_mutex, nullptr);
  m_mutexReady = error == 0;
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_mutex_init.");
}

CConnectionController::~CConnectionController() {
  for (auto& [key, wait] : m_waits) delete wait;
  m_waits.clear();
  if (!m_mutexReady) return;
  const int error = pthread_mutex_destroy(&m_mutex);
  if (error != 0) CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_mutex_destroy.");
}

int CConnectionController::StartConnection(const char* port, int locationId) {
  if (!port || !*port) return 3;
  std::string key;
  try {
    key = GetPortNameForMac(port, locationId);
  } catch (...) {
    CC_LOG_E(m_pLoggingInfo, 1, "Failed to new CConnectionWait.");
    return 1;
  }
  // Without the lock nothing is registered: the call fails rather than going on unguarded.
  const int error = m_mutexReady ? m_pPrimitives->Lock(&m_mutex) : EINVAL;
  if (error != 0) {
    CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_mutex_lock.");
    return 1;
  }
  const int result = StartLocked(key);
  if (const int unlockError = m_pPrimitives->Unlock(&m_mutex); unlockError != 0)
    CC_LOG_E(m_pLoggingInfo, unlockError, "Failed to pthread_mutex_unlock.");
  return result;
}

int CConnectionController::StartLocked(const std::string& key) {
  auto record = m_waits.find(key);
  if (record == m_waits.end()) {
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
      record = m_waits.emplace(key, created).first;
    } catch (...) {
      CC_LOG_E(m_pLoggingInfo, 1, "Failed to new CConnectionWait.");
      delete created;
      return 1;
    }
  }
  CConnectionWait& wait = *record->second;
  const uint64_t entry = wait.Push() - 1;
  int result = 0;
  if (!wait.Holds(entry))
    result = wait.Wait(entry, m_pPrimitives->NowMs() + m_waitLimitMs, &m_mutex, *m_pPrimitives);
  if (wait.IsConnectionStop()) result = 4;
  FreeWhenIdle(record);  // only after more ends than starts on this port
  return result;
}

void CConnectionController::EndConnection(const char* port, bool stop, int locationId) {
  if (!port || !*port) {
    CC_LOG_E(m_pLoggingInfo, 0, "Invalid Parameter.");
    return;
  }
  std::string key;
  try {
    key = GetPortNameForMac(port, locationId);
  } catch (...) {
    return;
  }
  const int error = m_mutexReady ? m_pPrimitives->Lock(&m_mutex) : EINVAL;
  if (error != 0) {
    CC_LOG_E(m_pLoggingInfo, error, "Failed to pthread_mutex_lock.");
    return;
  }
  EndLocked(key, stop);
  if (const int unlockError = m_pPrimitives->Unlock(&m_mutex); unlockError != 0)
    CC_LOG_E(m_pLoggingInfo, unlockError, "Failed to pthread_mutex_unlock.");
}

void CConnectionController::EndLocked(const std::string& key, bool stop) {
  const auto record = m_waits.find(key);
  if (record == m_waits.end()) return;
  record->second->SetConnectionStop(stop);
  record->second->Fire();
  // With callers still inside the wait, the last of them to leave frees the record.
  FreeWhenIdle(record);
}

void CConnectionController::FreeWhenIdle(std::map<std::string, CConnectionWait*>::iterator record) {
  CConnectionWait* wait = record->second;
  if (wait->WaitingSize() != 0 || wait->Inside() != 0) return;
  wait->ReleaseAll();
  delete wait;
  m_waits.erase(record);
}
