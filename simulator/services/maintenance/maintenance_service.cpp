// The "maintenance" service of the simulated printers: test prints (StartJob / TestPrint / EndJob
// with an optional SetJobConfiguration), their status and cancel, and the capability answer.
// Settings and the job state machine: test_print_jobs.h.

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>

#include "../printer_state.h"
#include "simulator/service_registry.h"
#include "test_print_jobs.h"

namespace {

using velmora::qoltwire::Node;
using velmora::simulator::ServiceAnswer;
using velmora::simulator::ServiceContext;
using velmora::simulator::ServiceRequest;
namespace mnt = velmora::simulator::maintenance;

constexpr const char* kService = "maintenance";
// The key EndJob looks up in "end_job_response". Entries for other transports, such as "usb", only
// show up in the capability answer.
constexpr const char* kNetworkTransport = "network0";

// Returns a reference into the service state, so what a handler writes through it stays for later
// requests. Anything that is not an object, including a missing table, is replaced by an empty
// object first, so callers can index by job id without checking the shape.
nlohmann::json& jobTable(ServiceContext& ctx) {
  nlohmann::json& jobs = ctx.serviceState["jobs"];
  if (!jobs.is_object()) jobs = nlohmann::json::object();
  return jobs;
}

// The cast matters because std::tolower is undefined for negative values, which a plain char can
// hold for bytes above 127.
std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Integers become decimal text, so a profile may write "papernum": 1 or "papernum": "1" with the
// same result. Booleans, fractions, null and containers give an empty string.
std::string jsonText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  return {};
}

Node attributed(const char* name, const std::string& attrName, const std::string& attrValue,
                std::string value = {}) {
  Node node(name, std::move(value));
  node.attributes.emplace_back(attrName, attrValue);
  return node;
}

std::string kindOf(const nlohmann::json& job) {
  return job.is_object() && job.contains("kind") ? jsonText(job["kind"]) : std::string();
}

// "qolt:jobinfo" (running) or "qolt:jobcompletion_info" (ended) of one job.
Node jobEntry(const std::string& id, const nlohmann::json& job, const mnt::JobView& view) {
  // Processing, stopped and canceling jobs all take this branch and differ by the progress word.
  // The percentage is added for processing alone, since viewJob leaves it at 0 in the other
  // phases.
  if (view.phase != mnt::Phase::Completed) {
    Node info = attributed("qolt:jobinfo", "jobID", id);
    info.children.emplace_back("qolt:type", kindOf(job));
    info.children.emplace_back("qolt:jobprogress", view.progressWord);
    if (view.phase == mnt::Phase::Processing)
      info.children.emplace_back("vzq:progress_percent", std::to_string(view.percent));
    return info;
  }
  Node info = attributed("qolt:jobcompletion_info", "jobID", id);
  info.children.emplace_back("qolt:type", kindOf(job));
  info.children.emplace_back("qolt:jobcompletion_status", view.completionWord);
  if (!view.detail.empty()) info.children.emplace_back("qolt:jobcompletion_detail", view.detail);
  return info;
}

void getCapability(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  // Looking up a missing key through a const json reference is undefined rather than an insertion,
  // so each lookup here comes after a contains() check.
  const nlohmann::json& state = ctx.serviceState;
  Node testPrint("qolt:TestPrint", "");
  if (state.contains("testprint") && state["testprint"].is_array()) {
    for (const nlohmann::json& entry : state["testprint"]) {
      if (!entry.is_object()) continue;
      Node type = attributed("qolt:type", "value", jsonText(entry.value("type", nlohmann::json())));
      for (const char* key : {"papertype", "custom_papertype", "inputbin", "papersize", "papernum", "id"})
        if (entry.contains(key)) type.children.emplace_back(std::string("qolt:") + key, jsonText(entry[key]));
      testPrint.children.push_back(std::move(type));
    }
  } else {
    // Used when "testprint" is absent or not an array. An empty array takes the branch above
    // instead and yields a list without kinds, which matches kindSupported refusing them all.
    for (const std::string& kind : mnt::testPrintKinds())
      testPrint.children.push_back(attributed("qolt:type", "value", kind));
  }
  answer.params.push_back(std::move(testPrint));
  if (state.contains("mismatch_mode") && state["mismatch_mode"].is_string())
    answer.add("qolt:mismatch_mode", state["mismatch_mode"].get<std::string>());
  if (state.contains("end_job_response") && state["end_job_response"].is_object()) {
    Node endJob("vzq:EndJobResponse", "");
    for (const auto& [transport, type] : state["end_job_response"].items())
      if (type.is_string())
        endJob.children.push_back(attributed("qolt:type", "transport", transport, type.get<std::string>()));
    answer.params.push_back(std::move(endJob));
  }
}

