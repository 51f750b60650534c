#pragma once
// Job entries of the "print" service's answers (see print_profile.h for the profile's "jobs").

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "qoltwire/command_document.h"

namespace simulator::print {

// "qolt:jobinfo" of a job with its details and "qolt:jobprogress_detail".
qolt::wire::Node queuedJobEntry(const nlohmann::json& job);
// "qolt:jobcompletion_info" of a job with its "qolt:jobcompletion_status".
qolt::wire::Node completedJobEntry(const nlohmann::json& job);

// FNV-1a 64 of data as 16 lower-case hex digits (how the firmware updates are recorded).
std::string fnv1a64Hex(const std::string& data);

}  // namespace simulator::print
