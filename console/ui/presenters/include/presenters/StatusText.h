#pragma once
// The localized texts the status side shows, read from the application's string table.
#include <optional>
#include <string>

namespace velmora::ui::status {

// The text of the key, or nothing when the table lacks it.
std::optional<std::string> findLocalized(const std::string& key);
// The text of the key, or the key itself when the table lacks it.
std::string localized(const std::string& key);

}  // namespace velmora::ui::status
