#pragma once
// The console's localized texts by key, from the bundle's string table in the preferred language.
#include <string>
#include <vector>

namespace velmora::console {

// The text of `key`; the key itself when the table lacks it, so a missing text shows up.
std::string localizedString(const std::string& key);
// The localized format of `key` filled with the arguments ("%@", "%1$@") in one pass: what a
// printer sent is only ever an argument.
std::string localizedFormat(const std::string& key, const std::vector<std::string>& arguments);

}  // namespace velmora::console
