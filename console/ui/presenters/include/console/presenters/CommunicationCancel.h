#pragma once
// The console's one cancel check: every printer request of the models receives cbCommunicationCancel
// with GetCancelCallbackParameter(); the main presenter installs what it answers.
#include <atomic>

namespace velmora::console {

class CCommunicationCancel {
 public:
  using Checker = int (*)(void* parameter);

  // What the installed checker answers for the parameter (non-zero: cancel); 0 when none is
  // installed. 1 for a parameter other than the installed one: its owner has gone, and what it
  // started is cancelled.
  static int cbCommunicationCancel(void* parameter);
  static void SetCancelStatusChecker(Checker checker, void* parameter);
  static void* GetCancelCallbackParameter();

 private:
  // Read on worker threads and inside plug-in calls while the main thread may install them.
  static std::atomic<Checker> CancelStatusChecker;
  static std::atomic<void*> pCancelCallbackParameter;
};

}  // namespace velmora::console
