// The process-wide count of worker jobs not yet ended, and detached worker threads.
#include "running_jobs.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "CommonUtil/RunningJobs.h"
#include "Logger/LogEntry.h"

namespace velmora::commonutil {
namespace {

struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  size_t count = 0;
};

Running& running() {
  static auto* instance = new Running;  // never destroyed: late threads may end after exit began
  return *instance;
}

using Job = std::function<void()>;

// The thread owns its job: a worker that outlives its caller still has what it runs on.
void* runJob(void* argument) {
  {
    std::unique_ptr<Job> job(static_cast<Job*>(argument));
    try {
      (*job)();
    } catch (...) {
      VELMORA_APPLOG_E(0, "worker thread ended by an exception.");
    }
  }
  countJobEnded();
  return nullptr;
}

}  // namespace

void countJobStarted() {
  std::lock_guard<std::mutex> lock(running().mutex);
  ++running().count;
}

void countJobEnded() {
  std::lock_guard<std::mutex> lock(running().mutex);
  --running().count;
  running().ended.notify_all();
}

size_t RunningJobs() {
  std::lock_guard<std::mutex> lock(running().mutex);
  return running().count;
}

bool WaitForRunningJobs(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(running().mutex);
  return running().ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [] { return running().count == 0; });
}

int StartDetachedThread(Job job) {
  auto* owned = new (std::nothrow) Job(std::move(job));
  if (!owned) return ENOMEM;
  countJobStarted();
  pthread_t thread{};
  const int error = pthread_create(&thread, nullptr, runJob, owned);
  if (error != 0) {
    delete owned;
    countJobEnded();
    return error;
  }
  pthread_detach(thread);
  return 0;
}

}  // namespace velmora::commonutil
