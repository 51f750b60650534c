#pragma once
// One simulated printer: an HTTP server on a loopback address that answers QOLT commands
// (POST /qolt, wire_protocol.h) through the service registry, serves its web page at "/", and
// plays faults on request. Safe to drive from a test thread while it serves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qoltwire/command_document.h"
#include "simulator/profile.h"

namespace velmora::simulator {

struct SimulatorOptions {
  uint64_t maxRequestBytes = 320ull << 20;  // whole request body
  unsigned threads = 8;                     // concurrent connections served; 0 or 1: one at a time
};

struct ReceivedCommand {
  velmora::qoltwire::Document command;
  uint64_t appDataSize = 0;
  std::string jobId;  // "qolt:jobID" of the request
};

class SimulatedPrinter {
 public:
  explicit SimulatedPrinter(PrinterProfile profile, SimulatorOptions options = {});
  ~SimulatedPrinter();
  SimulatedPrinter(const SimulatedPrinter&) = delete;
  SimulatedPrinter& operator=(const SimulatedPrinter&) = delete;

  // Binds (port 0: a free port) and serves on its own thread. Throws std::runtime_error when the
  // address is not loopback or cannot be bound.
  void start();
  // Stops serving; stalled answers end at once. Also done by the destructor.
  void stop();

  const std::string& name() const;
  const std::string& address() const;
  uint16_t port() const;
  // "127.0.0.2:41234" or "[::1]:41234": what a connection record's port name holds.
  std::string endpoint() const;

  // Runs `change` on the profile under the printer's lock (state, services, identity).
  void update(const std::function<void(PrinterProfile&)>& change);
  PrinterProfile snapshot() const;

  void injectFault(const Fault& fault);
  void clearFaults();

  // Holds the answers of the commands that come, each received and planned, until released (or
  // the printer stops): a test lets printers answer in the order it chooses, each when it will.
  void holdAnswers();
  void releaseAnswers();

  std::vector<ReceivedCommand> received() const;
  size_t receivedCount(const std::string& service, const std::string& operation) const;
  void clearReceived();
  // The connections it accepted since it was made.
  size_t acceptedConnections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A set of printers started and stopped together.
class Fleet {
 public:
  Fleet() = default;
  ~Fleet();
  Fleet(const Fleet&) = delete;
  Fleet& operator=(const Fleet&) = delete;

  // Starts every printer; on a failure stops those already started and throws.
  void start(std::vector<PrinterProfile> profiles, SimulatorOptions options = {});
  void stop();

  // Throws std::out_of_range for an unknown name.
  SimulatedPrinter& printer(const std::string& name);
  std::vector<SimulatedPrinter*> printers();

 private:
  std::vector<std::unique_ptr<SimulatedPrinter>> printers_;
};

}  // namespace velmora::simulator
