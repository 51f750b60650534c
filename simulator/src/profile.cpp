/*
 * Turns the JSON description of a fleet into checked PrinterProfile values and throws at the first
 * error. Control runs from loadFleetFile, which reads and parses the file, to parseFleet, which
 * builds one profile per entry, and on to parseFault for the entry's faults. Printers are accepted
 * on loopback addresses only. parseFleet also takes JSON that came from elsewhere; fleetFolder is
 * then left at its default.
 */
#include "simulator/profile.h"

#include <arpa/inet.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace velmora::simulator {
namespace {

const std::pair<const char*, FaultKind> kFaultKinds[] = {
    {"delay", FaultKind::Delay},
    {"no_answer", FaultKind::NoAnswer},
    {"ng", FaultKind::Ng},
    {"malformed", FaultKind::Malformed},
    {"oversized", FaultKind::Oversized},
    {"drop", FaultKind::Drop},
    {"http_status", FaultKind::HttpStatus},
};

// A missing key gives an empty string, so a caller that needs a value must test for empty itself.
// A present key of another type, null included, throws.
std::string text(const nlohmann::json& object, const char* key) {
  if (!object.contains(key)) return {};
  const auto& v = object.at(key);
  if (!v.is_string()) throw std::runtime_error(std::string("\"") + key + "\" must be a text");
  return v.get<std::string>();
}

}  // namespace

bool isLoopbackAddress(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

Fault parseFault(const nlohmann::json& f) {
  if (!f.is_object()) throw std::runtime_error("a fault must be an object");
  Fault fault;
  std::string kind = text(f, "kind");
  bool known = false;
  for (const auto& [name, value] : kFaultKinds)
    if (kind == name) fault.kind = value, known = true;
  // A missing kind arrives here as an empty string and is rejected like an unknown one.
  if (!known) throw std::runtime_error("unknown fault kind \"" + kind + "\"");
  fault.service = text(f, "service");
  fault.operation = text(f, "operation");
  fault.detail = text(f, "detail");
  fault.delayMs = f.value("delay_ms", 0u);
  fault.bytes = f.value("bytes", uint64_t(0));
  fault.count = f.value("count", -1);
  fault.skip = f.value("skip", 0u);
  fault.status = f.value("status", 0u);
  // Status is mandatory for this kind alone: left out, it is 0 and fails the range.
  if (fault.kind == FaultKind::HttpStatus && (fault.status < 400 || fault.status > 599))
    throw std::runtime_error("an http_status fault needs a \"status\" from 400 to 599");
  return fault;
}

std::vector<PrinterProfile> parseFleet(const nlohmann::json& fleet) {
  if (!fleet.is_object() || !fleet.contains("printers") || !fleet["printers"].is_array())
    throw std::runtime_error("a fleet is an object with a \"printers\" array");
  std::vector<PrinterProfile> out;
  std::set<std::string> names;
  std::set<std::pair<std::string, unsigned>> endpoints;
  for (const auto& p : fleet["printers"]) {
    PrinterProfile profile;
    try {
      if (!p.is_object()) throw std::runtime_error("a printer must be an object");
      profile.name = text(p, "name");
      if (profile.name.empty()) throw std::runtime_error("a printer needs a \"name\"");
      if (p.contains("address")) profile.address = text(p, "address");
      if (!isLoopbackAddress(profile.address))
        throw std::runtime_error("address \"" + profile.address + "\" is not a loopback address");
      // Read wider than 16 bits so that 70000 is refused here instead of wrapping to 4464.
      unsigned port = p.value("port", 0u);
      if (port > 65535) throw std::runtime_error("port out of range");
      profile.port = uint16_t(port);
      profile.model = text(p, "model");
      profile.serial = text(p, "serial");
      profile.mac = text(p, "mac");
      profile.firmware = text(p, "firmware");
      profile.location = text(p, "location");
      if (p.contains("state")) profile.state = p["state"];
      if (p.contains("services")) profile.services = p["services"];
      if (!profile.state.is_object() || !profile.services.is_object())
        throw std::runtime_error("\"state\" and \"services\" must be objects");
      // A service listed with null gets an empty object, so later readers find an object there.
      for (auto& [service, state] : profile.services.items())
        if (state.is_null()) state = nlohmann::json::object();
      if (p.contains("faults"))
        for (const auto& f : p["faults"]) profile.faults.push_back(parseFault(f));
      if (!names.insert(profile.name).second) throw std::runtime_error("duplicate name");
      // Port 0 is left out of the check, so several printers may share an address as long as their
      // ports are still open.
      if (profile.port != 0 && !endpoints.insert({profile.address, profile.port}).second)
        throw std::runtime_error("address and port already used by another printer");
    } catch (const nlohmann::json::exception& e) {
      // json exceptions do not derive from std::runtime_error, so they need their own handler to
      // get the same prefix.
      throw std::runtime_error("printer \"" + profile.name + "\": " + e.what());
    } catch (const std::runtime_error& e) {
      throw std::runtime_error("printer \"" + profile.name + "\": " + e.what());
    }
    out.push_back(std::move(profile));
  }
  return out;
}

std::vector<PrinterProfile> loadFleetFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read fleet file " + path);
  // With exceptions turned off, bad JSON comes back as a discarded value, which lets the error
  // name the file.
  nlohmann::json fleet = nlohmann::json::parse(in, nullptr, false);
  if (fleet.is_discarded()) throw std::runtime_error("fleet file " + path + " is not valid JSON");
  std::vector<PrinterProfile> profiles = parseFleet(fleet);
  // Made absolute so that the folder stays right if the working directory changes later.
  const std::string folder = std::filesystem::absolute(path).parent_path().string();
  for (PrinterProfile& profile : profiles) profile.fleetFolder = folder;
  return profiles;
}

}  // namespace velmora::simulator
