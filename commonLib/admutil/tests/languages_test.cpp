// Localizations of a bundle and their language identifiers.
#include "languages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "admbase/web_manual_address.h"
#include "test_env.h"

namespace velmora::admutil::test {

namespace fs = std::filesystem;

namespace {

// Checks how localization identifiers become numeric language ids, and how the localizations found
// in a resources folder are listed. An identifier is converted to an id first, and the short
// symbol and the manual language code are both looked up from that id, so a wrong id shows in
// either lookup. The listing tests build real .lproj folders under the test root and follow a
// two-call protocol: one call to learn the count, a second to fill an array of that size. A
// missing identifier yields English (1033), while an unknown one such as "xx" yields 0.
TEST(LanguageIds, MapsLocalizationIdentifiers) {
  struct Case {
    const char* identifier;
    uint16_t langId;
    const char* symbol;
  } cases[] = {
      {"ja", 1041, "JP"},    {"en", 1033, "EN"},       {"English", 1033, "EN"},    {"zh-Hans", 2052, "SC"},
      {"zh_Hant", 1028, ""}, {"zh-Hant-HK", 3076, ""}, {"zh-Hans-XX", 2052, "SC"}, {"nl", 1043, ""},
      {"pt-BR", 1046, "PT"}, {"pt_PT", 1046, "PT"},    {"en-AU", 1033, "EN"},      {"de_AT", 1031, "DE"},
      {"es", 3082, "ES"},    {"ko", 1042, "KO"},       {"nb", 1044, ""},           {"", 1033, "EN"},
      {"xx", 0, ""},
  };
  for (const Case& c : cases) {
    const uint16_t id = convertLocalizationIdToWindowsLocaleCode(c.identifier);
    EXPECT_EQ(c.langId, id) << c.identifier;
    EXPECT_STREQ(c.symbol, shortSymbolOf(id)) << c.identifier;
  }
  EXPECT_EQ(1033, convertLocalizationIdToWindowsLocaleCode(nullptr));
}

// The two arrays are parallel: entry i of one belongs to entry i of the other, so a language must
// be added to both at the same position. The codes differ from the identifiers in places, for
// example "nb" gives NO and "ja" gives JP.
TEST(LanguageIds, EveryManualLanguageHasALocale) {
  // Each manual language code is reached from a plain language identifier.
  const char* languages[] = {"zh-Hans", "zh-Hant", "en", "fr", "de", "it", "es", "pt", "nl", "pl", "ru", "hu",
                             "cs",      "ko",      "da", "nb", "sv", "fi", "el", "tr", "ar", "th", "id", "ja",
                             "sk",      "et",      "lv", "lt", "sl", "uk", "ro", "bg", "hr", "vi"};
  const char* codes[] = {"SC", "TC", "EN", "FR", "DE", "IT", "ES", "PT", "NL", "PL", "RU", "HU",
                         "CS", "KO", "DA", "NO", "SV", "FI", "EL", "TR", "AR", "TH", "ID", "JP",
                         "SK", "ET", "LV", "LT", "SL", "UK", "RO", "BG", "HR", "VI"};
  for (size_t i = 0; i < std::size(languages); ++i)
    EXPECT_STREQ(codes[i], admbase::manualLanguageOf(convertLocalizationIdToWindowsLocaleCode(languages[i])))
        << languages[i];
}

class SupportedLanguages : public testing::Test {
 protected:
  void SetUp() override {
    resources = velmora::test::currentTestRoot() / "Fake.app" / "Contents" / "Resources";
    // Only ja and en are expected in the result. Base is a folder with the right ending but names
    // no language, and the text file below merely contains ".lproj" in its name, so the expected
    // count is 2.
    for (const char* lang : {"ja", "en", "Base"})
      fs::create_directories(resources / (std::string(lang) + ".lproj"));
    velmora::test::writeFile(resources / "not.lproj.txt", "");
  }
  fs::path resources;
};

TEST_F(SupportedLanguages, AsksForTheCountThenFillsTheArray) {
  uint64_t count = 0;
  EXPECT_EQ(AU_E_MOREDATA, supportedLanguagesIn(resources, nullptr, &count));
  ASSERT_EQ(2u, count);
  tag_LANGINFO records[2];
  // The fill pattern makes a stray write visible, because an untouched record still reads 0x7F.
  std::memset(records, 0x7F, sizeof records);
  // The comma expression lowers the capacity to 1 just before the call. One slot for two languages
  // is refused as a whole: count goes back to 2 and the first record isn't filled either.
  EXPECT_EQ(AU_E_MOREDATA, (count = 1, supportedLanguagesIn(resources, records, &count)));
  EXPECT_EQ(2u, count);
  EXPECT_EQ(0x7F, static_cast<unsigned char>(records[0].localization[0])) << "nothing written";
  // The refused call left count at 2, which is exactly the capacity of the array, so it is passed
  // on unchanged.
  EXPECT_EQ(AU_S_OK, supportedLanguagesIn(resources, records, &count));
  EXPECT_EQ(2u, count);
  // English comes first although the ja folder was created first. The braces copy the field, so
  // the macro binds its reference to a temporary and not to the record's member.
  EXPECT_EQ(1033, uint16_t{records[0].langId});
  EXPECT_STREQ("EN", records[0].shortSymbol);
  EXPECT_STREQ("en", records[0].localization);
  EXPECT_STREQ("", records[0].langName);
  EXPECT_EQ(1041, uint16_t{records[1].langId});
  EXPECT_STREQ("JP", records[1].shortSymbol);
  EXPECT_STREQ("ja", records[1].localization);
}

TEST_F(SupportedLanguages, ReportsMissingArgumentsAndLocalizations) {
  EXPECT_EQ(AU_E_INVALIDARG, supportedLanguagesIn(resources, nullptr, nullptr));
  // A capacity of 5 with no array is contradictory, unlike the count query, which passes null
  // together with 0.
  uint64_t count = 5;
  EXPECT_EQ(AU_E_INVALIDARG, supportedLanguagesIn(resources, nullptr, &count));
  EXPECT_EQ(AU_E_NOBUNDLE, supportedLanguagesIn("", nullptr, &count));
  fs::path empty = velmora::test::currentTestRoot() / "Empty.app" / "Contents" / "Resources";
  fs::create_directories(empty);
  EXPECT_EQ(AU_E_NOLOCALIZATION, supportedLanguagesIn(empty, nullptr, &count));
  // A bare test executable has no localizations in its folder.
  EXPECT_EQ(AU_E_NOLOCALIZATION, GetSupportedLanguages(nullptr, &count));
}

TEST_F(SupportedLanguages, CutsALongIdentifier) {
  const std::string longName(40, 'a');
  fs::path only = velmora::test::currentTestRoot() / "Long.app" / "Contents" / "Resources";
  fs::create_directories(only / (longName + ".lproj"));
  uint64_t count = 1;
  tag_LANGINFO record;
  ASSERT_EQ(AU_S_OK, supportedLanguagesIn(only, &record, &count));
  // The 40 letters are cut to 31 and followed by a terminator. The record starts uninitialized, so
  // the comparison as a C string relies on that terminator having been written.
  EXPECT_EQ(std::string(31, 'a'), record.localization);
}

}  // namespace

}  // namespace velmora::admutil::test
