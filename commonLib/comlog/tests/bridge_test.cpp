// The logging bridge, driven from a plug-in that carries it, writing through the real logger
// plug-in. "admbase.plist" is read from the main bundle's resources, which for this bare test
// executable is its own folder: the tests that write it there hold a lock file beside it, so
// they never overlap.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <thread>

#include "admbase/admbase.h"
#include "comlog/comlog.h"
#include "platform/bundle.h"
#include "test_env.h"

namespace velmora::comlog::test {

namespace fs = std::filesystem;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

constexpr const char kSwitch[] = "VELMORA_KQ_ADMTOOLS_COMLIB_LOGGING";
using FixtureLog = int (*)(int level, unsigned code, const char* message);

FixtureLog loadFixture(const std::string& folder) {
  // The code stays loaded after the release (RTLD_NODELETE).
  return velmora::platform::Bundle(folder + "/comlogFixture.plugin").bind<FixtureLog>("comlogFixtureLog");
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> fields;
  size_t start = 0, at;
  while ((at = text.find(separator, start)) != std::string::npos) {
    fields.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  fields.push_back(text.substr(start));
  return fields;
}

std::vector<std::string> records(const fs::path& path, const std::string& recordSep = "\r\n") {
  auto all = split(readFile(path), recordSep);
  if (!all.empty() && all.back().empty()) all.pop_back();
  return all;
}

std::string exeName() { return fs::path(velmora::platform::mainBundle().executablePath).filename().string(); }

std::string plist(const std::vector<std::pair<std::string, std::string>>& logging) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      "<key>logging</key>\n<dict>\n";
  for (const auto& [key, value] : logging) body += "<key>" + key + "</key>" + value + "\n";
  return body + "</dict>\n</dict>\n</plist>\n";
}

std::string str(const std::string& text) { return "<string>" + text + "</string>"; }

class Bridge : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = velmora::platform::mainBundle().resourcesPath;
    settings_ = folder / "admbase.plist";
    serial_ = open((folder / "admbase.plist.testlock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(serial_, 0);
    ASSERT_EQ(flock(serial_, LOCK_EX), 0);
    fs::remove(settings_);
    settle();  // the previous test's settings may still stand
    unsetenv(kSwitch);
    log_ = loadFixture(VELMORA_TEST_PLUGINS_DIR);
    ASSERT_NE(log_, nullptr);
    home_ = velmora::test::currentTestRoot() / "home";
    defaultFolder_ = home_ / ".local/share/Velmora";
    defaultLog_ = defaultFolder_ / "velmora_kq_admtools_comlib.log";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove(settings_, ec);
    if (serial_ >= 0) close(serial_);  // releases the lock
  }
  void writeSettings(const std::string& content) {
    writeFile(settings_, content);
    settle();
  }
  // The bridge looks for a change of its settings file at most every 20 ms (on a coarse clock):
  // a change is promised to the messages that come later than that.
  static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

  FixtureLog log_ = nullptr;
  fs::path settings_, home_, defaultFolder_, defaultLog_;
  int serial_ = -1;
};

}  // namespace

