#pragma once
// For tests of the analytics facade: a loopback HTTPS server of the stop-condition file at its
// fixed path, answering as scripted, and the settings and environment that point a facade at it
// and at a loopback collector. Bounded in requests and lifetime, it stops by itself.

#include <atomic>
#include <optional>
#include <string>

#include "GAManagementLib/InstallationSettings.h"
#include "platform/test_https.h"

namespace velmora::gamanagementlib::test {

struct ConditionAnswer {
  int status = 200;
  std::string body;
  bool hang = false;  // accept the request and never answer (until the server stops)
};

class ConditionServer {
 public:
  explicit ConditionServer(const velmora::platform::test::TestCertificateAuthority& ca);
  void answer(ConditionAnswer answer);
  std::string host() const { return server_.hostAndPort(); }
  int arrivals() const { return arrivals_.load(); }

 private:
  mutable std::mutex mutex_;
  ConditionAnswer answer_;
  std::atomic<int> arrivals_{0};
  velmora::platform::test::LoopbackServer server_;  // last: stops before the members above go
};

// A condition file: all_stops (none: no such element) and the condition elements as written.
std::string conditionFile(std::optional<std::string> allStops, const std::string& conditions = {});
// One condition element with its id and four children.
std::string condition(int id, const std::string& locale, const std::string& osType,
                      const std::string& osVersion, const std::string& appVersion);

// Settings of a valid form that reach the given hosts and trust the test authority.
InstallationSettings testSettings(const std::string& conditionHost, const std::string& collectionHost,
                                  const std::string& caFile);
inline constexpr char kTestMeasurementId[] = "G-TESTABCDE1";
inline constexpr char kTestApiSecret[] = "Zq7TestSecretValue9xYw";

// The framework's environment for a test: region (none: the locale has none), OS 13.6.0, the
// network reachable, the collection at host with the CA.
void setTestEnvironment(std::optional<std::string> region, const std::string& collectionHost = {},
                        const std::string& caFile = {});

// Writes the settings into the running application's user defaults (the 0600 settings file).
void writeSettingsToUserDefaults(const InstallationSettings& settings);

}  // namespace velmora::gamanagementlib::test
