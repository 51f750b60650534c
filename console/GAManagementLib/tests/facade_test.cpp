// The facade's decisions: the region gate, the consent record for this exact version, and the
// cleaning of parameter values.
#include <gtest/gtest.h>

#include <filesystem>

#include "GAManagementLib/GaSdkWrapper.h"
#include "GAManagementLib/condition_server.h"
#include "platform/user_defaults.h"
#include "statlyn4/collector.h"
#include "statlyn4/statlyn4.h"
#include "test_env.h"

namespace velmora::gamanagementlib::test {

namespace fs = std::filesystem;
using velmora::platform::test::TestCertificateAuthority;

namespace {

// Gives each test its own certificate authority, condition server and uninitialized wrapper.
// Members are built in the order of declaration, so ca_ exists before server_ takes it and
// outlives it.
class Facade : public ::testing::Test {
 protected:
  Facade() : ca_(velmora::test::currentTestRoot() / "tls"), server_(ca_) {
    // All stops is 0 and there are no conditions, so the parse succeeds with an empty list and
    // nothing is stopped. A test that wants a stop replaces this answer before it initializes.
    server_.answer({200, conditionFile("0")});
  }

  // A wrapper initialized as the console at 1.3.0 in the region.
  void initialize(std::optional<std::string> region) {
    // The environment must be in place first, since Initialize reads the region and the OS version
    // through it.
    setTestEnvironment(region);
    wrapper_.SetInstallationSettings(testSettings(server_.host(), "", ca_.caFile()));
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(wrapper_.Initialize(cache_.string(), "Orvane", "", "1.3.0", "", "qelzovc"), 0);
  }
  // Writes the record directly rather than through the wrapper, so an answer can be paired with a
  // version that is not running. It must come before initialize, which is when the record is read.
  static void storeConsent(bool agreed, const std::string& version) {
    velmora::platform::UserDefaults defaults;
    defaults.setBoolean(SETTING_KEY_LICENSE_AGREEMENT, agreed);
    defaults.setString(SETTING_KEY_AGREEMENT_APP_VERSION, version);
  }
  GA_AGREEMENT_STATUS status() const {
    GA_AGREEMENT_STATUS s = GA_AGREEMENT_DISAGREE;
    EXPECT_EQ(wrapper_.GetLicenseAgreement(s), 0);
    return s;
  }

  TestCertificateAuthority ca_;
  ConditionServer server_;
  fs::path cache_ = velmora::test::currentTestRoot() / "caches" / "qelzovc";
  GaSdkWrapper wrapper_;
};

struct RegionCase {
  const char* label;
  std::optional<std::string> region;
  bool enabled;
};

// Uses a new wrapper for each region, because the verdict is cached in the object. The arrivals
// show whether the stop file was fetched: 0 after none and after KP, 1 after kp, 2 after JP. The
// lower-case code passes because the excluded codes are compared case-sensitively.
TEST_F(Facade, RegionGate) {
  const RegionCase cases[] = {
      {"none", std::nullopt, false}, {"KP", "KP", false}, {"kp", "kp", true}, {"JP", "JP", true}};
  int expectedArrivals = 0;
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.label);
    setTestEnvironment(c.region);
    GaSdkWrapper wrapper;
    wrapper.SetInstallationSettings(testSettings(server_.host(), "", ca_.caFile()));
    ASSERT_EQ(wrapper.Initialize(cache_.string(), "Orvane", "", "1.3.0", "", "qelzovc"), 0);
    EXPECT_EQ(wrapper.isEnableGAFunction(), c.enabled);
    EXPECT_EQ(wrapper.isSupportRegion(), c.enabled);
    // Outside a supported region the file is not fetched and reporting stays stopped.
    EXPECT_EQ(wrapper.isEmergencyStopStatus(), !c.enabled);
    if (c.enabled) ++expectedArrivals;
    EXPECT_EQ(server_.arrivals(), expectedArrivals);
    EXPECT_TRUE(CGAServiceManager::getInstance().optOut());  // nobody has agreed
  }
}

// The record exists, but 1.2.0 is not 1.3.0, so the status stays at none. Reporting is not stopped
// and the region is supported, which leaves the missing consent as the sole cause of the opt-out.
TEST_F(Facade, ConsentOfAnEarlierVersionCountsAsNoAnswer) {
  storeConsent(true, "1.2.0");
  initialize("JP");
  EXPECT_FALSE(wrapper_.isEmergencyStopStatus());
  EXPECT_EQ(status(), GA_AGREEMENT_NONE);
  EXPECT_TRUE(CGAServiceManager::getInstance().optOut());
  EXPECT_FALSE(CGAServiceManager::getInstance().agreement());
}