// Answers the jobs the request names (attribute "jobID" of its "qolt:jobinfo" and
// "qolt:jobcompletion_info"), or every job when it names none; a job named in another letter case
// is listed under its own id. Unknown ids are not listed.
void getStatus(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  nlohmann::json& jobs = jobTable(ctx);
  // One timestamp serves the overall status and every job entry. With separate clock reads, a job
  // ending in between could be listed as completed under a "processing" status.
  int64_t now = mnt::steadyNowMs();
  std::set<std::string> asked;
  for (const Node& param : req.command.params) {
    if (param.name != "qolt:jobinfo" && param.name != "qolt:jobcompletion_info") continue;
    for (const auto& [name, value] : param.attributes)
      if (name == "jobID") asked.insert(value);
  }
  const nlohmann::json& device = ctx.profile.state;
  std::string status = "idle";
  if (device.is_object() && device.contains("status") && device["status"].is_string())
    status = device["status"];
  // A running test print overrides the profile's own status. Stopped and canceling jobs count as
  // running too, so a job stopped by a paper mismatch keeps the answer at "processing" until it is
  // cancelled.
  if (mnt::anyJobRunning(jobs, now)) status = "processing";
  answer.add("qolt:status", status);
  for (auto it = jobs.begin(); it != jobs.end(); ++it) {
    const bool named = std::any_of(asked.begin(), asked.end(), [&](const std::string& id) {
      return velmora::simulator::sameJobId(id, it.key());
    });
    if (!asked.empty() && !named) continue;
    answer.params.push_back(jobEntry(it.key(), it.value(), mnt::viewJob(it.value(), now)));
  }
}

void setJobConfiguration(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  if (!ctx.job || !ctx.job->open) return answer.ng("IllegalJobID");
  // Lowered because mismatchModes returns lower-case names: "None" from the client matches a
  // profile text of "auto,none". If the profile has no "mismatch_mode", the list is empty and
  // every configuration is refused with ParameterError.
  std::string mode = lower(req.command.value("qolt:mismatch_mode"));
  std::string datetime = req.command.value("qolt:datetime");
  std::vector<std::string> modes = mnt::mismatchModes(ctx.serviceState);
  bool modeKnown = std::find(modes.begin(), modes.end(), mode) != modes.end();
  // Checks the form alone: exactly 14 characters, all of them digits.
  bool datetimeValid = datetime.size() == 14 && datetime.find_first_not_of("0123456789") == std::string::npos;
  if (mode.empty() || !modeKnown || !datetimeValid) return answer.ng("ParameterError");
  // Written only after all checks have passed, so a refused configuration leaves an earlier one in
  // force. testPrint reads this value later, which means the configuration has to arrive before
  // the test print it should affect.
  ctx.job->data["mismatch_mode"] = mode;
  ctx.job->data["paper_size_detection"] = req.command.value("qolt:paper_size_detection");
  ctx.job->data["datetime"] = datetime;
}

// A kind must pass two tests: it has to be one of the built-in names, and it has to be in the
// profile's "testprint" array if there is one. Listing a new name in the profile is therefore not
// enough to enable it; testPrintKinds must have it as well.
bool kindSupported(const nlohmann::json& state, const std::string& kind) {
  if (!mnt::isTestPrintKind(kind)) return false;
  if (!state.contains("testprint") || !state["testprint"].is_array()) return true;
  for (const nlohmann::json& entry : state["testprint"])
    if (entry.is_object() && jsonText(entry.value("type", nlohmann::json())) == kind) return true;
  return false;
}

void testPrint(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  if (!ctx.job || !ctx.job->open) return answer.ng("IllegalJobID");
  mnt::JobRequest job;
  job.kind = req.command.value("qolt:type");
  job.papertype = req.command.value("qolt:papertype");
  job.customPapertype = req.command.value("qolt:custom_papertype");
  job.inputbin = req.command.value("qolt:inputbin");
  job.papersize = req.command.value("qolt:papersize");
  // The node is looked up rather than just its value, to tell an absent setting from an empty one:
  // absent is accepted, while present but empty fails the ON/OFF check below.
  const Node* tempBuffer = req.command.find("qolt:temp_buffer");
  if (tempBuffer) job.tempBuffer = tempBuffer->value;
  if (!kindSupported(ctx.serviceState, job.kind)) return answer.ng("ParameterError");
  if (tempBuffer && job.tempBuffer != "ON" && job.tempBuffer != "OFF") return answer.ng("ParameterError");
  // A custom paper type refines a paper type, so it is refused without one.
  if (!job.customPapertype.empty() && job.papertype.empty()) return answer.ng("ParameterError");
  // The exact comparison works because setJobConfiguration stored the mode in lower case. Without
  // a configuration the value is empty and a paper mismatch stops the job.
  job.mismatchNone = ctx.job->data.value("mismatch_mode", std::string()) == "none";

  // A printer that prints (a job of its own or another test print) or is in error takes none.
  const std::string status = velmora::simulator::printerStatus(ctx.profile).value_or("");
  if (status == "printing" || status == "error") return answer.ng("DeviceUseOtherJob");
  nlohmann::json& jobs = jobTable(ctx);
  int64_t now = mnt::steadyNowMs();
  // The record is keyed by the id of the open job, so a second accepted test print in the same job
  // replaces the first. Settings are read at this moment and copied into the record.
  jobs[ctx.job->id] = mnt::newJob(job, mnt::jobSettings(ctx.serviceState), ctx.serviceState, now);
  // Pruning follows the insertion so that the new job is counted: a 65th record pushes out the one
  // with the earliest start.
  mnt::pruneJobs(jobs);
  // Tells endJob that this job printed a test page. It is set last, so a refused request does not
  // set it.
  ctx.job->data["testprint"] = true;
}

