#pragma once
// The exception border of a plug-in built on the command layer: every export runs its body
// through guardedExport, so no exception leaves the plug-in.

#include <new>

#include "logsink/logsink.h"
#include "velmora/pips_config.h"

namespace qoltseq {

// Runs body; an exception becomes PIPS_ERR_NO_MEMORY (7) or PIPS_ERR_GENERAL (1) with a log
// line naming the export.
template <class Body>
unsigned int guardedExport(const char* name, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    COMLOG_E(PIPS_ERR_NO_MEMORY, "%s: memory shortage", name);
    return PIPS_ERR_NO_MEMORY;
  } catch (...) {
    COMLOG_E(PIPS_ERR_GENERAL, "%s: unexpected exception", name);
    return PIPS_ERR_GENERAL;
  }
}

}  // namespace qoltseq
