#include "comlog/log_drop.h"

#include <cstdlib>
#include <cstring>

#include "logsink/logsink.h"

namespace velmora::comlog::test {
namespace {

// A line is read through to its terminator, where the address sanitizer would stop a fault.
void dropLine(const char*, unsigned, char, unsigned, const char* message) {
  if (std::strlen(message) >= (1u << 20)) std::abort();
}

}  // namespace

void dropLogLines() {
  static const logsink::Sink previous = logsink::installSink(&dropLine);
  (void)previous;
}

}  // namespace velmora::comlog::test
