#pragma once
// The calibration tab's texts from the application's string table.
#include <string>

namespace velmora::ui {

// The localized text of the key; the key itself when the table has none (velmora::ui::localizedString).
std::string localized(const std::string& key);

}  // namespace velmora::ui
