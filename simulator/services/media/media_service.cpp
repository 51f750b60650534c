// The "media" service of the simulated printers: calibration information, capability values,
// the media information table, the data formats, the POP header, the media files as application
// data (media_files.h) and media jobs (StartJob / SendData / UpdateData / EndJob) with their
// completion polled by GetStatus. The state object is profile.services["media"]:
//
//   "files": "../media/sample",            // media folder (media_files.h); relative: to the fleet file
//   "calibration_group": "1",             // "qolt:calibration_group"; absent: no element
//   "conversion_group": "3",              // "qolt:media_conversion_group"
//   "mit_format_version": "1.00",         // "qolt:mit_format_version"
//   "operation_formats": { "qolt:media_block": "hmi1,hmi2,media_block_header_all" },
//                                         // per element: its "qolt:support_data_format"
//   "calibration_info": [ { "type": "common", "level": 2, "executed_media": "...",
//       "latest_datetime": "..." }, { "type": "media", "custom_papertype": "...",
//       "applied_media": "...", "level": 1, "latest_datetime": "..." } ],
//                                         // GetStatus "qolt:calibration_info" entries; "type" and
//                                         // "custom_papertype" are attributes, the rest children
//   "media": [ { "papertype": "plain", "custom_papertype": "custom-media-type-velmora-A1",
//       "calibration_support": "ON", "target_datetime": "...", "ink_rank": "1",
//       "folder": "miniPOP_A1", "checksum": "1A2B", "visible": true } ],
//                                         // "qolt:media_info" (format media_info), the POP header's
//                                         // paper types and the files of each medium
//   "pop_header": { "db_format_ver": "1.00", "product_id": "00AB", "max_medium_num": 300,
//       "pop_db_time": 1700000000 },      // absent: "NG" "NotFoundFile"
//   "job_completion": { "status": "success", "polls": 3 },
//                                         // a media job's completion entry appears on the n-th
//                                         // GetStatus after its end ("never": it never does)
//   "extra_capability": [NODE], "extra_status": [NODE],  // appended as they stand (tests)
//   "received_media": [...]               // written by the service: one entry per data request
//                                         // {"job", "operation", "format", "custom_papertype", "size"}
//
// A missing file is answered "NG" "NotFoundFile"; a SendData whose "qolt:datasize" is not the size
// of its data "NG" "ParameterError".

#include <string>

#include "../print/print_profile.h"
#include "media_files.h"
#include "simulator/service_registry.h"

