#pragma once
// The log line with which a media export of the file side meets an exception
// (velmora/export_guard.h); each names the results it maps memory shortage and any other failure
// to. The exports with the common results (7 and 1) use velmora::qoltseq::guardedExport.

#include "comlog/comlog.h"
#include "velmora/export_guard.h"

namespace velmora::pipsmedia {

inline auto logExportFailure(const char* name) {
  return [name](ExportFailure failure) {
    if (failure == ExportFailure::NoMemory)
      COMLOG_E(7, "%s: memory shortage", name);
    else
      COMLOG_E(1, "%s: unexpected exception", name);
  };
}

template <class R, class Body>
R guardedExport(const char* name, R onMemory, R onError, Body&& body) {
  return guardExport(onMemory, onError, body, logExportFailure(name));
}

// An export without a result.
template <class Body>
void guardedVoidExport(const char* name, Body&& body) {
  guardExport(body, logExportFailure(name));
}

}  // namespace velmora::pipsmedia
