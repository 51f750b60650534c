#pragma once
// For benchmarks: a fleet played by a child process, so that the printers' threads and descriptors
// are never counted with the caller's and a limit of open files set for the caller binds only the
// caller (the child lifts its own soft limit to the hard one).

#include <sys/types.h>

#include <string>
#include <vector>

#include "simulator/printer.h"
#include "simulator/profile.h"

namespace velmora::simulator {

class FleetProcess {
 public:
  // Forks the child, which starts the printers and reports their endpoints; returns once they
  // serve. Call it before this process starts a thread. Throws std::runtime_error when the child
  // could not be made or its fleet did not start within two minutes.
  explicit FleetProcess(const std::vector<PrinterProfile>& profiles, SimulatorOptions options = {});
  // Ends the child and waits for it.
  ~FleetProcess();
  FleetProcess(const FleetProcess&) = delete;
  FleetProcess& operator=(const FleetProcess&) = delete;

  // The printers' endpoints, in profile order ("127.0.0.2:41234").
  const std::vector<std::string>& endpoints() const { return endpoints_; }
  // The child's process id, for reading what it has used.
  pid_t pid() const { return child_; }

 private:
  void end();

  pid_t child_ = -1;
  int lifeline_ = -1;  // the child ends when it reads the end of this pipe
  std::vector<std::string> endpoints_;
};

}  // namespace velmora::simulator
