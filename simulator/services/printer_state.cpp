/*
 * Derives from a printer's profile JSON the status word and the unfinished test prints.
 * printerStatus settles on a configured word first, then calls activeTestPrints to see whether a
 * running print overrides it. Nothing is kept between calls, so a job drops out of the list once
 * its view turns Completed.
 */
#include "printer_state.h"

#include <cctype>

#include "maintenance/test_print_jobs.h"

namespace velmora::simulator {
namespace {

// An integer 7 becomes "7"; a float, bool, null, array or object gives an empty string.
std::string textOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  return {};
}

}  // namespace

std::vector<ActiveTestPrint> activeTestPrints(const PrinterProfile& profile) {
  const int64_t nowMs = maintenance::steadyNowMs();
  std::vector<ActiveTestPrint> active;
  // The profile is const, and operator[] on a const json must not be given a missing key, hence
  // the contains checks.
  if (!profile.services.is_object() || !profile.services.contains("maintenance")) return active;
  const nlohmann::json& maintenance = profile.services["maintenance"];
  if (!maintenance.is_object() || !maintenance.contains("jobs") || !maintenance["jobs"].is_object())
    return active;
  for (const auto& [id, job] : maintenance["jobs"].items()) {
    const maintenance::JobView view = maintenance::viewJob(job, nowMs);
    if (view.phase == maintenance::Phase::Completed) continue;
    active.push_back(
        {id, job.is_object() && job.contains("kind") ? textOf(job["kind"]) : "", view.progressWord});
  }
  return active;
}

std::optional<std::string> printerStatus(const PrinterProfile& profile) {
  std::string status = "idle";
  const nlohmann::json* print = profile.services.is_object() && profile.services.contains("print")
                                    ? &profile.services["print"]
                                    : nullptr;
  if (print && print->is_object() && print->contains("status")) {
    // Returns before the test print check, so a null status stays left out even while one runs.
    if ((*print)["status"].is_null()) return std::nullopt;
    status = textOf((*print)["status"]);
  } else if (profile.state.is_object() && profile.state.contains("status") &&
             profile.state["status"].is_string()) {
    status = profile.state["status"].get<std::string>();
  }
  // Other words, such as "stopped", are kept while a test print runs.
  if ((status == "idle" || status == "sleep") && !activeTestPrints(profile).empty()) status = "printing";
  return status;
}

bool sameJobId(const std::string& asked, const std::string& own) {
  if (asked.size() != own.size()) return false;
  // Equal lengths let one index serve both strings; the cast keeps tolower defined for bytes above
  // 127.
  for (size_t i = 0; i < asked.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(asked[i])) !=
        std::tolower(static_cast<unsigned char>(own[i])))
      return false;
  return true;
}

}  // namespace velmora::simulator
