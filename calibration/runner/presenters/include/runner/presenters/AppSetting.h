#pragma once
// The runner's per-user settings: the media last chosen in its media pop-up, remembered between
// runs in "app_setting.xml" in the per-user resources folder. One instance per process.

#include <mutex>
#include <string>

namespace velmora::runner {

class CAppSetting {
 public:
  // The one instance, made on first use (thread-safe).
  static CAppSetting& sharedAppSetting();
  CAppSetting(const CAppSetting&) = delete;
  CAppSetting& operator=(const CAppSetting&) = delete;

  // Back to the state of a new process: no media, not changed.
  void initSharedInstance();

  std::string latestSelectedMediaID() const;
  // A non-empty value marks the setting changed when it differs from the one it replaces (and
  // unchanged when equal); an empty one leaves the flag as it was.
  void setLatestSelectedMediaID(const std::string& mediaId);
  bool hasLatestSelectedMediaID() const;
  bool changed() const;
  void setChanged(bool changed);
  bool hasChanged() const { return changed(); }

  // A missing file loads nothing and succeeds; an unreadable or malformed one is logged and fails.
  bool loadFromFilePath(const std::string& path);
  // Replaces the file atomically; what a failed load found at the path is kept as "<path>.bad"
  // first, never replaced.
  bool saveToFilePath(const std::string& path);

  // The file's text for a media id. Characters XML reserves are escaped, so any id reads back
  // as it was written; an id without them is written as it stands.
  static std::string fileText(const std::string& mediaId);
  // "app_setting.xml" in the per-user resources folder.
  static std::string defaultFilePath();

 private:
  CAppSetting() = default;
  bool loadPresentFile(const std::string& path);
  bool keepUnreadFileAside(const std::string& path);
  mutable std::mutex mutex_;
  bool changed_ = false;
  std::string latestSelectedMediaID_;
  std::string unreadPath_;  // where the last load found something it could not read
};

}  // namespace velmora::runner
