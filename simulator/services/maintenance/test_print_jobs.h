#pragma once
// Test-print jobs of the simulated "maintenance" service: the settings a printer profile gives
// them and the state machine that says, at a given moment, how a job stands.
//
// Settings in the profile (services.maintenance), all optional:
//   "job_duration_ms": 3000           how long a test print takes
//   "job_outcome": "success"          how it ends: "success", "error" or "warning"
//   "job_error_detail": "PaperJam"    "qolt:jobcompletion_detail" of an error or warning
//   "cancel_duration_ms": 0           how long a cancelled job stays "canceling"
//   "progress_interval_ms": 500       spacing of the interim answers of a held end answer
//   "end_job_response": { "network0": "after_completion", "usb": "immediate" }
//                                     "after_completion" holds the end answer of a test print
//                                     until it has finished (sync type 1)
//   "mismatch_mode": "auto,none"      the capability's "qolt:mismatch_mode" text (absent: none)
//   "loaded_papertype": "plain"       paper in the printer; a job asking for another paper type
//                                     stops ("stopped") unless its job configuration set the
//                                     mismatch mode "none"
//   "testprint": [ { "type": "calibration", "papertype": "...", "custom_papertype": "...",
//                    "inputbin": "...", "papersize": "...", "papernum": 1, "id": 3 } ]
//                                     the capability list; absent: every kind, no details
//
// Jobs live in services.maintenance["jobs"][<job id>] (the last kMaxJobs of them).

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora::simulator::maintenance {

inline constexpr size_t kMaxJobs = 64;
inline constexpr unsigned kMaxHeldAnswerMs = 10u * 60u * 1000u;  // longest held end answer
inline constexpr unsigned kMaxInterims = 2000;                   // per held end answer

// The test-print kinds, by their "qolt:type" names.
const std::vector<std::string>& testPrintKinds();
bool isTestPrintKind(const std::string& name);

struct JobSettings {
  unsigned durationMs = 3000;
  unsigned cancelDurationMs = 0;
  unsigned progressIntervalMs = 500;
  std::string outcome = "success";
  std::string errorDetail;
};
JobSettings jobSettings(const nlohmann::json& serviceState);

// What a new job asks for.
struct JobRequest {
  std::string kind;
  std::string papertype, customPapertype, inputbin, papersize, tempBuffer;
  bool mismatchNone = false;  // its job configuration set mismatch mode "none"
};

// The job record stored in the service state.
nlohmann::json newJob(const JobRequest& request, const JobSettings& settings,
                      const nlohmann::json& serviceState, int64_t nowMs);

enum class Phase { Processing, Stopped, Canceling, Completed };

struct JobView {
  Phase phase = Phase::Processing;
  unsigned percent = 0;        // while processing
  std::string progressWord;    // "processing", "stopped", "canceling" (not completed)
  std::string completionWord;  // "success", "error", "warning", "cancelled" (completed)
  std::string detail;          // completion detail of an error or warning
  int64_t remainingMs = 0;     // until it completes (processing, canceling); 0 otherwise
};
// A record of the wrong shape (the table may come from a profile file) reads as a plain job.
JobView viewJob(const nlohmann::json& job, int64_t nowMs);

// Marks the job cancelled at nowMs; false when it has already completed.
bool cancelJob(nlohmann::json& job, int64_t nowMs);

// Keeps at most kMaxJobs jobs, dropping the oldest.
void pruneJobs(nlohmann::json& jobs);

// True when a job of the table is still running at nowMs.
bool anyJobRunning(const nlohmann::json& jobs, int64_t nowMs);

// Whether the printer holds the end answer of a test print for this transport ("network0").
bool holdsEndAnswer(const nlohmann::json& serviceState, const std::string& transport);

// The modes of "mismatch_mode", trimmed and in lower case.
std::vector<std::string> mismatchModes(const nlohmann::json& serviceState);

int64_t steadyNowMs();

}  // namespace velmora::simulator::maintenance
