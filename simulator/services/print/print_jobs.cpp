// "print" jobs: the job id list, job entries, and the firmware update (StartJob / SendData with
// "system_binary" data / EndJob), which the printer records in the profile's "firmware_updates".

#include "print_jobs.h"

#include "../printer_state.h"
#include "platform/hash.h"
#include "print_profile.h"
#include "simulator/service_registry.h"

namespace velmora::simulator::print {

// Scalar keys become direct children, while state and reason go into a nested detail element. For
// example {"id": "J-100", "jobprogress": "printing", "state": "active"} gives jobID "J-100", a
// child "qolt:jobprogress" and a "qolt:jobprogress_detail" holding "qolt:state".
Node queuedJobEntry(const nlohmann::json& job) {
  Node entry = attributed("qolt:jobinfo", "jobID", text(job.value("id", nlohmann::json())));
  // The skipped keys are the id, already the attribute, the two completion keys, which this entry
  // leaves out, and the two that the detail below carries.
  addKeyChildren(entry, job, {"id", "completed", "completion_status", "state", "reason"});
  if (job.contains("state") || job.contains("reason")) {
    Node detail("qolt:jobprogress_detail", "");
    if (job.contains("state")) detail.children.emplace_back("qolt:state", text(job["state"]));
    if (job.contains("reason")) detail.children.emplace_back("qolt:reason", text(job["reason"]));
    entry.children.push_back(std::move(detail));
  }
  return entry;
}

Node completedJobEntry(const nlohmann::json& job) {
  Node entry = attributed("qolt:jobcompletion_info", "jobID", text(job.value("id", nlohmann::json())));
  entry.children.emplace_back("qolt:jobcompletion_status",
                              text(job.value("completion_status", nlohmann::json())));
  return entry;
}

nlohmann::json printerJobs(const PrinterProfile& profile, const nlohmann::json& printState) {
  // This is a copy of the profile's list, so the running test prints appended below never end up
  // in the stored state.
  nlohmann::json jobs = list(printState, "jobs");
  for (const ActiveTestPrint& print : activeTestPrints(profile)) {
    // These entries have no "completed" key, so getJobIdList counts them as unfinished. Progress
    // words other than "processing" pass through unchanged.
    jobs.push_back({{"id", print.id},
                    {"jobname", print.kind},
                    {"jobprogress", print.progressWord == "processing" ? "printing" : print.progressWord}});
  }
  return jobs;
}

namespace {

// Every job that is not completed, in profile order.
void getJobIdList(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  for (const nlohmann::json& job : printerJobs(ctx.profile, ctx.serviceState)) {
    // A job whose "completed" is missing or not a boolean falls back to false and is listed.
    if (!job.is_object() || boolValue(job, "completed", false)) continue;
    answer.params.push_back(attributed("qolt:jobinfo", "jobID", text(job.value("id", nlohmann::json()))));
  }
}

// The values are kept in the job's own data because endJob later copies that data whole into the
// update record.
void startJob(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer&) {
  if (!ctx.job) return;
  ctx.job->data["jobname"] = req.command.value("qolt:jobname");
  ctx.job->data["execution_mode"] = req.command.value("qolt:job_execution_mode");
  ctx.job->data["execution_timing"] = req.command.value("qolt:job_execution_timing");
}

void sendData(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  if (!ctx.job || !ctx.job->open) return answer.ng("IllegalJobID");
  if (req.command.value("qolt:format") != "system_binary") return answer.ng("ParameterError");
  // The sizes are compared as text, so for 10 bytes only "10" matches; "010" is refused.
  if (req.command.value("qolt:datasize") != std::to_string(req.appData.size()))
    return answer.ng("ParameterError");
  ctx.job->data["format"] = "system_binary";
  // Only the length and hash are kept, not the data itself. The "size" key also tells endJob that
  // data was accepted, and a further SendData in the same job overwrites these values.
  ctx.job->data["size"] = req.appData.size();
  ctx.job->data["fnv1a64"] = velmora::platform::fnv1a64(req.appData);  // the platform string hash
}

void endJob(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer&) {
  // A job that ends without an accepted SendData leaves no record.
  if (!ctx.job || !ctx.job->data.contains("size")) return;
  nlohmann::json& updates = ctx.serviceState["firmware_updates"];
  // operator[] creates a null under a missing key, so the first update has to turn it into an
  // array before push_back.
  if (!updates.is_array()) updates = nlohmann::json::array();
  updates.push_back(ctx.job->data);
}

const ServiceRegistration jobIdListRegistration("print", "GetJobIDList", getJobIdList);
const ServiceRegistration startJobRegistration("print", "StartJob", startJob);
const ServiceRegistration sendDataRegistration("print", "SendData", sendData);
const ServiceRegistration endJobRegistration("print", "EndJob", endJob);

}  // namespace
}  // namespace velmora::simulator::print
