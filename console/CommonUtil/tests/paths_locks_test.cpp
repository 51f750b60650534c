// Plug-in paths, bundle loading, named locks and the exported lock hooks.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "CommonUtil/CommonUtil.h"
#include "Logger/test_logger.h"
#include "platform/bundle.h"
#include "platform/folders.h"
#include "platform/hash.h"
#include "test_env.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using velmora::logger::test::ScopedTestLogger;

namespace velmora::commonutil::test {
namespace {

// These tests follow a plug-in from its path to its loaded exports, then the named locks that
// threads and processes share. Path cases use bundles described under a temporary root, while
// loading and locking use the test executable's own bundle. The lock tests hold a lock in one
// place and try it from another thread or a forked child, judging by the result code and the time
// that passed. The hook test joins both halves: a loaded plug-in calls back into the locks of the
// executable.
long long millisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The text goes into the XML as it is, so it must not contain characters such as & or <.
std::string bundlePath(const char* text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
         "version=\"1.0\"><dict><key>BundlePath</key><string>" +
         std::string(text) + "</string></dict></plist>\n";
}

TEST(PluginPath, FromThePlugInsFolderOrTheOneCommonLibPrefNames) {
  const fs::path root = velmora::test::currentTestRoot();
  const fs::path app = root / "Apps" / "Console.app";
  // Other.app exists on disk and Missing.app does not. That is the only difference between their
  // two cases below, and it decides between a path and an empty result.
  fs::create_directories(root / "Apps" / "Other.app" / "Contents");
  const velmora::platform::MainBundle bundled =
      velmora::platform::describeBundleOfExecutable((app / "Contents/Linux/console").string());
  const velmora::platform::MainBundle bare =
      velmora::platform::describeBundleOfExecutable((root / "bin" / "tool").string());
  const fs::path bundlePref = app / "Contents/Resources/CommonLibPref.plist";
  const fs::path barePref = root / "bin" / "CommonLibPref.plist";
  ScopedTestLogger log;

  struct Case {
    // A reference, so both bundle descriptions must outlive the table.
    const velmora::platform::MainBundle& bundle;
    // A relative BundlePath counts from the bundle, not from the preference file's folder:
    // "../Other.app" leads from Apps/Console.app to Apps/Other.app. A file that cannot be read
    // falls back to the bundle's own plug-ins, but a readable one naming a missing bundle gives no
    // path.
    fs::path preference;
    std::string content;  // empty: no preference file
    std::string expected;
  } cases[] = {
      {bundled, bundlePref, "", (app / "Contents/PlugIns/qelbclPrint.plugin").string()},
      {bundled, bundlePref, bundlePath("../Other.app"),
       (root / "Apps/Other.app/Contents/PlugIns/qelbclPrint.plugin").string()},
      {bundled, bundlePref, bundlePath("../Missing.app"), ""},
      {bundled, bundlePref, "not a property list", (app / "Contents/PlugIns/qelbclPrint.plugin").string()},
      {bare, barePref, "", (root / "bin/qelbclPrint.plugin").string()},
      {bare, barePref, bundlePath("../plugins"), (root / "plugins/qelbclPrint.plugin").string()},
  };
  for (const Case& c : cases) {
    // Cases share their preference file, so the previous one must go first; an empty content then
    // really means that there is no file.
    fs::remove(c.preference);
    if (!c.content.empty()) velmora::test::writeFile(c.preference, c.content);
    EXPECT_EQ(velmora::commonutil::pluginPathFor(c.bundle, "qelbclPrint.plugin"), c.expected) << c.content;
  }
  EXPECT_TRUE(log.logged("fail dictionaryWithContentsOfFile. path[" + bundlePref.string() + "]"));
  // A name that climbs out of the plug-in folder yields no path.
  EXPECT_EQ(velmora::commonutil::pluginPathFor(bare, "../qelbclPrint.plugin"), "");
}

TEST(PluginPath, BufferFormNeedsAThousandAndTwentyFourBytes) {
  const std::string expected = velmora::platform::mainBundle().bundlePath + "/qelbclLogger.plugin";
  char small[1023] = {};
  char enough[1024] = {};
  // One byte below the required size is refused.
  EXPECT_FALSE(CommonUtil::createFilePathFromModulePath("qelbclLogger.plugin", small, sizeof small));
  ASSERT_TRUE(CommonUtil::createFilePathFromModulePath("qelbclLogger.plugin", enough, sizeof enough));
  EXPECT_EQ(enough, expected);
  EXPECT_FALSE(CommonUtil::createFilePathFromModulePath(nullptr, enough, sizeof enough));
}

TEST(Bundles, LoadByAbsolutePathAndLookUpNames) {
  ScopedTestLogger log;
  const std::string path = CommonUtil::createFilePathFromModulePath("qelbcladmutil.plugin");
  void* bundle = CommonUtil::LoadLibrary(path.c_str());
  ASSERT_NE(bundle, nullptr);
  EXPECT_NE(CommonUtil::GetProcAddress(bundle, "auStringToInt"), nullptr);
  const size_t before = log.records().size();
  EXPECT_EQ(CommonUtil::GetProcAddress(bundle, "noSuchExport"), nullptr);
  EXPECT_EQ(log.records().size(), before);  // a missing name is logged by its caller
  CommonUtil::FreeLibrary(bundle);

  // A bare name is refused even though the same plug-in loaded from its full path above.
  EXPECT_EQ(CommonUtil::LoadLibrary("qelbcladmutil.plugin"), nullptr);  // never a bare name
  EXPECT_EQ(CommonUtil::LoadLibrary((path + ".missing").c_str()), nullptr);
  EXPECT_TRUE(log.logged("pluginURL is NULL."));
  EXPECT_TRUE(log.logged("CFBundleCreate() failed."));
}

// Rebuilds the lock file's path as the lock itself forms it: a folder per application, then the
// decimal hash of bundle path and lock name. Because the bundle path is hashed too, the same lock
// name in another bundle gives another file. A change to that scheme must be made here as well.
std::string lockFileOf(const char* name) {
  const velmora::platform::MainBundle& bundle = velmora::platform::mainBundle();
  return velmora::platform::temporaryDirectory() + velmora::platform::mainBundleIdentifierOrExecutableName() +
         "/" + std::to_string(velmora::platform::fnv1a64(bundle.bundlePath + "/" + name));
}

TEST(NamedLock, ArgumentsZeroTimeOutAndPlacement) {
  void* handle = nullptr;
  // Result codes of lock: 0 taken, 1 not obtained in the time given, 3 bad arguments.
  EXPECT_EQ(CommonUtil::lock(nullptr, &handle, 3000, false), 3);
  EXPECT_EQ(CommonUtil::lock("CommonUtil_mutex_print", nullptr, 3000, false), 3);
  // A zero time-out gives up even though the lock is free, and before any lock file is created.
  EXPECT_EQ(CommonUtil::lock("CommonUtil_mutex_print", &handle, 0, false), 1);
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(fs::exists(lockFileOf("CommonUtil_mutex_print")));

  const auto start = Clock::now();
  ASSERT_EQ(CommonUtil::lock("CommonUtil_mutex_print", &handle, 3000, false), 0);
  EXPECT_LT(millisecondsSince(start), 1000);
  EXPECT_TRUE(fs::is_regular_file(lockFileOf("CommonUtil_mutex_print")));
  EXPECT_TRUE(CommonUtil::unlock(handle));
  void* none = nullptr;
  // Unlocking a null handle counts as success, so a caller may unlock without checking first.
  EXPECT_TRUE(CommonUtil::unlock(none));
  handle = nullptr;
  EXPECT_EQ(CommonUtil::lock("CommonUtil_mutex_print", &handle, 100, false), 0);  // free again at once
  CommonUtil::unlock(handle);
}

TEST(NamedLock, SecondLockerOfAnotherThreadTimesOut) {
  void* held = nullptr;
  ASSERT_EQ(CommonUtil::lock("CommonUtil_mutex_media", &held, 3000, false), 0);
  // Written by the other thread and read only after join, so they need no further synchronization.
  int result = -1;
  long long waited = 0;
  std::thread other([&] {
    void* handle = nullptr;
    const auto start = Clock::now();
    result = CommonUtil::lock("CommonUtil_mutex_media", &handle, 300, false);
    waited = millisecondsSince(start);
  });
  other.join();
  EXPECT_EQ(result, 1);
  // Slightly under the 300 ms time-out, since the measured time is cut to whole milliseconds and
  // clocks may differ a little.
  EXPECT_GE(waited, 290);
  CommonUtil::unlock(held);
}

TEST(NamedLock, OtherProcessExcludedUntilItsHolderIsKilled) {
  // The child reports through this pipe once it has tried the lock. Without it the parent could
  // lock first and the test would prove nothing.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    void* handle = nullptr;
    const char answer = CommonUtil::lock("CommonUtil_mutex_device", &handle, 3000, false) == 0 ? 'y' : 'n';
    // The child leaves through _exit only, so it never runs the parent's remaining tests or exit
    // handlers.
    if (write(ready[1], &answer, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  ASSERT_EQ(answer, 'y');
  void* handle = nullptr;
  EXPECT_EQ(CommonUtil::lock("CommonUtil_mutex_device", &handle, 300, false), 1);

  // SIGKILL cannot be caught, so the child has no chance to unlock by itself.
  kill(child, SIGKILL);
  int status = 0;
  // Waiting here makes sure that the child is gone before the clock starts.
  waitpid(child, &status, 0);
  const auto start = Clock::now();
  EXPECT_EQ(CommonUtil::lock("CommonUtil_mutex_device", &handle, 3000, false), 0);
  EXPECT_LT(millisecondsSince(start), 1000);  // the kernel freed the dead holder's lock, no time-out
  CommonUtil::unlock(handle);
  close(ready[0]);
  close(ready[1]);
}

TEST(NamedLock, PlugInBindingLockLogsItsAttempt) {
  ScopedTestLogger log;
  void* handle = nullptr;
  ASSERT_EQ(velmora::commonutil::lockPluginBinding("admutil", &handle), 0);
  EXPECT_TRUE(log.logged("CommonUtil::lock retry (2)."));
  CommonUtil::unlock(handle);
}

TEST(LockHooks, AnOutsidePlugInReachesThemInTheExecutable) {
  void* probe =
      CommonUtil::LoadLibrary(CommonUtil::createFilePathFromModulePath("communenvProbe.plugin").c_str());
  ASSERT_NE(probe, nullptr) << "the hooks must be exported for the probe to load";
  // The export comes back untyped, so this signature must agree with the probe's function. It
  // returns 0 when the lock was taken and released, 1 when it was not taken.
  auto lockAndUnlock =
      reinterpret_cast<int (*)(const char*, unsigned)>(CommonUtil::GetProcAddress(probe, "communenvProbe"));
  ASSERT_NE(lockAndUnlock, nullptr);
  EXPECT_EQ(lockAndUnlock("picott", 1000), 0);

  void* held = communenv_lock("picott", 1000);
  ASSERT_NE(held, nullptr);
  std::thread other([&] { EXPECT_EQ(lockAndUnlock("picott", 200), 1); });  // null: not taken
  // Joined before the unlock, so the lock stays held for the whole 200 ms attempt.
  other.join();
  EXPECT_TRUE(communenv_unlock(held));
  // Unloaded last, because lockAndUnlock points into the probe.
  CommonUtil::FreeLibrary(probe);
}

}  // namespace
}  // namespace velmora::commonutil::test
