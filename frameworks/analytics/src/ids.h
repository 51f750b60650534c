#pragma once
// Client and session ids: draws from a private generator seeded from the environment's seed
// (by default the system's random device), never from the clock.

#include <optional>
#include <string>

namespace velmora::analytics {

// "%010d.%010d" of two draws.
std::string newClientId();
// "%d" of one draw.
std::string newSessionId();
// Ten digits, one character other than a line break, ten digits: the stored id is kept.
bool isWellFormedClientId(const std::optional<std::string>& text);

}  // namespace velmora::analytics
