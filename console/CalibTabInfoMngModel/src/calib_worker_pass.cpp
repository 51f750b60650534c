/*
 * Runs each job on its own thread and joins the threads in start order until a shared deadline
 * passes. Start moves the job to the heap, and runJob takes it over and frees it afterwards.
 * waited_ marks the first thread neither joined nor detached, so Wait and the destructor do not
 * handle a thread twice.
 */
#include "calib_worker_pass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>

#include "CommonUtil/CommonUtil.h"

namespace {

void* runJob(void* argument) {
  std::unique_ptr<CalibWorkerPass::Job> job(static_cast<CalibWorkerPass::Job*>(argument));
  (*job)();
  return nullptr;
}

}  // namespace

CalibWorkerPass::~CalibWorkerPass() {
  for (size_t i = waited_; i < threads_.size(); ++i) pthread_detach(threads_[i]);
}

int CalibWorkerPass::Start(Job job) {
  auto* heapJob = new (std::nothrow) Job(std::move(job));
  if (!heapJob) return ENOMEM;
  // Room is reserved before the thread exists, because a push_back that threw afterwards would
  // lose the handle of a running thread.
  try {
    threads_.reserve(threads_.size() + 1);
  } catch (const std::bad_alloc&) {
    delete heapJob;
    return ENOMEM;
  }
  pthread_t thread;
  if (const int error = pthread_create(&thread, nullptr, &runJob, heapJob)) {
    delete heapJob;
    return error;
  }
  threads_.push_back(thread);
  return 0;
}

CalibWorkerPass::Outcome CalibWorkerPass::Wait(uint32_t timeoutSeconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  Outcome outcome;
  while (waited_ < threads_.size()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const uint32_t budget = static_cast<uint32_t>(std::clamp<long long>(left, 0, UINT32_MAX));
    const int result = CommonUtil::pthread_wait(threads_[waited_], budget);  // detaches on a time-out
    ++waited_;
    if (result != 0) {
      outcome = {false, result};
      break;
    }
  }
  for (; waited_ < threads_.size(); ++waited_) pthread_detach(threads_[waited_]);
  return outcome;
}
