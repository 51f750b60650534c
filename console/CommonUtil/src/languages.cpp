// The application's localizations and their Windows language identifiers, from the
// administration-utility plug-in.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "CommonUtil/AdmUtilWrapper.h"
#include "CommonUtil/CommonUtil.h"
#include "Logger/LogEntry.h"

namespace CommonUtil {

// Fetches the application's language records from the plug-in and answers look-ups on them. The
// plug-in is asked twice, first without an array to learn the number of records, then with an
// array of that size. On success the array passes to the caller, who must release it with free();
// LanguageRecords does this for the two look-ups below, and each look-up fetches the list anew.
bool GetBundleSupportedLanguages(tag_LANGINFO** records, unsigned long* count) {
  if (!records || !count) {
    VELMORA_APPLOG_E(0, "bad parameter. pLangInfo[%p] pNumInfo[%p]", static_cast<void*>(records),
                     static_cast<void*>(count));
    return false;
  }
  CAdmUtilWrapper wrapper;
  if (!wrapper.Initialize()) {
    VELMORA_APPLOG_E(0, "admUtil load failed.");
    return false;
  }
  unsigned long needed = 0;
  unsigned result = wrapper.AUGetSupportedLanguages(nullptr, &needed);
  // Asking for more room is the one expected answer here; even AU_S_OK counts as a failure.
  if (result != AU_E_MOREDATA || needed == 0) {
    VELMORA_APPLOG_E(result, "GetSupportedLanguages not AU_E_MOREDATA. numInfo[%u]",
                     static_cast<unsigned>(needed));
    return false;
  }
  auto* array = static_cast<tag_LANGINFO*>(std::calloc(needed, sizeof(tag_LANGINFO)));
  if (!array) {
    VELMORA_APPLOG_E(0, "failed to allocate memory for LANGINFO.");
    return false;
  }
  // Goes in as the size of the array and comes back as the number of records, which may be smaller
  // than what was allocated.
  unsigned long written = needed;
  result = wrapper.AUGetSupportedLanguages(array, &written);
  if (result != AU_S_OK || written > needed) {  // never more records than the array holds
    VELMORA_APPLOG_E(result, "GetSupportedLanguages failed. numInfo[%u]", static_cast<unsigned>(written));
    std::free(array);
    return false;
  }
  *records = array;
  *count = written;
  return true;
}

namespace {

// The application's language records for one look-up, freed when it ends; empty when they
// could not be had (logged).
struct LanguageRecords {
  tag_LANGINFO* records = nullptr;
  unsigned long count = 0;
  bool ok = false;

  LanguageRecords() {
    ok = GetBundleSupportedLanguages(&records, &count);
    if (!ok) VELMORA_APPLOG_E(0, "GetBundleSupportedLanguages failed.");
  }
  // After a failed fetch the pointer is still null, which free() accepts.
  ~LanguageRecords() { std::free(records); }
  LanguageRecords(const LanguageRecords&) = delete;
  LanguageRecords& operator=(const LanguageRecords&) = delete;

  // Stops at the field's size when no zero byte ends the text, so the size passed must be that of
  // the array itself.
  static std::string text(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }
};

}  // namespace

bool convertLocaleIdentifierToWindowsLocaleCode(const char* locale, unsigned short* languageId) {
  if (!locale || !languageId) {
    VELMORA_APPLOG_E(0, "bad parameter. macLocaleId[%p] winLocaleId[%p]", static_cast<const void*>(locale),
                     static_cast<void*>(languageId));
    return false;
  }
  *languageId = 0;
  const LanguageRecords languages;
  // A failed fetch skips the loop, so false with an identifier of 0 means either no match or no
  // records.
  for (unsigned long i = 0; languages.ok && i < languages.count; ++i) {
    const tag_LANGINFO& record = languages.records[i];
    // The whole name must match, apart from case: "EN" finds "en", but "en_US" does not.
    if (strcasecmp(LanguageRecords::text(record.localization, sizeof record.localization).c_str(), locale) ==
        0) {
      *languageId = record.langId;
      return true;
    }
  }
  return false;
}

bool getSupportLanguageIdAndShortSymbols(std::vector<std::pair<uint16_t, std::string>>* languages) {
  if (!languages) {
    VELMORA_APPLOG_E(0, "pLangList is NULL.");
    return false;
  }
  const LanguageRecords found;
  if (!found.ok) return false;
  try {
    for (unsigned long i = 0; i < found.count; ++i) {
      const tag_LANGINFO& record = found.records[i];
      const uint16_t languageId = record.langId;  // packed: never bind a reference to the field
      // Appends to what the vector already holds; if memory runs out, the entries added so far
      // stay in it although the answer is false.
      languages->emplace_back(languageId,
                              LanguageRecords::text(record.shortSymbol, sizeof record.shortSymbol));
    }
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace CommonUtil
