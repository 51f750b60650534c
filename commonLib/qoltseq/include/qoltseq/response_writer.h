#pragma once
// Writes received bytes to a new file; never overwrites, and removes only a file it created.

#include <cstddef>

class CResponseWriter {
 public:
  virtual ~CResponseWriter() = default;
  // 0; 6 null path or data; 33 path exists; 31 folder missing; 34 permission denied; 35 no space;
  // 7 memory; 1 any other failure.
  virtual unsigned write(const char* path, const unsigned char* data, size_t size) const;
};
