#include "refused_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gRefuseNext{false};

// Out of line, so that the compiler does not take a block of operator new for one of malloc's.
__attribute__((noinline)) void releaseBlock(void* p) { std::free(p); }

}  // namespace

namespace velmora::test {

void refuseNextAllocation() { gRefuseNext = true; }
bool allocationRefusalPending() { return gRefuseNext; }

}  // namespace velmora::test

void* operator new(std::size_t size) {
  if (gRefuseNext.exchange(false)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { releaseBlock(p); }
void operator delete[](void* p) noexcept { releaseBlock(p); }
void operator delete(void* p, std::size_t) noexcept { releaseBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { releaseBlock(p); }
