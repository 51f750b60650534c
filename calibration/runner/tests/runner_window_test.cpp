// The runner's window over its presenter, offscreen: the named outlets, plain printer text, the
// progress dialog, and the buttons, keys and pop-ups reaching the presenter.
#include <calibCommon/localize.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "platform/qt/widget_testing.h"
#include "runner/presenters/AppSetting.h"
#include "runner/testing/recording_runner_view.h"
#include "runner_window_fixture.h"

namespace velmora::runner::test {
namespace {

using platform::qt::testing::child;
using platform::qt::testing::mnemonicFaults;
using platform::qt::testing::processEvents;
using platform::qt::testing::tabTo;
using platform::qt::testing::waitFor;
using platform::qt::testing::withoutMnemonic;

// Checks the window from the outside: cases offer media through the fixture, act with clicks, keys
// or signals, and then read the widgets together with the fake hand-off's records. Without offered
// media OK stays disabled and nothing can be sent. The hand-off's sendAnswers decides whether a
// job is accepted, and with it whether the window closes or stays with a message.
TEST_F(RunnerWindowFixture, OutletsCarryTheirNamesAndTexts) {
  for (const char* name : {"guidTextField", "printerNameLabel", "modelNameTextField", "mediaLabel",
                           "inputBinLabel", "confirmationMessageLabel", "cautionTextField"})
    EXPECT_NE(window.findChild<QLabel*>(name), nullptr) << name;
  // The button's text may carry a mnemonic marker, which has to go before it can equal the
  // localized text.
  EXPECT_EQ(withoutMnemonic(child<QPushButton>(&window, "okButton")->text()), T("IDS_BUTTON_OK_M"));
  EXPECT_EQ(withoutMnemonic(child<QPushButton>(&window, "cancelButton")->text()), T("IDS_BUTTON_CANCEL_M"));
  EXPECT_EQ(withoutMnemonic(child<QPushButton>(&window, "calibrationButton")->text()), T("IDC_BTN_DRENNIK"));
  // Compared with an empty list rather than tested for emptiness, so that a failure prints the
  // faults themselves.
  EXPECT_EQ(mnemonicFaults(window), std::vector<std::string>{});
  EXPECT_FALSE(child<QPushButton>(&window, "okButton")->isEnabled());
  EXPECT_FALSE(child<QComboBox>(&window, "mediaIDSelectBox")->isEnabled());
  EXPECT_NE(child<QPlainTextEdit>(&window, "messageTextView"), nullptr);
  EXPECT_NE(child<QDialog>(&window, "progressView"), nullptr);
}

TEST_F(RunnerWindowFixture, PrinterTextIsPlainAndThePopUpsReachThePresenter) {
  // The name holds a tag and an entity. Read as rich text it would appear as a bold Glossy
  // followed by a bare ampersand; it must come back character for character.
  offerMedia({{"M1", "<b>Glossy</b> &amp;"}, {"M2", "Matte"}});
  auto* media = child<QComboBox>(&window, "mediaIDSelectBox");
  ASSERT_EQ(media->count(), 2);
  EXPECT_EQ(media->itemText(0).toStdString(), "<b>Glossy</b> &amp;");
  EXPECT_TRUE(media->isEnabled());
  auto* message = child<QPlainTextEdit>(&window, "messageTextView");
  EXPECT_NE(message->toPlainText().toStdString().find("<b>Glossy</b> &amp;"), std::string::npos);
  // A QLabel guesses the format of its text by default, so printer text stays literal only with
  // the plain format set.
  EXPECT_EQ(child<QLabel>(&window, "cautionTextField")->textFormat(), Qt::PlainText);

  media->setCurrentIndex(1);
  // Qt emits activated for an operator's choice and not for setCurrentIndex, so the test has to
  // emit it for the presenter to hear of the change.
  emit media->activated(1);
  EXPECT_EQ(controller->latestSelectedIndexAtMedia(), 1);
  EXPECT_EQ(CAppSetting::sharedAppSetting().latestSelectedMediaID(), "M2");
  EXPECT_NE(message->toPlainText().toStdString().find("Matte"), std::string::npos);

  child<QPushButton>(&window, "calibrationButton")->click();
  ASSERT_EQ(handoff.opened.size(), 1u);
  // The first send is refused: the window stays and shows IDS_MSG_CSET012. The second click is
  // accepted, so two clicks leave one job in the record.
  handoff.sendAnswers = {false};
  child<QPushButton>(&window, "okButton")->click();
  EXPECT_TRUE(window.isVisible()) << "the job stays until the monitor has it";
  EXPECT_EQ(message->toPlainText().toStdString(), T("IDS_MSG_CSET012"));
  child<QPushButton>(&window, "okButton")->click();
  EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
  EXPECT_EQ(closedCount, 1);
  ASSERT_EQ(handoff.sent.size(), 1u);
  EXPECT_EQ(handoff.sent[0].at("m"), "M2");
}

TEST_F(RunnerWindowFixture, ReturnAndEnterPressOkOnlyWhileItIsEnabled) {
  window.activateWindow();
  QTest::keyClick(&window, Qt::Key_Return);  // nothing offered yet: OK is disabled
  EXPECT_TRUE(handoff.sent.empty());
  offerMedia({{"M1", "Glossy"}});
  ASSERT_TRUE(child<QPushButton>(&window, "okButton")->isEnabled());
  child<QPushButton>(&window, "calibrationButton")->click();
  handoff.sendAnswers = {true};
  // The keypad's Enter is a different key from Return and comes with its own modifier, so it needs
  // a press of its own.
  QTest::keyClick(&window, Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(waitFor([&] { return !handoff.sent.empty(); }));
  // The wait above ends at the first job; this rules out one key press sending two.
  ASSERT_EQ(handoff.sent.size(), 1u);
  EXPECT_EQ(handoff.sent[0].at("m"), "M1");
}

// Return as on the desktop: the focused button takes it, anywhere else it is OK's. Each control
// is reached with Tab, as the operator reaches it.
struct ReturnCase {
  // Object name of the control that takes the focus. It also names the test case, so it must be
  // unique and hold only letters, digits and underscores.
  const char* focus;
  size_t monitorOpened;
  size_t jobsSent;
  // True only for the calibration button, which opens the monitor and leaves the window up;
  // cancelling and sending both close it.
  bool windowStays;
};
// GoogleTest finds this by its name and argument type, and prints the control's name instead of
// the struct's raw bytes.
void PrintTo(const ReturnCase& c, std::ostream* out) { *out << c.focus; }

// The fixture already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RunnerReturnKey : public RunnerWindowFixture, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(RunnerReturnKey, AnswersTheFocusedButtonElseOk) {
  const ReturnCase& c = GetParam();
  offerMedia({{"M1", "Glossy"}, {"M2", "Matte"}});  // two, so that the pop-up takes focus
  ASSERT_TRUE(child<QPushButton>(&window, "okButton")->isEnabled());
  window.activateWindow();
  // Keyboard focus follows the active window, so Tab cannot be relied on before this holds.
  ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
  auto* target = child<QWidget>(&window, c.focus);
  ASSERT_TRUE(tabTo(*target)) << "Tab reaches " << c.focus;
  handoff.sendAnswers = {true};
  // Sent to the focused control and not to the window, so that the control has the first chance to
  // take the key.
  QTest::keyClick(target, Qt::Key_Return);
  processEvents(20);
  EXPECT_EQ(handoff.opened.size(), c.monitorOpened);
  EXPECT_EQ(handoff.sent.size(), c.jobsSent);
  EXPECT_EQ(window.isVisible(), c.windowStays);
}

// The expected numbers are monitor openings, then jobs sent. The calibration button gives 1 and 0,
// Cancel gives 0 and 0, and the three controls where Return means OK give 0 and 1.
INSTANTIATE_TEST_SUITE_P(
    Focus, RunnerReturnKey,
    ::testing::Values(ReturnCase{"calibrationButton", 1, 0, true}, ReturnCase{"cancelButton", 0, 0, false},
                      ReturnCase{"okButton", 0, 1, false}, ReturnCase{"mediaIDSelectBox", 0, 1, false},
                      ReturnCase{"messageTextView", 0, 1, false}),
    [](const ::testing::TestParamInfo<ReturnCase>& param) { return std::string(param.param.focus); });

TEST_F(RunnerWindowFixture, EscapeAndTheCloseAndQuitKeysCancel) {
  offerMedia({{"M1", "Glossy"}});
  const QKeyCombination keys[] = {Qt::Key_Escape, Qt::CTRL | Qt::Key_W, Qt::CTRL | Qt::Key_Q};
  for (const QKeyCombination key : keys) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    // The key before this one hid the window, so it is shown again for the next.
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));  // the window's shortcuts
    QTest::keyClick(&window, key.key(), key.keyboardModifiers());
    EXPECT_TRUE(waitFor([&] { return !window.isVisible(); }));
  }
  // The window goes away three times, yet its closing is reported once.
  EXPECT_EQ(closedCount, 1);
  EXPECT_TRUE(handoff.sent.empty()) << "nothing handed to the monitor";
}

TEST_F(RunnerWindowFixture, ProgressDialogIsWindowModal) {
  auto* progress = child<QDialog>(&window, "progressView");
  window.presentProgress(controller.get(), "Talking to the printer");
  EXPECT_TRUE(waitFor([&] { return progress->isVisible(); }));
  EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  EXPECT_EQ(child<QLabel>(progress, "messageField")->text().toStdString(), "Talking to the printer");
  // A plain QDialog is rejected and hidden by Escape, so the dialog must withstand that default
  // while the check still runs.
  QTest::keyClick(progress, Qt::Key_Escape);
  processEvents(20);  // a sheet that Escape closed would be gone by now
  EXPECT_TRUE(progress->isVisible()) << "Escape does not take the check's sheet away";
  window.dismissProgress(controller.get());
  EXPECT_FALSE(progress->isVisible());
}

}  // namespace
}  // namespace velmora::runner::test
