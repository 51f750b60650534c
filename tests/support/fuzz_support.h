#pragma once
// For fuzz harnesses: an invariant that stops the run with what broke, and the input written to a
// file for a reader that takes a path.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void fuzzCheck(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

inline void writeFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  fuzzCheck(file != nullptr, "the input is written to a file");
  fuzzCheck(size == 0 || std::fwrite(data, 1, size, file) == size, "the input is written to a file");
  fuzzCheck(std::fclose(file) == 0, "the input is written to a file");
}
