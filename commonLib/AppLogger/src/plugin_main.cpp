// The logger plug-in itself. The base utilities it carries report through logging(); the logger
// never goes through the plug-ins' bridge (that would bind this very plug-in again), so from the
// moment it is loaded their messages go to its self-diagnosis log.
#include <cstdio>

#include "applogger_internal.h"
#include "logsink/logsink.h"

namespace {

constexpr size_t kMessageSize = 1024;

void selfDiagnosis(const char* file, unsigned line, char level, unsigned code, const char* message) {
  char cut[kMessageSize];
  std::snprintf(cut, sizeof cut, "%s", message);
  alWrite(file, static_cast<int>(line), const_cast<tagAPPLOGGER_INFO_t*>(&velmora::applogger::DOGFOOD_LOG),
          "admbase", nullptr, code, level, cut);
}

__attribute__((constructor)) void installSelfDiagnosisSink() {
  velmora::logsink::installSink(&selfDiagnosis);
}

}  // namespace