TEST_F(Bridge, DefaultsWriteErrorsWithEveryFieldToTheDefaultFile) {
  setenv("TZ", "<+0930>-9:30", 1);
  tzset();
  const time_t before = time(nullptr);
  const int line = log_('e', 4294967295u, "first; message");
  log_('d', 1, "debug is filtered");
  log_('i', 2, "info is filtered");
  log_('e', 3, nullptr);
  const auto all = records(defaultLog_);
  ASSERT_EQ(all.size(), 2u);
  const auto f = split(all[0], ";");
  ASSERT_EQ(f.size(), 12u);  // the message holds one separator, written as it stands
  EXPECT_TRUE(std::regex_match(f[0], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\+09:30)"))) << f[0];
  const time_t shifted = before + 34200;
  struct tm u {};
  gmtime_r(&shifted, &u);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%dT", &u);
  EXPECT_EQ(f[0].substr(0, 11), day);  // local date at +09:30
  char pid[16];
  std::snprintf(pid, sizeof pid, "0x%08x", static_cast<unsigned>(getpid()));
  EXPECT_EQ(f[1], "e");
  EXPECT_EQ(f[2], pid);
  EXPECT_EQ(f[3], exeName());
  EXPECT_EQ(f[4], "");
  EXPECT_EQ(f[5], "comlib");
  EXPECT_EQ(f[6], "");
  EXPECT_EQ(f[7], "4294967295");
  EXPECT_EQ(f[8] + ";" + f[9], "first; message");
  EXPECT_EQ(f[10], "comlog_fixture_plugin.cpp");
  EXPECT_EQ(f[11], std::to_string(line));
  EXPECT_EQ(split(all[1], ";")[8], "(null)");
  unsetenv("TZ");
  tzset();
}

TEST_F(Bridge, DefaultFileRotatesAtItsDefaultSizeIntoBak) {
  fs::create_directories(defaultFolder_);
  writeFile(defaultLog_, "");
  ASSERT_EQ(truncate(defaultLog_.c_str(), 26214399), 0);
  log_('e', 0, "below");
  EXPECT_FALSE(fs::exists(defaultLog_.string() + ".bak"));
  log_('e', 0, "at the maximum");
  EXPECT_TRUE(fs::exists(defaultLog_.string() + ".bak"));
  EXPECT_EQ(records(defaultLog_).size(), 1u);
}

TEST_F(Bridge, EnvironmentSwitchChoosesLevelsPathAndApplications) {
  const fs::path own = velmora::test::currentTestRoot() / "own.log";
  std::string upper = exeName();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  const struct {
    std::string value;
    fs::path file;
    size_t expected;  // of three messages d, e, i
  } cases[] = {
      {"dei,mylog.txt", defaultFolder_ / "mylog.txt", 3},
      {"d", defaultLog_, 1},
      {"e," + own.string() + ",qelzovc", own, 0},
      {"e," + own.string() + ",*", own, 1},
      {"e," + own.string() + ",", own, 1},
      {"ie," + own.string() + ",qelzovc," + upper, own, 2},
      {"," + own.string(), own, 0},  // levels given as empty: nothing is enabled
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove_all(defaultFolder_, ec);
    fs::remove(own, ec);
    setenv(kSwitch, c.value.c_str(), 1);
    log_('d', 0, "d");
    log_('e', 0, "e");
    log_('i', 0, "i");
    EXPECT_EQ(fs::exists(c.file) ? records(c.file).size() : 0u, c.expected) << c.value;
  }
}

TEST_F(Bridge, SettingsFileReplacesLevelsAppIdPathSizeAndSeparators) {
  const fs::path own = velmora::test::currentTestRoot() / "plist.log";
  writeSettings(plist({{"level", str("d")},
                       {"AppId", str("MyApp:2")},
                       {"path", str(own.string())},
                       {"maxsize", str("100")},
                       {"rotation", str("2")},
                       {"FieldSep", str(",")},
                       {"RecordSep", str("#")}}));
  log_('e', 0, "error filtered");
  log_('d', 5, "debug");
  EXPECT_FALSE(fs::exists(defaultLog_));
  const auto all = records(own, "#");
  ASSERT_EQ(all.size(), 1u);
  const auto f = split(all[0], ",");
  ASSERT_EQ(f.size(), 11u);
  EXPECT_EQ(f[1], "d");
  EXPECT_EQ(f[4], "MyApp:2");
  EXPECT_EQ(f[8], "debug");
  log_('d', 5, "second");  // the file is now above 100 bytes
  EXPECT_TRUE(fs::exists(own.string() + ".bak"));

  // The environment's levels win over the file's; "~" is the home folder.
  fs::create_directories(home_ / "logs");
  writeSettings(plist({{"level", str("d")}, {"path", str("~/logs/t.log")}}));
  setenv(kSwitch, "i", 1);
  log_('d', 0, "d");
  log_('i', 0, "i");
  const auto tilde = records(home_ / "logs/t.log");
  ASSERT_EQ(tilde.size(), 1u);
  EXPECT_EQ(split(tilde[0], ";")[8], "i");
}

// The level is decided before a message is formatted, from what the settings file and the
// environment say at that moment: a change of the environment is seen by the next message, one of
// the settings file by every message once the bridge's look interval has passed.
TEST_F(Bridge, LevelDecidedBeforeFormattingFollowsEachChange) {
  const fs::path own = velmora::test::currentTestRoot() / "levels.log";
  const auto settingsWith = [&](const char* level) {
    return plist({{"level", str(level)}, {"path", str(own.string())}});
  };
  writeSettings(settingsWith("e"));
  log_('d', 0, "off");
  writeSettings(settingsWith("d"));
  log_('d', 0, "on");
  setenv(kSwitch, "e", 1);
  log_('d', 0, "off by the environment");
  setenv(kSwitch, "*", 1);
  log_('i', 0, "on by the environment");
  unsetenv(kSwitch);
  fs::remove(settings_);
  settle();
  log_('d', 0, "off by the default level");
  writeSettings(settingsWith("d"));
  log_('d', 0, "on again");
  std::vector<std::string> messages;
  for (const std::string& record : records(own)) messages.push_back(split(record, ";")[8]);
  EXPECT_EQ(messages, (std::vector<std::string>{"on", "on by the environment", "on again"}));
}

// A hold (one status call) asks once per level: a level raised during it is seen from its end on.
TEST_F(Bridge, LevelHeldForACallIsAskedAgainOnceTheHoldEnds) {
  const fs::path own = velmora::test::currentTestRoot() / "held.log";
  const auto hold = velmora::platform::Bundle(std::string(VELMORA_TEST_PLUGINS_DIR) + "/comlogFixture.plugin")
                        .bind<void (*)(int)>("comlogFixtureHold");
  ASSERT_NE(hold, nullptr);
  setenv(kSwitch, ("e," + own.string()).c_str(), 1);
  hold(1);
  log_('d', 0, "off, decided");
  setenv(kSwitch, ("de," + own.string()).c_str(), 1);
  log_('d', 0, "off, as decided");
  log_('e', 0, "on, e asked first now");
  hold(0);
  log_('d', 0, "on once the hold ended");
  unsetenv(kSwitch);
  std::vector<std::string> messages;
  for (const std::string& record : records(own)) messages.push_back(split(record, ";")[8]);
  EXPECT_EQ(messages, (std::vector<std::string>{"on, e asked first now", "on once the hold ended"}));
}

// A level the hold decided against is dropped at the call site, before the message's arguments are
// evaluated; a sink installed meanwhile still receives every message, as it did before the hold.
TEST_F(Bridge, HeldOffMessageIsDroppedBeforeItsArgumentsUnlessASinkTakesIt) {
  static std::vector<std::string> sunk;
  sunk.clear();
  const velmora::logsink::Sink keep = [](const char*, unsigned, char, unsigned, const char* message) {
    sunk.emplace_back(message);
  };
  int evaluated = 0;
  const auto argument = [&evaluated] { return ++evaluated; };
  setenv(kSwitch, "e", 1);
  {
    const velmora::logsink::LevelHold hold;
    COMLOG_D(0, "%d", argument());  // not decided yet: the bridge asks and holds "not written"
    COMLOG_D(0, "%d", argument());
    EXPECT_EQ(evaluated, 1);
    COMLOG_E(0, "%d", argument());  // another level is asked for itself
    EXPECT_EQ(evaluated, 2);
    ASSERT_EQ(velmora::logsink::installSink(keep), nullptr);
    COMLOG_D(0, "%d", argument());
    velmora::logsink::installSink(nullptr);
    EXPECT_EQ(sunk, std::vector<std::string>{"3"});
  }
  COMLOG_D(0, "%d", argument());  // no hold: asked again
  EXPECT_EQ(evaluated, 4);
  unsetenv(kSwitch);
}

// A settings file that is a link: its target changes without a sign in the watched folder.
TEST_F(Bridge, SettingsFileThatIsALinkIsFollowedToEachChange) {
  const fs::path root = velmora::test::currentTestRoot();
  const fs::path own = root / "linked.log", target = root / "linked.plist";
  log_('d', 0, "off, no settings file yet");
  writeFile(target, plist({{"level", str("e")}, {"path", str(own.string())}}));
  fs::create_symlink(target, settings_);
  settle();
  log_('d', 0, "off");
  writeFile(target, plist({{"level", str("d")}, {"path", str(own.string())}}));
  log_('d', 0, "on");
  const auto all = records(own);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(split(all[0], ";")[8], "on");
}

TEST_F(Bridge, SizeWithoutPathIsIgnored) {
  writeSettings(plist({{"maxsize", str("10")}, {"rotation", str("2")}}));
  log_('e', 0, "one");
  log_('e', 0, "two");
  EXPECT_EQ(records(defaultLog_).size(), 2u);
  EXPECT_FALSE(fs::exists(defaultLog_.string() + ".bak"));
}

TEST_F(Bridge, UnusableSettingsFileSwitchesLoggingOff) {
  const fs::path own = velmora::test::currentTestRoot() / "never.log";
  const std::string cases[] = {
      plist({{"path", str("relative/x.log")}}),
      plist({{"level", "<integer>1</integer>"}}),
      plist({{"level", str(std::string(64, 'e'))}}),
      plist({{"AppId", str(std::string(128, 'a'))}}),
      plist({{"path", str(own.string())}, {"maxsize", str("12a")}}),
      plist({{"path", str(own.string())}, {"rotation", str("99999999999")}}),
      plist({{"path", str(own.string())}, {"FieldSep", str(":::")}}),
      plist({{"path", str("/" + std::string(300, 'p'))}}),
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one document, in two pieces for the line length
      "<?xml version=\"1.0\"?><plist "
      "version=\"1.0\"><dict><key>logging</key><string>x</string></dict></plist>",
      "not a property list",
  };
  for (const auto& content : cases) {
    writeSettings(content);
    log_('e', 0, "dropped");
    EXPECT_FALSE(fs::exists(defaultLog_)) << content;
    EXPECT_FALSE(fs::exists(own)) << content;
  }
}

TEST_F(Bridge, MissingLoggerBesideThePlugInDropsQuietly) {
  FixtureLog alone = loadFixture(COMLOG_ALONE_DIR);
  ASSERT_NE(alone, nullptr);
  EXPECT_GT(alone('e', 0, "nowhere"), 0);
  EXPECT_FALSE(fs::exists(defaultLog_));
}

TEST_F(Bridge, MissingLoggerIsNoticedWithoutWaitingForTheBindingLock) {
  FixtureLog alone = loadFixture(COMLOG_ALONE_DIR);
  ASSERT_NE(alone, nullptr);
  char lockPath[1024];
  ASSERT_NE(admbase::create_standard_mutex_name("comlog", lockPath, sizeof lockPath), nullptr);
  void* held = nullptr;
  ASSERT_EQ(admbase::multi_thread_lock(lockPath, &held, 1000), 0);  // another binder is at work
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) alone('e', 0, "nowhere");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));  // not 3 s each
  admbase::multi_thread_unlock(held);
  EXPECT_FALSE(fs::exists(defaultLog_));
}

