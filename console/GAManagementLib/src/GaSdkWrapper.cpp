/*
 * Decides whether usage analytics may run for an application and forwards its calls to the shared
 * CGAServiceManager. Initialize combines the region, the downloaded stop conditions and the stored
 * consent into an opt-out flag, configures the manager and asks for a tracker. The methods that
 * read or change consent, build parameters or send refuse to work until Initialize has succeeded.
 * The region verdict, stop status and agreement status are kept in members, so later calls reuse
 * them. The send methods ask the manager for a tracker at each call instead of holding one.
 */
#include "GAManagementLib/GaSdkWrapper.h"

#include <cstring>
#include <optional>

#include "GAManagementLib/GaManagementLib.h"
#include "GAManagementLib/GaSdkWrapperUtility.h"
#include "platform/folders.h"
#include "platform/user_defaults.h"
#include "statlyn4/statlyn4.h"

namespace {

constexpr double kSampleRate = 100.0;
constexpr double kDispatchIntervalSeconds = 10.0;
constexpr double kDispatchWaitSeconds = 1000.0;
constexpr char kUnknownRegion[] = "unknownRegion";

// Turns an empty setting into nullopt, so the tracker call receives an absent value rather than an
// empty string.
std::optional<std::string> given(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

// Keeps bytes 32 to 126 and drops the others one by one. Both bytes of a two-byte UTF-8 letter
// fall outside the range, so an accented letter disappears whole and leaves no stray byte.
std::string RemoveNonASCII(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte <= 126) out.push_back(c);
  }
  return out;
}

GaSdkWrapper::~GaSdkWrapper() = default;

int GaSdkWrapper::Initialize(const std::string& cacheFolder, const std::string& appName,
                             const std::string& /*id*/, const std::string& version,
                             const std::string& /*installer*/, const std::string& appIdentifier) {
  // Only a successful call blocks later ones. After a failure the call may be repeated, though a
  // region verdict that was already cached stays.
  if (m_initialized) return GA_RESULT_ALREADY_INITIALIZED;
  if (cacheFolder.empty() || appName.empty()) return GA_RESULT_MISSING_ARGUMENT;
  // These members must be set before the checks below: the stop check downloads into
  // m_cacheFolder, and both the stop and the consent check compare against m_appVersion.
  m_cacheFolder = cacheFolder;
  m_appVersion = version;
  m_appIdentifier = appIdentifier;

  // The stop check runs only where analytics may run at all; elsewhere the status stays "stopped".
  const bool region = isSupportRegion();
  const bool stopped = region ? isEmergencyStop(appIdentifier) : true;
  // Runs whatever the region and stop results are, because it also loads m_agreementStatus, which
  // setAgreement reads below.
  const bool agreed = isLicenceAgreement();
  // Sending starts only when all three hold. In JP with no stop but no stored answer, agreed is
  // false and optOut becomes true.
  const bool optOut = !(region && !stopped && agreed);

  CGAServiceManager& manager = CGAServiceManager::getInstance();
  manager.setCustomCachesDir(m_cacheFolder);
  manager.initAppInfo(appName, std::nullopt, version, std::nullopt);
  manager.setOptOut(optOut);
  if (optOut) manager.clean();
  manager.setAgreement(m_agreementStatus == GA_AGREEMENT_AGREE);

  std::shared_ptr<CGATracker> tracker =
      manager.newTracker(given(m_settings.apiSecret), given(m_settings.measurementId), std::nullopt, false);
  // Leaves before m_initialized is set, so the guarded methods keep refusing. The settings already
  // made on the manager remain.
  if (!tracker) return GA_RESULT_NO_OBJECT;
  tracker->setSampleRate(kSampleRate);
  manager.setDispatchInterval(kDispatchIntervalSeconds);
  m_initialized = true;
  return GA_RESULT_OK;
}

// Stop status and consent play no part here, so the result can be true while sending is opted out.
// Calling it before Initialize already fixes the region verdict.
bool GaSdkWrapper::isEnableGAFunction() { return isSupportRegion() && m_initialized; }

