#pragma once
// The results and log line with which the exports of a plug-in built on the command layer meet an
// exception (velmora/export_guard.h): 7 for memory shortage, 1 for anything else.

#include "logsink/logsink.h"
#include "velmora/export_guard.h"
#include "velmora/pips_config.h"

namespace velmora::qoltseq {

template <class Body>
unsigned int guardedExport(const char* name, Body body) {
  return velmora::guardExport(PIPS_ERR_NO_MEMORY, PIPS_ERR_GENERAL, body,
                              [name](velmora::ExportFailure failure) {
                                if (failure == velmora::ExportFailure::NoMemory)
                                  COMLOG_E(PIPS_ERR_NO_MEMORY, "%s: memory shortage", name);
                                else
                                  COMLOG_E(PIPS_ERR_GENERAL, "%s: unexpected exception", name);
                              });
}

}  // namespace velmora::qoltseq
