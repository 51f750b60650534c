/*
 * Turns the .lproj folders of a resources folder into caller-supplied records holding a LANGID, a
 * short symbol and the folder's own name. Folder names are brought to the spelling of the locale
 * table, looked up whole and then by language alone, and finally matched against the manual
 * languages, which can replace a regional LANGID by a listed one of the same language. The
 * constant tables are searched from the top, so row order decides between duplicates.
 */
#include "languages.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "admbase/admbase.h"
#include "admbase/web_manual_address.h"
#include "export.h"
#include "logsink/logsink.h"
#include "platform/bundle.h"
#include "platform/paths.h"
#include "velmora/export_guard.h"

namespace velmora::admutil {
namespace {

struct LangIdText {
  uint16_t langId;
  const char* text;
};

// Matched by exact LANGID: 1033 gives "EN", but 2057 has no row and so no symbol, although both
// are English.
const LangIdText LANGID_TO_SHORTSYMBOLSTRING[] = {
    {1041, "JP"}, {1033, "EN"}, {1036, "FR"}, {1040, "IT"}, {1031, "DE"},
    {3082, "ES"}, {2052, "SC"}, {1042, "KO"}, {1049, "RU"}, {1046, "PT"},
};

// Standard-form locale identifiers and their Windows language identifiers. A bare language maps
// to its primary specific identifier (ja -> 1041), as the localizations of a bundle expect. The
// first row of a LANGID is also its locale for the reverse look-up.
const LangIdText kLocaleTable[] = {
    {1033, "en_US"},      {1033, "en"},         {2057, "en_GB"},  {3081, "en_AU"},      {4105, "en_CA"},
    {5129, "en_NZ"},      {6153, "en_IE"},      {7177, "en_ZA"},  {16393, "en_IN"},     {18441, "en_SG"},
    {1041, "ja_JP"},      {1041, "ja"},         {2052, "zh"},     {30724, "zh"},        {2052, "zh_CN"},
    {2052, "zh_Hans"},    {2052, "zh_Hans_CN"}, {4100, "zh_SG"},  {4100, "zh_Hans_SG"}, {1028, "zh_TW"},
    {1028, "zh_Hant"},    {1028, "zh_Hant_TW"}, {3076, "zh_HK"},  {3076, "zh_Hant_HK"}, {5124, "zh_MO"},
    {5124, "zh_Hant_MO"}, {1036, "fr_FR"},      {1036, "fr"},     {2060, "fr_BE"},      {3084, "fr_CA"},
    {4108, "fr_CH"},      {5132, "fr_LU"},      {1031, "de_DE"},  {1031, "de"},         {2055, "de_CH"},
    {3079, "de_AT"},      {4103, "de_LU"},      {5127, "de_LI"},  {1040, "it_IT"},      {1040, "it"},
    {2064, "it_CH"},      {3082, "es_ES"},      {3082, "es"},     {2058, "es_MX"},      {11274, "es_AR"},
    {9226, "es_CO"},      {13322, "es_CL"},     {21514, "es_US"}, {22538, "es_419"},    {1046, "pt_BR"},
    {1046, "pt"},         {2070, "pt_PT"},      {1043, "nl_NL"},  {1043, "nl"},         {2067, "nl_BE"},
    {1045, "pl_PL"},      {1045, "pl"},         {1049, "ru_RU"},  {1049, "ru"},         {1038, "hu_HU"},
    {1038, "hu"},         {1029, "cs_CZ"},      {1029, "cs"},     {1042, "ko_KR"},      {1042, "ko"},
    {1030, "da_DK"},      {1030, "da"},         {1044, "nb_NO"},  {1044, "nb"},         {1044, "no"},
    {1044, "no_NO"},      {2068, "nn_NO"},      {2068, "nn"},     {1053, "sv_SE"},      {1053, "sv"},
    {2077, "sv_FI"},      {1035, "fi_FI"},      {1035, "fi"},     {1032, "el_GR"},      {1032, "el"},
    {1055, "tr_TR"},      {1055, "tr"},         {1025, "ar_SA"},  {1025, "ar"},         {3073, "ar_EG"},
    {14337, "ar_AE"},     {1054, "th_TH"},      {1054, "th"},     {1057, "id_ID"},      {1057, "id"},
    {1051, "sk_SK"},      {1051, "sk"},         {1061, "et_EE"},  {1061, "et"},         {1062, "lv_LV"},
    {1062, "lv"},         {1063, "lt_LT"},      {1063, "lt"},     {1060, "sl_SI"},      {1060, "sl"},
    {1058, "uk_UA"},      {1058, "uk"},         {1048, "ro_RO"},  {1048, "ro"},         {1026, "bg_BG"},
    {1026, "bg"},         {1050, "hr_HR"},      {1050, "hr"},     {1066, "vi_VN"},      {1066, "vi"},
    {1027, "ca_ES"},      {1027, "ca"},         {1037, "he_IL"},  {1037, "he"},         {1039, "is_IS"},
    {1039, "is"},         {1052, "sq_AL"},      {1052, "sq"},     {1056, "ur_PK"},      {1056, "ur"},
    {1059, "be_BY"},      {1059, "be"},         {1065, "fa_IR"},  {1065, "fa"},         {1067, "hy_AM"},
    {1067, "hy"},         {1069, "eu_ES"},      {1069, "eu"},     {1071, "mk_MK"},      {1071, "mk"},
    {1078, "af_ZA"},      {1078, "af"},         {1079, "ka_GE"},  {1079, "ka"},         {1081, "hi_IN"},
    {1081, "hi"},         {1086, "ms_MY"},      {1086, "ms"},     {1087, "kk_KZ"},      {1087, "kk"},
    {1089, "sw_KE"},      {1089, "sw"},         {1110, "gl_ES"},  {1110, "gl"},         {2074, "sr_Latn_RS"},
    {2074, "sr_Latn"},    {3098, "sr_Cyrl"},    {3098, "sr"},     {1109, "ta_IN"},      {1097, "ta"},
    {1098, "te_IN"},      {1098, "te"},         {1093, "bn_IN"},  {1093, "bn"},         {1102, "mr_IN"},
    {1102, "mr"},         {1124, "fil_PH"},     {1124, "fil"},
};

// Names of old-style localization folders ("English.lproj").
const std::pair<const char*, const char*> kLegacyNames[] = {
    {"English", "en"}, {"Japanese", "ja"}, {"French", "fr"}, {"German", "de"},
    {"Italian", "it"}, {"Spanish", "es"},  {"Dutch", "nl"},
};

// Brings an identifier into the form language[_Script][_REGION].
std::string standardForm(const std::string& identifier) {
  // Old names are compared whole and case-sensitively, before any splitting: "Japanese" becomes
  // "ja", while "japanese" is treated as an ordinary language part.
  for (const auto& [legacy, code] : kLegacyNames)
    if (identifier == legacy) return code;
  std::string out;
  size_t part = 0;
  size_t start = 0;
  // Each round handles one part, and both separators are accepted. For "zh-hant_tw" the parts
  // become "zh", "Hant" and "TW", giving "zh_Hant_TW".
  while (start <= identifier.size()) {
    size_t end = identifier.find_first_of("-_", start);
    if (end == std::string::npos) end = identifier.size();
    std::string piece = identifier.substr(start, end - start);
    // An empty part ends the scan and keeps what was gathered: "en--US" gives "en", and a leading
    // separator gives an empty string.
    if (piece.empty()) break;
    if (part == 0) {
      for (char& c : piece) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (piece.size() == 4 && std::isalpha(static_cast<unsigned char>(piece[0]))) {
      for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(piece[i]))
                                            : std::tolower(static_cast<unsigned char>(piece[i])));
    } else {
      for (char& c : piece) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (part++) out += '_';
    out += piece;
    // After the last part this is one past the string's size, which ends the loop.
    start = end + 1;
  }
  return out;
}

// Without an underscore find returns npos, and substr then yields the whole string.
std::string languageCode(const std::string& standard) { return standard.substr(0, standard.find('_')); }

// Needs the standard form, since the comparison is exact. "zh" has two rows and the first one
// gives 2052; the 30724 row serves the reverse look-up only. 0 means no row.
uint16_t lookUpLocale(const std::string& standard) {
  for (const auto& row : kLocaleTable)
    if (standard == row.text) return row.langId;
  return 0;
}

// Several locales can share a LANGID, and the first row decides: 1044 gives "nb_NO", not "no".
const char* localeOf(uint16_t langId) {
  for (const auto& row : kLocaleTable)
    if (row.langId == langId) return row.text;
  return nullptr;
}

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Taking the array by reference keeps its length N, so the loop needs no separate count or end
// marker.
template <size_t N>
const char* findText(const LangIdText (&table)[N], uint16_t langId) {
  for (const auto& row : table)
    if (row.langId == langId) return row.text;
  return nullptr;
}

}  // namespace

uint16_t convertLocalizationIdToWindowsLocaleCode(const char* identifier) {
  if (!identifier || !*identifier) return 1033;
  const std::string standard = standardForm(identifier);
  const std::string language = languageCode(standard);
  uint16_t langId = lookUpLocale(standard);
  // An unlisted region falls back to its bare language: "fr_SN" has no row, so "fr" gives 1036.
  if (langId == 0) langId = lookUpLocale(language);
  if (langId == 0) {
    if (startsWith(identifier, "zh-Hans") || startsWith(identifier, "zh_Hans"))
      langId = 2052;
    else if (startsWith(identifier, "zh-Hant") || startsWith(identifier, "zh_Hant"))
      langId = 1028;
  }
  const std::span<const admbase::ManualLanguage> manual = admbase::manualLanguages();
  // A LANGID that the manual list holds is returned unchanged, so the language match below cannot
  // replace an exact regional entry.
  if (std::any_of(manual.begin(), manual.end(), [&](const auto& row) { return row.langId == langId; }))
    return langId;
  // The first manual row of the same language wins, so the order of that list matters. If 3081 for
  // "en_AU" is not listed but 1033 is the first English row, the result is 1033. With no related
  // row the table's LANGID stands.
  for (const auto& row : manual) {
    const char* locale = localeOf(row.langId);
    if (locale && languageCode(locale) == language) return row.langId;
  }
  return langId;
}

// Gives an empty string instead of null, so the result can be passed straight to a string copy.
const char* shortSymbolOf(uint16_t langId) {
  const char* symbol = findText(LANGID_TO_SHORTSYMBOLSTRING, langId);
  return symbol ? symbol : "";
}

// A folder that cannot be opened gives an empty list, the same as one without localizations.
std::vector<std::string> localizationsIn(const std::string& resourcesPath) {
  std::vector<std::string> out;
  DIR* dir = opendir(resourcesPath.c_str());
  if (!dir) return out;
  static constexpr std::string_view kSuffix = ".lproj";
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    // The length test keeps the subtraction from wrapping on short names, and also drops a bare
    // ".lproj", which would leave an empty language.
    if (name.size() <= kSuffix.size() ||
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
      continue;
    std::string localization = name.substr(0, name.size() - kSuffix.size());
    if (localization == "Base") continue;
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a localization while a plain
    // file with the suffix does not.
    if (stat(velmora::platform::appendingPathComponent(resourcesPath, name).c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
      continue;
    out.push_back(std::move(localization));
  }
  closedir(dir);
  // readdir promises no order; sorting gives callers the same record order for the same folders.
  std::sort(out.begin(), out.end());
  return out;
}

// On entry *count is the capacity of records, on success the number filled. Callers can ask for
// the size first and then call again with a large enough array.
unsigned supportedLanguagesIn(const std::string& resourcesPath, tag_LANGINFO* records, uint64_t* count) {
  if (!count) {
    COMLOG_E(2, "GetSupportedLanguages received NULL pointer for pNumInfo.");
    return AU_E_INVALIDARG;
  }
  if (resourcesPath.empty()) return AU_E_NOBUNDLE;
  const std::vector<std::string> localizations = localizationsIn(resourcesPath);
  if (localizations.empty()) {
    COMLOG_E(3, "[bundle localizations] is empty or invalid.");
    return AU_E_NOLOCALIZATION;
  }
  const uint64_t needed = localizations.size();
  // Comes before the null check on records, so a null array with a count of 0 is a valid size
  // query. With three localizations and room for two, *count becomes 3 and no record is written.
  if (*count < needed) {
    *count = needed;
    return AU_E_MOREDATA;
  }
  if (!records) {
    COMLOG_E(2, "GetSupportedLanguages received valid count-number for array but the array pointer is NULL.");
    return AU_E_INVALIDARG;
  }
  for (size_t i = 0; i < localizations.size(); ++i) {
    tag_LANGINFO& record = records[i];
    // Clears the whole record first, so no earlier caller data remains in bytes the fields below
    // do not fill.
    std::memset(&record, 0, sizeof record);
    record.langId = convertLocalizationIdToWindowsLocaleCode(standardForm(localizations[i]).c_str());
    velmora_strlcpy(record.shortSymbol, shortSymbolOf(record.langId), sizeof record.shortSymbol);
    // Keeps the folder's own spelling, so "English" stays "English" here although its LANGID was
    // found through "en".
    velmora_strlcpy(record.localization, localizations[i].c_str(), sizeof record.localization);
  }
  *count = needed;
  return AU_S_OK;
}

}  // namespace velmora::admutil

extern "C" ADMUTIL_EXPORT unsigned GetSupportedLanguages(tag_LANGINFO* records, uint64_t* count) {
  return velmora::guardExport(
      AU_E_NOBUNDLE, AU_E_NOBUNDLE,
      [&] {
        // A null count is handled before the bundle is looked up, so it yields AU_E_INVALIDARG
        // whether or not there is a main bundle.
        if (!count) return velmora::admutil::supportedLanguagesIn({}, records, count);
        return velmora::admutil::supportedLanguagesIn(velmora::platform::mainBundle().resourcesPath, records,
                                                      count);
      },
      [](velmora::ExportFailure) { COMLOG_E(7, "memory allocation error."); });
}
