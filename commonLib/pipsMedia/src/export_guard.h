#pragma once
// The results and log line with which the media plug-in's exports meet an exception (the one
// export guard, velmora/export_guard.h): the export's own two results, and a line naming it.

#include "comlog/comlog.h"
#include "velmora/export_guard.h"

namespace velmora::pipsmedia {

template <class R, class Body>
R guardedExport(const char* name, R onMemory, R onError, Body body) {
  return velmora::guardExport(onMemory, onError, body, [name](velmora::ExportFailure failure) {
    if (failure == velmora::ExportFailure::NoMemory)
      COMLOG_E(7, "%s: memory shortage", name);
    else
      COMLOG_E(1, "%s: unexpected exception", name);
  });
}

}  // namespace velmora::pipsmedia
