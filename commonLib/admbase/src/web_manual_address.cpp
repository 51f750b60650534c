/*
 * Builds the address of a manual page from caller-supplied pieces and a language code, which is
 * looked up by numeric language id in a table that is also handed out as a read-only view, so a
 * new row reaches both.
 */
#include "admbase/web_manual_address.h"

#include "platform/url_text.h"

namespace admbase {
namespace {

const ManualLanguage LANGID_TO_MANLANGSTRING[] = {
    {30724, "EN"}, {2052, "SC"}, {1028, "TC"}, {3076, "TC"}, {5124, "TC"}, {4100, "SC"}, {1033, "EN"},
    {1036, "FR"},  {1031, "DE"}, {1040, "IT"}, {3082, "ES"}, {1046, "PT"}, {1043, "NL"}, {1045, "PL"},
    {1049, "RU"},  {1038, "HU"}, {1029, "CS"}, {1042, "KO"}, {1030, "DA"}, {1044, "NO"}, {1053, "SV"},
    {1035, "FI"},  {1032, "EL"}, {1055, "TR"}, {1025, "AR"}, {1054, "TH"}, {1057, "ID"}, {1041, "JP"},
    {1051, "SK"},  {1061, "ET"}, {1062, "LV"}, {1063, "LT"}, {1060, "SL"}, {1058, "UK"}, {1048, "RO"},
    {1026, "BG"},  {1050, "HR"}, {1066, "VI"},
};

}  // namespace

std::span<const ManualLanguage> manualLanguages() { return LANGID_TO_MANLANGSTRING; }

// Ids may share a code, as 1028, 3076 and 5124 share TC. An id without a row gets EN.
const char* manualLanguageOf(uint16_t langId) {
  for (const ManualLanguage& row : LANGID_TO_MANLANGSTRING)
    if (row.langId == langId) return row.code;
  return "EN";
}

std::string webManualAddress(const char* baseUrl, const char* separator, const char* query, const char* model,
                             const char* versionItem, uint16_t languageId, const char* contentItem,
                             const char* pageItem) {
  std::string url = baseUrl;
  url += query;
  url += separator;
  // Only model may be null or empty, and its separator is then left out too. It is also the one
  // piece encoded here; the others go in as given.
  if (model && *model) {
    url += velmora::platform::percentEncode(model);
    url += separator;
  }
  url += "OSV=M";
  url += separator;
  url += versionItem;
  url += separator;
  url += "LNG=";
  url += manualLanguageOf(languageId);
  url += separator;
  url += contentItem;
  url += separator;
  url += pageItem;
  return url;
}

}  // namespace admbase
