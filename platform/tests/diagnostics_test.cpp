#include "platform/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::platform::test {

// A line said before the application has a log reaches the log once it is set, and a line is said
// once however often it comes.
TEST(Diagnostics, EachLineIsSaidOnceAndLinesBeforeTheLogReachItLater) {
  // Lines of their own in each repetition: a process says a line only once.
  static int run = 0;
  const std::string n = std::to_string(++run);
  const std::string early = "early line " + n, later = "later line " + n, alone = "line without a log " + n;
  ::testing::internal::CaptureStderr();
  sayOnce(early);
  sayOnce(early);
  std::vector<std::string> logged;
  setDiagnosticLog([&](const std::string& line) {
    if (line.find(" " + n) != std::string::npos) logged.push_back(line);  // not earlier tests' lines
  });
  EXPECT_EQ(logged, std::vector<std::string>{early});
  sayOnce(later);
  sayOnce(early);
  setDiagnosticLog(nullptr);
  sayOnce(alone);
  EXPECT_EQ(logged, (std::vector<std::string>{early, later}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "platform_test: " + early + "\nplatform_test: " + later + "\nplatform_test: " + alone + "\n");
}

}  // namespace velmora::platform::test
