/*
 * Runs a fleet of simulated printers in a forked child process and hands their endpoints to the
 * parent. The child writes one endpoint per line to the report pipe and closes the list with an
 * empty line, or sends a line starting with '!' when an exception stops it. It then blocks on the
 * lifeline pipe, whose write end the parent holds: closing that end is the signal to stop the
 * fleet and exit. The constructor returns only after the whole list has come, and end() closes the
 * lifeline and reaps the child.
 */
#include "simulator/fleet_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace velmora::simulator {
namespace {

// A pipe may take only part of the text or be interrupted by a signal, so the loop resumes at the
// first unwritten byte.
bool writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void playFleet(const std::vector<PrinterProfile>& profiles, SimulatorOptions options, int report,
                            int lifeline) {
  // The kernel sends SIGTERM when the parent's forking thread dies, which also covers the time
  // before the child reads the lifeline.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  int status = 0;
  try {
    Fleet fleet;
    fleet.start(profiles, options);
    std::string lines;
    for (SimulatedPrinter* printer : fleet.printers()) lines += printer->endpoint() + "\n";
    lines += "\n";  // the end of the list
    if (writeAll(report, lines)) {
      char byte = 0;
      while (read(lifeline, &byte, 1) < 0 && errno == EINTR) {
      }
    }
    fleet.stop();
  } catch (const std::exception& e) {
    writeAll(report, std::string("!") + e.what() + "\n");
    status = 1;
  }
  // _exit keeps the child from returning into the constructor and from running exit handlers or
  // flushing stdio buffers copied from the parent.
  _exit(status);
}

}  // namespace

FleetProcess::FleetProcess(const std::vector<PrinterProfile>& profiles, SimulatorOptions options) {
  int report[2] = {-1, -1};
  int lifeline[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("fleet process: no pipe");
  if (pipe2(lifeline, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    throw std::runtime_error("fleet process: no pipe");
  }
  child_ = fork();
  if (child_ == 0) {
    close(report[0]);
    // While the child held its own copy of the write end, its read of the lifeline could not see
    // end of file.
    close(lifeline[1]);
    playFleet(profiles, options, report[1], lifeline[0]);
  }
  // With this copy closed, a child that exits early shows up below as a read of 0 instead of a
  // wait to the deadline.
  close(report[1]);
  close(lifeline[0]);
  lifeline_ = lifeline[1];
  if (child_ < 0) {
    close(report[0]);
    close(lifeline_);
    throw std::runtime_error("fleet process: fork failed");
  }
  // The endpoints up to the empty line, within two minutes.
  std::string received;
  std::string failure;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{report[0], POLLIN, 0};
    if (poll(&waiting, 1, 1000) <= 0) continue;
    char chunk[4096];
    const ssize_t n = read(report[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    // Only whole lines are consumed; after "a:1\nb:" the endpoint "a:1" is stored and "b:" waits
    // for the next chunk.
    for (size_t end; (end = received.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = received.substr(start, end - start);
      if (line.empty()) {
        ended = true;
        break;
      }
      if (line[0] == '!') {
        failure = line.substr(1);
        break;
      }
      endpoints_.push_back(line);
    }
    received.erase(0, start);
    if (!failure.empty()) break;
  }
  close(report[0]);
  if (!ended || endpoints_.size() != profiles.size()) {
    // A constructor that throws gets no destructor call, so the child is reaped here.
    end();
    throw std::runtime_error("fleet process: the fleet did not start" +
                             (failure.empty() ? "" : ": " + failure));
  }
}

FleetProcess::~FleetProcess() { end(); }

void FleetProcess::end() {
  // The close must come before waitpid, since the child runs until its lifeline ends.
  if (lifeline_ >= 0) close(lifeline_);
  lifeline_ = -1;
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

}  // namespace velmora::simulator
