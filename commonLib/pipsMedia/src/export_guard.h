#pragma once
// The exception border of the media plug-in: every export runs its body through guardedExport,
// so no exception leaves the plug-in.

#include <new>

#include "comlog/comlog.h"

namespace velmora::pipsmedia {

// Runs body; an exception becomes `onMemory` (memory ran out) or `onError`, with a log line
// naming the export.
template <class R, class Body>
R guardedExport(const char* name, R onMemory, R onError, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    COMLOG_E(7, "%s: memory shortage", name);
    return onMemory;
  } catch (...) {
    COMLOG_E(1, "%s: unexpected exception", name);
    return onError;
  }
}

}  // namespace velmora::pipsmedia
