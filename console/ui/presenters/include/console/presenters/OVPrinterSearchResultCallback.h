#pragma once
// The search callback of the printer-management presenter. The model calls it on its search
// thread; it never touches the window there: each report is handed to the main thread, where it
// reaches the window only if the window is still attached. Detach() on the main thread therefore
// ends all reporting at once, and Done() tells when the model has made its last call.
#include <atomic>
#include <memory>
#include <mutex>

#include "MngPrinterListModel/MngSearchPrinterList.h"

namespace velmora::console {

class OVPrinterManagementPresenter;
class OVPrinterManagementBasePresenterDelegate;

class OVPrinterSearchResultCallback : public ISearchResultCb {
 public:
  OVPrinterSearchResultCallback();
  ~OVPrinterSearchResultCallback() override;

  void SearchPrinterNotifyCallback() override;
  void SearchPrinterCompleteCallback(int result) override;

  // Main thread only.
  void SetCallbackDelegate(OVPrinterManagementBasePresenterDelegate* delegate);
  void SetPresenter(OVPrinterManagementPresenter* presenter);
  void Detach();

  // A search is about to start (false) or could not start (true).
  void ResetDone(bool done) {
    result_ = done ? 3 : 0;
    completed_ = done;
    done_ = done;
  }
  // The last search's result (ISearchResultCb), once Completed().
  int Result() const { return result_; }
  // The search has ended: its completion call has begun (its last report is on the way).
  bool Completed() const { return completed_; }
  // The model has made its completion call and will not call again.
  bool Done() const { return done_; }
  // Reports that reached a window.
  int Delivered() const { return delivered_; }

 private:
  void Report();

  std::mutex mutex_;
  OVPrinterManagementBasePresenterDelegate* delegate_ = nullptr;
  OVPrinterManagementPresenter* presenter_ = nullptr;
  std::shared_ptr<int> alive_;
  std::atomic<int> result_{0};
  std::atomic<bool> completed_{true};
  std::atomic<bool> done_{true};
  std::atomic<int> delivered_{0};
};

}  // namespace velmora::console
