#include "platform/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace velmora::platform {
namespace {

// Lines kept for a log set later; a process says only a few such lines.
constexpr size_t kMostKeptLines = 32;

struct Said {
  std::mutex mutex;
  std::set<std::string> lines;
  std::vector<std::string> unlogged;
  std::function<void(const std::string&)> log;
};

// Never destroyed: lines are said from exit handlers too.
Said& said() {
  static Said* const instance = new Said;
  return *instance;
}

}  // namespace

void sayOnce(const std::string& line) {
  Said& s = said();
  std::function<void(const std::string&)> log;
  {
    std::lock_guard lock(s.mutex);
    if (s.lines.size() >= kMostKeptLines || !s.lines.insert(line).second) return;
    if (s.log)
      log = s.log;
    else
      s.unlogged.push_back(line);
  }
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, line.c_str());
  if (log) log(line);  // outside the mutex: the log may say a line of its own
}

void setDiagnosticLog(std::function<void(const std::string& line)> log) {
  Said& s = said();
  std::vector<std::string> unlogged;
  {
    std::lock_guard lock(s.mutex);
    s.log = log;
    if (log) unlogged.swap(s.unlogged);
  }
  for (const std::string& line : unlogged) log(line);
}

std::string unusableLockFileLine(const std::string& lockPath, const std::string& consequence) {
  const int error = errno;
  return "the lock file " + lockPath + " cannot be used (" + std::strerror(error) + "); " + consequence;
}

}  // namespace velmora::platform
