// The main of every widget test: one QApplication (offscreen unless a display is set up), the Qt
// services installed for the whole run, and each test in user folders of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "platform/qt/qt_ui.h"
#include "test_env.h"

int main(int argc, char** argv) {
  // Listing the tests (as the build does to register them) needs no window system.
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--gtest_list_tests") {
      testing::InitGoogleMock(&argc, argv);
      return RUN_ALL_TESTS();
    }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  velmora::platform::qt::QtUi ui;
  testing::InitGoogleMock(&argc, argv);
  velmora::test::installPerTestIsolation();
  return RUN_ALL_TESTS();
}
