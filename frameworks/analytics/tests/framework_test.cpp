// The framework as the console links it: only libStatlyn4.so and its public headers, driven the
// way the console drives it, against the loopback collector.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/test_https.h"
#include "statlyn4/collector.h"
#include "statlyn4/statlyn4.h"
#include "test_env.h"
#include "waits.h"

namespace velmora::analytics::test {

namespace fs = std::filesystem;

namespace {

size_t storedHits(const fs::path& folder) {
  size_t count = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".qdt") ++count;
  return count;
}

TEST(Statlyn4Framework, AConsentingConsoleReportsAScreenThroughTheSharedLibrary) {
  const fs::path root = velmora::test::currentTestRoot();
  velmora::platform::test::TestCertificateAuthority ca(root / "tls");
  velmora::analytics::test::Collector collector(ca);
  velmora::analytics::Environment environment;
  environment.collection = {collector.host(), ca.caFile(), 5, 10};
  environment.networkReachable = [] { return true; };
  velmora::analytics::setEnvironment(environment);

  CGAServiceManager& manager = CGAServiceManager::getInstance();
  // Only the first caches folder of a process counts: a repeated run keeps using the first.
  static const fs::path caches = root / "caches" / "velmora.orvane.qelzovc";
  manager.setCustomCachesDir(caches.string());
  manager.initAppInfo("Orvane", std::nullopt, "1.0.0", std::nullopt);
  manager.setOptOut(false);
  manager.setAgreement(true);
  std::shared_ptr<CGATracker> tracker =
      manager.newTracker("framework-secret", "G-FRAMEWORK", std::nullopt, false);
  ASSERT_TRUE(tracker);
  tracker->setSampleRate(100.0);
  manager.setDispatchInterval(10.0);
  ASSERT_TRUE(tracker->send(CGAScreenViewBuilder("Printer status", std::nullopt).build(), std::nullopt));

  // Admission runs on the framework's own queue; the hit is there once its file is.
  ASSERT_TRUE(velmora::test::waitUntil([&] { return storedHits(caches) != 0; }, std::chrono::seconds(5),
                                       std::chrono::milliseconds(10)));
  ASSERT_EQ(storedHits(caches), 1u);
  manager.dispatch(30);
  ASSERT_EQ(collector.arrivals(), 1u);
  const nlohmann::json hit = nlohmann::json::parse(collector.hits()[0].body);
  EXPECT_EQ(hit["events"][0]["name"], "page_view");
  EXPECT_EQ(hit["events"][0]["params"]["page_title"], "Printer status");
  EXPECT_EQ(hit["user_properties"]["app_name"]["value"], "Orvane");
  EXPECT_EQ(hit["user_properties"]["display_resolution"]["value"], "0x0");
  EXPECT_EQ(storedHits(caches), 0u);
  manager.removeTracker("G-FRAMEWORK");
}

}  // namespace

}  // namespace velmora::analytics::test