namespace velmora::simulator::media {
namespace {

using print::appendRawNodes;
using print::attributed;
using print::list;
using print::text;
using velmora::qoltwire::Node;

constexpr const char* kService = "media";

void addIfPresent(std::vector<Node>& params, const nlohmann::json& state, const char* key, const char* name) {
  if (state.contains(key)) params.emplace_back(name, text(state[key]));
}

void addChildren(Node& parent, const nlohmann::json& object, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (object.contains(key)) parent.children.emplace_back(std::string("qolt:") + key, text(object[key]));
}

void mediaInfo(const nlohmann::json& state, ServiceAnswer& answer) {
  for (const nlohmann::json& medium : list(state, "media")) {
    Node info("qolt:media_info", "");
    for (const char* key : {"papertype", "custom_papertype"})
      if (medium.contains(key)) info.attributes.emplace_back(key, text(medium[key]));
    addChildren(info, medium, {"calibration_support", "target_datetime", "ink_rank"});
    answer.params.push_back(std::move(info));
  }
}

void popHeader(const nlohmann::json& state, ServiceAnswer& answer) {
  if (!state.contains("pop_header") || !state["pop_header"].is_object()) return answer.ng("NotFoundFile");
  const nlohmann::json& header = state["pop_header"];
  addIfPresent(answer.params, header, "db_format_ver", "qolt:db_format_ver");
  addIfPresent(answer.params, header, "product_id", "qolt:product_id");
  addIfPresent(answer.params, header, "max_medium_num", "qolt:max_medium_num");
  addIfPresent(answer.params, header, "pop_db_time", "qolt:pop-db-time");
  Node papers("qolt:papertype_info_list", "");
  for (const nlohmann::json& medium : list(state, "media")) {
    Node paper =
        attributed("qolt:papertype_info", "id", text(medium.value("custom_papertype", nlohmann::json())));
    paper.children.emplace_back("qolt:visible", medium.value("visible", true) ? "ON" : "OFF");
    paper.children.emplace_back("qolt:checksum", text(medium.value("checksum", nlohmann::json("0000"))));
    papers.children.push_back(std::move(paper));
  }
  answer.params.push_back(std::move(papers));
}

void getCapability(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json& state = ctx.serviceState;
  const std::string format = req.command.value("qolt:format");
  if (format == "media_info") return mediaInfo(state, answer);
  if (format == "pop_header") return popHeader(state, answer);
  addIfPresent(answer.params, state, "calibration_group", "qolt:calibration_group");
  addIfPresent(answer.params, state, "conversion_group", "qolt:media_conversion_group");
  addIfPresent(answer.params, state, "mit_format_version", "qolt:mit_format_version");
  if (state.contains("operation_formats") && state["operation_formats"].is_object()) {
    for (const auto& [element, formats] : state["operation_formats"].items()) {
      Node holder(element, "");
      holder.children.emplace_back("qolt:support_data_format", text(formats));
      answer.params.push_back(std::move(holder));
    }
  }
  appendRawNodes(answer.params, list(state, "extra_capability"));
}

nlohmann::json& completions(ServiceContext& ctx) {
  nlohmann::json& jobs = ctx.serviceState["ended_jobs"];
  if (!jobs.is_object()) jobs = nlohmann::json::object();
  return jobs;
}

// Every ended media job whose completion shows by now, counting this poll.
void jobCompletions(ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json completion = ctx.serviceState.value("job_completion", nlohmann::json::object());
  const std::string status = text(completion.value("status", nlohmann::json("success")));
  const unsigned polls = print::unsignedValue(completion, "polls", 1);
  nlohmann::json& jobs = completions(ctx);
  for (auto job = jobs.begin(); job != jobs.end(); ++job) {
    const unsigned seen = job.value().value("polls", 0u) + 1;
    job.value()["polls"] = seen;
    if (status == "never" || seen < polls) continue;
    Node entry("qolt:jobcompletion_info", "");
    entry.children.emplace_back("qolt:job_description", job.key(), true);
    entry.children.emplace_back("qolt:jobcompletion_status", status);
    answer.params.push_back(std::move(entry));
  }
}

void getStatus(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  for (const nlohmann::json& entry : list(ctx.serviceState, "calibration_info")) {
    Node info("qolt:calibration_info", "");
    for (const char* key : {"type", "custom_papertype"})
      if (entry.contains(key)) info.attributes.emplace_back(key, text(entry[key]));
    addChildren(info, entry, {"level", "executed_media", "applied_media", "latest_datetime"});
    answer.params.push_back(std::move(info));
  }
  jobCompletions(ctx, answer);
  appendRawNodes(answer.params, list(ctx.serviceState, "extra_status"));
}

void receiveData(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  if (!ctx.job || !ctx.job->open) return answer.ng("IllegalJobID");
  const nlohmann::json& state = ctx.serviceState;
  const nlohmann::json* medium = findMedium(state, req.command.value("qolt:custom_papertype"));
  std::optional<std::string> data =
      fileData(filesFolder(ctx.profile, state), state, medium, req.command.value("qolt:format"));
  if (!data) return answer.ng("NotFoundFile");
  answer.appData = std::move(*data);
}

// SendData and UpdateData of a media job: checked and recorded.
void jobData(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  if (!ctx.job || !ctx.job->open) return answer.ng("IllegalJobID");
  const std::string operation = req.command.operation;
  if (operation == "SendData") {
    const std::string size = req.command.value("qolt:datasize");
    if (size != std::to_string(req.appData.size())) return answer.ng("ParameterError");
  }
  const std::string description = req.command.value("qolt:job_description");
  if (!description.empty()) ctx.job->data["description"] = description;
  nlohmann::json& received = ctx.serviceState["received_media"];
  if (!received.is_array()) received = nlohmann::json::array();
  received.push_back({{"job", ctx.job->id},
                      {"operation", operation},
                      {"format", req.command.value("qolt:format")},
                      {"custom_papertype", req.command.value("qolt:custom_papertype")},
                      {"size", req.appData.size()}});
}

// A media job that sent data is followed by its description from now on (the last 64 of them,
// as the core remembers jobs).
void endJob(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer&) {
  constexpr size_t kFollowedJobs = 64;
  if (!ctx.job) return;
  const std::string description = ctx.job->data.value("description", std::string());
  if (description.empty()) return;
  nlohmann::json& jobs = completions(ctx);
  const uint64_t order = ctx.serviceState.value("ended_count", uint64_t(0));
  ctx.serviceState["ended_count"] = order + 1;
  jobs[description] = {{"polls", 0}, {"order", order}};
  if (jobs.size() <= kFollowedJobs) return;
  auto oldest = jobs.begin();
  for (auto job = jobs.begin(); job != jobs.end(); ++job)
    if (job.value().value("order", uint64_t(0)) < oldest.value().value("order", uint64_t(0))) oldest = job;
  jobs.erase(oldest);
}

const ServiceRegistration capabilityRegistration(kService, "GetCapability", getCapability);
const ServiceRegistration statusRegistration(kService, "GetStatus", getStatus);
const ServiceRegistration receiveRegistration(kService, "ReceiveData", receiveData);
const ServiceRegistration sendRegistration(kService, "SendData", jobData);
const ServiceRegistration updateRegistration(kService, "UpdateData", jobData);
const ServiceRegistration endJobRegistration(kService, "EndJob", endJob);

}  // namespace
}  // namespace velmora::simulator::media
