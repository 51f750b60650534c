// The "device" service of the simulated printers: the identity and configuration values that the
// device-query plug-in asks for (wire form: outside/device/README.md). The state object is
// profile.services["device"]; the printer's own fields (model, serial, mac, firmware, location)
// and its list of services serve where the state says nothing:
//
//   "firmware": "1.02.0", "location": "...", "model": "...",   // override the profile's fields
//   "timezone": 60,                        // minutes east of UTC; default 0
//   "device_id": "MFG:...;CMD:QOLT;...",   // default built from model and serial
//   "mac_addresses": [ { "interface": "wired", "address": "02:00:5e:00:00:02" } ],
//                                          // default: the profile's "mac" as "wired"
//   "services": ["print", "maintenance"],  // default: the services the profile lists
//   "calibration_adjust": 3,               // default 0
//   "eid_url": "http://...", "epd_url": "http://...",  // GetStatus; absent when not set
//   "data": { "eid_text": "...", "epd_text": "..." }   // what ReceiveData hands out by name
//
// A key set to null leaves its element out of the answer.

#include <string>
#include <vector>

#include "simulator/service_registry.h"

namespace {

using velmora::qoltwire::Node;
using velmora::simulator::ServiceAnswer;
using velmora::simulator::ServiceContext;
using velmora::simulator::ServiceRequest;

constexpr const char* kService = "device";

// A string or an integer as text; anything else is empty.
std::string text(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  return {};
}

// Adds element `name` from state[key], else from fallback; nothing when state[key] is null.
void addValue(ServiceAnswer& answer, const nlohmann::json& state, const char* key, const char* name,
              const std::string& fallback) {
  if (!state.contains(key)) {
    answer.add(name, fallback);
  } else if (!state[key].is_null()) {
    answer.add(name, text(state[key]));
  }
}

std::string defaultDeviceId(const velmora::simulator::PrinterProfile& profile) {
  return "MFG:Velmora;CMD:QOLT;MDL:" + profile.model + ";CLS:PRINTER;SN:" + profile.serial + ";";
}

void addMacAddresses(ServiceAnswer& answer, const ServiceContext& ctx) {
  const nlohmann::json& state = ctx.serviceState;
  if (state.contains("mac_addresses") && state["mac_addresses"].is_null()) return;
  if (!state.contains("mac_addresses") || !state["mac_addresses"].is_array()) {
    Node mac("qolt:mac_address", ctx.profile.mac);
    mac.attributes.emplace_back("interface", "wired");
    answer.params.push_back(std::move(mac));
    return;
  }
  for (const nlohmann::json& entry : state["mac_addresses"]) {
    if (!entry.is_object()) continue;
    Node mac("qolt:mac_address", text(entry.value("address", nlohmann::json())));
    mac.attributes.emplace_back("interface", text(entry.value("interface", nlohmann::json())));
    answer.params.push_back(std::move(mac));
  }
}

void getConfiguration(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json& state = ctx.serviceState;
  const velmora::simulator::PrinterProfile& profile = ctx.profile;
  addValue(answer, state, "firmware", "qolt:firmware_version", profile.firmware);
  addValue(answer, state, "location", "qolt:location", profile.location);
  addValue(answer, state, "timezone", "qolt:timezone", "0");
  addValue(answer, state, "device_id", "qolt:device_id", defaultDeviceId(profile));
  addMacAddresses(answer, ctx);
  addValue(answer, state, "calibration_adjust", "vzq:calibration_adjust", "0");
}

void getCapability(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json& state = ctx.serviceState;
  addValue(answer, state, "model", "qolt:model_name", ctx.profile.model);
  if (state.contains("services") && state["services"].is_null()) return;
  Node services("qolt:supported_services", "");
  if (state.contains("services") && state["services"].is_array()) {
    for (const nlohmann::json& name : state["services"])
      services.children.emplace_back("qolt:service", text(name));
  } else {
    for (const auto& [name, serviceState] : ctx.profile.services.items())
      services.children.emplace_back("qolt:service", name);
  }
  answer.params.push_back(std::move(services));
}

void getStatus(const ServiceRequest&, ServiceContext& ctx, ServiceAnswer& answer) {
  const nlohmann::json& state = ctx.serviceState;
  const nlohmann::json& device = ctx.profile.state;
  answer.add("qolt:status", device.contains("status") ? text(device["status"]) : "idle");
  for (const auto& [key, name] : {std::pair{"eid_url", "vzq:eid_url"}, std::pair{"epd_url", "vzq:epd_url"}})
    if (state.contains(key) && !state[key].is_null()) answer.add(name, text(state[key]));
}

void receiveData(const ServiceRequest& req, ServiceContext& ctx, ServiceAnswer& answer) {
  if (!ctx.job || !ctx.job->open) return answer.ng("IllegalJobID");
  const std::string name = req.command.value("qolt:format");
  const nlohmann::json& data = ctx.serviceState.value("data", nlohmann::json::object());
  if (name.empty() || !data.is_object() || !data.contains(name) || !data[name].is_string())
    return answer.ng("ParameterError");
  answer.appData = data[name].get<std::string>();
  answer.add("qolt:datasize", std::to_string(answer.appData.size()));
}

const velmora::simulator::ServiceRegistration configurationRegistration(kService, "GetConfiguration",
                                                                        getConfiguration);
const velmora::simulator::ServiceRegistration capabilityRegistration(kService, "GetCapability",
                                                                     getCapability);
const velmora::simulator::ServiceRegistration statusRegistration(kService, "GetStatus", getStatus);
const velmora::simulator::ServiceRegistration receiveRegistration(kService, "ReceiveData", receiveData);

}  // namespace
