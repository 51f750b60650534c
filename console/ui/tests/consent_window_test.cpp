// The consent window offscreen: its texts, the focus on the careful answer, and that every way of
// closing it ends with 1 while only the buttons record an answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "GAManagementLib/GaSdkWrapper.h"
#include "GAManagementLib/condition_server.h"
#include "console/views/GALicenceAgreementWindow.h"
#include "platform/qt/widget_testing.h"
#include "platform/user_defaults.h"
#include "test_env.h"

namespace velmora::console::test {

using namespace velmora::gamanagementlib::test;
using velmora::platform::qt::testing::child;
using velmora::platform::qt::testing::ScriptedDialogRunner;

namespace {

// Checks the consent window in two ways: shown directly for its texts and focus, and run through
// RunLicenceAgreementDialog() once for each way of closing it. The second needs a GaSdkWrapper
// initialised against a test server. The return value is the same in each case, so the outcome is
// read from the user defaults, a store the cases share. There the version key decides: without it
// no answer was recorded, with it the stored boolean is the answer.
std::optional<bool> recordedAnswer() {
  const velmora::platform::UserDefaults defaults;
  if (!defaults.string(SETTING_KEY_AGREEMENT_APP_VERSION)) return std::nullopt;
  return defaults.boolean(SETTING_KEY_LICENSE_AGREEMENT);
}

TEST(ConsentWindow, ShowsThePolicyReadOnlyWithTheCarefulAnswerFocused) {
  views::CGALicenceAgreementCtrl window;
  window.show();
  velmora::platform::qt::testing::processEvents(50);
  EXPECT_EQ(window.windowTitle(), "Usage Data");
  QPushButton* agree = child<QPushButton>(&window, "m_agreementButton");
  QPushButton* notAgree = child<QPushButton>(&window, "m_notAgreementButton");
  QPlainTextEdit* policy = child<QPlainTextEdit>(&window, "m_textViewPoricy");
  // The pointers are used below, so a missing widget has to end the test here.
  ASSERT_TRUE(agree && notAgree && policy);
  EXPECT_NE(child<QWidget>(&window, "m_poricy"), nullptr);
  EXPECT_EQ(velmora::platform::qt::testing::withoutMnemonic(agree->text()), "Agree");
  EXPECT_EQ(velmora::platform::qt::testing::withoutMnemonic(notAgree->text()), "Do Not Agree");
  EXPECT_EQ(velmora::platform::qt::testing::mnemonicFaults(window), std::vector<std::string>{});
  EXPECT_TRUE(policy->isReadOnly());
  EXPECT_TRUE(policy->toPlainText().startsWith("To improve Orvane"));
  EXPECT_EQ(policy->textCursor().position(), 0);
  // With the focus here, a reflex press of the space bar refuses instead of agreeing.
  EXPECT_EQ(window.focusWidget(), notAgree);
}

struct CloseCase {
  const char* label;
  std::function<void(QDialog&)> act;
  std::optional<bool> recorded;
};

TEST(ConsentWindow, EveryCloseEndsWithOneAndOnlyButtonsRecord) {
  velmora::platform::test::TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  ConditionServer server(ca);
  // The server's answer, the environment and the settings must be in place before Initialize() is
  // called.
  server.answer({200, conditionFile("0")});
  setTestEnvironment("JP");
  GaSdkWrapper facade;
  facade.SetInstallationSettings(testSettings(server.host(), "", ca.caFile()));
  ASSERT_EQ(facade.Initialize((velmora::test::currentTestRoot() / "caches").string(), "Orvane", "", "1.3.0",
                              "", "qelzovc"),
            0);
  auto click = [](const char* name) {
    return [name](QDialog& dialog) { child<QPushButton>(&dialog, name)->click(); };
  };
  // Nothing clears the defaults between cases, so the two that must record nothing come first.
  // After "agree", the title bar case would read back true.
  const CloseCase cases[] = {
      {"title bar", [](QDialog& dialog) { dialog.close(); }, std::nullopt},
      {"escape",
       [](QDialog& dialog) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&dialog, &escape);
       },
       std::nullopt},
      {"agree", click("m_agreementButton"), true},
      {"not agree", click("m_notAgreementButton"), false},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.label);
    ScriptedDialogRunner runner;
    runner.onShow = c.act;
    // Qt's own code for a rejected dialog is 0, so a 1 after Escape is this dialog's own rule.
    EXPECT_EQ(views::RunLicenceAgreementDialog(nullptr, facade), 1);
    ASSERT_EQ(runner.shown.size(), 1u);
    EXPECT_EQ(runner.shown[0], "GALicenceAgreement");
    EXPECT_EQ(recordedAnswer(), c.recorded);
  }
}

}  // namespace

}  // namespace velmora::console::test
