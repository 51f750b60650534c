// The consent window as an operator sees it (Xvfb).
#include <gtest/gtest.h>

#include "console/views/GALicenceAgreementWindow.h"
#include "platform/qt/widget_testing.h"

namespace velmora::console::test {

namespace {

TEST(ConsentScreens, TheConsentWindow) {
  views::CGALicenceAgreementCtrl window;
  velmora::platform::qt::testing::writeScreenshot(window, "consent/licence_agreement");
}

}  // namespace

}  // namespace velmora::console::test
