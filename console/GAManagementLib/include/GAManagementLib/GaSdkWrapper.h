#pragma once
// The console's facade over the analytics framework: whether analytics may run at all (region,
// the maker's stop conditions, the operator's consent for this version), the consent record, the
// names the service receives for the console's numeric tags, cleaned parameter values, sending,
// dispatching and ending. Main thread only.
//
// Results: 0 done; 1 the framework made no object (tracker, builder); 2 a required argument is
// missing; 3 not initialized, or no tracker for a send; 4 already initialized; 5 the consent record
// could not be written; 7 no consent record stored.

#include <cstdint>
#include <memory>
#include <string>

#include "GAManagementLib/InstallationSettings.h"

class CGAParameterBuilder;

enum GA_AGREEMENT_STATUS : int32_t {
  GA_AGREEMENT_NONE = 0,
  GA_AGREEMENT_AGREE = 1,
  GA_AGREEMENT_DISAGREE = 2,
};

enum GA_RESULT : int {
  GA_RESULT_OK = 0,
  GA_RESULT_NO_OBJECT = 1,
  GA_RESULT_MISSING_ARGUMENT = 2,
  GA_RESULT_NOT_INITIALIZED = 3,
  GA_RESULT_ALREADY_INITIALIZED = 4,
  GA_RESULT_SAVE_FAILED = 5,
  GA_RESULT_NO_RECORD = 7,
};

// User-defaults keys of the consent record.
inline constexpr char SETTING_KEY_LICENSE_AGREEMENT[] = "GoogleAnalyticsLicenseAgreement";
inline constexpr char SETTING_KEY_AGREEMENT_APP_VERSION[] = "GoogleAnalyticsAgreementVersion";

// A parameter value keeps at most this many bytes, then only the printable ASCII ones.
inline constexpr size_t GA_PARAM_VALUE_MAX_BYTES = 100;

// The bytes 32 to 126 of text, in order.
std::string RemoveNonASCII(const std::string& text);

class GaSdkWrapper {
 public:
  GaSdkWrapper() = default;
  GaSdkWrapper(const GaSdkWrapper&) = delete;
  GaSdkWrapper& operator=(const GaSdkWrapper&) = delete;

  // 4 already initialized, 2 without cache folder or application name, 1 without tracker, else 0.
  virtual int Initialize(const std::string& cacheFolder, const std::string& appName, const std::string& id,
                         const std::string& version, const std::string& installer,
                         const std::string& appIdentifier);
  virtual int SetLicenseAgreement(bool agree);
  virtual int GetLicenseAgreement(GA_AGREEMENT_STATUS& status) const;
  // Region supported and initialized: the consent item of the Help menu is offered.
  virtual bool isEnableGAFunction();
  virtual bool isEmergencyStopStatus() const { return m_stopStatus; }
  virtual int SetUserProperties(std::unique_ptr<CGAParameterBuilder> builder);
  virtual int SendScreen(const char* name);
  virtual int SendEvent(std::unique_ptr<CGAParameterBuilder> builder);
  virtual int Dispatch();
  virtual int Terminate();
  virtual ~GaSdkWrapper();

  virtual bool isLicenceAgreement();
  virtual int LoadLicenceAgreement(bool& agreed, std::string& version) const;
  virtual int SaveLicenceAgreement(bool agree);
  virtual bool isSupportRegion();
  // Runs the stop-condition check, keeps its answer as the stop status and answers it.
  virtual bool isEmergencyStop(const std::string& identifier);
  virtual std::unique_ptr<CGAParameterBuilder> CreateParam() const;
  virtual int SetParamString(CGAParameterBuilder* builder, const char* key, const char* value) const;

  // The measurement id, API secret and hosts the facade works with; set before Initialize.
  void SetInstallationSettings(const velmora::gamanagementlib::InstallationSettings& settings) {
    m_settings = settings;
  }
  bool isInitialized() const { return m_initialized; }
  GA_AGREEMENT_STATUS agreementStatus() const { return m_agreementStatus; }

 protected:
  bool m_initialized = false;
  std::string m_cacheFolder;
  std::string m_appVersion;
  std::string m_appIdentifier;
  bool m_regionChecked = false;
  bool m_regionSupported = false;
  GA_AGREEMENT_STATUS m_agreementStatus = GA_AGREEMENT_NONE;
  // Stopped until the stop check has run and found no matching condition.
  bool m_stopStatus = true;
  velmora::gamanagementlib::InstallationSettings m_settings;
};
