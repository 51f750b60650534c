#include "console/presenters/OVPrinterSearchResultCallback.h"

#include "console/presenters/OVPrinterManagementDelegates.h"
#include "platform/main_thread.h"

namespace velmora::console {

OVPrinterSearchResultCallback::OVPrinterSearchResultCallback() : alive_(std::make_shared<int>(0)) {}

OVPrinterSearchResultCallback::~OVPrinterSearchResultCallback() {
  std::lock_guard<std::mutex> lock(mutex_);
  alive_.reset();
}

void OVPrinterSearchResultCallback::SetCallbackDelegate(OVPrinterManagementBasePresenterDelegate* delegate) {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = delegate;
}

void OVPrinterSearchResultCallback::SetPresenter(OVPrinterManagementPresenter* presenter) {
  std::lock_guard<std::mutex> lock(mutex_);
  presenter_ = presenter;
}

void OVPrinterSearchResultCallback::Detach() {
  std::lock_guard<std::mutex> lock(mutex_);
  delegate_ = nullptr;
  presenter_ = nullptr;
}

void OVPrinterSearchResultCallback::SearchPrinterNotifyCallback() { Report(); }

void OVPrinterSearchResultCallback::SearchPrinterCompleteCallback(int result) {
  result_ = result;
  completed_ = true;  // first: the last report finds the search ended
  Report();
  done_ = true;  // last: the callback may be freed from here on
}

void OVPrinterSearchResultCallback::Report() {
  std::weak_ptr<const void> owner;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!delegate_) return;
    owner = alive_;
  }
  // The window is looked up again on the main thread, where Detach() runs, so a window detached
  // in between is never reached.
  velmora::platform::runOnMainThread(owner, [this] {
    OVPrinterManagementBasePresenterDelegate* delegate;
    OVPrinterManagementPresenter* presenter;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      delegate = delegate_;
      presenter = presenter_;
    }
    if (!delegate) return;
    ++delivered_;
    delegate->updateDisplayWithPrinterManagementPresenter(presenter);
  });
}

}  // namespace velmora::console
