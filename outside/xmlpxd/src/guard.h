#pragma once
// Exception fences for the exported entry points: nothing thrown inside reaches the caller.

#include <new>

#include "internal.h"

#define XPD_API __attribute__((visibility("default")))

namespace xmlpxd {

// Runs body; an exception becomes `fail` with XPD_E_NO_MEMORY (allocation) or XPD_E_INVALID_ARG.
template <class R, class F>
R guarded(unsigned* err, R fail, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    setErr(err, XPD_E_NO_MEMORY);
  } catch (...) {
    setErr(err, XPD_E_INVALID_ARG);
  }
  return fail;
}

// For entry points whose result is the error code.
template <class F>
unsigned guardedCode(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return XPD_E_NO_MEMORY;
  } catch (...) {
    return XPD_E_INVALID_ARG;
  }
}

}  // namespace xmlpxd
