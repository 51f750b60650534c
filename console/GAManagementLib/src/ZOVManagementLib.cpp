/*
 * Makes a blocking call out of the asynchronous download of ZOVManager. startDownload starts the
 * transfer and sleeps on a condition variable until a delegate callback or the timeout wakes it.
 * The callbacks and the waiting caller share three flags guarded by m_mutex.
 */
#include "GAManagementLib/ZOVManagementLib.h"

#include <sys/stat.h>

#include <chrono>

ZOVManagementLib::ZOVManagementLib(const std::string& caFile, uint64_t maxBytes) {
  m_delegate.finishedDownloading = [this] { finishedDownloading(); };
  m_delegate.showURLError = [this](const ZOVError& error) { showURLError(&error); };
  ZOVSessionSettings settings;
  settings.caFile = caFile;
  settings.maxBytes = maxBytes;  // bounds the bytes written, whatever length the server announces
  m_zovManager = std::make_unique<ZOVManager>(settings);
  m_zovManager->setDelegate(&m_delegate);
}

ZOVManagementLib::~ZOVManagementLib() {
  // Once setDelegate returns no message reaches this object any more; the manager's destructor
  // then cancels and waits for its thread.
  m_zovManager->setDelegate(nullptr);
  m_zovManager.reset();
}

void ZOVManagementLib::finishedDownloading() {
  std::lock_guard lock(m_mutex);
  m_isDownloading = false;
  m_finishedDownload = true;
  m_changed.notify_all();
}

// A null error ends the wait without setting the error flag; startDownload still fails then,
// because m_finishedDownload is false.
void ZOVManagementLib::showURLError(const ZOVError* error) {
  std::lock_guard lock(m_mutex);
  m_isDownloading = false;
  if (error) m_isDownloadError = true;
  m_changed.notify_all();
}

int ZOVManagementLib::startDownload(const std::string& url, const std::string& destPath, double timeOut) {
  {
    // The flags are reset before the transfer starts, so a callback that comes at once is not
    // overwritten.
    std::lock_guard lock(m_mutex);
    m_isDownloadError = false;
    m_finishedDownload = false;
    m_isDownloading = true;
  }
  m_zovManager->startDownloading(url, destPath);
  std::unique_lock lock(m_mutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeOut);
  if (!m_changed.wait_until(lock, deadline, [this] { return !m_isDownloading; })) {
    // Unlocked before the cancel, since a callback still under way may need m_mutex to finish.
    lock.unlock();
    m_zovManager->cancelDownloading();
    return 1;
  }
  if (m_isDownloadError) return 1;
  struct stat st {};
  return m_finishedDownload && ::stat(destPath.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 0 : 1;
}
