#pragma once
// An allocation refused on purpose: a test that links velmora_refused_allocation has the
// binary's operator new replaced (plug-ins loaded into it call it too), and refuseNextAllocation()
// makes the calling thread's next allocation throw std::bad_alloc (a nothrow one answers null),
// once.

namespace velmora::test {

void refuseNextAllocation();
// True until the calling thread's refused allocation has come.
bool allocationRefusalPending();

}  // namespace velmora::test
