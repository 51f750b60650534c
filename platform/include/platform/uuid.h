#pragma once
// The platform's UUID service.

#include <string>

namespace velmora::platform {

// A freshly generated random UUID in its 36-character text form, upper case (the platform's
// standard form); empty when none could be made.
std::string newUuidString();

}  // namespace velmora::platform