// The combination that lifts the opt-out: a supported region, no stop, and an agreement stored
// under the running version.
TEST_F(Facade, ConsentOfThisVersionTurnsSendingOn) {
  storeConsent(true, "1.3.0");
  initialize("JP");
  EXPECT_EQ(status(), GA_AGREEMENT_AGREE);
  EXPECT_FALSE(CGAServiceManager::getInstance().optOut());
  EXPECT_TRUE(CGAServiceManager::getInstance().agreement());
}

TEST_F(Facade, DecliningIsRecordedForThisVersionAndTurnsSendingOff) {
  // Starting from consent makes the decline a change of answer; repeating the current answer would
  // return before the save.
  storeConsent(true, "1.3.0");
  initialize("JP");
  EXPECT_EQ(wrapper_.SetLicenseAgreement(false), 0);
  EXPECT_EQ(status(), GA_AGREEMENT_DISAGREE);
  EXPECT_TRUE(CGAServiceManager::getInstance().optOut());
  // Preset to the opposite of the expected value, so an output left untouched fails the test.
  bool agreed = true;
  std::string version;
  EXPECT_EQ(wrapper_.LoadLicenceAgreement(agreed, version), 0);
  EXPECT_FALSE(agreed);
  EXPECT_EQ(version, "1.3.0");
}

// Counts the .qdt files at any depth below the save folder. Without a folder the count is 0, and
// an iteration error ends it with what was found so far.
size_t storedHits() {
  const std::optional<std::string> folder = CGAServiceManager::getInstance().getSaveDir();
  size_t count = 0;
  std::error_code ec;
  if (folder)
    for (fs::recursive_directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".qdt") ++count;
  return count;
}

// Screens reported just before the user declines are neither kept nor sent, not even once the
// user agrees again.
TEST_F(Facade, ScreensJustBeforeADeclineAreNeitherKeptNorSentLater) {
  velmora::analytics::test::Collector collector(ca_);
  storeConsent(true, "1.3.0");
  // The collection host is a live loopback collector here, so a hit that got through would be
  // counted instead of failing to connect.
  setTestEnvironment("JP", collector.host(), ca_.caFile());
  wrapper_.SetInstallationSettings(testSettings(server_.host(), collector.host(), ca_.caFile()));
  ASSERT_EQ(wrapper_.Initialize(cache_.string(), "Orvane", "", "1.3.0", "", "qelzovc"), 0);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(wrapper_.SendScreen("Main"), 0);
  EXPECT_EQ(wrapper_.SetLicenseAgreement(false), 0);
  // Agreeing again lifts the opt-out, so a screen still held anywhere could now leave with the
  // Dispatch below.
  EXPECT_EQ(wrapper_.SetLicenseAgreement(true), 0);
  EXPECT_EQ(wrapper_.Dispatch(), 0);  // waits for the admissions, then for its pass
  // Both checks are needed: no arrivals shows that nothing was sent, and no stored hits shows that
  // nothing waits for a later dispatch.
  EXPECT_EQ(collector.arrivals(), 0u);
  EXPECT_EQ(storedHits(), 0u);
}

TEST_F(Facade, AnAnswerWhileStoppedIsNotRecorded) {
  // All stops is 1, so the conditions are not even read and reporting is stopped despite the
  // supported region.
  server_.answer({200, conditionFile("1")});
  initialize("JP");
  ASSERT_TRUE(wrapper_.isEmergencyStopStatus());
  // The call answers 0 although the agreement is dropped; the checks below show that neither the
  // record nor the status changed.
  EXPECT_EQ(wrapper_.SetLicenseAgreement(true), 0);
  bool agreed = false;
  std::string version;
  // The 7 is the answer for no record, since nothing was stored in this test.
  EXPECT_EQ(wrapper_.LoadLicenceAgreement(agreed, version), 7);
  EXPECT_EQ(status(), GA_AGREEMENT_NONE);
  EXPECT_TRUE(CGAServiceManager::getInstance().optOut());
  EXPECT_FALSE(CGAServiceManager::getInstance().agreement());
}

TEST_F(Facade, BeforeInitializationNothingIsAcceptedOrRecorded) {
  EXPECT_EQ(wrapper_.SetLicenseAgreement(true), 3);
  GA_AGREEMENT_STATUS s = GA_AGREEMENT_NONE;
  EXPECT_EQ(wrapper_.GetLicenseAgreement(s), 3);
  EXPECT_EQ(wrapper_.CreateParam(), nullptr);
  // Built directly because CreateParam gives null here. With a real builder the 3 can only come
  // from the missing initialization, not from a missing argument.
  CGAParameterBuilder builder;
  EXPECT_EQ(wrapper_.SetParamString(&builder, "key", "value"), 3);
  EXPECT_EQ(wrapper_.SendScreen("Main"), 3);
  EXPECT_EQ(wrapper_.Dispatch(), 3);
  // SetLicenseAgreement returns before it opens the user defaults for writing, so no settings file
  // comes into being.
  EXPECT_FALSE(fs::exists(velmora::platform::UserDefaults().path()));
}

