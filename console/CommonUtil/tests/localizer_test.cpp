// The string tables: their form, the preferred language, the filling of object placeholders, and
// in every shipped table of the three applications each key once and every key its code uses.
#include "CommonUtil/Localizer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "Logger/test_logger.h"
#include "platform/bundle.h"
#include "test_env.h"

namespace fs = std::filesystem;

namespace velmora::commonutil::test {
namespace {

// These tests check string tables from the bottom up: how a table's text is read, how a found text
// is filled with arguments, and how the language is picked from the environment. The last test
// ties the parts together. It scans the source tree for quoted keys, loads each application's
// English and Japanese tables, and looks every used key up in both. That scan reads the files
// under VELMORA_SOURCE_DIR, so the source tree must be present when the tests run.
TEST(LocalizedStrings, ReadsTheKeyValueFormWithCommentsAndEscapes) {
  LocalizedStrings table;
  std::string error;
  // The text starts with a UTF-8 byte order mark, which must not become part of the first key.
  // Spaces around the equals sign are optional, and the escape \U00e9 comes back as the two UTF-8
  // bytes C3 A9.
  ASSERT_TRUE(
      table.Parse("\xEF\xBB\xBF/* head */\n\"a\" = \"one\";\n// line\n\"b\"=\"say \\\"hi\\\"\\n\\U00e9\";\n"
                  "\"a\" = \"last wins\";",
                  &error))
      << error;
  EXPECT_EQ(table.Find("a"), "last wins");
  EXPECT_EQ(table.Find("b"), "say \"hi\"\n\xC3\xA9");
  EXPECT_FALSE(table.Find("c").has_value());
  // A repeated key does not make Parse fail. The later text replaces the earlier one, and the key
  // is reported here instead.
  EXPECT_EQ(table.RepeatedKeys(), std::vector<std::string>{"a"});
  ASSERT_TRUE(table.Parse("\"a\" = \"1\";", &error));
  EXPECT_TRUE(table.RepeatedKeys().empty()) << "each text read starts afresh";

  // In turn: no closing semicolon, no equals sign, an unquoted value after a good entry, a comment
  // left open, and an unknown escape.
  const char* broken[] = {"\"a\" = \"one\"", "\"a\" \"one\";", "\"a\" = \"one\";\n\"b\" = x;", "/* open",
                          "\"a\" = \"\\q\";"};
  for (const char* text : broken) {
    EXPECT_FALSE(table.Parse(text, &error)) << text;
    // The table still held "a" from the last good text, and the third broken text begins with a
    // valid entry. Neither may remain after a failure.
    EXPECT_TRUE(table.Entries().empty()) << "a broken table gives no texts";
  }
  EXPECT_FALSE(table.Parse("\"a\" = \"1\";\n\n\"b\" = 2;", &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
}

TEST(LocalizedStrings, FormatsTakeTheirArgumentsAsTextOnly) {
  EXPECT_EQ(formatWithObjects("Ink is low: %@", {"cyan/magenta"}), "Ink is low: cyan/magenta");
  // Numbered placeholders pick by position, so a translation may reorder them: 2 takes "Errors"
  // and 1 takes "3".
  EXPECT_EQ(formatWithObjects("%2$@: %1$@ printers", {"3", "Errors"}), "Errors: 3 printers");
  EXPECT_EQ(formatWithObjects("%@ and %@, 100%%", {"a"}), "a and , 100%");
  // What a printer sent is never read as a format.
  EXPECT_EQ(formatWithObjects("%@", {"%@ %s %n %1$@"}), "%@ %s %n %1$@");
  // Only object placeholders are filled. %d and the lone percent sign stay as written, while %9$@
  // points past the single argument and becomes empty, leaving the two spaces around it.
  EXPECT_EQ(formatWithObjects("%d %9$@ %", {"x"}), "%d  %");
}

TEST(LocalizedStrings, PreferredLanguageIsAShippedTableElseEnglish) {
  const std::string resources = velmora::platform::mainBundle().resourcesPath;
  struct Case {
    const char* language;
    const char* lang;
    const char* expected;
  };
  // LANGUAGE is a colon-separated list and wins over LANG; when it is empty, LANG is cut down to
  // its language part. Languages without a table, and an entry that is a path, end at English.
  const Case cases[] = {{"ja:en", "C", "ja"},
                        {"", "ja_JP.UTF-8", "ja"},
                        {"fr:de", "fr_FR", "en"},
                        {"../ja", "C.UTF-8", "en"},
                        {"", "", "en"}};
  const char* savedLanguage = std::getenv("LANGUAGE");
  const char* savedLang = std::getenv("LANG");
  // The values are copied because setenv may invalidate what getenv returned. Afterwards the
  // pointers serve only to tell an unset variable from an empty one.
  const std::string keepLanguage = savedLanguage ? savedLanguage : "";
  const std::string keepLang = savedLang ? savedLang : "";
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  for (const Case& c : cases) {
    setenv("LANGUAGE", c.language, 1);
    setenv("LANG", c.lang, 1);
    EXPECT_EQ(preferredLocalization(resources), c.expected) << c.language << " " << c.lang;
  }
  savedLanguage ? setenv("LANGUAGE", keepLanguage.c_str(), 1) : unsetenv("LANGUAGE");
  savedLang ? setenv("LANG", keepLang.c_str(), 1) : unsetenv("LANG");
}

// Every string-table key ("IDS_...", "IDC_...", "IDM_...", ...) written in the sources under the
// folders (tests left out), windows included.
std::set<std::string> keysUsedInCode(const std::vector<std::string>& folders) {
  // The key must fill the whole literal, so one joined together at run time is not found. Group 1
  // leaves out the quotes.
  const std::regex key("\"((?:IDS|IDC|IDD|IDM|IDR|IDOK|IDCANCEL)_[A-Za-z0-9_]+)\"");
  std::set<std::string> keys;
  for (const std::string& folder : folders)
    for (const auto& entry :
         fs::recursive_directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/" + folder)) {
      const std::string path = entry.path().string();
      if (!entry.is_regular_file() || path.find("/tests/") != std::string::npos) continue;
      const std::string extension = entry.path().extension().string();
      if (extension != ".cpp" && extension != ".h") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      // The iterator below refers into this string, so it needs a name that outlives the loop; a
      // temporary would leave it dangling.
      const std::string source = text.str();
      for (std::sregex_iterator it(source.begin(), source.end(), key), end; it != end; ++it)
        keys.insert((*it)[1]);
    }
  return keys;
}

TEST(ShippedStringTables, HoldEachKeyOnceAndEveryKeyTheCodeUses) {
  velmora::logger::test::ScopedTestLogger log;
  struct Application {
    const char* resources;             // the table folders, under the source tree
    std::vector<std::string> sources;  // the code that shows the texts
    // A lower bound on the keys found. If the scan stopped matching, the set would be empty and
    // the lookups below would pass without checking anything.
    size_t fewestKeys;
  };
  const Application applications[] = {
      {"console/AppSpec/resources", {"console"}, 100},
      // The input bins' names of the common services are shown by the runner only.
      {"calibration/runner/resources", {"calibration/runner", "calibration/calibCommon"}, 20},
      {"calibration/monitor/resources", {"calibration/monitor"}, 10},
  };
  for (const Application& application : applications) {
    const std::set<std::string> used = keysUsedInCode(application.sources);
    EXPECT_GE(used.size(), application.fewestKeys) << application.resources;
    for (const char* language : {"en", "ja"}) {
      SCOPED_TRACE(std::string(application.resources) + " " + language);
      LocalizedStrings table;
      ASSERT_TRUE(table.LoadFile(
          stringsTablePath(std::string(VELMORA_SOURCE_DIR) + "/" + application.resources, language)));
      EXPECT_EQ(table.RepeatedKeys(), std::vector<std::string>{})
          << "a key that stands twice shows its last text";
      // The check runs one way: a key used in code must have a text, but a text that no code uses
      // is no failure.
      for (const std::string& key : used) EXPECT_TRUE(table.Find(key).has_value()) << key;
    }
  }
}

}  // namespace
}  // namespace velmora::commonutil::test
