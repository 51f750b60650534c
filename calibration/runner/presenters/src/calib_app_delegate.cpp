/*
 * Logs the start and the end of the application and saves the shared setting on the way out. The
 * save goes through runWithRetry without a cancel function, so termination waits for it: when
 * every attempt fails, that is three waits before the closing log line.
 */
#include "runner/calib_app_delegate.h"

#include <calibCommon/logger_proxy.h>

#include "runner/app_setting.h"
#include "runner/retry.h"

CCalibAppDelegate::CCalibAppDelegate(std::string settingPath, std::function<void()> sleepOneSecond)
    : settingPath_(std::move(settingPath)), sleepOneSecond_(std::move(sleepOneSecond)) {}

void CCalibAppDelegate::applicationWillFinishLaunching() {
  CLoggerProxy::infoStartUIWithFile(__FILE__, __LINE__, "%s", "----Quelmir will finish launching----");
}

void CCalibAppDelegate::applicationWillTerminate() {
  CAppSetting& setting = CAppSetting::sharedAppSetting();
  // Nothing is written when no media was ever selected or when the setting has not changed.
  if (setting.hasLatestSelectedMediaID() && setting.hasChanged()) {
    const std::string path = settingPath_.empty() ? CAppSetting::defaultFilePath() : settingPath_;
    // At most four attempts, one second apart.
    velmora::runner::runWithRetry(
        CRetryInfo(3, 1),
        [&](bool& retry) {
          if (!setting.saveToFilePath(path)) {
            CLP_ERROR_LINE("failed to save the app setting.");
            // runWithRetry clears this flag before each attempt, so only a failed save has to set
            // it.
            retry = true;
          }
        },
        nullptr, sleepOneSecond_);
  }
  CLoggerProxy::infoStopUIWithFile(__FILE__, __LINE__, "%s", "----Quelmir will terminate----");
}
