// One worker thread per job, joined under one overall deadline.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/WorkerPass.h"
#include "Logger/LogEntry.h"
#include "running_jobs.h"

namespace velmora::commonutil {
namespace {

time_t monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// The worker threads not yet ended, process-wide.
struct Running {
  std::mutex mutex;
  std::condition_variable ended;
  size_t count = 0;
};

Running& running() {
  static auto* instance = new Running;  // never destroyed: late threads may end after exit began
  return *instance;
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

namespace {

// The thread owns its job: a worker that outlives its pass still has what it runs on.
void* runJob(void* argument) {
  {
    std::unique_ptr<WorkerPass::Job> job(static_cast<WorkerPass::Job*>(argument));
    try {
      (*job)();
    } catch (...) {
      VELMORA_APPLOG_E(0, "worker thread ended by an exception.");
    }
  }
  countJobEnded();
  return nullptr;
}

int startThread(WorkerPass::Job job, pthread_t* thread) {
  auto* owned = new (std::nothrow) WorkerPass::Job(std::move(job));
  if (!owned) return ENOMEM;
  countJobStarted();
  const int error = pthread_create(thread, nullptr, runJob, owned);
  if (error != 0) {
    delete owned;
    countJobEnded();
  }
  return error;
}

}  // namespace

WorkerPass::~WorkerPass() { DetachFrom(waited_); }

int WorkerPass::Start(Job job) {
  try {
    threads_.reserve(threads_.size() + 1);  // the handle must have a place before the thread runs
  } catch (...) {
    return ENOMEM;
  }
  pthread_t thread{};
  const int error = startThread(std::move(job), &thread);
  if (error == 0) threads_.push_back(thread);
  return error;
}

WorkerPass::Outcome WorkerPass::Wait(uint32_t timeoutSeconds) {
  Outcome outcome;
  const time_t start = monotonicSeconds();
  uint64_t remaining = timeoutSeconds;
  while (waited_ < threads_.size()) {
    const int result = CommonUtil::pthread_wait(threads_[waited_], static_cast<uint32_t>(remaining * 1000));
    ++waited_;  // joined, or detached by the wait
    if (result != 0) {
      outcome.allEnded = false;
      outcome.waitResult = result;
      DetachFrom(waited_);
      break;
    }
    const uint64_t spent = static_cast<uint64_t>(monotonicSeconds() - start);
    remaining = spent >= timeoutSeconds ? 0 : timeoutSeconds - spent;
  }
  return outcome;
}

void WorkerPass::DetachFrom(size_t first) {
  for (size_t i = first; i < threads_.size(); ++i) pthread_detach(threads_[i]);
  waited_ = threads_.size();
}

size_t WorkerPass::RunningThreads() {
  std::lock_guard<std::mutex> lock(running().mutex);
  return running().count;
}

bool WorkerPass::WaitForRunningThreads(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(running().mutex);
  return running().ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [] { return running().count == 0; });
}

int StartDetachedThread(WorkerPass::Job job) {
  pthread_t thread{};
  const int error = startThread(std::move(job), &thread);
  if (error == 0) pthread_detach(thread);
  return error;
}

}  // namespace velmora::commonutil
