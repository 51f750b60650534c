#pragma once
// The console's one analytics facade: windows report screens and events to it by numeric tag,
// and it sends the names the service knows. GaManagementLib::getInstance() from the main thread.

#include <map>
#include <string>

#include "GAManagementLib/GaSdkWrapper.h"

enum GA_SCREEN_TAG : int {
  GA_SCREEN_MAIN = 0,
  GA_SCREEN_MAIN_PRINTER_STATUS = 1,
  GA_SCREEN_MAIN_CALIBRATION = 2,
  GA_SCREEN_PRINTER_INFO = 3,
  GA_SCREEN_PRINTER_MNG = 4,
  GA_SCREEN_PRINTER_ADD = 5,
  GA_SCREEN_MAIL_SERVER_SET = 6,
  GA_SCREEN_NOTIFICATION = 7,
  GA_SCREEN_ALARM_SET = 8,
  GA_SCREEN_PROXY_SERVER_SET = 9,
  GA_SCREEN_USER_NOTICE_SET = 10,
  GA_SCREEN_PRINTER_CHECK = 11,
  GA_SCREEN_CALIBRATION = 12,
  GA_SCREEN_CALIBRATION_MONITOR = 13,
  GA_SCREEN_CALIBRATION_SCHEDULE = 14,
  GA_SCREEN_RESIDENT_SERVICE_SET = 15,
  GA_SCREEN_RUNCHECK_CALIBRATION_SCHEDULE = 16,
  GA_SCREEN_APP_SET = 17,
  GA_SCREEN_VERSION_INFO = 18,
};

enum GA_EVENT_NAME_TAG : int {
  GA_EVENT_NAME = 0,
  GA_EVENT_APP_SETTING = 1,
  GA_EVENT_INK_DELIVERY_INFO = 2,
  GA_EVENT_SERVER_CONNECT_CHECK_INFO = 3,
  GA_EVENT_MAIL_NOTIFICATION_INFO = 4,
  GA_EVENT_PUSH_NOTIFICATION_INFO = 5,
  GA_EVENT_CALIBRATION_INFO = 6,
  GA_EVENT_REGISTER_PRINTER = 7,
  GA_EVENT_HELP1_COUNT = 8,
  GA_EVENT_HELP2_COUNT = 9,
  GA_EVENT_PRINTER_INFO_COUNT = 10,
};

enum GA_EVENT_PARAM_TAG : int {
  GA_PARAM_PRINTER_COUNT = 0,
  GA_PARAM_PRINTER_TAB_UPDATE_AUTO = 1,
  GA_PARAM_PRINTER_TAB_CONNECTION = 2,
  GA_PARAM_PRINTER_TAB_WRN_ERR_COUNT = 3,
  GA_PARAM_PRINTER_TAB_STATUS = 4,
  GA_PARAM_PRINTER_TAB_PRODUCT_NAME = 5,
  GA_PARAM_PRINTER_TAB_LOCATION = 6,
  GA_PARAM_PRINTER_TAB_FIRMWARE_VERSION = 7,
  GA_PARAM_PRINTER_TAB_SERIAL_NUMBER = 8,
  GA_PARAM_PRINTER_TAB_MAIL_NOTICE = 9,
  GA_PARAM_ALARM_NOTIFICATION = 10,
  GA_PARAM_ALARM_INK_ERROR = 11,
  GA_PARAM_ALARM_MAINTAINANCE_FULL = 12,
  GA_PARAM_ALARM_OTHER_ERROR = 13,
  GA_PARAM_ALARM_INK_WORNING = 14,
  GA_PARAM_ALARM_MAINTAINANCE_NEAR_FULL = 15,
  GA_PARAM_ALARM_OTHER_WARNING = 16,
  GA_PARAM_IS_RESIDENT = 17,
  GA_PARAM_NOTICE_USER_COUNT = 18,
  GA_PARAM_CALIBRATION_SCHEDULE_PRINTER_COUNT = 19,
  GA_PARAM_SET1_MAIL_NOTIFICATION = 20,
  GA_PARAM_SET2_MAIL_NOTIFICATION = 21,
  GA_PARAM_SET1_MAIL_NOTIFICATION_SCHEDULE = 22,
  GA_PARAM_SET2_MAIL_NOTIFICATION_SCHEDULE = 23,
  GA_PARAM_SET1_MAIL_NOTIFICATION_ERR_WRN = 24,
  GA_PARAM_SET2_MAIL_NOTIFICATION_ERR_WRN = 25,
  GA_PARAM_PUSH_NOTIFICATION_USER_COUNT = 26,
  GA_PARAM_AUTO_DELIVERY_COUNT = 27,
  GA_PARAM_RESULT = 28,
  GA_PARAM_MODEL_NAME = 29,
  GA_PARAM_LANGUAGE = 30,
  GA_PARAM_AREA = 31,
  GA_PARAM_PRINTER_STATUS = 32,
  GA_PARAM_MAIL_NOTIFICATION_INFO_SUMMARY = 33,
  GA_PARAM_TIMING = 34,
  GA_PARAM_MESSAGE = 35,
  GA_PARAM_MEDIA_ID = 36,
  GA_PARAM_INPUT_BIN_ID = 37,
  GA_PARAM_IS_SCHEDULED = 38,
  GA_PARAM_IS_SYNCHRONIZED = 39,
  GA_PARAM_RECOMMEND_RATE = 40,
  GA_PARAM_CONNECT_TYPE = 41,
  GA_PARAM_GUIDE = 42,
  GA_PARAM_TROUBLE = 43,
};

// The names the service receives, indexed by tag.
extern const char* const GA_ScreenName[19];
extern const char* const GA_Event_Name[11];
extern const char* const GA_Event_Param_Name[44];
// Regions where analytics never runs (compared exactly).
extern const char* const notSupportRegion[4];

using GAEventParams = std::map<GA_EVENT_PARAM_TAG, std::string>;
using GAUserProperties = std::map<std::string, std::string>;

class GaManagementLib : public GaSdkWrapper {
 public:
  static GaManagementLib* getInstance();

  int Dispatch() override;
  int Terminate() override;
  ~GaManagementLib() override;

  // Reads the installation settings and initializes with the cache folder, "Orvane", the version.
  virtual int Initialize(const std::string& appVersion, const std::string& appIdentifier);
  // The user's caches folder joined with the application's bundle identifier.
  virtual std::string GetCacheDirPath() const;

  using GaSdkWrapper::Initialize;
  using GaSdkWrapper::SendEvent;
  using GaSdkWrapper::SendScreen;
  using GaSdkWrapper::SetUserProperties;

  int SendScreen(GA_SCREEN_TAG tag);
  int SendEvent(GA_EVENT_NAME_TAG tag, const GAEventParams& parameters);
  // Every entry's text is sent as "printer_registration"; the keys do not choose the name.
  int SetUserProperties(const GAUserProperties& properties);

 private:
  GaManagementLib() = default;
};
