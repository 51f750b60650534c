/*
 * Exercises a typed key-value store kept in one property-list file per application identifier.
 * Objects with the same identifier see each other's changes through that file, and a ".lock" file
 * beside it guards changes, so a lock path that cannot be used makes them fail. Besides plain
 * reads and writes, the tests cover a damaged file, a lock path taken by something else, two
 * processes writing at once and an identifier that would leave the folder. Each test uses its own
 * identifier, so none reads values left by another.
 */
#include "platform/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/diagnostics.h"
#include "test_env.h"

namespace velmora::platform::test {

namespace fs = std::filesystem;

TEST(UserDefaults, SharedThroughTheFileBetweenObjects) {
  velmora::platform::UserDefaults writer("com.example.tool");
  velmora::platform::UserDefaults reader("com.example.tool");
  // XDG_CONFIG_HOME must be set for this test, since a std::string cannot be built from a null
  // pointer.
  EXPECT_EQ(writer.path(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/Velmora/com.example.tool.plist");
  EXPECT_EQ(reader.string("name"), std::nullopt);  // no file yet

  ASSERT_TRUE(writer.setString("name", "Printer 1"));
  ASSERT_TRUE(writer.setInteger("count", -42));
  ASSERT_TRUE(writer.setBoolean("enabled", true));
  ASSERT_TRUE(writer.setString("dotted.key", "kept whole"));
  EXPECT_EQ(reader.string("name"), "Printer 1");
  EXPECT_EQ(reader.integer("count"), -42);
  EXPECT_EQ(reader.boolean("enabled"), true);
  EXPECT_EQ(reader.string("dotted.key"), "kept whole");
  EXPECT_EQ(reader.integer("name"), std::nullopt);  // other type
  EXPECT_EQ(reader.boolean("count"), std::nullopt);

  // Now the roles swap: the first writer must notice a change made after its own, which a value
  // remembered from its earlier write would hide.
  ASSERT_TRUE(reader.setString("name", "Printer 2"));
  EXPECT_EQ(writer.string("name"), "Printer 2");
  ASSERT_TRUE(writer.remove("name"));
  EXPECT_TRUE(writer.remove("name"));  // already gone
  EXPECT_EQ(reader.string("name"), std::nullopt);
  EXPECT_EQ(reader.integer("count"), -42);

  struct stat st {};
  ASSERT_EQ(stat(writer.path().c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(velmora::test::readFile(writer.path()).rfind("<?xml", 0), 0u);
}

TEST(UserDefaults, DefaultObjectUsesExecutableName) {
  velmora::platform::UserDefaults defaults;
  // The expected name is that of the test executable, so renaming the test program means changing
  // this line.
  EXPECT_EQ(fs::path(defaults.path()).filename(), "platform_test.plist");
  EXPECT_TRUE(defaults.remove("nothing"));
  // Removing a key that was never there succeeds without creating the file.
  EXPECT_FALSE(fs::exists(defaults.path()));
}

TEST(UserDefaults, UnreadableFileIsKeptAside) {
  velmora::platform::UserDefaults defaults("com.example.broken");
  velmora::test::writeFile(defaults.path(), "not a property list");
  // Content that cannot be parsed reads as having no values.
  EXPECT_EQ(defaults.string("a"), std::nullopt);
  // This change starts a fresh file; the old content must survive under the ".bad" name, checked
  // below.
  ASSERT_TRUE(defaults.setString("a", "b"));
  EXPECT_EQ(defaults.string("a"), "b");
  EXPECT_EQ(velmora::test::readFile(defaults.path() + ".bad"), "not a property list");
}

// A FIFO at the defaults' lock file would refuse every later change: it is replaced, said once.
TEST(UserDefaults, AFifoAtTheLockFileIsReplacedAndSaidOnce) {
  velmora::platform::UserDefaults defaults("com.example.fifo");
  ASSERT_TRUE(defaults.setString("a", "b"));
  const std::string lock = defaults.path() + ".lock";
  // The lock path has to be free first, because mkfifo fails when the name already exists.
  fs::remove(lock);
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(defaults.setString("a", "c"));
  // The FIFO is gone by now, so this second change must add nothing to standard error.
  EXPECT_TRUE(defaults.setString("a", "d"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, std::string("platform_test: the lock file ") + lock +
                      " was a FIFO; it is replaced by a lock file\n");
  EXPECT_EQ(defaults.string("a"), "d");
}

// A folder with content at the lock file cannot be replaced: every change is refused, and that is
// said once, on standard error and to the application's log.
TEST(UserDefaults, AFolderWithContentAtTheLockFileIsSaidOnce) {
  velmora::platform::UserDefaults defaults("com.example.folder");
  const std::string lock = defaults.path() + ".lock";
  // The file inside keeps the folder from being removed, which is where "Directory not empty" in
  // the expected message comes from.
  velmora::test::writeFile(lock + "/inside", "held");
  std::vector<std::string> logged;
  velmora::platform::setDiagnosticLog([&](const std::string& line) { logged.push_back(line); });
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(defaults.setString("a", "b"));
  EXPECT_FALSE(defaults.setString("a", "c"));
  const std::string said = ::testing::internal::GetCapturedStderr();
  // The log callback holds a reference to the local vector, so it is taken out before the vector
  // goes away.
  velmora::platform::setDiagnosticLog(nullptr);
  const std::string line =
      "the lock file " + lock + " cannot be used (Directory not empty); the user defaults are not saved";
  EXPECT_EQ(said, "platform_test: " + line + "\n");
  // Lines said earlier in the process reach the log with it.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), line), 1);
  EXPECT_EQ(velmora::test::readFile(lock + "/inside"), "held");
}

// Two processes changing one application's defaults at once: every acknowledged change is kept.
TEST(UserDefaults, ProcessesKeepEachOthersChanges) {
  constexpr int kKeys = 60;
  const char* const prefixes[] = {"first", "second"};
  // Each child writes keys under its own prefix, so no key is contested. What could go wrong is a
  // lost update: one process reads the file, the other saves, and the first then writes back its
  // older copy without the other's key.
  EXPECT_TRUE(velmora::test::runInChildrenAtOnce(2, [&](int child) {
    velmora::platform::UserDefaults defaults("com.example.shared");
    int failures = 0;
    for (int i = 0; i < kKeys; ++i) failures += !defaults.setInteger(prefixes[child] + std::to_string(i), i);
    return failures == 0 ? 0 : 1;
  }));
  velmora::platform::UserDefaults defaults("com.example.shared");
  int kept = 0;
  // A missing key gives an empty optional, which equals no integer, so even the keys holding 0
  // count only when present.
  for (const char* prefix : prefixes)
    for (int i = 0; i < kKeys; ++i) kept += defaults.integer(prefix + std::to_string(i)) == i;
  EXPECT_EQ(kept, 2 * kKeys);
}

TEST(UserDefaults, UnsafeIdentifierWritesNothing) {
  velmora::platform::UserDefaults defaults("../escape");
  // The identifier becomes part of a file name, so one with "../" gets no path at all, and later
  // reads and writes fail quietly instead of throwing.
  EXPECT_EQ(defaults.path(), "");
  EXPECT_FALSE(defaults.setString("a", "b"));
  EXPECT_EQ(defaults.string("a"), std::nullopt);
}

}  // namespace velmora::platform::test
