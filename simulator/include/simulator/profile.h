#pragma once
// A simulated printer's profile as read from a fleet file, and the faults it can be told to play.
//
// Fleet file (JSON):
//   { "printers": [ {
//       "name": "lab-a",                 // unique within the fleet
//       "address": "127.0.0.2",          // loopback only: 127.0.0.0/8 or ::1
//       "port": 8631,                    // 0: a free port is chosen and reported
//       "model": "...", "serial": "...", "mac": "...", "firmware": "...", "location": "...",
//       "state": { "status": "idle" },   // free-form device state
//       "services": { "print": { ... }, "maintenance": { ... }, "device": { ... } },
//                                        // supported services, each with its own free-form state
//       "faults": [ { "kind": "delay", "service": "print", "operation": "GetStatus",
//                     "delay_ms": 200, "count": -1, "skip": 0 },
//                   { "kind": "http_status", "status": 503, "service": "maintenance" } ]
//   } ] }

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora::simulator {

enum class FaultKind {
  Delay,      // answer normally after delayMs
  NoAnswer,   // accept the request and never answer (until delayMs, when set, then close)
  Ng,         // answer "NG" with `detail`
  Malformed,  // the final answer is not a well-formed document
  Oversized,  // the final answer is followed by `bytes` bytes of application data
  Drop,       // close the connection in the middle of the answer
  // Answer with the HTTP status `status` and no command answer: a printer's web server that
  // refuses the request (401, 403) or has no such service (404, 503).
  HttpStatus,
};

struct Fault {
  FaultKind kind = FaultKind::Delay;
  std::string service{};    // empty: any service
  std::string operation{};  // empty: any operation
  unsigned delayMs = 0;
  std::string detail{};  // for Ng
  uint64_t bytes = 0;    // for Oversized
  int count = -1;        // how many requests it hits; -1: every one until cleared
  unsigned skip = 0;     // matching requests that pass before it hits (a fault at the Nth: N - 1)
  unsigned status = 0;   // for HttpStatus: 400 to 599 (last: the fields above keep their places)

  bool matches(const std::string& svc, const std::string& op) const {
    return (service.empty() || service == svc) && (operation.empty() || operation == op);
  }
};

struct PrinterProfile {
  std::string name;
  std::string address = "127.0.0.1";
  uint16_t port = 0;
  std::string model, serial, mac, firmware, location;
  nlohmann::json state = nlohmann::json::object();
  nlohmann::json services = nlohmann::json::object();  // service name -> its state object
  std::vector<Fault> faults;
  // The folder of the fleet file it was read from (empty otherwise): relative file names in a
  // service's state are taken from there.
  std::string fleetFolder;

  bool supports(const std::string& service) const { return services.contains(service); }
};

// True for a literal IPv4 address in 127.0.0.0/8 or the IPv6 loopback ::1.
bool isLoopbackAddress(const std::string& address);

// Reads a fleet. Throws std::runtime_error naming the printer and the problem: a non-loopback
// address, a duplicate name or address/port, an unknown fault kind, a malformed document.
std::vector<PrinterProfile> parseFleet(const nlohmann::json& fleet);
// Reads a fleet file; every profile's fleetFolder is the file's folder.
std::vector<PrinterProfile> loadFleetFile(const std::string& path);

Fault parseFault(const nlohmann::json& fault);

}  // namespace velmora::simulator
