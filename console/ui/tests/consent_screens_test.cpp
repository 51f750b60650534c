// The consent window as an operator sees it (Xvfb).
#include <gtest/gtest.h>

#include "platform/qt/widget_testing.h"
#include "views/GALicenceAgreementWindow.h"

namespace velmora::ui::test {

namespace {

TEST(ConsentScreens, TheConsentWindow) {
  CGALicenceAgreementCtrl window;
  velmora::platform::qt::testing::writeScreenshot(window, "consent/licence_agreement");
}

}  // namespace

}  // namespace velmora::ui::test