// A logger that is missing, then unloadable, then there: the first message after it appears binds it.
TEST_F(Bridge, LoggerThatAppearsLaterIsBoundByTheNextMessage) {
  const fs::path folder = velmora::test::currentTestRoot() / "late";
  fs::create_directories(folder);
  fs::copy_file(fs::path(COMLOG_ALONE_DIR) / "comlogFixture.plugin", folder / "comlogFixture.plugin");
  FixtureLog late = loadFixture(folder.string());
  ASSERT_NE(late, nullptr);
  late('e', 0, "no logger yet");
  writeFile(folder / "qelbclLogger.plugin", "not a plug-in");
  late('e', 0, "unloadable logger");
  fs::remove(folder / "qelbclLogger.plugin");
  fs::copy_file(fs::path(VELMORA_TEST_PLUGINS_DIR) / "qelbclLogger.plugin", folder / "qelbclLogger.plugin");
  late('e', 0, "bound");
  const auto all = records(defaultLog_);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(split(all[0], ";")[8], "bound");
}

// A logger that cannot be loaded for want of a library beside it, its own file unchanged: it is
// not tried again for every message, but once a second has passed it is, and then it is bound.
TEST_F(Bridge, LoggerThatFailedToLoadIsTriedAgainASecondLaterThoughItsFileIsUnchanged) {
  // Loaded code stays loaded: once an earlier run in this process has loaded the missing library,
  // the logger can no longer fail for want of it.
  if (dlopen(fs::path(COMLOG_LATE_DEPENDENCY).filename().c_str(), RTLD_NOW | RTLD_NOLOAD))
    GTEST_SKIP() << "the library the logger waits for is loaded in this process already";
  const fs::path folder = velmora::test::currentTestRoot() / "retry";
  fs::create_directories(folder);
  fs::copy_file(fs::path(COMLOG_ALONE_DIR) / "comlogFixture.plugin", folder / "comlogFixture.plugin");
  const fs::path logger = folder / "qelbclLogger.plugin";
  fs::copy_file(COMLOG_LATE_LOGGER, logger);
  // Settled first: a file changed within the last second may still be being written, and such a
  // file is tried again at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  FixtureLog retry = loadFixture(folder.string());
  ASSERT_NE(retry, nullptr);
  retry('e', 0, "library missing");
  fs::copy_file(COMLOG_LATE_DEPENDENCY, folder / fs::path(COMLOG_LATE_DEPENDENCY).filename());
  retry('e', 0, "within the second");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  retry('e', 0, "a second later");
  EXPECT_EQ(velmora::test::readFile(defaultLog_), "late:a second later\n");
}

