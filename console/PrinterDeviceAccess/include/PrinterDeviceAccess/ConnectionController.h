#pragma once
// Per-port serialisation of device operations inside one console process. A printer answers one
// command conversation at a time: before its plug-in call every device operation takes its turn
// with StartConnection and afterwards, whatever happened, gives it back with EndConnection, both on
// the same thread. Turns are granted first come, first served per port key; each wait is limited
// (600 s); an operation that ended with a transport failure (stop = true) makes every operation
// still queued on that port, and every one that joins before the queue empties, get 4 in turn.
//
// StartConnection: 0 the caller holds the port; 1 failure (no port record, the lock or the wait
// failed); 2 the limit passed before the turn came; 3 a null or empty port (nothing registered);
// 4 the port's stop flag was set when the wait ended. After 1 (except when no record could be
// made), 2 and 4 the caller's entry stays registered and EndConnection must still be called once.

#include <pthread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Logger/LogEntry.h"

namespace velmora::printerdeviceaccess {

// The clock and primitives the controller waits with: by default the monotonic clock and the
// pthread calls. Tests put in a clock they move by hand, or a lock that fails.
class ConnectionPrimitives {
 public:
  virtual ~ConnectionPrimitives() = default;
  // Milliseconds of a monotonic clock.
  virtual uint64_t NowMs() const;
  // 0 or the platform's error number.
  virtual int Lock(pthread_mutex_t* mutex);
  virtual int Unlock(pthread_mutex_t* mutex);
  // One wait on a condition made for CLOCK_MONOTONIC, with mutex held, until it is woken or NowMs()
  // reaches deadlineMs: 0 woken (also spuriously), ETIMEDOUT, or another error number.
  virtual int TimedWait(pthread_cond_t* condition, pthread_mutex_t* mutex, uint64_t deadlineMs);

  static ConnectionPrimitives& Default();
};

inline constexpr uint32_t kConnectionWaitLimitMs = 600000;

}  // namespace velmora::printerdeviceaccess

// The port key: the port name unchanged, except the exact text "USB", which becomes "USB" followed
// by the location id as a signed decimal number.
std::string GetPortNameForMac(const char* port, int locationId);

class CConnectionController {
 public:
  explicit CConnectionController(const LoggingInfo* loggingInfo);
  // With another wait limit and primitives (tests); the primitives must outlive every controller
  // that shares these port turns.
  CConnectionController(const LoggingInfo* loggingInfo, uint32_t waitLimitMs,
                        velmora::printerdeviceaccess::ConnectionPrimitives& primitives);
  // The port turns end with the last controller that shares them, when no operation can be
  // registered any more.
  ~CConnectionController();
  CConnectionController(const CConnectionController&) = delete;
  CConnectionController& operator=(const CConnectionController&) = delete;

  // Another controller over the same port turns, which keeps them while it lives, with the copy of
  // the logging descriptor they log through: what a worker holds that may outlive this
  // controller's owner.
  std::shared_ptr<CConnectionController> Share() const;

  int StartConnection(const char* port, int locationId);
  // Gives back one turn on the port (the oldest entry) and records whether the ended operation
  // failed in transport. A port without a record is left alone.
  void EndConnection(const char* port, bool stop, int locationId);

 private:
  struct Turns;
  explicit CConnectionController(std::shared_ptr<Turns> turns);

  std::shared_ptr<Turns> m_turns;
};

// A share of the controller, or none without one.
inline std::shared_ptr<CConnectionController> shareController(const CConnectionController* controller) {
  return controller ? controller->Share() : nullptr;
}
