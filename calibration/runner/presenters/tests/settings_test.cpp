// The runner's settings file and its save at quit.
#include <calibCtrl/services.h>
#include <gtest/gtest.h>
#include <test_env.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "calibCtrl/log_capture.h"
#include "runner/presenters/AppSetting.h"
#include "runner/presenters/CalibAppDelegate.h"

namespace velmora::runner::test {
namespace {

namespace fs = std::filesystem;
using velmora::calibctrl::CLogger;
using velmora::calibctrl::testing::LogCapture;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Replaces what the file held. The stream closes on return, so the text is complete on disk before
// the test loads it.
void writeAll(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The library's clock, counting its one-second waits instead of waiting.
class CountingClock : public calibctrl::IClock {
 public:
  int64_t nowSeconds() const override { return 0; }
  void sleepOneSecond() override { ++sleeps; }
  int sleeps = 0;
};

class AppSettingTest : public ::testing::Test {
 protected:
  // The setting object outlives each test, so it is reset first. The folder is created here
  // because saving does not create it: the last test gets its failures from a missing one.
  void SetUp() override {
    CAppSetting::sharedAppSetting().initSharedInstance();
    folder = velmora::test::currentTestRoot() / "settings";
    fs::create_directories(folder);
    path = (folder / "app_setting.xml").string();
  }
  CAppSetting& setting = CAppSetting::sharedAppSetting();
  fs::path folder;
  std::string path;
};

TEST_F(AppSettingTest, FileIsWrittenByteForByte) {
  setting.setLatestSelectedMediaID("M1");
  ASSERT_TRUE(setting.saveToFilePath(path));
  EXPECT_EQ(readAll(path),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--\n    Vastolkユーザー共通設定ファイル\n-->\n"
            "<appsetting version=\"1.0\">\n <last_selected_media>M1</last_selected_media>\n</appsetting>");
}

TEST_F(AppSettingTest, AnyMediaIdReadsBackExactly) {
  const struct {
    const char* id;
    // Only &, < and > are escaped. In "a]]>b&c" the > becomes &gt; and the & becomes &amp;, while
    // quotes and Japanese text stay as they are.
    const char* entry;  // as written between the tags
  } cases[] = {
      {"custom-media-type-velmora-A1", "custom-media-type-velmora-A1"},
      {"a]]>b&c", "a]]&gt;b&amp;c"},
      {"<last_selected_media>x", "&lt;last_selected_media&gt;x"},
      {"\"quoted\" 'single' 用紙", "\"quoted\" 'single' 用紙"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CAppSetting::sharedAppSetting().initSharedInstance();
    setting.setLatestSelectedMediaID(c.id);
    ASSERT_TRUE(setting.saveToFilePath(path));
    EXPECT_NE(readAll(path).find(std::string("<last_selected_media>") + c.entry + "</last_selected_media>"),
              std::string::npos);
    // Empties the setting between save and load, so the id compared below can only have come from
    // the file.
    setting.initSharedInstance();
    ASSERT_TRUE(setting.loadFromFilePath(path));
    EXPECT_EQ(setting.latestSelectedMediaID(), c.id);
    EXPECT_TRUE(setting.hasChanged()) << "a loaded value counts as set";
  }
}

// A non-empty value sets the flag to whether it differs from the one held, so M1 over M1 clears a
// flag that was already set. An empty value is stored but leaves the flag alone: M1 to "" stays
// changed if it was, and unchanged if it was not.
TEST_F(AppSettingTest, SetterMarksChangesOfNonEmptyValues) {
  const struct {
    const char* before;
    bool changedBefore;
    const char* value;
    bool changed;
    bool has;
  } cases[] = {
      {"", false, "M1", true, true},   {"M1", false, "M1", false, true}, {"M1", true, "M1", false, true},
      {"M1", false, "M2", true, true}, {"M1", true, "", true, false},    {"M1", false, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.value);
    setting.initSharedInstance();
    if (*c.before) setting.setLatestSelectedMediaID(c.before);
    // Forced after the first value is set, because that call marks a change of its own.
    setting.setChanged(c.changedBefore);
    setting.setLatestSelectedMediaID(c.value);
    EXPECT_EQ(setting.latestSelectedMediaID(), c.value);
    EXPECT_EQ(setting.hasChanged(), c.changed);
    EXPECT_EQ(setting.hasLatestSelectedMediaID(), c.has);
  }
}

TEST_F(AppSettingTest, LoadingOutcomes) {
  LogCapture log;
  const struct {
    const char* name;
    const char* text;  // null: no file
    // A missing file loads successfully with no media, whereas an empty one fails as text that is
    // not XML does. The root's name and the order of the elements do not matter.
    bool result;
    const char* media;
    const char* logged;
  } cases[] = {
      {"no file", nullptr, true, "", nullptr},
      {"other root, other order",
       "<?xml version=\"1.0\"?><x><extra>1</extra><last_selected_media>M9</last_selected_media></x>", true,
       "M9", "unknown element."},
      {"not XML", "last_selected_media=M1", false, "", "create doc did fail."},
      {"empty file", "", false, "", "create doc did fail."},
      {"not UTF-8", "<a><last_selected_media>\xff</last_selected_media></a>", false, "",
       "read app setting file did fail."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setting.initSharedInstance();
    fs::remove(path);
    if (c.text) writeAll(path, c.text);
    // The log runs on through all the cases and two of them expect the same line, so each checks
    // for one more than before.
    const size_t before = c.logged ? log.count(c.logged) : 0;
    EXPECT_EQ(setting.loadFromFilePath(path), c.result);
    EXPECT_EQ(setting.latestSelectedMediaID(), c.media);
    if (c.logged) {
      EXPECT_EQ(log.count(c.logged), before + 1);
    }
  }
  // A folder where the file should be cannot be read.
  fs::remove(path);
  fs::create_directories(path);
  EXPECT_FALSE(setting.loadFromFilePath(path));
}

// A file of thousands of elements the runner does not know: one line says so, each element is
// named at debug level only.
TEST_F(AppSettingTest, UnknownElementsAreSummedUpInOneLine) {
  LogCapture log;
  std::string text = "<a>";
  for (int i = 0; i < 5000; ++i) text += "<x" + std::to_string(i) + "/>";
  writeAll(path, text + "<last_selected_media>M3</last_selected_media></a>");
  setting.initSharedInstance();
  // Only the records added from here on are examined, which leaves out anything logged before the
  // load.
  const size_t from = log.records().size();
  EXPECT_TRUE(setting.loadFromFilePath(path));
  EXPECT_EQ(setting.latestSelectedMediaID(), "M3");
  std::vector<std::string> aboveDebug;
  const std::vector<CLogger::Record> records = log.records();
  for (size_t i = from; i < records.size(); ++i)
    if (records[i].letter != 'd') aboveDebug.push_back(records[i].text);
  EXPECT_EQ(aboveDebug, std::vector<std::string>{"unknown elements:5000 {}"});
  EXPECT_EQ(log.count("unknown element."), 5000u) << "at debug level";
}

TEST_F(AppSettingTest, SavedAtQuitOnlyWhenTheLastChoiceChangedIt) {
  // Whether the quit writes follows from the changed flag. Loading M1 sets it, and choosing M1
  // again clears it, so "same choice" leaves the file alone. With "never filled" no choice clears
  // it, and the same M1 is written again. With no file and no choice nothing was ever set, and no
  // file appears.
  const struct {
    const char* name;
    const char* file;    // before the run; null: none
    const char* chosen;  // null: the pop-up is never filled
    bool written;
    const char* after;
  } cases[] = {
      {"first run", nullptr, "M1", true, "M1"},
      {"same choice", "M1", "M1", false, "M1"},
      {"never filled", "M1", nullptr, true, "M1"},
      {"other choice", "M1", "M2", true, "M2"},
      {"nothing at all", nullptr, nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setting.initSharedInstance();
    fs::remove(path);
    if (c.file) writeAll(path, CAppSetting::fileText(c.file) + " ");  // a trailing blank marks the old file
    ASSERT_TRUE(setting.loadFromFilePath(path));
    if (c.chosen) setting.setLatestSelectedMediaID(c.chosen);
    CCalibAppDelegate delegate(path);
    delegate.applicationWillTerminate();
    if (!c.after) {
      EXPECT_FALSE(fs::exists(path));
      continue;
    }
    const std::string text = readAll(path);
    // An untouched file still ends in the added blank and so differs from fileText. Equality
    // therefore means the quit wrote the file, even where the media is the same before and after.
    EXPECT_EQ(text == CAppSetting::fileText(c.after), c.written) << text;
  }
}

// A file the runner found and could not read is kept beside the one its quit writes; a sound
// file is replaced with nothing kept.
TEST_F(AppSettingTest, AQuitKeepsAFileTheLoadCouldNotReadAside) {
  LogCapture log;
  const struct {
    const char* name;
    const char* text;  // null: a folder stands at the path
    bool loads;
  } cases[] = {{"not XML", "last_selected_media=M1", false},
               {"not UTF-8", "<a><last_selected_media>\xff</last_selected_media></a>", false},
               {"a folder", nullptr, false},
               {"sound", "<a><last_selected_media>M1</last_selected_media></a>", true}};
  // The unreadable file keeps its full name with ".bad" added: app_setting.xml.bad.
  const fs::path aside = path + ".bad";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setting.initSharedInstance();
    // The folder case leaves a folder with a file in it at the aside path, which a plain remove
    // would refuse to delete before the next case.
    fs::remove_all(path);
    fs::remove_all(aside);
    if (c.text) {
      writeAll(path, c.text);
    } else {
      fs::create_directories(path);
      // A file inside shows that the folder is moved aside with its contents.
      writeAll(fs::path(path) / "inside.txt", "held");
    }
    EXPECT_EQ(setting.loadFromFilePath(path), c.loads);
    // M2 differs from what any of the loads leaves, either M1 or nothing, so the setting counts as
    // changed and the quit has something to save.
    setting.setLatestSelectedMediaID("M2");  // the pop-up's choice
    const size_t before = log.count("the unreadable app setting file is kept aside.");
    CCalibAppDelegate(path).applicationWillTerminate();
    EXPECT_EQ(readAll(path), CAppSetting::fileText("M2"));
    EXPECT_EQ(fs::exists(aside), !c.loads);
    if (!c.loads) {
      EXPECT_EQ(log.count("the unreadable app setting file is kept aside."), before + 1);
      // For the folder case the text is looked for one level down, in the file that was put inside
      // it.
      EXPECT_EQ(readAll(c.text ? aside : aside / "inside.txt"), c.text ? c.text : "held");
    }
  }
}

// The folder "missing" is never created, so each try to save fails. Four tries have three waits
// between them, with none after the last, and the quit still logs its end once.
TEST_F(AppSettingTest, FailedSaveIsTriedFourTimes) {
  LogCapture log;
  // Marks a change; without one the quit would not try to save at all.
  setting.setLatestSelectedMediaID("M1");
  auto clock = std::make_shared<CountingClock>();
  // Replaces the clock for the whole library, so it is put back right after the quit and before
  // the checks.
  calibctrl::setClock(clock);
  CCalibAppDelegate delegate((folder / "missing" / "app_setting.xml").string());
  delegate.applicationWillTerminate();
  calibctrl::setClock(nullptr);
  const int sleeps = clock->sleeps;
  EXPECT_EQ(log.count("failed to save the app setting."), 4u);
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(log.count("----Quelmir will terminate----"), 1u);
}

}  // namespace
}  // namespace velmora::runner::test