// The settings file is parsed again only when stat shows a change; a rewrite of the same size with
// the same modification time still shows one.
TEST_F(Bridge, SettingsFileChangeIsSeenByTheMessagesAfterIt) {
  const fs::path root = velmora::test::currentTestRoot();
  const auto settingsFor = [](const fs::path& log) { return plist({{"path", str(log.string())}}); };
  const auto backdate = [this] {
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, settings_.c_str(), times, 0), 0);
    settle();
  };
  writeSettings(settingsFor(root / "a.log"));
  backdate();
  // Past the tick margin of the file's change time, so that its parse is kept.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  log_('e', 0, "one");
  log_('e', 0, "two");
  writeSettings(settingsFor(root / "b.log"));
  backdate();
  log_('e', 0, "three");
  fs::remove(settings_);
  settle();
  log_('e', 0, "four");
  EXPECT_EQ(records(root / "a.log").size(), 2u);
  EXPECT_EQ(records(root / "b.log").size(), 1u);
  EXPECT_EQ(records(defaultLog_).size(), 1u);
}

// A message logged while the process exits, after the statics of the plug-in that logs were
// destroyed (an exit handler or a static destructor that logs), is handled as any other. The
// plug-in without a logger beside it runs every step of the bridge but the write itself.
namespace {
FixtureLog g_exitLog = nullptr;
void logAtExit() { g_exitLog('e', 0, "at exit"); }
}  // namespace

TEST_F(Bridge, MessageLoggedWhileTheProcessExits) {
  writeSettings(plist({{"level", str("e")}}));
  // Without a logger beside the plug-in, and with the real logger writing the record.
  for (const char* folder : {COMLOG_ALONE_DIR, VELMORA_TEST_PLUGINS_DIR}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Registered before the plug-in is loaded, so this runs after the plug-in's static destructors.
      if (atexit(logAtExit) != 0) _exit(4);
      g_exitLog = loadFixture(folder);
      if (!g_exitLog) _exit(5);
      g_exitLog('e', 0, "before exit");
      exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << folder << " " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << folder;
  }
}

}  // namespace velmora::comlog::test
