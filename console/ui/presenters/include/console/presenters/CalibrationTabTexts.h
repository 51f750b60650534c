#pragma once
// The calibration tab's texts from the application's string table.
#include <string>

namespace velmora::console {

// The localized text of the key; the key itself when the table has none (velmora::console::localizedString).
std::string localized(const std::string& key);

}  // namespace velmora::console
