// Placeholder until the bridge to the logger plug-in is in: messages are dropped.
#include "comlog/comlog.h"

void logging(const char*, unsigned, char, unsigned, const char*, ...) {}

int get_runtime_loglevel(char* buf, size_t size) {
  if (buf && size) buf[0] = '\0';
  return 0;
}
