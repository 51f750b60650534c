// The consent presenter over a facade initialized against a loopback stop-condition server: what
// each button records, and the rule by which the dialog is offered at launch.
#include <gtest/gtest.h>

#include "GAManagementLib/GaSdkWrapper.h"
#include "GAManagementLib/condition_server.h"
#include "console/presenters/GALicenceAgreementPresenter.h"
#include "console/testing/RecordingLicenceAgreementView.h"
#include "platform/user_defaults.h"
#include "test_env.h"

namespace velmora::console::test {

using testing::RecordingLicenceAgreementView;

using namespace velmora::gamanagementlib::test;
using velmora::platform::test::TestCertificateAuthority;

namespace {

// The starting state of a launch. The defaults describe a first launch at which the dialog is
// offered: a region is set, no stop condition holds, no answer is stored and the facade is
// initialized. A test names just the fields in which it differs.
struct Launch {
  std::optional<std::string> region = "JP";
  std::string conditions = conditionFile("0");
  std::optional<std::pair<bool, std::string>> stored = std::nullopt;  // consent answer and its version
  bool initialize = true;
};

// Gives each test a server of its own and a way to start a facade in a chosen state and read back
// what was stored.
class Consent : public ::testing::Test {
 protected:
  Consent() : ca_(velmora::test::currentTestRoot() / "tls"), server_(ca_) {}

  // A facade as the console at 1.3.0 would have it after launch.
  std::unique_ptr<GaSdkWrapper> launch(const Launch& launch) {
    // The server's answer, the stored consent and the region are all in place before Initialize
    // runs, so the facade starts out in the state that the case describes.
    server_.answer({200, launch.conditions});
    // Without a stored answer the user defaults are left as they are, not cleared; a test that
    // launches repeatedly has to remove old values itself.
    if (launch.stored) {
      velmora::platform::UserDefaults defaults;
      defaults.setBoolean(SETTING_KEY_LICENSE_AGREEMENT, launch.stored->first);
      defaults.setString(SETTING_KEY_AGREEMENT_APP_VERSION, launch.stored->second);
    }
    setTestEnvironment(launch.region);
    auto facade = std::make_unique<GaSdkWrapper>();
    facade->SetInstallationSettings(testSettings(server_.host(), "", ca_.caFile()));
    if (launch.initialize) {
      EXPECT_EQ(facade->Initialize((velmora::test::currentTestRoot() / "caches").string(), "Orvane", "",
                                   "1.3.0", "", "qelzovc"),
                0);
    }
    return facade;
  }
  // Reads the user defaults afresh rather than asking the facade. An answer without its version,
  // or the reverse, counts as nothing recorded.
  static std::optional<std::pair<bool, std::string>> recorded() {
    velmora::platform::UserDefaults defaults;
    const auto answer = defaults.boolean(SETTING_KEY_LICENSE_AGREEMENT);
    const auto version = defaults.string(SETTING_KEY_AGREEMENT_APP_VERSION);
    if (!answer || !version) return std::nullopt;
    return std::make_pair(*answer, *version);
  }

  // Must stay ahead of server_: members are constructed in the order of declaration, and the
  // server is built from this authority.
  TestCertificateAuthority ca_;
  ConditionServer server_;
};

struct OfferCase {
  const char* label;
  Launch launch;
  bool offered;
};

// An answer settles the question for its own version alone, whether yes or no: 1.2.0 is asked
// again at 1.3.0, while a refusal at 1.3.0 is not. A missing or unsupported region, a stop
// condition or an uninitialized facade suppresses the offer even though no answer is stored.
TEST_F(Consent, OfferAtLaunch) {
  const OfferCase cases[] = {
      {"first launch", {}, true},
      {"answer of an earlier version", {.stored = std::make_pair(true, std::string("1.2.0"))}, true},
      {"agreed for this version", {.stored = std::make_pair(true, std::string("1.3.0"))}, false},
      {"declined for this version", {.stored = std::make_pair(false, std::string("1.3.0"))}, false},
      {"no region", {.region = std::nullopt}, false},
      {"unsupported region", {.region = "KP"}, false},
      {"stop condition in force", {.conditions = conditionFile("1")}, false},
      {"facade not initialized", {.initialize = false}, false},
  };
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one set of user defaults. Left in place, the 1.3.0 answer of an earlier case
    // would make the later ones pass for the wrong reason.
    velmora::platform::UserDefaults().remove(SETTING_KEY_LICENSE_AGREEMENT);
    velmora::platform::UserDefaults().remove(SETTING_KEY_AGREEMENT_APP_VERSION);
    std::unique_ptr<GaSdkWrapper> facade = launch(c.launch);
    EXPECT_EQ(ShouldOfferLicenceAgreement(*facade), c.offered);
  }
}

TEST_F(Consent, ThePresenterIntroducesItselfAndTakesItselfBack) {
  std::unique_ptr<GaSdkWrapper> facade = launch({});
  RecordingLicenceAgreementView view;
  {
    CGALicenceAgreementPresenter presenter(&view, *facade);
    ASSERT_EQ(view.presenters.size(), 1u);
    EXPECT_EQ(view.presenters[0], &presenter);
  }
  // The inner scope has ended the presenter, whose destructor hands the view a null pointer, so
  // the view is not left with a dangling one.
  ASSERT_EQ(view.presenters.size(), 2u);
  EXPECT_EQ(view.presenters[1], nullptr);
}

TEST_F(Consent, AgreeingRecordsTheAnswerForThisVersion) {
  // Starts from a refusal given at 1.2.0, so both the answer and its version have to change for
  // the check to pass.
  std::unique_ptr<GaSdkWrapper> facade = launch({.stored = std::make_pair(false, std::string("1.2.0"))});
  RecordingLicenceAgreementView view;
  CGALicenceAgreementPresenter presenter(&view, *facade);
  presenter.OnBnClickedAgreement();
  EXPECT_EQ(recorded(), std::make_pair(true, std::string("1.3.0")));
  EXPECT_FALSE(ShouldOfferLicenceAgreement(*facade));
  // A later click replaces the earlier answer; the version stays 1.3.0.
  presenter.OnBnClickedNotAgreement();
  EXPECT_EQ(recorded(), std::make_pair(false, std::string("1.3.0")));
}

// The facade still initializes with the stop condition in force, as launch checks, but the click
// must leave the user defaults without an answer.
TEST_F(Consent, WhileStoppedAnAnswerIsNotRecorded) {
  std::unique_ptr<GaSdkWrapper> facade = launch({.conditions = conditionFile("1")});
  RecordingLicenceAgreementView view;
  CGALicenceAgreementPresenter presenter(&view, *facade);
  presenter.OnBnClickedAgreement();
  EXPECT_EQ(recorded(), std::nullopt);
}

}  // namespace

}  // namespace velmora::console::test
