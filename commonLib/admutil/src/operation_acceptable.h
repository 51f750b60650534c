#pragma once
// The face through which recorded operations are applied to a count store.

#include <cstdint>

#include "alm_operation.h"

namespace velmora::admutil {

class IOperationAcceptable {
 public:
  virtual ~IOperationAcceptable() = default;

  // Applies one operation through the four store operations below.
  bool DoOperation(const char* tag, const AlmOperation& operation);

  virtual uint64_t read_count(const char* tag) = 0;  // 0 when absent
  virtual bool SetCount(const char* tag, unsigned count, unsigned mcount) = 0;
  virtual bool SetString(const char* tag, char* text) = 0;
  virtual bool RemoveItem(const char* tag) = 0;
};

}  // namespace velmora::admutil
