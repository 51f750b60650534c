/*
 * Checks which path is worked out for a plug-in, given a bundle, a plug-in name and an optional
 * preference file that points to another bundle. describeBundleOfExecutable derives the bundle
 * from an executable's path, plugInPathFor applies the preference to it, and plugInPath answers
 * for the running program. An empty path means the plug-in has no acceptable place. The
 * executables and plug-ins named here are never created, so a returned path does not promise a
 * file.
 */
#include "platform/plugin_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_env.h"

namespace velmora::platform::test {
namespace {

namespace fs = std::filesystem;

// The path goes into the XML unescaped, so it must not hold "&" or "<". A relative one counts from
// the bundle itself: "../qelzovc.app" in Apps/qelztk.app leads to Apps/qelzovc.app.
std::string preferenceNaming(const std::string& bundlePath) {
  return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>BundlePath</key><string>" + bundlePath +
         "</string></dict></plist>\n";
}

TEST(PlugInLocation, WhereEachLayoutFindsItsPlugIns) {
  const fs::path root = velmora::test::currentTestRoot();
  const fs::path apps = root / "Apps";
  // The row naming this bundle needs it to exist; the row naming Missing.app gets an empty path,
  // not the application's own folder.
  fs::create_directories(apps / "qelzovc.app" / "Contents");
  const MainBundle staged = describeBundleOfExecutable((apps / "qelztk.app/Contents/Linux/qelztk").string());
  // With no Contents folder around it, the executable's own folder acts as the bundle, and
  // plug-ins lie directly in it.
  const MainBundle bare = describeBundleOfExecutable((root / "bin" / "tool").string());
  const fs::path stagedPreference = apps / "qelztk.app/Contents/Resources" / kPlugInPreferenceFile;
  const fs::path barePreference = root / "bin" / kPlugInPreferenceFile;

  struct Case {
    const char* layout;
    const MainBundle& bundle;
    fs::path preference;
    std::string content;  // empty: no preference file
    std::string name;
    std::string expected;
    bool unreadable;
  } cases[] = {
      {"staged application", staged, stagedPreference, "", "qelbclLogger.plugin",
       (apps / "qelztk.app/Contents/PlugIns/qelbclLogger.plugin").string(), false},
      {"installed beside the bundle that carries the plug-ins", staged, stagedPreference,
       preferenceNaming("../qelzovc.app"), "qelbclLogger.plugin",
       (apps / "qelzovc.app/Contents/PlugIns/qelbclLogger.plugin").string(), false},
      {"the named bundle is missing", staged, stagedPreference, preferenceNaming("../Missing.app"),
       "qelbclLogger.plugin", "", false},
      {"an unreadable preference", staged, stagedPreference, "not a property list", "qelbclLogger.plugin",
       (apps / "qelztk.app/Contents/PlugIns/qelbclLogger.plugin").string(), true},
      {"a bare executable", bare, barePreference, "", "qelbclPrint.plugin",
       (root / "bin/qelbclPrint.plugin").string(), false},
      {"a bare executable with a preference", bare, barePreference, preferenceNaming("../plugins"),
       "qelbclPrint.plugin", (root / "plugins/qelbclPrint.plugin").string(), false},
      {"a name that climbs out", staged, stagedPreference, "", "../qelzovc.app/Contents/PlugIns/x.plugin", "",
       false},
      {"a name with a folder", bare, barePreference, "", "sub/qelbclPrint.plugin", "", false},
      {"a name that is the parent", staged, stagedPreference, "", "..", "", false},
      {"no name", bare, barePreference, "", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Rows share two preference files, so one left by an earlier row could redirect a later one.
    // Removing a file that is not there is no error.
    fs::remove(c.preference);
    if (!c.content.empty()) velmora::test::writeFile(c.preference, c.content);
    const PlugInPath found = plugInPathFor(c.bundle, c.name);
    EXPECT_EQ(found.path, c.expected);
    EXPECT_EQ(found.preferenceUnreadable, c.unreadable);
  }
}

TEST(PlugInLocation, TheRunningProgramsOwnFolder) {
  // The expected folder comes from mainBundle(), so the check holds wherever the test program was
  // built, as long as no preference redirects it.
  EXPECT_EQ(plugInPath("qelbclLogger.plugin"), mainBundle().builtInPlugInsPath + "/qelbclLogger.plugin");
  EXPECT_EQ(plugInPath("../qelbclLogger.plugin"), "");
}

}  // namespace
}  // namespace velmora::platform::test
