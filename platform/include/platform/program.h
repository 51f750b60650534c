#pragma once
// Starting another program without a shell and hearing how it ended, within a bound.
#include <chrono>
#include <string>
#include <vector>

namespace velmora::platform {

enum class ProgramOutcome {
  Succeeded,     // exited with status 0
  Failed,        // exited otherwise, or was killed
  StillRunning,  // had not ended within the limit; it is reaped later, never left a zombie
  NotStarted,    // could not be started (spawnError says why)
};

// Runs `program` with `arguments` (argv[1] on), found on PATH when `searchPath`, else by its path.
ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::chrono::milliseconds limit, bool searchPath, int* spawnError = nullptr);

}  // namespace velmora::platform
