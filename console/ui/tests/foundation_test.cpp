// The pieces every console window shares: the alert, the progress window, the named images.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "CommonUtil/Localizer.h"
#include "console/presenters/Localized.h"
#include "console/presenters/OVAlert.h"
#include "console/views/OVProgressWindowController.h"
#include "console/views/ViewSupport.h"
#include "platform/qt/widget_testing.h"

namespace velmora::console::test {
namespace {

using platform::qt::testing::child;
using platform::qt::testing::ScriptedDialogRunner;

// Checks the shared console pieces one by one, without a presenter. The alert is answered through
// a scripted runner that presses a button by its object name, and the progress window is driven by
// a polling function.
TEST(ConsoleAlert, AnswersOneThousandPlusButtonWithTheStyleAsked) {
  struct Case {
    int style;
    QMessageBox::Icon icon;
    int pressed;
  } cases[] = {{0, QMessageBox::Warning, 0}, {1, QMessageBox::Information, 1}, {2, QMessageBox::Critical, 1}};
  for (const Case& c : cases) {
    ScriptedDialogRunner runner;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    runner.onShow = [&](QDialog& dialog) {
      icon = static_cast<QMessageBox&>(dialog).icon();
      child<QPushButton>(&dialog, c.pressed ? "alertButton1" : "alertButton0")->click();
    };
    // The answer is 1000 plus the button's position in the list: OK gives 1000 and Cancel 1001.
    EXPECT_EQ(OVAlert::showAlert("message", {"OK", "Cancel"}, c.style), 1000 + c.pressed);
    EXPECT_EQ(icon, c.icon) << "style " << c.style;
  }
}

TEST(PrinterText, IsOnlyEverAnArgumentAndShownAsPlainText) {
  // The argument itself holds placeholders. If inserted text were scanned again, E-10 would land
  // in the printer's %@ and not in the brackets.
  const std::string fromPrinter = "<img src=x> %2 %@";
  const std::string text = commonutil::formatWithObjects("Printer %@ stopped (%@).", {fromPrinter, "E-10"});
  EXPECT_EQ(text, "Printer <img src=x> %2 %@ stopped (E-10).");
  QLabel label;
  label.setTextFormat(Qt::PlainText);
  label.setText(platform::qt::plainText(text));
  EXPECT_EQ(label.text().toStdString(), text);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

TEST(ProgressWindow, StartsWithItsTextsAnimatingAndStopsWhenReleased) {
  auto* window = new views::OVProgressWindowController();
  EXPECT_EQ(window->windowTitle(), views::qtLocalized("IDR_MAINFRAME"));
  EXPECT_EQ(window->windowText(), views::qtLocalized("IDS_MSG_OV105"));
  EXPECT_NE(window->windowText().toStdString(), "IDS_MSG_OV105") << "the key's text is in the table";
  QProgressBar* indicator = child<QProgressBar>(window, "progressIndicator");
  // A progress bar whose minimum and maximum are both 0 shows a busy animation instead of a
  // percentage.
  EXPECT_EQ(indicator->maximum(), 0) << "indeterminate";
  window->setWindowText(views::qtLocalized("IDS_MSG_OV070"));
  EXPECT_EQ(child<QLabel>(window, "windowText")->text(), views::qtLocalized("IDS_MSG_OV070"));
  int polls = 0;
  // The window stays up while the function returns true. It does so on polls 1 and 2 and returns
  // false on poll 3, which ends the run.
  window->runModalWhile([&] { return ++polls < 3; });
  EXPECT_EQ(polls, 3);
  delete window;
}

TEST(NamedImages, EveryNamedImageExistsAndOthersAreEmpty) {
  for (const char* name :
       {"Image_ServiceCall", "Image_Stop", "Image_Caution", "Image_Guide", "Image_CurrentMedia"})
    EXPECT_FALSE(views::namedImage(name).isNull()) << name;
  // An unknown name gives a null image, so callers can test for it with isNull().
  EXPECT_TRUE(views::namedImage("Image_Unknown").isNull());
}

}  // namespace
}  // namespace velmora::console::test
