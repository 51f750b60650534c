#pragma once
// Exception fences for the exported entry points: nothing thrown inside reaches the caller.

#include "internal.h"
#include "velmora/export_guard.h"

#define XPD_API __attribute__((visibility("default")))

namespace velmora::xmlpxd {

// Runs body at an export's border (velmora/export_guard.h): an exception becomes `fail` with
// XPD_E_NO_MEMORY (allocation) or XPD_E_INVALID_ARG in *err.
template <class R, class F>
R guarded(unsigned* err, R fail, F&& body) noexcept {
  return velmora::guardExport(fail, fail, body, [err](velmora::ExportFailure failure) {
    setErr(err, failure == velmora::ExportFailure::NoMemory ? XPD_E_NO_MEMORY : XPD_E_INVALID_ARG);
  });
}

// For entry points whose result is the error code.
template <class F>
unsigned guardedCode(F&& body) noexcept {
  return velmora::guardExport(XPD_E_NO_MEMORY, XPD_E_INVALID_ARG, body);
}

}  // namespace velmora::xmlpxd
