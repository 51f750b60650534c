#pragma once
// The queue of one port key. Every operation is called with the controller's mutex held.

#include <pthread.h>

#include <cstdint>

#include "Logger/LogEntry.h"
#include "PrinterDeviceAccess/ConnectionController.h"

class CConnectionWait {
 public:
  explicit CConnectionWait(const LoggingInfo* loggingInfo) : m_pLoggingInfo(loggingInfo) {}
  ~CConnectionWait() { ReleaseAll(); }
  CConnectionWait(const CConnectionWait&) = delete;
  CConnectionWait& operator=(const CConnectionWait&) = delete;

  // Creates the condition on the monotonic clock; 0 or the platform's error number.
  int Init();

  // Takes the next entry; the number of entries taken so far (the caller's entry is one less).
  uint64_t Push() { return ++m_taken; }
  // Waits until entry holds the port: 0 its turn came, 2 the deadline passed first, 1 the wait
  // failed. Counts the caller as inside the wait meanwhile.
  int Wait(uint64_t entry, uint64_t deadlineMs, pthread_mutex_t* mutex,
           velmora::printerdeviceaccess::ConnectionPrimitives& primitives);
  // Releases the oldest unreleased entry, if any, and wakes the waiters.
  void Fire();
  uint64_t WaitingSize() const { return m_taken - m_released; }
  bool Holds(uint64_t entry) const { return m_released >= entry; }
  uint32_t Inside() const { return m_inside; }
  // Frees the wake-up resources.
  void ReleaseAll();

  bool IsConnectionStop() const { return m_stop; }
  void SetConnectionStop(bool stop) { m_stop = stop; }

 private:
  // One timed wait: 0 woken, 1 limit passed, 3 failure (error number in *error).
  int WaitCond(pthread_mutex_t* mutex, uint64_t deadlineMs,
               velmora::printerdeviceaccess::ConnectionPrimitives& primitives, int* error);

  bool m_stop = false;
  uint64_t m_taken = 0;
  uint64_t m_released = 0;
  uint32_t m_inside = 0;
  pthread_cond_t m_condition;
  bool m_conditionReady = false;
  const LoggingInfo* m_pLoggingInfo;
};
