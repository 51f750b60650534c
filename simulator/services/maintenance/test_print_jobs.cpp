/*
 * Computes how a test print stands from a stored record and the current time, without timers or
 * stored phase changes. newJob copies the settings and the start time into a JSON record,
 * cancelJob adds a cancel time, and viewJob derives phase, percentage and remaining time from
 * these whenever it is asked. The other job functions build on viewJob, so they agree on when a
 * job has ended. Times passed in must all come from steadyNowMs, because they are subtracted from
 * one another.
 */
#include "test_print_jobs.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>

namespace velmora::simulator::maintenance {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks has to return here, since substr with npos as its start would
  // throw.
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Negative numbers, fractions and other types give the fallback. Larger values are capped at
// kMaxHeldAnswerMs, so 900000 becomes 600000.
unsigned readUnsigned(const nlohmann::json& state, const char* key, unsigned fallback) {
  if (!state.is_object() || !state.contains(key) || !state[key].is_number_integer()) return fallback;
  int64_t value = state[key].get<int64_t>();
  if (value < 0) return fallback;
  return unsigned(std::min<int64_t>(value, kMaxHeldAnswerMs));
}

std::string readText(const nlohmann::json& state, const char* key, const std::string& fallback) {
  if (!state.is_object() || !state.contains(key) || !state[key].is_string()) return fallback;
  return state[key].get<std::string>();
}

bool readBool(const nlohmann::json& job, const char* key) {
  return job.is_object() && job.contains(key) && job[key].is_boolean() && job[key].get<bool>();
}

// Gives 0 for a missing or non-integer field, and also for a record that is not an object, because
// contains() is false there.
int64_t readInt(const nlohmann::json& job, const char* key) {
  if (!job.contains(key) || !job[key].is_number_integer()) return 0;
  return job[key].get<int64_t>();
}

}  // namespace

// Built once on first use and returned by reference. The order here is the order in which the
// capability answer lists the kinds when the profile has no list.
const std::vector<std::string>& testPrintKinds() {
  static const std::vector<std::string> kinds = {"nozzle_check",
                                                 "auto_registration",
                                                 "manual_registration",
                                                 "simple_auto_registration",
                                                 "pth",
                                                 "lf_correction",
                                                 "half_auto_registration",
                                                 "regi_check",
                                                 "medium_setting_list",
                                                 "auto_registration_detail",
                                                 "status",
                                                 "job_log",
                                                 "menu_map",
                                                 "service_print",
                                                 "calibration",
                                                 "lf_adjust",
                                                 "auto_distinction",
                                                 "calibration_target",
                                                 "lf_adjust_2"};
  return kinds;
}

bool isTestPrintKind(const std::string& name) {
  const auto& kinds = testPrintKinds();
  return std::find(kinds.begin(), kinds.end(), name) != kinds.end();
}

JobSettings jobSettings(const nlohmann::json& serviceState) {
  JobSettings s;
  s.durationMs = readUnsigned(serviceState, "job_duration_ms", s.durationMs);
  s.cancelDurationMs = readUnsigned(serviceState, "cancel_duration_ms", s.cancelDurationMs);
  // Raised to at least 1 because endJob uses it as a delay; 0 would make a held answer repeat
  // without pause.
  s.progressIntervalMs =
      std::max(1u, readUnsigned(serviceState, "progress_interval_ms", s.progressIntervalMs));
  s.outcome = readText(serviceState, "job_outcome", s.outcome);
  // The comparison is case-sensitive, so "Error" in a profile counts as unknown and becomes
  // "success".
  if (s.outcome != "success" && s.outcome != "error" && s.outcome != "warning") s.outcome = "success";
  s.errorDetail = readText(serviceState, "job_error_detail", s.errorDetail);
  return s;
}

nlohmann::json newJob(const JobRequest& request, const JobSettings& settings,
                      const nlohmann::json& serviceState, int64_t nowMs) {
  std::string loaded = readText(serviceState, "loaded_papertype", "");
  // Both paper types must be known for a mismatch. With "plain" loaded, a request for "Glossy"
  // mismatches, while "PLAIN" or no paper type does not.
  bool mismatch = !loaded.empty() && !request.papertype.empty() && lower(loaded) != lower(request.papertype);
  // The job keeps its own copy of durations and outcome, so later changes to the settings do not
  // alter a job already started. Whether it is stopped is also decided once, here.
  return {{"kind", request.kind},
          {"papertype", request.papertype},
          {"custom_papertype", request.customPapertype},
          {"inputbin", request.inputbin},
          {"papersize", request.papersize},
          {"temp_buffer", request.tempBuffer},
          {"mismatch_none", request.mismatchNone},
          {"stopped", mismatch && !request.mismatchNone},
          {"started_ms", nowMs},
          {"duration_ms", settings.durationMs},
          {"cancel_duration_ms", settings.cancelDurationMs},
          {"outcome", settings.outcome},
          {"error_detail", settings.errorDetail}};
}

