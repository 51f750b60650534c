#pragma once
// The download framework ZOV: downloads one URL to a local file and tells an optional delegate
// about the progress and the outcome. Delegate messages arrive one at a time on the download's
// own thread, never on the caller's; only cancelProgress tells cancelledAuth itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#define ZOV_EXPORT __attribute__((visibility("default")))

// What went wrong: "URL" for the transfer (codes as the platform's URL errors: -999 cancelled,
// -1012 authentication cancelled, -1001 timed out, -1000 bad URL, -1103 larger than allowed, ...),
// "HTTP" for an answer outside 2xx (the code is the status), "File" for the destination (the code
// is errno).
struct ZOVError {
  std::string domain;
  long code = 0;
  std::string description;
};

inline constexpr long kZOVErrorCancelled = -999;
inline constexpr long kZOVErrorUserCancelledAuthentication = -1012;

// Every message is optional: an empty one is a message the delegate does not answer.
struct ZOVDelegate {
  std::function<void(int64_t expectedBytes)> startProgress;        // negative: no length announced
  std::function<void(uint64_t bytesWritten)> updateProgressIndex;  // each later block, with a length
  std::function<void()> finishedDownloading;
  std::function<void()> downloadCancelled;
  std::function<void()> cancelledAuth;
  std::function<void(const ZOVError&)> showURLError;
};

inline constexpr long kZOVErrorDataLengthExceedsMaximum = -1103;

struct ZOVSessionSettings {
  std::string caFile;  // certificates to trust for HTTPS; empty: the system's store
  double connectTimeoutSeconds = 60;
  double idleTimeoutSeconds = 60;    // the transfer fails when nothing arrives for this long
  double totalTimeoutSeconds = 600;  // and when it takes longer than this as a whole
  // A larger answer fails (-1103) whatever length the server announces, or none; 0: no limit.
  uint64_t maxBytes = 0;
};

class ZOV_EXPORT ZOVManager {
 public:
  ZOVManager();
  explicit ZOVManager(ZOVSessionSettings settings);
  // Cancels a running download and waits for its thread (unless called from it).
  ~ZOVManager();
  ZOVManager(const ZOVManager&) = delete;
  ZOVManager& operator=(const ZOVManager&) = delete;

  // Not owned: the delegate must outlive the download or be unset first. Once this returns, no
  // message is being delivered to the previous delegate (other than from the caller's own thread).
  void setDelegate(ZOVDelegate* delegate);

  // Starts downloading url into destPath; a folder receives the URL's last path component. The
  // file is moved into place only after a complete 2xx answer. One download per manager.
  void startDownloading(const std::string& url, const std::string& destPath);
  void cancelDownloading();
  // Cancels, then tells the delegate cancelledAuth on the calling thread, before the download
  // tells its cancellation.
  void cancelProgress();

  struct Session;

 private:
  std::shared_ptr<Session> session_;
};
