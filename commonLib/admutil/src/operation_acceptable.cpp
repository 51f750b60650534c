/*
 * Turns one recorded operation into calls on the store's virtual functions: counts are added or
 * replaced, texts set, items removed. The current count is read only where the result depends on
 * it, and mcount travels along as the ceiling that the store applies. An unknown type or option is
 * logged and answers false.
 */
#include "operation_acceptable.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "logsink/logsink.h"

namespace velmora::admutil {
namespace {

constexpr uint64_t kCountLimit = 0xFFFFFFFFull;

unsigned clampToUnsigned(uint64_t value) {
  return static_cast<unsigned>(value > kCountLimit ? kCountLimit : value);
}

uint64_t addSaturating(uint64_t a, uint64_t b, uint64_t limit) {
  // Comparing with limit - b avoids a wrapping sum: 0xFFFFFFF0 plus 0x20 gives 0xFFFFFFFF.
  if (a >= limit || b >= limit || a > limit - b) return limit;
  return a + b;
}

}  // namespace

bool IOperationAcceptable::DoOperation(const char* tag, const AlmOperation& operation) {
  const unsigned ceiling = static_cast<unsigned>(operation.mcount);
  switch (operation.type) {
    case kAlmCountUp:
      return SetCount(tag, clampToUnsigned(addSaturating(read_count(tag), operation.count, kCountLimit)),
                      ceiling);
    case kAlmSetCount:
      if (operation.option == 0) return SetCount(tag, clampToUnsigned(operation.count), ceiling);
      if (operation.option & kAlmOptionIfLarger) {
        // Nothing to raise is success: stored 9, operation 7 leaves 9.
        if (operation.count <= read_count(tag)) return true;
        return SetCount(tag, clampToUnsigned(operation.count), ceiling);
      }
      COMLOG_E(0, "DoOperation received unknown option %#0x.", operation.option);
      return false;
    case kAlmSetText: {
      // SetString takes a writable char*, hence the copy; strdup memory must go back through free.
      std::unique_ptr<char, decltype(&std::free)> copy(strdup(operation.value.c_str()), &std::free);
      if (!copy) return false;
      return SetString(tag, copy.get());
    }
    case kAlmClearText: return RemoveItem(tag);
    default: COMLOG_E(0, "DoOperation received unknown operation %d.", operation.type); return false;
  }
}

}  // namespace velmora::admutil
