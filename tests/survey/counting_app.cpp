// An application that counts through the administration-utility plug-in, for the tests of two
// applications sharing a count file: its own executable name is its bundle identifier.
//   counting_app <plug-in path> <count file name> <sessions> <counts per session>
// Starts once its standard input reaches its end; exits 0 when every call succeeded.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/bundle.h"
#include "velmora/admutil_binding.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <plug-in> <count file name> <sessions> <counts>\n", argv[0]);
    return 2;
  }
  velmora::AdmUtilBinding plugin;
  velmora::platform::Bundle bundle(argv[1]);
  if (!bundle.bindAll(plugin)) {
    std::fprintf(stderr, "%s\n", bundle.error().c_str());
    return 2;
  }
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  const int sessions = std::atoi(argv[3]);
  const int counts = std::atoi(argv[4]);
  int failures = 0;
  for (int s = 0; s < sessions; ++s) {
    void* handle = nullptr;
    failures += plugin.ALM_Initialize(&handle, argv[2], "1.0", nullptr, 0, nullptr, 0) != 0;
    for (int c = 0; c < counts; ++c) failures += plugin.ALM_CountUp(handle, "hits") != 0;
    failures += plugin.ALM_Terminate(&handle) != 0;
  }
  return failures == 0 ? 0 : 1;
}
