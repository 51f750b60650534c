#pragma once
// The online manual's address (target admbase_web_manual): built from the same pieces by the
// administration utilities, which open it, and by the console, which names the address it tried
// when the browser could not be asked.

#include <cstdint>
#include <span>
#include <string>

namespace admbase {

struct ManualLanguage {
  uint16_t langId;
  const char* code;
};

// LANGID_TO_MANLANGSTRING: the manual language codes of the Windows language identifiers, in
// the table's order.
std::span<const ManualLanguage> manualLanguages();

// The manual language code of a LANGID; "EN" when absent from the table.
const char* manualLanguageOf(uint16_t langId);

// baseUrl, query, separator, [model, separator,] "OSV=M", separator, versionItem, separator,
// "LNG=" and the language's code, separator, contentItem, separator, pageItem. The model is
// left out when null or empty, else percent-encoded (everything outside the unreserved
// characters). Every other piece must be given.
std::string webManualAddress(const char* baseUrl, const char* separator, const char* query, const char* model,
                             const char* versionItem, uint16_t languageId, const char* contentItem,
                             const char* pageItem);

}  // namespace admbase
