#include "console/presenters/CommunicationCancel.h"

#include <mutex>
#include <shared_mutex>

namespace velmora::console {

namespace {

// A check in progress holds it shared; installing a checker waits for those checks, so that the
// owner of the checker it replaces (a presenter that is going) is never reached after it went.
std::shared_mutex& checking() {
  static auto* const mutex = new std::shared_mutex;  // never destroyed: late workers may check at exit
  return *mutex;
}

}  // namespace

std::atomic<CCommunicationCancel::Checker> CCommunicationCancel::CancelStatusChecker{nullptr};
std::atomic<void*> CCommunicationCancel::pCancelCallbackParameter{nullptr};

int CCommunicationCancel::cbCommunicationCancel(void* parameter) {
  const std::shared_lock lock(checking());
  // A request keeps the parameter installed when it started. Once that owner has gone, what it
  // started ends: answered without its checker, which would reach the owner that went.
  if (parameter && parameter != pCancelCallbackParameter.load()) return 1;
  const Checker checker = CancelStatusChecker.load();
  return checker ? checker(parameter) : 0;
}

void CCommunicationCancel::SetCancelStatusChecker(Checker checker, void* parameter) {
  const std::unique_lock lock(checking());
  pCancelCallbackParameter.store(parameter);
  CancelStatusChecker.store(checker);
}

void* CCommunicationCancel::GetCancelCallbackParameter() { return pCancelCallbackParameter.load(); }

}  // namespace velmora::console