TEST_F(Facade, InitializationAnswers) {
  GaSdkWrapper wrapper;
  // Missing arguments are refused before any member is stored, so the same wrapper can be used for
  // the next attempts.
  EXPECT_EQ(wrapper.Initialize("", "Orvane", "", "1.3.0", "", "qelzovc"), 2);
  EXPECT_EQ(wrapper.Initialize(cache_.string(), "", "", "1.3.0", "", "qelzovc"), 2);
  setTestEnvironment("JP");
  wrapper.SetInstallationSettings({});  // no measurement id, no secret: no tracker
  EXPECT_EQ(wrapper.Initialize(cache_.string(), "Orvane", "", "1.3.0", "", "qelzovc"), 1);
  // JP is supported, so the false comes from m_initialized, which the failed call left unset.
  EXPECT_FALSE(wrapper.isEnableGAFunction());
  initialize("JP");
  EXPECT_EQ(wrapper_.Initialize(cache_.string(), "Orvane", "", "1.3.0", "", "qelzovc"), 4);
}

TEST_F(Facade, ParameterValuesKeepThePrintableAsciiOfTheirFirstHundredBytes) {
  initialize("JP");
  // 150 bytes: accented letters (two bytes each) and a control among the first 100.
  std::string value = "Caf\xC3\xA9-\xC3\xBC\x01";
  std::string expected = "Caf-";
  // The start holds 9 bytes, 4 of them printable, so 91 letters fill the first hundred. The
  // expected text is 4 + 91 = 95 characters long.
  while (value.size() < 100) {
    value += 'a';
    expected += 'a';
  }
  // These lie wholly beyond the cut, so a single z in the result would show that the limit was not
  // applied.
  value += std::string(50, 'z');
  ASSERT_EQ(value.size(), 150u);
  std::unique_ptr<CGAParameterBuilder> builder = wrapper_.CreateParam();
  ASSERT_NE(builder, nullptr);
  EXPECT_EQ(wrapper_.SetParamString(builder.get(), "Message", value.c_str()), 0);
  // build returns a string value inside quotation marks, hence the added pair.
  EXPECT_EQ(builder->build().at("Message"), "\"" + expected + "\"");
  EXPECT_EQ(wrapper_.SetParamString(builder.get(), nullptr, "x"), 2);
  EXPECT_EQ(wrapper_.SetParamString(builder.get(), "k", nullptr), 2);
  EXPECT_EQ(wrapper_.SetParamString(nullptr, "k", "x"), 2);
}

struct SettingCase {
  const char* text;
  bool host;
};

TEST(InstallationSettingsForm, HostsThatCannotChangeTheRestOfTheUrl) {
  const SettingCase cases[] = {
      {"downloads.example.net", true},
      {"127.0.0.1:8443", true},
      {"[::1]:443", true},
      {"", false},
      {"host/path", false},
      {"user@host", false},
      {"host:0", false},
      {"host:99999", false},
      {"host?x", false},
      {"-host", false},
      {"[::1]x", false},
  };
  // The refused hosts fail at different steps: "host:0" and "host:99999" in the port range,
  // "-host" at its first character, and "[::1]x" because only a colon may follow the bracket.
  for (const SettingCase& c : cases) EXPECT_EQ(isHostSetting(c.text), c.host) << c.text;
  EXPECT_TRUE(isMeasurementId("G-ABCDE12345"));
  EXPECT_FALSE(isMeasurementId("G-abcde12345"));
  // One character short: 11 instead of 12.
  EXPECT_FALSE(isMeasurementId("G-ABCDE1234"));
  EXPECT_TRUE(isApiSecret(kTestApiSecret));
  EXPECT_FALSE(isApiSecret("secret&v=1"));
}

TEST(InstallationSettingsForm, ASettingsFileOthersMayReadIsNotUsed) {
  // The stored values all have a valid form, so what the second load loses can only be due to the
  // permissions.
  writeSettingsToUserDefaults(testSettings("127.0.0.1:1", "127.0.0.1:2", "/tmp/ca.pem"));
  const std::string path = velmora::platform::UserDefaults().path();
  EXPECT_EQ(LoadInstallationSettings().apiSecret, kTestApiSecret);
  // Adding read for group and others turns 0600 into 0644, which the 077 mask catches.
  fs::permissions(path, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
  const InstallationSettings settings = LoadInstallationSettings();
  EXPECT_TRUE(settings.apiSecret.empty());
  // The whole set is dropped, not just the secret.
  EXPECT_TRUE(settings.measurementId.empty());
  EXPECT_TRUE(settings.conditionHost.empty());
}

}  // namespace

}  // namespace velmora::gamanagementlib::test