// With "after_completion" the end answer of a running test print waits for its end, streaming
// its progress as interim answers. It follows the job as it is sent, so a cancel from another
// connection meanwhile shows at once and ends the wait with the cancelled job.
void endJob(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  // A job without an accepted test print, or a transport not set to "after_completion", leaves the
  // answer as it is and nothing is held.
  if (!ctx.job || !ctx.job->data.value("testprint", false)) return;
  if (!mnt::holdsEndAnswer(ctx.serviceState, kNetworkTransport)) return;
  const std::string id = ctx.job->id;
  if (!jobTable(ctx).contains(id)) return;
  const unsigned interval = mnt::jobSettings(ctx.serviceState).progressIntervalMs;
  const int64_t heldSince = mnt::steadyNowMs();
  // Shared rather than captured by value: the lambda is not mutable, so it could not change its
  // own copy, and copies of the lambda keep a single count this way.
  auto interims = std::make_shared<unsigned>(0);
  // Captures values only, because the lambda runs after endJob has returned and its locals are
  // gone. The job is found again by id on each call, which is how a cancel or a removal becomes
  // visible.
  answer.followed.next = [id, interval, heldSince, interims](nlohmann::json& state, std::vector<Node>& params,
                                                             unsigned& delayMs) {
    params.clear();
    // pruneJobs may have dropped the record while the answer was held.
    if (!state.is_object() || !state.contains("jobs") || !state["jobs"].is_object() ||
        !state["jobs"].contains(id))
      return false;  // the job went: an answer without it
    const nlohmann::json& job = state["jobs"][id];
    const int64_t now = mnt::steadyNowMs();
    const mnt::JobView view = mnt::viewJob(job, now);
    params.push_back(jobEntry(id, job, view));
    // Held while the job prints or cancels (a stopped one waits for nobody), within the bounds.
    const bool held =
        view.remainingMs > 0 && now - heldSince < mnt::kMaxHeldAnswerMs && ++*interims <= mnt::kMaxInterims;
    // The entry is already in params, so the last answer carries the completion info, or the
    // current progress if a bound ended the wait. At 500 ms per interim the ten-minute bound comes
    // first, after about 1200 interims; at 100 ms the count of 2000 is reached after about 200
    // seconds.
    if (!held) return false;
    // Asked again after an interval, or when the job is due to end if that comes first.
    delayMs = unsigned(std::min<int64_t>(interval, view.remainingMs));
    return true;
  };
}

void cancel(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  nlohmann::json& jobs = jobTable(ctx);
  if (req.jobId.empty() || !jobs.contains(req.jobId)) return answer.ng("IllegalJobID");
  // A job that is already canceling is accepted again without change; only a completed one gives
  // IllegalOperation. The record is edited in place, so an end answer held for this job sees the
  // cancel the next time it is asked.
  if (!mnt::cancelJob(jobs[req.jobId], mnt::steadyNowMs())) answer.ng("IllegalOperation");
}

// These objects tie each handler to its service and operation name. They are constructed during
// static initialization, so a new handler needs its own object here and no call elsewhere in the
// file.
const velmora::simulator::ServiceRegistration capabilityRegistration(kService, "GetCapability",
                                                                     getCapability);
const velmora::simulator::ServiceRegistration statusRegistration(kService, "GetStatus", getStatus);
const velmora::simulator::ServiceRegistration jobConfRegistration(kService, "SetJobConfiguration",
                                                                  setJobConfiguration);
const velmora::simulator::ServiceRegistration testPrintRegistration(kService, "TestPrint", testPrint);
const velmora::simulator::ServiceRegistration endJobRegistration(kService, "EndJob", endJob);
const velmora::simulator::ServiceRegistration cancelRegistration(kService, "CancelJob", cancel);

}  // namespace
