// The console quits while its last hits are being sent: exit() runs the exit handlers while the
// framework's threads are inside a TLS set-up, and nothing they use may be freed under them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/program.h"
#include "platform/test_https.h"
#include "statlyn4/collector.h"
#include "test_env.h"

namespace velmora::analytics::test {
namespace {

// What the senders still hold when the process ends is not freed: only uses are checked.
class LeaksUnchecked {
 public:
  LeaksUnchecked() {
    if (const char* options = std::getenv("ASAN_OPTIONS")) {
      saved_ = options;
      setenv("ASAN_OPTIONS", (*saved_ + ":detect_leaks=0").c_str(), 1);
    }
  }
  ~LeaksUnchecked() {
    if (saved_) setenv("ASAN_OPTIONS", saved_->c_str(), 1);
  }
  LeaksUnchecked(const LeaksUnchecked&) = delete;
  LeaksUnchecked& operator=(const LeaksUnchecked&) = delete;

 private:
  std::optional<std::string> saved_;
};

// A hundred runs (a quarter as many under the sanitizers), each exiting after 1 to 12 posts
// began: the first TLS set-ups under way, or many at once. Every run got as far as exit() and
// ended with 0, neither killed by a signal nor stopped by a sanitizer's report.
TEST(ExitWithPostsInFlight, NoRunCrashes) {
  constexpr int kRuns =
      velmora::test::kUnderAddressSanitizer || velmora::test::kUnderThreadSanitizer ? 25 : 100;
  const velmora::platform::test::TestCertificateAuthority ca(velmora::test::currentTestRoot() / "tls");
  const Collector collector(ca, Collector::Options{1.0, {1000000, std::chrono::seconds(600)}});
  const std::string url = "https://" + collector.host() + "/mp/collect";
  const LeaksUnchecked leaks;
  std::vector<std::string> failures;
  for (int run = 0; run < kRuns; ++run) {
    const std::string posts = std::to_string(1 + run % 12);
    const velmora::platform::ProgramOutcome outcome = velmora::platform::runProgram(
        ANALYTICS_EXIT_PROBE, {ca.caFile(), url, posts}, std::chrono::seconds(30), false);
    if (outcome != velmora::platform::ProgramOutcome::Succeeded)
      failures.push_back("run " + std::to_string(run) + ", exit after " + posts + " posts");
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << kRuns << " runs failed, first "
                                << (failures.empty() ? "" : failures.front());
}

}  // namespace
}  // namespace velmora::analytics::test
