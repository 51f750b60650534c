/*
 * Logs the start and end of the application and, at the end, writes the latest media id to the
 * setting file, when there is an id and it has changed.
 */
#include "runner/presenters/CalibAppDelegate.h"

#include <calibCommon/logger_proxy.h>
#include <calibCtrl/retry.h>

#include "runner/presenters/AppSetting.h"

namespace velmora::runner {

CCalibAppDelegate::CCalibAppDelegate(std::string settingPath) : settingPath_(std::move(settingPath)) {}

void CCalibAppDelegate::applicationWillFinishLaunching() {
  CLoggerProxy::infoStartUIWithFile(__FILE__, __LINE__, "%s", "----Quelmir will finish launching----");
}

void CCalibAppDelegate::applicationWillTerminate() {
  CAppSetting& setting = CAppSetting::sharedAppSetting();
  if (setting.hasLatestSelectedMediaID() && setting.hasChanged()) {
    const std::string path = settingPath_.empty() ? CAppSetting::defaultFilePath() : settingPath_;
    // At most four attempts, one second apart.
    CRetry(CRetryInfo(3, 1)).start([&](bool& again) {
      // A failed save asks for another attempt, so a file that stays unwritable holds up the
      // termination for about three seconds of waiting before it goes on.
      if (!setting.saveToFilePath(path)) {
        CLP_ERROR_LINE("failed to save the app setting.");
        again = true;
      }
    });
  }
  CLoggerProxy::infoStopUIWithFile(__FILE__, __LINE__, "%s", "----Quelmir will terminate----");
}

}  // namespace velmora::runner
