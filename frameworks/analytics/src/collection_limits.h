#pragma once
// What the collection service rejects or cuts, enforced before a hit is queued: what it would
// refuse is dropped with a log line and the rest of the hit is kept; a hit it would refuse whole
// is not queued.

#include <cstddef>
#include <string>

#include "statlyn4/builders.h"

namespace velmora::analytics {

inline constexpr size_t kMaxEventParameters = 25;
// The request body must be smaller than 130 kB, counted in bytes.
inline constexpr size_t kMaxPayloadBytes = 130000;

// Drops event parameters and user properties that the service refuses: names it reserves or
// that start with its reserved prefixes, and parameters beyond the 25 it keeps (the tracker's
// own ones first). False when the event itself would be refused (a reserved event name).
bool enforceCollectionLimits(CGAHitMap& events, CGAHitMap& userProperties);

// True for a name the service reserves for itself.
bool isReservedEventName(const std::string& name);
bool isReservedParameterName(const std::string& name);
bool isReservedUserPropertyName(const std::string& name);

}  // namespace velmora::analytics
