// What the framework reads from the system when the host gives nothing, and its own run loop.
#include "statlyn4/environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "waits.h"

namespace velmora::analytics::test {

namespace {

// Installs an empty environment and checks what then comes from the process itself: locale,
// country and time zone from LANG and TZ, a screen of zero size, and a run loop that fires on a
// thread of its own. Both tests read through environment(), so setEnvironment({}) has to come
// before the reads.
TEST(SystemEnvironment, LocaleAndTimeZoneComeFromTheProcessEnvironment) {
  const struct {
    const char* lang;
    const char* tz;
    const char* locale;
    std::optional<std::string> country;
    const char* zone;
  } cases[] = {
      {"ja_JP.UTF-8", ":Asia/Tokyo", "ja_JP", "JP", "Asia/Tokyo"},
      {"de_DE@euro", "/usr/share/zoneinfo/Europe/Berlin", "de_DE", "DE", "Europe/Berlin"},
      {"fr", "UTC", "fr", std::nullopt, "UTC"},
      {"C", "America/New_York", "en_US_POSIX", "US", "America/New_York"},
  };
  // LC_ALL and LC_MESSAGES outrank LANG under POSIX, so a value inherited from the shell could
  // hide the one each case sets.
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    setenv("TZ", c.tz, 1);
    setEnvironment({});
    EXPECT_EQ(environment()->localeIdentifier(), c.locale) << c.lang;
    EXPECT_EQ(environment()->countryCode(), c.country) << c.lang;
    EXPECT_EQ(environment()->timeZoneName(), c.zone) << c.tz;
  }
  const velmora::analytics::ScreenSize screen = environment()->screenSize();
  EXPECT_EQ(screen.width, 0);  // no screen unless the host says so
  EXPECT_EQ(screen.height, 0);
}

TEST(SystemEnvironment, TheDefaultRunLoopFiresOnItsOwnThreadUntilCancelled) {
  setEnvironment({});
  std::shared_ptr<velmora::analytics::RunLoop> loop = environment()->runLoop;
  std::atomic<int> fired{0};
  std::atomic<bool> elsewhere{true};
  const std::thread::id caller = std::this_thread::get_id();
  // The callback holds references to locals of this test, so the timer has to be cancelled before
  // they go out of scope.
  const auto id = loop->addRepeatingTimer(0.01, [&] {
    if (std::this_thread::get_id() == caller) elsewhere = false;
    ++fired;
  });
  // At a period of 0.01 s three firings take about 30 ms; the five seconds leave room for a loaded
  // machine.
  EXPECT_TRUE(velmora::test::waitUntil([&] { return fired >= 3; }, std::chrono::seconds(5)));
  EXPECT_TRUE(elsewhere);
  loop->cancelTimer(id);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a firing under way may complete
  const int afterCancel = fired;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // ten periods: a firing would show
  EXPECT_EQ(fired, afterCancel);
}

}  // namespace

}  // namespace velmora::analytics::test
