#pragma once
// Looking a text up where a missing one must be told apart from a present one.
#include <optional>
#include <string>

namespace velmora::console {

// The text of the key, or nothing when the table lacks it.
std::optional<std::string> findLocalized(const std::string& key);

}  // namespace velmora::console
