#pragma once
// A private scratch folder for harnesses that go through files; made once per process.
#include <cstdlib>
#include <string>

inline const std::string& fuzzTempDir() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velmora-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}
