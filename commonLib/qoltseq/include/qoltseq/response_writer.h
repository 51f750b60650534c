#pragma once
// Writes received bytes to a new file; never overwrites, and removes only a file it created.

#include <cstddef>
#include <string_view>
#include <vector>

class CResponseWriter {
 public:
  virtual ~CResponseWriter() = default;
  // 0; 6 null path or data; 33 path exists; 31 folder missing; 34 permission denied; 35 no space;
  // 7 memory; 1 any other failure.
  virtual unsigned write(const char* path, const unsigned char* data, size_t size) const;
  // The same with the bytes given as pieces written one after the other (no joined copy).
  unsigned write(const char* path, const std::vector<std::string_view>& pieces) const;
};
