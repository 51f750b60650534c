// One worker thread per job, joined under one overall deadline.
#include <cerrno>
#include <ctime>
#include <memory>
#include <new>
#include <utility>

#include "CommonUtil/CommonUtil.h"
#include "CommonUtil/WorkerPass.h"
#include "Logger/LogEntry.h"

namespace velmora::commonutil {
namespace {

time_t monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec;
}

// The thread owns its job: a worker that outlives its pass still has what it runs on.
void* runJob(void* argument) {
  std::unique_ptr<WorkerPass::Job> job(static_cast<WorkerPass::Job*>(argument));
  try {
    (*job)();
  } catch (...) {
    VELMORA_APPLOG_E(0, "worker thread ended by an exception.");
  }
  return nullptr;
}

int startThread(WorkerPass::Job job, pthread_t* thread) {
  auto* owned = new (std::nothrow) WorkerPass::Job(std::move(job));
  if (!owned) return ENOMEM;
  const int error = pthread_create(thread, nullptr, runJob, owned);
  if (error != 0) delete owned;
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

int StartDetachedThread(WorkerPass::Job job) {
  pthread_t thread{};
  const int error = startThread(std::move(job), &thread);
  if (error == 0) pthread_detach(thread);
  return error;
}

}  // namespace velmora::commonutil
