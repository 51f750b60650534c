#pragma once
// The results and log line with which the exports of a plug-in built on the command layer meet an
// exception (velmora/export_guard.h): 7 for memory shortage, 1 for anything else.

#include <type_traits>

#include "logsink/logsink.h"
#include "velmora/export_guard.h"
#include "velmora/pips_config.h"

namespace velmora::qoltseq {

// The result is the body's, the type its export declares (the print exports' unsigned codes, the
// media exports' int), so that no code is converted on its way out.
template <class Body, class Result = std::invoke_result_t<Body&>>
Result guardedExport(const char* name, Body body) {
  static_assert(std::is_integral_v<Result> && !std::is_same_v<Result, bool>, "an export's result is a code");
  return velmora::guardExport(PIPS_ERR_NO_MEMORY, PIPS_ERR_GENERAL, body,
                              [name](velmora::ExportFailure failure) {
                                if (failure == velmora::ExportFailure::NoMemory)
                                  COMLOG_E(PIPS_ERR_NO_MEMORY, "%s: memory shortage", name);
                                else
                                  COMLOG_E(PIPS_ERR_GENERAL, "%s: unexpected exception", name);
                              });
}

}  // namespace velmora::qoltseq
