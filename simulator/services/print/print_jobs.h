#pragma once
// Job entries of the "print" service's answers (see print_profile.h for the profile's "jobs").

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "qoltwire/command_document.h"
#include "simulator/profile.h"

namespace velmora::simulator::print {

// "qolt:jobinfo" of a job with its details and "qolt:jobprogress_detail".
velmora::qoltwire::Node queuedJobEntry(const nlohmann::json& job);
// "qolt:jobcompletion_info" of a job with its "qolt:jobcompletion_status".
velmora::qoltwire::Node completedJobEntry(const nlohmann::json& job);

// The printer's jobs as the print service lists them: the profile's "jobs", then the test prints
// that are running ("jobprogress" "printing" while they print).
nlohmann::json printerJobs(const PrinterProfile& profile, const nlohmann::json& printState);

}  // namespace velmora::simulator::print
