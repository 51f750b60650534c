// Stand-in for the outside usage-survey bundle: says yes to every caller and appends each
// hand-off as one line "<name>\t<option>\t<contents>" to SurveyHandoffs.log, which lies in the
// folder above the bundle's Plugins folder (inside the application-group container).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/bundle.h"
#include "platform/paths.h"
#include "velmora/admutil_api.h"
#include "velmora/export_guard.h"

// C linkage keeps the names unmangled, and default visibility exports them, so that a caller can
// look them up by name.
#define KQPLM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Line breaks and tabs become spaces, since they separate the log's lines and fields: "a\tb" is
// written as "a b". Null gives an empty field.
std::string oneLine(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

// The address of a function in this image finds the bundle's own path. Removing the bundle's name
// and then the Plugins folder leaves the folder of the log.
std::string handoffLogPath() {
  const std::string self = velmora::platform::imagePathContaining(reinterpret_cast<const void*>(&oneLine));
  if (self.empty()) return {};
  const std::string plugins = velmora::platform::deletingLastPathComponent(self);
  return velmora::platform::appendingPathComponent(velmora::platform::deletingLastPathComponent(plugins),
                                                   "SurveyHandoffs.log");
}

bool appendLine(const std::string& path, const std::string& line) {
  // O_APPEND puts each write at the file's current end, and O_NOFOLLOW refuses a log path that is
  // itself a symbolic link.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  // write may take only part of the line, so the rest is sent in further rounds. A result of 0
  // counts as failure, or the loop might not end.
  while (ok && done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that it runs even after a failed write.
  return (close(fd) == 0) && ok;
}

}  // namespace

KQPLM_EXPORT int KQPLM_isSupported(uint32_t) { return 1; }

KQPLM_EXPORT int KQPLM_writeAppInfoWithContents(const char* contents, const char* name, uint32_t option) {
  return velmora::guardExport(0, 0, [&] {
    if (!contents || !name) return 0;
    const std::string path = handoffLogPath();
    if (path.empty()) return 0;
    return appendLine(path, oneLine(name) + "\t" + std::to_string(option) + "\t" + oneLine(contents) + "\n")
               ? 1
               : 0;
  });
}
