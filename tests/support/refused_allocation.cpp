#include "refused_allocation.h"

#include <cstdlib>
#include <new>
#include <utility>

namespace {

// Per thread: a refusal meant for the call under test must not land on a thread the test runs beside
// it (a simulated printer's, say), where the throw would end the process.
thread_local bool gRefuseNext = false;

// Out of line, so that the compiler does not take a block of operator new for one of malloc's.
__attribute__((noinline)) void releaseBlock(void* p) { std::free(p); }

}  // namespace

namespace velmora::test {

void refuseNextAllocation() { gRefuseNext = true; }
bool allocationRefusalPending() { return gRefuseNext; }

}  // namespace velmora::test

void* operator new(std::size_t size) {
  if (std::exchange(gRefuseNext, false)) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { releaseBlock(p); }
void operator delete[](void* p) noexcept { releaseBlock(p); }
void operator delete(void* p, std::size_t) noexcept { releaseBlock(p); }
void operator delete[](void* p, std::size_t) noexcept { releaseBlock(p); }
// The nothrow forms too: left to the runtime, a plug-in's new(std::nothrow) would take a block from
// another allocator than the one the replaced delete hands it back to.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (std::exchange(gRefuseNext, false)) return nullptr;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { releaseBlock(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { releaseBlock(p); }