// Works out the verdict once per object, so a later change of region goes unnoticed. An absent or
// empty region becomes kUnknownRegion and counts as unsupported. The comparison with
// notSupportRegion is case-sensitive.
bool GaSdkWrapper::isSupportRegion() {
  if (m_regionChecked) return m_regionSupported;
  std::optional<std::string> region;
  CGAServiceManager::getInstance().getRegion(region);
  const std::string code = region && !region->empty() ? *region : kUnknownRegion;
  bool supported = code != kUnknownRegion;
  for (const char* excluded : notSupportRegion)
    if (code == excluded) supported = false;
  m_regionSupported = supported;
  m_regionChecked = true;
  return m_regionSupported;
}

// Fails towards stopping: the result is true from the outset, and only a file that was downloaded,
// parsed and found to match no condition makes it false. An empty URL, a folder that cannot be
// made, a failed download or a failed parse leaves reporting stopped.
bool GaSdkWrapper::isEmergencyStop(const std::string& /*identifier*/) {
  bool stop = true;
  std::string file;
  const std::string url = velmora::gamanagementlib::StopConditionUrl(m_settings);
  if (!url.empty() && velmora::platform::createDirectories(m_cacheFolder) &&
      GaSdkWrapperUtility::DownloadEmergencyFile(
          url, m_cacheFolder, GaSdkWrapperUtility::kStopConditionFileName, file, m_settings.caFile) == 0) {
    bool allStops = false;
    std::vector<StopCondition> conditions;
    if (GaSdkWrapperUtility::ParseEmergencyXML(file, allStops, &conditions)) {
      std::optional<std::string> region;
      CGAServiceManager::getInstance().getRegion(region);
      stop = GaSdkWrapperUtility::MatchStopConditions(allStops, conditions, region.value_or(kUnknownRegion),
                                                      m_appVersion);
    }
    ::remove(file.c_str());
  }
  // SetLicenseAgreement reads this later, so an answer given during the session needs no second
  // download.
  m_stopStatus = stop;
  return stop;
}

// A stored answer counts only if its version equals m_appVersion exactly. Consent saved under
// 1.2.0 leaves the status untouched when 1.3.0 runs.
bool GaSdkWrapper::isLicenceAgreement() {
  bool agreed = false;
  std::string version;
  if (LoadLicenceAgreement(agreed, version) == GA_RESULT_OK && version == m_appVersion)
    m_agreementStatus = agreed ? GA_AGREEMENT_AGREE : GA_AGREEMENT_DISAGREE;
  return m_agreementStatus == GA_AGREEMENT_AGREE;
}

// Both outputs are reset first, so a caller that gets GA_RESULT_NO_RECORD sees false and an empty
// version. An answer without a version is no record, since it cannot be tied to a release.
int GaSdkWrapper::LoadLicenceAgreement(bool& agreed, std::string& version) const {
  agreed = false;
  version.clear();
  const velmora::platform::UserDefaults defaults;
  const std::optional<bool> storedAnswer = defaults.boolean(SETTING_KEY_LICENSE_AGREEMENT);
  const std::optional<std::string> storedVersion = defaults.string(SETTING_KEY_AGREEMENT_APP_VERSION);
  if (!storedAnswer || !storedVersion) return GA_RESULT_NO_RECORD;
  agreed = *storedAnswer;
  version = *storedVersion;
  return GA_RESULT_OK;
}

int GaSdkWrapper::SaveLicenceAgreement(bool agree) {
  velmora::platform::UserDefaults defaults;
  // The version is written only after the answer was stored, because && ends at the first failure.
  const bool saved = defaults.setBoolean(SETTING_KEY_LICENSE_AGREEMENT, agree) &&
                     defaults.setString(SETTING_KEY_AGREEMENT_APP_VERSION, m_appVersion);
  return saved ? GA_RESULT_OK : GA_RESULT_SAVE_FAILED;
}

