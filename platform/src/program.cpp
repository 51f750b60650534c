/*
 * Runs a program directly, without a shell, and polls for its end until a time limit. Only an exit
 * status of 0 is success; a child still running at the limit is left running.
 */
#include "platform/program.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <thread>

extern char** environ;

namespace velmora::platform {

ProgramOutcome runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          std::chrono::milliseconds limit, bool searchPath, int* spawnError) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, which must not change from here on.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = searchPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                                 : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (spawnError) *spawnError = spawned;
  if (spawned != 0) return ProgramOutcome::NotStarted;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid)
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ProgramOutcome::Succeeded : ProgramOutcome::Failed;
    // No status can be had, for instance when SIGCHLD is ignored and the system has already reaped
    // the child.
    if (done < 0 && errno != EINTR) return ProgramOutcome::Failed;
    if (std::chrono::steady_clock::now() >= deadline) {
      // Reaps the child whenever it ends, so that it does not stay a zombie.
      std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
      return ProgramOutcome::StillRunning;
    }
    std::this_thread::sleep_for(pause);
    // Pauses run 2, 4, 8, 16, 32, then 50 ms, so short programs are noticed quickly.
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace velmora::platform