JobView viewJob(const nlohmann::json& job, int64_t nowMs) {
  JobView view;
  // Tested before "stopped", otherwise cancelling a stopped job would have no effect. With a
  // cancel duration of 0 the end equals the cancel time, so the job is completed at once.
  if (job.contains("cancelled_ms")) {
    int64_t end = readInt(job, "cancelled_ms") + readInt(job, "cancel_duration_ms");
    if (nowMs < end) {
      view.phase = Phase::Canceling;
      view.progressWord = "canceling";
      view.remainingMs = end - nowMs;
    } else {
      view.phase = Phase::Completed;
      view.completionWord = "cancelled";
    }
    return view;
  }
  // Time does not move a stopped job on; it stays so until cancelled. Its remaining time stays 0,
  // which keeps endJob from waiting for it.
  if (readBool(job, "stopped")) {
    view.phase = Phase::Stopped;
    view.progressWord = "stopped";
    return view;
  }
  int64_t duration = readInt(job, "duration_ms");
  int64_t elapsed = nowMs - readInt(job, "started_ms");
  // A duration of 0 fails this test straight away, as does a record without times, so both read as
  // completed.
  if (elapsed < duration) {
    view.phase = Phase::Processing;
    view.progressWord = "processing";
    // At 1500 of 3000 ms this gives 50, and at 2999 it gives 99, so 100 is never shown for an
    // unfinished job. A start time later than nowMs makes elapsed negative: the clamp turns that
    // into 0, and the minimum divisor of 1 covers a duration of 0 in that case.
    view.percent = unsigned(std::clamp<int64_t>(elapsed * 100 / std::max<int64_t>(duration, 1), 0, 99));
    view.remainingMs = duration - elapsed;
    return view;
  }
  view.phase = Phase::Completed;
  view.completionWord = readText(job, "outcome", "success");
  if (view.completionWord != "success") view.detail = readText(job, "error_detail", "");
  return view;
}

bool cancelJob(nlohmann::json& job, int64_t nowMs) {
  JobView view = viewJob(job, nowMs);
  if (view.phase == Phase::Completed) return false;
  // A repeated cancel keeps the first time. With a cancel duration of 2000, cancels at 1000 and
  // 1500 still end at 3000.
  if (view.phase != Phase::Canceling) job["cancelled_ms"] = nowMs;
  return true;
}

void pruneJobs(nlohmann::json& jobs) {
  // Removes one job per pass until kMaxJobs remain. Age alone decides, so a job that is still
  // running can be dropped, and a record without a start time counts as 0 and goes early.
  while (jobs.is_object() && jobs.size() > kMaxJobs) {
    auto oldest = jobs.end();
    int64_t oldestStart = std::numeric_limits<int64_t>::max();
    for (auto it = jobs.begin(); it != jobs.end(); ++it) {
      int64_t start = readInt(it.value(), "started_ms");
      if (start < oldestStart) oldestStart = start, oldest = it;
    }
    // Reached if no start time is below the int64_t maximum; without it, end() would be
    // dereferenced.
    if (oldest == jobs.end()) break;
    jobs.erase(oldest.key());
  }
}

bool anyJobRunning(const nlohmann::json& jobs, int64_t nowMs) {
  if (!jobs.is_object()) return false;
  // Everything short of completed counts, including stopped jobs.
  for (const auto& job : jobs)
    if (viewJob(job, nowMs).phase != Phase::Completed) return true;
  return false;
}

bool holdsEndAnswer(const nlohmann::json& serviceState, const std::string& transport) {
  if (!serviceState.is_object() || !serviceState.contains("end_job_response")) return false;
  const nlohmann::json& types = serviceState["end_job_response"];
  if (!types.is_object() || !types.contains(transport) || !types[transport].is_string()) return false;
  // The transport name must match exactly, but its value may be in any letter case.
  return lower(types[transport].get<std::string>()) == "after_completion";
}

std::vector<std::string> mismatchModes(const nlohmann::json& serviceState) {
  std::vector<std::string> modes;
  std::string text = readText(serviceState, "mismatch_mode", "");
  size_t start = 0;
  // "Auto, ,NONE" gives "auto" and "none". Allowing start to equal the size is fine: after a
  // trailing comma substr returns an empty piece, which is skipped.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string mode = lower(trim(text.substr(start, comma - start)));
    if (!mode.empty()) modes.push_back(mode);
    start = comma + 1;
  }
  return modes;
}

int64_t steadyNowMs() {
  using namespace std::chrono;
  // A steady clock does not jump when the system time is changed. Its starting point is arbitrary,
  // so the values serve for differences and not as dates.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace velmora::simulator::maintenance
