#pragma once
// Localizations of an application bundle and their Windows language identifiers.

#include <cstdint>
#include <string>
#include <vector>

#include "velmora/admutil_api.h"

namespace velmora::admutil {

// The LANGID of a localization identifier ("ja", "en_US", "zh-Hans", "English", ...); 1033 for
// an empty one, 0 when unknown.
uint16_t convertLocalizationIdToWindowsLocaleCode(const char* identifier);

// The two-letter short symbol of a LANGID; empty when it has none.
const char* shortSymbolOf(uint16_t langId);

// The <lang>.lproj folders of a resources folder, sorted ("Base" is not a language).
std::vector<std::string> localizationsIn(const std::string& resourcesPath);

// GetSupportedLanguages over an explicit resources folder (empty: no main bundle).
unsigned supportedLanguagesIn(const std::string& resourcesPath, tag_LANGINFO* records, uint64_t* count);

}  // namespace velmora::admutil