int GaSdkWrapper::SetLicenseAgreement(bool agree) {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  CGAServiceManager& manager = CGAServiceManager::getInstance();
  if (m_stopStatus) {
    // Reporting is stopped: an answer only keeps it off and is not recorded.
    manager.setOptOut(true);
    manager.clean();
    manager.setAgreement(false);
    return GA_RESULT_OK;
  }
  const GA_AGREEMENT_STATUS answer = agree ? GA_AGREEMENT_AGREE : GA_AGREEMENT_DISAGREE;
  // Repeating the current answer sets the opt-out flag again but writes nothing to the user
  // defaults.
  if (answer == m_agreementStatus) {
    manager.setOptOut(!agree);
    return GA_RESULT_OK;
  }
  manager.setAgreement(agree);
  m_agreementStatus = answer;
  const int saved = SaveLicenceAgreement(agree);
  // Runs even when saving failed, so the answer holds for this session and the caller still learns
  // of the failure from the result.
  manager.setOptOut(m_agreementStatus == GA_AGREEMENT_DISAGREE);
  return saved;
}

int GaSdkWrapper::GetLicenseAgreement(GA_AGREEMENT_STATUS& status) const {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  status = m_agreementStatus;
  return GA_RESULT_OK;
}

// The caller owns the builder, fills it through SetParamString and gives it up by move to
// SetUserProperties or SendEvent.
std::unique_ptr<CGAParameterBuilder> GaSdkWrapper::CreateParam() const {
  if (!m_initialized) return nullptr;
  return std::make_unique<CGAParameterBuilder>();
}

int GaSdkWrapper::SetParamString(CGAParameterBuilder* builder, const char* key, const char* value) const {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  if (!builder || !key || !value) return GA_RESULT_MISSING_ARGUMENT;
  // The cut counts bytes and comes before the filter, so bytes removed afterwards still use up the
  // limit. If five of the bytes within the limit are not printable ASCII, the value ends up five
  // characters shorter than the limit. strnlen also keeps the read within the limit.
  const std::string cut(value, strnlen(value, GA_PARAM_VALUE_MAX_BYTES));
  builder->setParamString(RemoveNonASCII(cut), std::string(key));
  return GA_RESULT_OK;
}

int GaSdkWrapper::SetUserProperties(std::unique_ptr<CGAParameterBuilder> builder) {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  if (!builder) return GA_RESULT_MISSING_ARGUMENT;
  CGAServiceManager::getInstance().setUserproperties(builder->build());
  return GA_RESULT_OK;
}

int GaSdkWrapper::SendScreen(const char* name) {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  if (!name) return GA_RESULT_MISSING_ARGUMENT;
  std::shared_ptr<CGATracker> tracker = CGAServiceManager::getInstance().newTracker(
      given(m_settings.apiSecret), given(m_settings.measurementId), std::nullopt, false);
  if (!tracker) return GA_RESULT_NOT_INITIALIZED;
  const CGAScreenViewBuilder screen(std::string(name), std::nullopt);
  tracker->send(screen.build(), std::nullopt);
  return GA_RESULT_OK;
}

// Consumes the builder whatever the result, so a second attempt needs a new one.
int GaSdkWrapper::SendEvent(std::unique_ptr<CGAParameterBuilder> builder) {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  if (!builder) return GA_RESULT_MISSING_ARGUMENT;
  std::shared_ptr<CGATracker> tracker = CGAServiceManager::getInstance().newTracker(
      given(m_settings.apiSecret), given(m_settings.measurementId), std::nullopt, false);
  if (!tracker) return GA_RESULT_NOT_INITIALIZED;
  tracker->send(builder->build(), std::nullopt);
  return GA_RESULT_OK;
}

int GaSdkWrapper::Dispatch() {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  CGAServiceManager::getInstance().dispatch(kDispatchWaitSeconds);
  return GA_RESULT_OK;
}

// Leaves m_initialized set, so a later Initialize on this object still answers
// GA_RESULT_ALREADY_INITIALIZED.
int GaSdkWrapper::Terminate() {
  if (!m_initialized) return GA_RESULT_NOT_INITIALIZED;
  CGAServiceManager::getInstance().removeTracker(given(m_settings.measurementId));
  return GA_RESULT_OK;
}
