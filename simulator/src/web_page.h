#pragma once
// The simulated printer's own web interface: one page at "/".

#include <string>

#include "simulator/profile.h"

namespace velmora::simulator {

// The page for a printer: identity, status and services, every value escaped.
std::string webPage(const PrinterProfile& profile);

}  // namespace velmora::simulator
