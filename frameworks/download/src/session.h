#pragma once
// The state of one manager's download, shared with the thread that runs it, so that thread
// may outlive the manager by a moment.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "zov/ZOVManager.h"

struct ZOVManager::Session {
  explicit Session(ZOVSessionSettings s) : settings(std::move(s)) {}

  // Sends one message when a delegate is set and answers it; false otherwise.
  template <class Member, class... Args>
  bool tell(Member ZOVDelegate::*message, Args&&... args) {
    std::lock_guard lock(delegateMutex);
    if (!delegate || !(delegate->*message)) return false;
    (delegate->*message)(std::forward<Args>(args)...);
    return true;
  }

  const ZOVSessionSettings settings;
  std::recursive_mutex delegateMutex;  // held while a message is delivered
  ZOVDelegate* delegate = nullptr;
  std::atomic<bool> cancelled{false};
  std::atomic<bool> started{false};  // a manager serves one download
  int64_t expectedContentSize = 0;   // this manager's own, on the download thread
  bool firstTime = false;
  std::mutex threadMutex;
  std::thread thread;
};

namespace velmora::download {

// Runs the download on the calling thread (the session's own) and delivers every message.
void runDownload(ZOVManager::Session& session, const std::string& url, const std::string& destination);

// The destination for destPath: a folder gets the URL's last path component (without query or
// fragment); "", ".", ".." and names with "/" are refused with error set.
bool destinationFor(const std::string& url, const std::string& destPath, std::string& destination,
                    ZOVError& error);

}  // namespace velmora::download
