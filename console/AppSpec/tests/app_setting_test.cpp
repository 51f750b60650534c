// The per-user app_setting.xml: round trips, malformed files and saves that are cut short.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "AppSpec/AppSpec.h"
#include "Logger/test_logger.h"
#include "XMLParser/XmlParser.h"
#include "platform/folders.h"
#include "test_env.h"

namespace fs = std::filesystem;
using velmora::logger::test::ScopedTestLogger;

namespace velmora::appspec::test {
namespace {

// The tests build the path on their own instead of asking the settings object, so a load or save
// in another folder is noticed.
fs::path settingsFile() {
  return fs::path(velmora::platform::applicationSupportDirectory()) / "Velmora" / "Orvane" /
         "app_setting.xml";
}

// A settings object at launch: the folder exists (the user interface makes it) and is loaded.
struct Loaded {
  CAppSpec spec;
  bool answer = false;
  // Empty content writes nothing and leaves the file on disk alone, which is how a second Loaded
  // reads back what an earlier object saved. The basic settings are loaded first, as at launch;
  // only the answer of LoadAppSetting is kept.
  explicit Loaded(const std::string& content = "") {
    fs::create_directories(settingsFile().parent_path());
    if (!content.empty()) velmora::test::writeFile(settingsFile(), content);
    spec.LoadBasicSetting();
    answer = spec.LoadAppSetting();
  }
};

// Order, width and display are taken as text so that a test can pass a malformed number such as
// "wide". Nothing is escaped, so the arguments must hold no quotes or markup.
std::string item(const char* order, const char* id, const char* width, const char* display = "1") {
  return std::string("<item order=\"") + order + "\" id=\"" + id + "\" width=\"" + width + "\" display=\"" +
         display + "\" fixedDisp=\"0\" fixedPos=\"0\" edit=\"1\"/>";
}

TEST(AppSetting, DefaultsAndEmptySectionsRoundTrip) {
  Loaded first;
  ASSERT_FALSE(first.answer);
  const CAppSpec::DispItems defaults = first.spec.GetDefaultPrinterStatusDispItems();
  ASSERT_EQ(defaults.size(), 9u);
  // The second media name holds an angle bracket, an ampersand and a quote, so it comes back equal
  // only if the save escapes them and the load restores them.
  const CAppSpec::MediaMap media = {{"00:11:22:33:44:55", "custom-media-type-velmora-12"},
                                    {"00:11:22:33:44:66", "plain <&\" paper"}};
  ASSERT_TRUE(first.spec.SaveAppSetting(false, 0, media, defaults));
  Loaded again;
  EXPECT_TRUE(again.answer);
  EXPECT_EQ(again.spec.PrinterStatusDispItems(), defaults);
  EXPECT_EQ(again.spec.PrinterSelectedMediaList(), media);

  // Both sections are written even when they hold nothing: each is counted once below, and the two
  // wildcards, which reach the entries inside either section, count none.
  ASSERT_TRUE(again.spec.SaveAppSetting(false, 0, {}, {}));
  CXmlParser file;
  ASSERT_EQ(file.Load(settingsFile().c_str()), 0u);
  unsigned long count = 9;
  EXPECT_EQ(file.GetNodeCount("apptemsetting/lastselectedmedia", count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(file.GetNodeCount("apptemsetting/printerStatusDispItem", count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(file.GetNodeCount("apptemsetting/*/*", count), 0u);
  EXPECT_EQ(count, 0u);
  Loaded empty;
  EXPECT_TRUE(empty.answer);
  EXPECT_TRUE(empty.spec.PrinterSelectedMediaList().empty());
  // An empty column list is read back as the nine defaults, while an empty media list stays empty.
  EXPECT_EQ(empty.spec.PrinterStatusDispItems(), defaults);
}

TEST(AppSetting, AMalformedColumnGivesTheDefaultsButKeepsTheMedia) {
  ScopedTestLogger log;
  Loaded loaded(
      "<apptemsetting><lastselectedmedia><printer id=\"a\" media=\"m1\"/></lastselectedmedia>"
      "<printerStatusDispItem>" +
      item("0", "icon", "27") + item("1", "status", "wide") + "</printerStatusDispItem></apptemsetting>");
  EXPECT_FALSE(loaded.answer);
  // One bad width drops the whole column list: the sound icon entry of width 27 is not kept beside
  // the defaults.
  EXPECT_EQ(loaded.spec.PrinterStatusDispItems(), loaded.spec.GetDefaultPrinterStatusDispItems());
  EXPECT_EQ(loaded.spec.PrinterSelectedMediaList(), (CAppSpec::MediaMap{{"a", "m1"}}));
  EXPECT_TRUE(log.logged("failed to convert widthString to int. string[wide]"));
  EXPECT_TRUE(log.logged("failed to read printerStatusDispItem."));
}

TEST(AppSetting, FileRulesForEntriesAndFlags) {
  ScopedTestLogger log;
  Loaded loaded(
      "<apptemsetting><lastselectedmedia>"
      "<printer id=\"a\" media=\"first\"/><printer id=\"a\" media=\"second\"/>"
      "<printer media=\"no id\"/><printer id=\"b\" media=\"\"/>"
      "</lastselectedmedia><printerStatusDispItem>" +
      item("4", "status", "-20", "2") + item("0", "icon", "27", "0") +
      "</printerStatusDispItem></apptemsetting>");
  EXPECT_TRUE(loaded.answer);
  // Of two printers with the same id the first stands, so a gives first and not second. The entry
  // without an id is left out, but one with an empty media name is kept.
  EXPECT_EQ(loaded.spec.PrinterSelectedMediaList(), (CAppSpec::MediaMap{{"a", "first"}, {"b", ""}}));
  EXPECT_TRUE(log.logged("Failed to GetAttributeValue(lastselectedmedia/printer[3]/@id)"));
  const CAppSpec::DispItems expected = {{4, "status", -20, true, false, false, true},
                                        {0, "icon", 27, false, false, false, true}};
  EXPECT_EQ(loaded.spec.PrinterStatusDispItems(), expected);  // file order; a flag of 2 is true

  // An empty section still makes a sound file and answers true, unlike the unclosed root below,
  // though both end with the default columns.
  Loaded noItems("<apptemsetting><printerStatusDispItem/></apptemsetting>");
  EXPECT_TRUE(noItems.answer);
  EXPECT_EQ(noItems.spec.PrinterStatusDispItems(), noItems.spec.GetDefaultPrinterStatusDispItems());

  Loaded broken("<apptemsetting>");
  EXPECT_FALSE(broken.answer);
  EXPECT_EQ(broken.spec.PrinterStatusDispItems().size(), 9u);
}

// What the launch could not read is kept beside the file the quit writes, never replaced.
TEST(AppSetting, ASaveKeepsWhatTheLoadCouldNotReadAside) {
  const std::string malformedColumn =
      "<apptemsetting><lastselectedmedia><printer id=\"a\" media=\"m1\"/></lastselectedmedia>"
      "<printerStatusDispItem>" +
      item("0", "icon", "wide") + "</printerStatusDispItem></apptemsetting>";
  const struct {
    const char* label;
    std::string content;  // empty: a folder stands at the path
  } cases[] = {{"not a document", "<apptemsetting><lastselectedmedia>"},
               {"a malformed column", malformedColumn},
               {"a folder", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedTestLogger log;
    const fs::path aside = settingsFile().string() + ".bad";
    // Each round must start with neither path present, since the round before left a saved file
    // and a kept one.
    fs::remove_all(settingsFile());
    fs::remove_all(aside);
    if (c.content.empty()) {
      fs::create_directories(settingsFile());
      // The file inside shows later that the folder was moved with its content and not made anew.
      // Loaded then gets empty content and so leaves the folder standing.
      velmora::test::writeFile(settingsFile() / "inside.txt", "held");
    }
    Loaded loaded(c.content);
    EXPECT_FALSE(loaded.answer);
    ASSERT_TRUE(loaded.spec.SaveAppSetting(false, 0, {{"b", "m2"}}, {}));
    if (c.content.empty()) {
      EXPECT_EQ(velmora::test::readFile(aside / "inside.txt"), "held");
    } else {
      EXPECT_EQ(velmora::test::readFile(aside), c.content);
    }
    EXPECT_TRUE(log.logged("the application settings " + settingsFile().string() +
                           " could not be read: kept as " + aside.string() + "."));
    Loaded again;
    EXPECT_TRUE(again.answer);
    EXPECT_EQ(again.spec.PrinterSelectedMediaList(), (CAppSpec::MediaMap{{"b", "m2"}}));
    // Once aside, the next save replaces only what it wrote itself.
    ASSERT_TRUE(loaded.spec.SaveAppSetting(false, 0, {{"c", "m3"}}, {}));
    // The same object saves twice after its failed load. Were the second save to move the file
    // again, the kept copy would now hold the entry for b instead of the original content.
    if (!c.content.empty()) {
      EXPECT_EQ(velmora::test::readFile(aside), c.content);
    }
  }
  // A file read whole is replaced with nothing kept beside it.
  fs::remove_all(settingsFile().string() + ".bad");
  Loaded sound;
  ASSERT_TRUE(sound.answer);
  ASSERT_TRUE(sound.spec.SaveAppSetting(false, 0, {}, {}));
  EXPECT_FALSE(fs::exists(settingsFile().string() + ".bad"));
}

TEST(AppSetting, AProcessKilledWhileSavingLeavesAReadableFile) {
  CAppSpec::MediaMap media;
  for (int i = 0; i < 2000; ++i) media["printer-" + std::to_string(i)] = "media-" + std::to_string(i);
  Loaded loaded;
  ASSERT_TRUE(loaded.spec.SaveAppSetting(false, 0, {{"first", "save"}}, {}));
  for (int round = 0; round < 8; ++round) {
    const pid_t child = fork();
    // The test must stop here on failure: with -1 the kill below would go to every process it may
    // signal.
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 1000; ++i) loaded.spec.SaveAppSetting(false, 0, media, {});
      // _exit ends the child without running the cleanup it inherited from the test process.
      _exit(0);
    }
    // The wait grows from 20 to 111 milliseconds over the eight rounds, so the kill can meet the
    // saves at different points.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * round));
    kill(child, SIGKILL);
    int status = 0;
    // The child must be gone before the file is read, or a save could still be under way.
    waitpid(child, &status, 0);
    CXmlParser file;
    ASSERT_EQ(file.Load(settingsFile().c_str()), 0u) << "round " << round;
    unsigned long count = 0;
    ASSERT_EQ(file.GetNodeCount("apptemsetting/lastselectedmedia/printer", count), 0u);
    // 1 is the entry saved before the loop, possible only while no child has finished a save; 2000
    // means that one has.
    EXPECT_TRUE(count == 1 || count == media.size()) << count;  // the old file or the new one, whole
  }
}

}  // namespace
}  // namespace velmora::appspec::test
