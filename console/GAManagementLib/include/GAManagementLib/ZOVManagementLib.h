#pragma once
// One synchronous download through the download framework: starts it, waits for its outcome up to
// a time-out and cancels it when the time is up. The framework reports on its own thread; the
// waiting thread reads what it reported under a lock.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "zov/ZOVManager.h"

class ZOVManagementLib {
 public:
  // caFile: certificates to trust for HTTPS (empty: the system's store); maxBytes: a larger
  // answer counts as an error, whatever length the server announces.
  ZOVManagementLib(const std::string& caFile, uint64_t maxBytes);
  ~ZOVManagementLib();
  ZOVManagementLib(const ZOVManagementLib&) = delete;
  ZOVManagementLib& operator=(const ZOVManagementLib&) = delete;

  // 0 when the file arrived at destPath within timeOut seconds; 1 otherwise.
  int startDownload(const std::string& url, const std::string& destPath, double timeOut);

  // The framework's messages.
  void finishedDownloading();
  void showURLError(const ZOVError* error);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_isDownloading = false;
  bool m_finishedDownload = false;
  bool m_isDownloadError = false;
  ZOVDelegate m_delegate;
  std::unique_ptr<ZOVManager> m_zovManager;
};
