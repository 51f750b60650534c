/*
 * Turns the numeric tags that windows report into the names the service receives and hands them to
 * the base class, which does the sending. Initialization loads the installation settings, passes
 * the collection host and certificates to the analytics framework, and only then starts the base
 * class. Sending, dispatching and ending first look at the inherited stop status, which starts as
 * true. Until a stop check clears it, these calls answer 0 and do nothing, so 0 does not prove
 * that anything was sent.
 */
#include "GAManagementLib/GaManagementLib.h"

#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "statlyn4/statlyn4.h"

// The position in the list is the tag's number, so the order must follow the enum: tag 16 gives
// "RunCheck_CalibrationSchedule". An entry inserted in the middle would rename the screens after
// it.
const char* const GA_ScreenName[19] = {
    "Main",
    "Main_PrinterStatus",
    "Main_Calibration",
    "PrinterInfo",
    "PrinterMng",
    "PrinterAdd",
    "MailServerSet",
    "Notification",
    "AlarmSet",
    "ProxyServerSet",
    "UserNoticeSet",
    "PrinterCheck",
    "Calibration",
    "CalibrationMonitor",
    "CalibrationSchedule",
    "ResidentServiceSet",
    "RunCheck_CalibrationSchedule",
    "AppSet",
    "VersionInfo",
};

const char* const GA_Event_Name[11] = {
    "name",
    "AppSetting",
    "InkDeliveryInfo",
    "ServerConnectCheckInfo",
    "MailNotificationInfo",
    "PushNotificationInfo",
    "CalibrationInfo",
    "RegisterPrinter",
    "Help1Count",
    "Help2Count",
    "PrinterInfoCount",
};

// Passed as parameter keys exactly as spelled here; tag 28 gives "Result".
const char* const GA_Event_Param_Name[44] = {
    "PrinterCount",
    "PrinterTabUpdateAuto",
    "PrinterTabConnection",
    "PrinterTabWrnErrCount",
    "PrinterTabStatus",
    "PrinterTabProductName",
    "PrinterTabLocation",
    "PrinterTabFirmwareVersion",
    "PrinterTabSerialNumber",
    "PrinterTabMailNotice",
    "AlarmNotification",
    "Alarm_InkError",
    "Alarm_MaintainanceFULL",
    "Alarm_OtherError",
    "Alarm_InkWorning",
    "Alarm_MaintainanceNearFULL",
    "Alarm_OtherWarning",
    "IsResident",
    "NoticeUserCount",
    "CalibrationSchedulePrinterCount",
    "Set1MailNotification",
    "Set2MailNotification",
    "Set1MailNotificationSchedule",
    "Set2MailNotificationSchedule",
    "Set1MailNotificationErrWrn",
    "Set2MailNotificationErrWrn",
    "PushNotificationUserCount",
    "AutoDeliveryCount",
    "Result",
    "ModelName",
    "Language",
    "Area",
    "PrinterStatus",
    "MailNotificationInfo_Summary",
    "Timing",
    "Message",
    "MediaID",
    "InputBinID",
    "IsScheduled",
    "IsSynchronized",
    "RecommendRate",
    "ConnectType",
    "Guide",
    "Trouble",
};

const char* const notSupportRegion[4] = {"CN", "IR", "SY", "KP"};

namespace {

constexpr char kAppName[] = "Orvane";
constexpr char kUserPropertyName[] = "printer_registration";

}  // namespace

GaManagementLib* GaManagementLib::getInstance() {
  static GaManagementLib instance;
  return &instance;
}

GaManagementLib::~GaManagementLib() = default;

std::string GaManagementLib::GetCacheDirPath() const {
  return velmora::platform::appendingPathComponent(velmora::platform::cachesDirectory(),
                                                   velmora::platform::mainBundleIdentifierOrExecutableName());
}

int GaManagementLib::Initialize(const std::string& appVersion, const std::string& appIdentifier) {
  // Checked before anything is loaded, so a repeated call leaves the settings and the framework's
  // environment as they are.
  if (m_initialized) return GA_RESULT_ALREADY_INITIALIZED;
  SetInstallationSettings(velmora::gamanagementlib::LoadInstallationSettings());
  // The collection host and the certificates to trust go to the framework; the rest of its
  // environment stays as the application (or a test) set it.
  velmora::analytics::Environment environment = *velmora::analytics::environment();
  // An empty setting is copied too and replaces whatever host the environment held.
  environment.collection.host = m_settings.collectionHost;
  environment.collection.caFile = m_settings.caFile;
  velmora::analytics::setEnvironment(environment);
  return GaSdkWrapper::Initialize(GetCacheDirPath(), kAppName, std::string(), appVersion, std::string(),
                                  appIdentifier);
}

int GaManagementLib::SendScreen(GA_SCREEN_TAG tag) {
  // The enum can hold any int, so the range check guards the array: tag 19 answers 0 without
  // reading past entry 18. A new last screen must move this bound along with the table.
  if (m_stopStatus || tag < 0 || tag > GA_SCREEN_VERSION_INFO) return GA_RESULT_OK;
  return GaSdkWrapper::SendScreen(GA_ScreenName[tag]);
}

int GaManagementLib::SendEvent(GA_EVENT_NAME_TAG tag, const GAEventParams& parameters) {
  if (m_stopStatus || tag < 0 || tag > GA_EVENT_PRINTER_INFO_COUNT) return GA_RESULT_OK;
  std::unique_ptr<CGAParameterBuilder> builder = CreateParam();
  // Without a builder the event is dropped and still answered with 0, unlike user properties,
  // where the base class decides the result.
  if (!builder) return GA_RESULT_OK;
  SetParamString(builder.get(), "name", GA_Event_Name[tag]);
  // The map holds a tag at most once and yields them in ascending order. An unknown tag is skipped
  // and the other parameters still go out.
  for (const auto& [parameter, text] : parameters) {
    if (parameter < 0 || parameter > GA_PARAM_TROUBLE) continue;
    SetParamString(builder.get(), GA_Event_Param_Name[parameter], text.c_str());
  }
  // Ownership of the builder passes to the base class here.
  return GaSdkWrapper::SendEvent(std::move(builder));
}

int GaManagementLib::SetUserProperties(const GAUserProperties& properties) {
  if (m_stopStatus) return GA_RESULT_OK;
  std::unique_ptr<CGAParameterBuilder> builder = CreateParam();
  if (!builder) return GaSdkWrapper::SetUserProperties(nullptr);
  for (const auto& entry : properties) SetParamString(builder.get(), kUserPropertyName, entry.second.c_str());
  return GaSdkWrapper::SetUserProperties(std::move(builder));
}

int GaManagementLib::Dispatch() {
  if (m_stopStatus) return GA_RESULT_OK;
  return GaSdkWrapper::Dispatch();
}

int GaManagementLib::Terminate() {
  // While stopped, the base class's own ending does not run.
  if (m_stopStatus) return GA_RESULT_OK;
  return GaSdkWrapper::Terminate();
}
