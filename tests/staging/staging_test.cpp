// Application bundles as velmora_application makes them, and the staged tree they make up.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "test_env.h"

namespace velmora::staging::test {

namespace fs = std::filesystem;

namespace {

// The fixture application's "key=value" lines; a key may repeat.
std::multimap<std::string, std::string> runFixtureApp() {
  std::multimap<std::string, std::string> facts;
  const std::string exe = STAGING_FIXTURE_APP "/Contents/Linux/FixtureApp";
  // The single quotes keep a path with spaces together as one word for the shell.
  FILE* out = popen(("'" + exe + "'").c_str(), "r");
  if (!out) return facts;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    // Splits at the first '=', so a=b=c gives key a and value b=c; a line without one is ignored.
    const size_t eq = text.find('=');
    if (eq != std::string::npos) facts.emplace(text.substr(0, eq), text.substr(eq + 1));
  }
  // A missing executable shows up here, not at popen: the shell itself starts, then ends with a
  // nonzero status.
  EXPECT_EQ(pclose(out), 0);
  return facts;
}

std::string only(const std::multimap<std::string, std::string>& facts, const std::string& key) {
  EXPECT_EQ(facts.count(key), 1u) << key;
  auto it = facts.find(key);
  // The count check above does not stop the test, so a missing key yields an empty string instead
  // of dereferencing end().
  return it == facts.end() ? std::string() : it->second;
}

// "<bundle name> <built file>" of every plug-in that is not a test's.
std::map<std::string, std::string> productPlugins() {
  std::map<std::string, std::string> plugins;
  // Fields are split at whitespace, so neither a bundle name nor a file path may contain a blank.
  std::istringstream lines(velmora::test::readFile(VELMORA_PRODUCT_PLUGINS));
  std::string bundle, file;
  while (lines >> bundle >> file) plugins[bundle] = file;
  return plugins;
}

}  // namespace

TEST(Staging, ApplicationBundleHoldsWhatItWasGiven) {
  const auto facts = runFixtureApp();
  EXPECT_EQ(only(facts, "isBundle"), "1");
  EXPECT_TRUE(fs::equivalent(only(facts, "bundlePath"), STAGING_FIXTURE_APP));
  EXPECT_EQ(only(facts, "identifier"), "com.velmora.fixture-app");
  EXPECT_EQ(only(facts, "version"), "7.1");
  EXPECT_EQ(only(facts, "shortVersion"), "7.1.0");
  EXPECT_EQ(only(facts, "executableName"), "FixtureApp");
  EXPECT_EQ(only(facts, "resource"), "hello from the resources");
  EXPECT_EQ(only(facts, "strings"), "1");
  EXPECT_EQ(only(facts, "framework"), "7");  // found through $ORIGIN/../Frameworks
  EXPECT_TRUE(fs::exists(STAGING_FIXTURE_APP "/Contents/Frameworks/libstaging_fixture_framework.so"));
  EXPECT_EQ(only(facts, "plugin"), "40");
  EXPECT_EQ(only(facts, "neighbour"), "2");  // staged because the plug-in loads it
  std::vector<std::string> plugIns;
  // A multimap keeps equal keys in insertion order, so the list below is compared in the order the
  // application printed it.
  for (auto [it, end] = facts.equal_range("plugIn"); it != end; ++it) plugIns.push_back(it->second);
  EXPECT_EQ(plugIns, (std::vector<std::string>{"stagingFixture.plugin", "stagingNeighbour.plugin"}));
}

TEST(Staging, StagedTreeHoldsOnlyTheApplicationsOwnProductPlugIns) {
  const auto products = productPlugins();
  ASSERT_FALSE(products.empty());
  size_t staged = 0;
  for (const auto& entry : fs::recursive_directory_iterator(VELMORA_STAGE_DIR)) {
    const std::string ext = entry.path().extension().string();
    // Only regular files count as bundles; a folder with such an extension is passed over, though
    // its contents are still visited.
    if (!entry.is_regular_file() || (ext != ".plugin" && ext != ".bundle")) continue;
    ++staged;
    const fs::path folder = entry.path().parent_path();
    // The expected place is <name>.app/Contents/PlugIns/<bundle>, checked here from the innermost
    // folder outwards.
    EXPECT_EQ(folder.filename(), "PlugIns") << entry.path();
    EXPECT_EQ(folder.parent_path().filename(), "Contents") << entry.path();
    EXPECT_EQ(folder.parent_path().parent_path().extension(), ".app") << entry.path();
    const auto product = products.find(entry.path().filename().string());
    // Has to be fatal, because the next check dereferences the iterator.
    ASSERT_NE(product, products.end()) << "not a product plug-in: " << entry.path();
    // Compares contents, so an outdated or different file under a product's name fails too.
    EXPECT_EQ(velmora::test::readFile(entry.path()), velmora::test::readFile(product->second))
        << entry.path() << " is not the product's " << product->second;
  }
  // With no bundles staged the loop would check nothing and the test would pass.
  EXPECT_GT(staged, 0u);
}

// Windows, alerts and menus carry these names (the bundle's), never the executables'.
TEST(Staging, StagedApplicationsCarryTheirDisplayNames) {
  const std::pair<const char*, const char*> applications[] = {
      {"qelzovc", "Orvane"}, {"qelztkcm", "Calibration Monitor"}, {"qelztk", "Calibration"}};
  // \s* allows the line break and indentation between key and value; the group takes the text up
  // to the next tag.
  const std::regex name("<key>CFBundleName</key>\\s*<string>([^<]*)</string>");
  for (const auto& [executable, displayName] : applications) {
    const std::string info = velmora::test::readFile(
        fs::path(VELMORA_STAGE_DIR) / (std::string(executable) + ".app") / "Contents" / "Info.plist");
    // The match holds iterators into info, so that string must stay alive and unchanged while
    // found is read.
    std::smatch found;
    ASSERT_TRUE(std::regex_search(info, found, name)) << executable;
    EXPECT_EQ(found[1].str(), displayName) << executable;
  }
}

}  // namespace velmora::staging::test
