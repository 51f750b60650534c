/*
 * Supplies the test side of the stop-condition check: a loopback server with a scripted answer,
 * builders for the XML it serves, and helpers that install settings and a fake environment. A test
 * sets the answer, points the settings at the server and installs the environment before it
 * initializes a wrapper. The answer is shared with the request handler under mutex_.
 */
#include "GAManagementLib/condition_server.h"

#include "GAManagementLib/GaSdkWrapperUtility.h"
#include "platform/user_defaults.h"
#include "statlyn4/environment.h"

namespace velmora::gamanagementlib::test {

ConditionServer::ConditionServer(const velmora::platform::test::TestCertificateAuthority& ca)
    : server_(&ca, {60, std::chrono::seconds(60)}) {
  server_.routes().Get(GaSdkWrapperUtility::kStopConditionPath,
                       [this](const httplib::Request&, httplib::Response& response) {
                         // Counted before anything is sent, so a client that has its response is
                         // already included, and so is a request left hanging.
                         ++arrivals_;
                         // Copied under the lock and used outside it, so a hanging request does
                         // not block a test that calls answer.
                         ConditionAnswer answer;
                         {
                           std::lock_guard lock(mutex_);
                           answer = answer_;
                         }
                         if (answer.hang) server_.pause(60);
                         response.status = answer.status;
                         response.set_content(answer.body, "application/xml");
                       });
  server_.start();
}

void ConditionServer::answer(ConditionAnswer answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

// Without allStops the element is missing, which ParseEmergencyXML rejects. The conditions go in
// unescaped, just as the test wrote them.
std::string conditionFile(std::optional<std::string> allStops, const std::string& conditions) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conditions>\n";
  if (allStops) text += "  <all_stops>" + *allStops + "</all_stops>\n";
  return text + conditions + "</conditions>\n";
}

// The parser looks for ids 1, 2 and so on, so a test that wants a readable file numbers its
// conditions that way.
std::string condition(int id, const std::string& locale, const std::string& osType,
                      const std::string& osVersion, const std::string& appVersion) {
  return "  <condition id=\"" + std::to_string(id) + "\"><locale>" + locale + "</locale><os_type>" + osType +
         "</os_type><os_ver>" + osVersion + "</os_ver><app_ver>" + appVersion + "</app_ver></condition>\n";
}

InstallationSettings testSettings(const std::string& conditionHost, const std::string& collectionHost,
                                  const std::string& caFile) {
  // Filled by position: the collection host comes before the condition host here, the reverse of
  // the parameters, and swapping the two would still compile.
  return {kTestMeasurementId, kTestApiSecret, collectionHost, conditionHost, caFile};
}

void setTestEnvironment(std::optional<std::string> region, const std::string& collectionHost,
                        const std::string& caFile) {
  velmora::analytics::Environment environment;
  environment.collection = {collectionHost, caFile, 5, 10};
  environment.networkReachable = [] { return true; };
  // Captures the region by value, because the environment is used after this function has
  // returned.
  environment.countryCode = [region] { return region; };
  environment.osVersion = [] { return velmora::analytics::OsVersion{13, 6, 0}; };
  velmora::analytics::setEnvironment(environment);
}

// Stores the values without validating them; LoadInstallationSettings does that when it reads them
// back.
void writeSettingsToUserDefaults(const InstallationSettings& settings) {
  velmora::platform::UserDefaults defaults;
  defaults.setString(kKeyMeasurementId, settings.measurementId);
  defaults.setString(kKeyApiSecret, settings.apiSecret);
  defaults.setString(kKeyCollectionHost, settings.collectionHost);
  defaults.setString(kKeyConditionHost, settings.conditionHost);
  defaults.setString(kKeyTrustedCAFile, settings.caFile);
}

}  // namespace velmora::gamanagementlib::test
