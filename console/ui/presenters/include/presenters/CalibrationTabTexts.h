#pragma once
// The calibration tab's texts from the application's string table.
#include <string>

namespace velmora::presenters {

// The localized text of the key; the key itself when the table has none.
std::string localized(const std::string& key);

}  // namespace velmora::presenters
