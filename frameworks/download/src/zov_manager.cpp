#include <system_error>

#include "session.h"

ZOVManager::ZOVManager() : ZOVManager(ZOVSessionSettings{}) {}

ZOVManager::ZOVManager(ZOVSessionSettings settings)
    : session_(std::make_shared<Session>(std::move(settings))) {}

ZOVManager::~ZOVManager() {
  session_->cancelled = true;
  {
    std::lock_guard lock(session_->delegateMutex);
    session_->delegate = nullptr;
  }
  std::lock_guard lock(session_->threadMutex);
  if (!session_->thread.joinable()) return;
  if (session_->thread.get_id() == std::this_thread::get_id())
    session_->thread.detach();  // released from a delegate message: the thread ends by itself
  else
    session_->thread.join();
}

void ZOVManager::setDelegate(ZOVDelegate* delegate) {
  std::lock_guard lock(session_->delegateMutex);
  session_->delegate = delegate;
}

void ZOVManager::startDownloading(const std::string& url, const std::string& destPath) {
  std::lock_guard lock(session_->threadMutex);
  const bool again = session_->started.exchange(true);
  ZOVError error;
  std::string destination;
  const bool usable = !again && velmora::download::destinationFor(url, destPath, destination, error);
  if (again) error = {"URL", -1, "a download manager serves one download"};
  // Even a refusal reaches the delegate on the download's own thread, as every message does.
  auto run = [session = session_, url, destination, usable, error] {
    if (usable)
      velmora::download::runDownload(*session, url, destination);
    else
      session->tell(&ZOVDelegate::showURLError, error);
  };
  try {
    if (again) {
      std::thread(run).detach();
      return;
    }
    session_->thread = std::thread(run);
  } catch (const std::system_error&) {
    session_->tell(&ZOVDelegate::showURLError, ZOVError{"URL", -1, "cannot start the download"});
  }
}

void ZOVManager::cancelDownloading() { session_->cancelled = true; }

void ZOVManager::cancelProgress() {
  // Held from the cancel on, so that the download's own message about it comes after cancelledAuth.
  std::lock_guard lock(session_->delegateMutex);
  cancelDownloading();
  session_->tell(&ZOVDelegate::cancelledAuth);
}
