// Plays a calibration application for the hand-off tests. Environment:
//   VELMORA_FAKE_TARGET_RECORD      the file it appends its JSON lines to (required)
//   VELMORA_FAKE_TARGET_ONLY_FIRST  "1": keeps only its first request, as the runner does
// Lines: {"event":"start","name","pid","state"}, {"event":"illegal"}, {"event":"request",
// "fields":{...}}, {"event":"end"}. It quits after an illegal start (as the applications do), on
// SIGTERM, or after 60 seconds.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calibCommon/process_servent.h"

namespace {

// The signal handler does nothing but set this flag, since little else is allowed inside a
// handler; the main loop polls it.
volatile std::sig_atomic_t g_stop = 0;

// Needs the record variable to be set, which main checks first. The file is opened anew for each
// line, and O_APPEND with a single write puts the whole line at the current end, so several
// processes can record into one file. Failures are ignored.
void record(const nlohmann::json& line) {
  const char* path = std::getenv("VELMORA_FAKE_TARGET_RECORD");
  const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line.dump() + "\n";
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

class RecordingDelegate : public IProcessServerDelegate {
 public:
  void processServerIllegalConnectionDidReceive(CProcessServent*) override {
    record({{"event", "illegal"}});
    // Ends the main loop at its next check.
    illegal = true;
  }
  void processServerConnectionDidReceive(CProcessServent*, const CProcessInfo& info) override {
    record({{"event", "request"},
            {"fields",
             {{"displayname", info.printerName},
              {"ipaddress", info.ipAddress},
              {"locationid", info.locationID},
              {"m", info.mediaID},
              {"b", info.inputBin},
              {"porttype", info.portType},
              {"portoption", info.portOption},
              {"nicindex", info.nicIndex},
              {"printerid", info.printerId},
              {"n", info.mediaName}}}});
  }
  bool illegal = false;
};

}  // namespace

// Exits with 2 when there is no record file to write to, and with 0 in all other cases, so a test
// has to read the recorded state to tell serving from failing.
int main(int argc, char** argv) {
  if (!std::getenv("VELMORA_FAKE_TARGET_RECORD")) return 2;
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  const std::vector<std::string> arguments(argv, argv + argc);
  std::unique_ptr<CProcessServent> servent = CProcessServent::processServent();
  RecordingDelegate delegate;
  servent->setDelegate(&delegate);
  const char* onlyFirst = std::getenv("VELMORA_FAKE_TARGET_ONLY_FIRST");
  servent->setAcceptsOnlyFirstRequest(onlyFirst && std::string(onlyFirst) == "1");
  // The delegate and the first-request option are set before this call, so a callback made during
  // launch would already find them in place.
  const CProcessServent::LaunchState state = servent->applicationWillFinishLaunching(arguments);
  const char* stateName = state == CProcessServent::LaunchState::kServing                   ? "serving"
                          : state == CProcessServent::LaunchState::kHandedToRunningInstance ? "handed"
                                                                                            : "failed";
  record({{"event", "start"}, {"name", argv[0]}, {"pid", getpid()}, {"state", stateName}});
  // A process that handed its request over records only its start line, without an end line. A
  // failed launch does go on into the loop.
  if (state == CProcessServent::LaunchState::kHandedToRunningInstance) return 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Handles whatever is already waiting before the first poll.
  servent->processPending();
  while (!g_stop && !delegate.illegal && std::chrono::steady_clock::now() < end) {
    pollfd watch{servent->fileDescriptor(), POLLIN, 0};
    // The 100 ms timeout bounds how long a stop flag, an illegal start or the 60 second limit can
    // go unnoticed. An interrupted poll returns -1 and simply leads to the next check.
    if (poll(&watch, 1, 100) > 0) servent->processPending();
  }
  // The delegate is declared after the servent and so is destroyed first; clearing the pointer
  // keeps the servent from holding a dead one.
  servent->setDelegate(nullptr);
  record({{"event", "end"}});
  return 0;
}
