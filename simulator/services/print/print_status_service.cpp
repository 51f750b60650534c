// "print" GetStatus: the device status, its details, the inks, the paper set on each physical
// input bin, the input-bin states, vendor texts and the jobs. A request naming jobs
// ("qolt:jobinfo" / "qolt:jobcompletion_info" with "jobID") gets their details, preceded by
// interim answers that list only part of them while the printer "collects" the rest (or, when
// the profile says so, whose last one lists them all before a delayed final answer).

#include <algorithm>
#include <set>

#include "../printer_state.h"
#include "print_jobs.h"
#include "print_profile.h"
#include "simulator/service_registry.h"

namespace velmora::simulator::print {
namespace {

constexpr unsigned kMaxInterims = 20;
// Bounds of the profile's delays, so that a mistyped profile cannot stall a printer for hours.
constexpr unsigned kMaxInterimDelayMs = 10000;
constexpr unsigned kMaxFinalDelayMs = 60000;

Node detailList(const nlohmann::json& details) {
  Node detailNodes("qolt:status_detail_list", "");
  for (const nlohmann::json& detail : details) {
    if (!detail.is_object()) continue;
    Node item =
        detail.contains("id") ? attributed("qolt:item", "id", text(detail["id"])) : Node("qolt:item", "");
    addKeyChildren(item, detail, {"id", "additional_colors"});
    const nlohmann::json& colors = list(detail, "additional_colors");
    if (!colors.empty()) {
      Node info("qolt:additional_info", "");
      for (const nlohmann::json& color : colors) info.children.emplace_back("qolt:color", text(color));
      item.children.push_back(std::move(info));
    }
    detailNodes.children.push_back(std::move(item));
  }
  return detailNodes;
}

Node markerInfo(const nlohmann::json& markers) {
  Node info("qolt:marker_info", "");
  for (const nlohmann::json& marker : markers) {
    if (!marker.is_object()) continue;
    Node ink("qolt:ink", "");
    addKeyChildren(ink, marker, {"tca"});
    if (marker.contains("tca")) ink.children.emplace_back("vzq:tca", text(marker["tca"]));
    info.children.push_back(std::move(ink));
  }
  return info;
}

// Paper types, custom paper types, current paper sizes and input-bin states of the physical bins.
void addPhysicalBins(const nlohmann::json& bins, std::vector<Node>& params) {
  Node states("qolt:inputbin_status", "");
  for (const nlohmann::json& bin : bins) {
    if (!bin.is_object()) continue;
    const std::string name = text(bin.value("name", nlohmann::json()));
    auto perBin = [&](const char* key, const char* element) {
      if (bin.contains(key)) params.push_back(attributed(element, "physicalinputbin", name, text(bin[key])));
    };
    perBin("papertype", "qolt:currentpapertype");
    perBin("custom_papertype", "qolt:current_custom_papertype");
    perBin("papersize", "qolt:currentpapersize");
    perBin("papersize_width", "qolt:current_papersize_width");
    perBin("papersize_height", "qolt:current_papersize_height");

    Node item = attributed("qolt:item", "physicalinputbin", name);
    const std::pair<const char*, const char*> fields[] = {{"detection", "qolt:detection"},
                                                          {"position", "qolt:position"},
                                                          {"orientation", "qolt:detected_orientation"},
                                                          {"linger_percent", "qolt:linger_percent"},
                                                          {"linger_length", "qolt:linger_length"}};
    for (const auto& [key, element] : fields) {
      if (bin.contains(key)) item.children.emplace_back(element, text(bin[key]));
    }
    states.children.push_back(std::move(item));
  }
  if (!states.children.empty()) params.push_back(std::move(states));
}

std::set<std::string> askedJobs(const ServiceRequest& req, const char* element) {
  std::set<std::string> ids;
  for (const Node& param : req.command.params) {
    if (param.name != element) continue;
    for (const auto& [name, value] : param.attributes)
      if (name == "jobID") ids.insert(value);
  }
  return ids;
}

bool asks(const std::set<std::string>& asked, const std::string& id) {
  return std::any_of(asked.begin(), asked.end(), [&](const std::string& a) { return sameJobId(a, id); });
}

// The job entries the request asks for; a request that names none gets every queued job.
std::vector<Node> jobEntries(const ServiceRequest& req, const nlohmann::json& jobs) {
  const std::set<std::string> queued = askedJobs(req, "qolt:jobinfo");
  const std::set<std::string> completed = askedJobs(req, "qolt:jobcompletion_info");
  std::vector<Node> entries;
  const bool plain = queued.empty() && completed.empty();
  for (const nlohmann::json& job : jobs) {
    if (!job.is_object()) continue;
    const std::string id = text(job.value("id", nlohmann::json()));
    const bool isCompleted = boolValue(job, "completed", false);
    if (plain ? !isCompleted : asks(queued, id)) entries.push_back(queuedJobEntry(job));
    if (asks(completed, id) && job.contains("completion_status")) entries.push_back(completedJobEntry(job));
  }
  return entries;
}

std::string jobIdOf(const Node& entry) {
  for (const auto& [name, value] : entry.attributes)
    if (name == "jobID") return value;
  return {};
}

// The entries without those of the job listed last.
std::vector<Node> withoutLastJob(const std::vector<Node>& entries) {
  if (entries.empty()) return {};
  const std::string last = jobIdOf(entries.back());
  std::vector<Node> kept;
  for (const Node& entry : entries)
    if (jobIdOf(entry) != last) kept.push_back(entry);
  return kept;
}

void getStatus(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json& state = ctx.serviceState;
  const std::optional<std::string> reported = printerStatus(ctx.profile);
  const std::string status = reported.value_or("");
  if (reported) answer.add("qolt:status", status);
  if (state.contains("status_details")) answer.params.push_back(detailList(list(state, "status_details")));
  if (state.contains("markers")) answer.params.push_back(markerInfo(list(state, "markers")));
  addPhysicalBins(list(state, "physical_inputbins"), answer.params);
  if (state.contains("status_texts") && state["status_texts"].is_object()) {
    for (const auto& [name, value] : state["status_texts"].items()) answer.add(name, text(value));
  }
  appendRawNodes(answer.params, state.value("extra_status", nlohmann::json::array()));

  std::vector<Node> jobs = jobEntries(req, printerJobs(ctx.profile, state));
  const bool asksForJobs =
      !askedJobs(req, "qolt:jobinfo").empty() || !askedJobs(req, "qolt:jobcompletion_info").empty();
  if (asksForJobs) {
    // Interim answers list a growing part of the jobs, never the last job, so that a host waiting
    // for every job it asked about still needs the final answer; unless the profile lets the last
    // interim answer list them all. Each is an answer document in its own right ("OK").
    const std::vector<Node> partial = withoutLastJob(jobs);
    const unsigned interims = std::min<unsigned>(unsignedValue(state, "job_interims", 1), kMaxInterims);
    const unsigned delayMs = std::min(unsignedValue(state, "job_interim_delay_ms", 20), kMaxInterimDelayMs);
    const bool lastListsAll = boolValue(state, "job_interim_lists_all", false);
    for (unsigned i = 0; i < interims; ++i) {
      InterimAnswer interim;
      interim.delayMs = delayMs;
      interim.params.emplace_back("qolt:response", "OK");
      interim.params.emplace_back("qolt:status", status);
      if (lastListsAll && i + 1 == interims) {
        interim.params.insert(interim.params.end(), jobs.begin(), jobs.end());
      } else {
        const size_t shown = partial.size() * i / interims;
        interim.params.insert(interim.params.end(), partial.begin(),
                              partial.begin() + static_cast<long>(shown));
      }
      answer.interims.push_back(std::move(interim));
    }
    answer.finalDelayMs = std::min(unsignedValue(state, "job_final_delay_ms", 0), kMaxFinalDelayMs);
  }
  answer.params.insert(answer.params.end(), jobs.begin(), jobs.end());
}

const ServiceRegistration statusRegistration("print", "GetStatus", getStatus);

}  // namespace
}  // namespace velmora::simulator::print
