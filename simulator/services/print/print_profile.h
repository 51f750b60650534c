#pragma once
// The "print" service of the simulated printers: what a printer profile sets, and helpers that
// turn it into answer nodes. The state object is profile.services["print"]:
//
//   "status": "printing",                 // "qolt:status"; default state.status, else "idle";
//                                         // null leaves "qolt:status" out of the answer; an idle
//                                         // or sleeping printer is "printing" while a test print
//                                         // runs, and lists it among its jobs
//   "status_details": [ {                 // "qolt:status_detail_list", one "qolt:item" each
//       "id": 1, "severity": "20", "summary": "InkEmpty", "error_code": "A0B1", "suffix_code": 2,
//       "additional_colors": ["cyan"] } ],// every other key becomes a "qolt:<key>" child; as a
//                                         // printer sends them: severity in hex (10-6F, by band:
//                                         // 1x service call, 2x operator call, 3x warning, ...),
//                                         // the summary a keyword ("InkLow", "PaperEmpty", ...)
//   "markers": [ { "model": "...", "color": "cyan", "icon": "...", "capacity": 700,
//       "level": 55, "tca": "...", "order": 1 } ],       // "qolt:marker_info" / "qolt:ink"
//   "physical_inputbins": [ {              // per physical input bin (attribute "physicalinputbin")
//       "name": "proll1", "id": "11", "logical_name": "Upper roll",
//       "papertype": "plain", "custom_papertype": "Custom A",
//       "detection": "auto", "position": "center", "orientation": "portrait",
//       "linger_percent": 80, "linger_length": 25000,
//       "papersize": "A1", "papersize_width": 5940, "papersize_height": 8410 } ],
//   "inputbins": [ { "name": "roll1", "id": "1", "logical_name": "Roll_1",
//       "custom_width": "1000:11180", "custom_height": "1000:180000" } ],
//   "papersizes": [ { "name": "A4", "size": "2100,2970", "printarea_border": "2040,2910",
//       "printarea_borderless": "2100,2970", "printarea_duplex": "2040,2910",
//       "margin_border": "30,30,30,30", "margin_borderless": "0,0,0,0",
//       "available": "roll1,manual1" } ],
//   "roll_media_width": "254,432,610",
//   "status_texts": { "vzq:eid_attribute": "..." },      // further GetStatus elements
//   "capability_texts": { "qolt:dryingtime_between_pages": "0" },  // further GetCapability ones
//   "extra_status": [NODE], "extra_capability": [NODE],  // appended as they stand (tests)
//   "jobs": [ { "id": "J-100", "completed": false, "jobprogress": "printing",
//       "state": "active", "reason": "none", "completion_status": "completed",
//       "jobname": "...", ... } ],       // queued jobs: keys become "qolt:<key>" children
//   "job_interims": 1, "job_interim_delay_ms": 20, // interim answers before a job-detail answer
//   "job_interim_lists_all": false,      // the last interim answer lists every asked job
//   "job_final_delay_ms": 0,             // pause before the final job-detail answer (<= 60000)
//   "firmware_updates": [...]            // written by the service: one entry per update received
//
// Absent lists leave their elements out of the answers. NODE: {"name": "qolt:x", "value": "...",
// "attrs": {"a": "b"}, "children": [NODE]}. Every value may be a string or a number.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qoltwire/command_document.h"

namespace velmora::simulator::print {

using velmora::qoltwire::Node;

// A string or a number as text; anything else is empty.
std::string text(const nlohmann::json& value);

// A non-negative integer under key, or fallback; a boolean under key, or fallback.
unsigned unsignedValue(const nlohmann::json& object, const char* key, unsigned fallback);
bool boolValue(const nlohmann::json& object, const char* key, bool fallback);

// The array under key, or an empty array.
const nlohmann::json& list(const nlohmann::json& state, const char* key);

Node element(const std::string& name, const std::string& value);
Node attributed(const std::string& name, const std::string& attribute, const std::string& attrValue,
                const std::string& value = {});

// Children "qolt:<key>" for every key of object except those in skip.
void addKeyChildren(Node& parent, const nlohmann::json& object, const std::vector<std::string>& skip);

// NODE of the profile format.
Node rawNode(const nlohmann::json& node);
void appendRawNodes(std::vector<Node>& params, const nlohmann::json& nodes);

// "a,b,c" of the given key of every entry of the list.
std::string joinedNames(const nlohmann::json& entries, const char* key);

}  // namespace velmora::simulator::print
